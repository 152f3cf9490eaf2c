/*
 * The first call makes one folder, which later calls share and which goes with its contents when
 * static objects are destroyed.
 */
#include "FuzzScratch.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

std::string MakeScratch() {
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/zelfuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern becomes the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

struct Scratch {
    std::string path = MakeScratch();
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

} // namespace

std::string FuzzScratchDir() {
    static Scratch scratch;
    return scratch.path;
}
