/*
 * Works out the folders the program uses, starting from one question: does the running file sit in
 * the folder it was built to be installed to? The answer selects between system and XDG folders
 * and a portable layout beside the program. Paths are computed afresh on each call from
 * /proc/self/exe, the environment and build-time constants. The only stored state is the
 * configured files folder, kept under a mutex, so it must be set before a caller asks for FilesDir
 * and keeps the answer.
 */
#include "platform/AppPaths.h"

#include "platform/FileIo.h"
#include "platform/XdgPaths.h"

#include <limits.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_settingLock;
std::string g_filesDirSetting;

// Stops at one character so that the root stays "/": "/srv/zel//" becomes "/srv/zel".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string CreatedUserDir(const std::string& folder) {
    MakeDirectories(folder, 0700); // a failure shows when files are written
    return folder;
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
    // Reached with an empty path when the link could not be read; the current folder then stands
    // in.
    if (slash == std::string::npos) {
        return ".";
    }
    // A program directly under the root, "/zelcast", has its slash at 0 and would otherwise give
    // an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FilesDir() {
    std::string fromEnvironment = ProcessEnvironment("ZEL_FILES_DIR");
    if (!fromEnvironment.empty()) {
        return WithoutTrailingSlash(fromEnvironment);
    }
    if (IsInstalledLayout()) {
        // Root may write to /usr/bin, but an installed program never writes beside itself.
        return CreatedUserDir(UserConfigDir());
    }
    {
        // The block ends the lock before the file system is asked below.
        std::lock_guard guard(g_settingLock);
        if (!g_filesDirSetting.empty()) {
            return g_filesDirSetting;
        }
    }
    std::string programDir = ProgramDir();
    if (::access(programDir.c_str(), W_OK) == 0) {
        return programDir;
    }
    return CreatedUserDir(UserConfigDir());
}

bool IsInstalledLayout() {
    // An exact text comparison. /proc/self/exe names the real file, so a start through a symbolic
    // link is judged by the link's target.
    return ProgramDir() == ZEL_INSTALL_BINDIR;
}

std::string DeploymentDir() {
    return IsInstalledLayout() ? std::string(ZEL_INSTALL_SYSCONFDIR) + "/zelcast" : ProgramDir();
}

std::string StateDir() {
    if (!IsInstalledLayout()) {
        return FilesDir();
    }
    return CreatedUserDir(XdgStateHome(ProcessEnvironment, HomeDir()) + "/zelcast");
}

// Unlike StateDir, this does not create the recordings folder itself.
std::string RecordingsDir() {
    return IsInstalledLayout() ? XdgVideosDir(ProcessEnvironment, HomeDir()) + "/zelcast"
                               : FilesDir() + "/video";
}

std::string ResourceDir() {
    return IsInstalledLayout() ? std::string(ZEL_INSTALL_DATADIR) + "/zelcast" : ProgramDir();
}

std::string InstalledEngineDir() {
    return ZEL_INSTALL_ENGINEDIR;
}

void SetFilesDirSetting(const std::string& folder) {
    std::lock_guard guard(g_settingLock);
    g_filesDirSetting = folder.empty() ? std::string() : WithoutTrailingSlash(folder);
}

std::string UserConfigDir() {
    std::string fromEnvironment = ProcessEnvironment("ZEL_USER_CONFIG_DIR");
    if (!fromEnvironment.empty()) {
        // Taken as the complete folder; "/zelcast" is appended only to the XDG path below.
        return WithoutTrailingSlash(fromEnvironment);
    }
    return XdgConfigHome(ProcessEnvironment, HomeDir()) + "/zelcast";
}

std::string HomeDir() {
    std::string home = ProcessEnvironment("HOME");
    if (home.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16 * 1024);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            // The entry's strings live in buffer, so the folder is copied out before buffer goes
            // away.
            home = found->pw_dir;
        }
    }
    return home.empty() ? "/" : WithoutTrailingSlash(home);
}
