// Any bytes as user_config.xml: loading never fails, and what a load keeps survives a save
// and a second load unchanged.
#include "FuzzScratch.h"
#include "config/UserSettings.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

class FixedDesktop : public IDesktopMetrics {
public:
    DesktopSize VirtualDesktopSize() const override { return {1920, 1080}; }
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The saved file without its USERPWD line, whose protected form differs at every save.
std::string WithoutPassword(std::string text) {
    std::size_t start = text.find("<USERPWD>");
    std::size_t end = text.find("</USERPWD>");
    if (start != std::string::npos && end != std::string::npos && end > start) {
        text.erase(start, end - start);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("ZEL_USER_CONFIG_DIR", (FuzzScratchDir() + "/keys").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string scratch = FuzzScratchDir();
    const FixedDesktop desktop;
    UserSettings first(desktop, scratch);
    first.LoadSettingsText(std::string(reinterpret_cast<const char*>(data), size));
    first.SaveSettings(scratch + "/first.xml");

    UserSettings second(desktop, scratch);
    second.LoadSettings(scratch + "/first.xml");
    second.SaveSettings(scratch + "/second.xml");
    if (second.USERPWD != first.USERPWD || WithoutPassword(ReadAll(scratch + "/first.xml")) !=
                                               WithoutPassword(ReadAll(scratch + "/second.xml"))) {
        std::abort();
    }
    return 0;
}
