/*
 * Works out where the program sits and which folders hold its files by trying sources in a fixed
 * order and returning the first that gives a value. FilesDir falls back on ProgramDir and then on
 * UserConfigDir, which in turn falls back on HomeDir. Results are not cached, so a changed
 * environment variable or setting counts from the next call on. The configured folder is the one
 * piece of shared state, guarded by the mutex.
 */
#include "platform/AppPaths.h"

#include "platform/FileIo.h"

#include <cstdlib>
#include <limits.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_settingLock;
std::string g_filesDirSetting;

std::string WithoutTrailingSlash(std::string path) {
    // Stopping at one character keeps the root: "/data//" becomes "/data", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string ProgramDir() {
    std::string path = ProgramPath();
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FilesDir() {
    std::string fromEnvironment = EnvironmentValue("ZEL_FILES_DIR");
    if (!fromEnvironment.empty()) {
        return WithoutTrailingSlash(fromEnvironment);
    }
    {
        // The lock covers just the copy of the setting; the file system calls below run without
        // it.
        std::lock_guard guard(g_settingLock);
        if (!g_filesDirSetting.empty()) {
            return g_filesDirSetting;
        }
    }
    std::string programDir = ProgramDir();
    if (::access(programDir.c_str(), W_OK) == 0) {
        return programDir;
    }
    std::string userDir = UserConfigDir();
    MakeDirectories(userDir, 0700); // a failure shows when files are written
    return userDir;
}

void SetFilesDirSetting(const std::string& folder) {
    std::lock_guard guard(g_settingLock);
    g_filesDirSetting = folder.empty() ? std::string() : WithoutTrailingSlash(folder);
}

std::string UserConfigDir() {
    std::string fromEnvironment = EnvironmentValue("ZEL_USER_CONFIG_DIR");
    if (!fromEnvironment.empty()) {
        return WithoutTrailingSlash(fromEnvironment);
    }
    std::string xdg = EnvironmentValue("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG specification demands.
    if (!xdg.empty() && xdg.front() == '/') {
        return WithoutTrailingSlash(xdg) + "/zelcast";
    }
    std::string home = HomeDir();
    // A home of "/" is dropped first, giving "/.config/zelcast" instead of "//.config/zelcast".
    return (home == "/" ? std::string() : home) + "/.config/zelcast";
}

std::string HomeDir() {
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16 * 1024);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    return home.empty() ? "/" : WithoutTrailingSlash(home);
}
