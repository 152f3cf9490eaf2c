// Any bytes as an INI file: reading never fails, and a write sets its key while every other
// section reads as before.
#include "FuzzScratch.h"
#include "config/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = FuzzScratchDir() + "/fuzz.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const std::string other = GetPrivateProfileString("UserConfig", "Untip", "<none>", path);

    if (!WritePrivateProfileString("VideoParam", "stream", "written value", path) ||
        GetPrivateProfileString("VideoParam", "stream", "", path) != "written value" ||
        GetPrivateProfileString("UserConfig", "Untip", "<none>", path) != other) {
        std::abort();
    }
    if (!WritePrivateProfileString("UserConfig", "Untip", "1", path) ||
        GetPrivateProfileInt("UserConfig", "Untip", 0, path) != 1 ||
        GetPrivateProfileString("VideoParam", "stream", "", path) != "written value") {
        std::abort();
    }
    return 0;
}
