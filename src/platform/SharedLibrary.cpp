#include "platform/SharedLibrary.h"

#include <dlfcn.h>

void* LoadLibrarySymbol(const std::string& path, const char* symbol, std::string& failure) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
