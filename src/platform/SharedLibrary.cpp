#include "platform/SharedLibrary.h"

#include <dlfcn.h>

void* LoadLibrarySymbol(const std::string& path, const char* symbol, std::string& failure) {
    // Lazy binding: the publish engine pulls in some 150 libraries, and binding every one of
    // their symbols up front costs a tenth of the program's way to a live stream; the engine is
    // linked with --no-undefined, so nothing it calls is missing.
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        failure = why != nullptr ? why : path + ": cannot be loaded";
        return nullptr;
    }
    if (void* address = dlsym(library, symbol)) {
        return address;
    }
    failure = path + " lacks " + symbol;
    dlclose(library);
    return nullptr;
}
