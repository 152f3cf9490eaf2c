#include "platform/FileIo.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode of an existing file, which a replacement keeps.
std::optional<mode_t> ExistingMode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

constexpr std::string_view kTempMarker = ".tmp";

std::string TempFileName(const std::string& path, unsigned number) {
    return path + std::string(kTempMarker) + std::to_string(::getpid()) + "_" +
           std::to_string(number);
}

// The process id of a temporary file's name of our making ("NAME.tmpPID_N"), or 0.
pid_t TempFileOwner(std::string_view name) {
    const std::size_t marker = name.rfind(kTempMarker);
    if (marker == std::string_view::npos || marker == 0) {
        return 0;
    }
    const std::string_view tail = name.substr(marker + kTempMarker.size());
    const std::size_t underscore = tail.find('_');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (underscore == std::string_view::npos || !digits(tail.substr(0, underscore)) ||
        !digits(tail.substr(underscore + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::atoi(std::string(tail.substr(0, underscore)).c_str()));
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Temporary files that a process killed in the middle of a save left in the folder; those of
// living processes (this one's included) may still be in use and stay.
void RemoveStaleTempFiles(const std::string& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const pid_t owner = TempFileOwner(entry->d_name);
        if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
        }
    }
}

// A new file beside `path`, created with `mode` less the umask (applied by the kernel; asking
// for the umask would change it for every thread for a moment). -1 on failure.
int OpenTempFile(const std::string& path, mode_t mode, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = TempFileName(path, counter++);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd; // EEXIST: left over by a crashed process with the same id
        }
    }
    return -1;
}

// Writes a complete, flushed temporary file beside `path`; `temp` gets its name.
bool WriteTempFile(const std::string& path, const std::string& bytes, mode_t newFileMode,
                   std::optional<mode_t> keptMode, std::string& temp) {
    if (path.empty() || path.back() == '/') {
        return false;
    }
    int fd = OpenTempFile(path, newFileMode, temp);
    if (fd < 0) {
        return false;
    }
    bool ok =
        (!keptMode || ::fchmod(fd, *keptMode) == 0) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

// Makes a rename or link durable; a failure here leaves a valid file either way.
void SyncDirectoryOf(const std::string& path) {
    int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t newFileMode,
                 std::optional<mode_t> keptMode) {
    std::string temp;
    if (!WriteTempFile(path, bytes, newFileMode, keptMode, temp)) {
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectoryOf(path);
    RemoveStaleTempFiles(DirectoryOf(path));
    return true;
}

} // namespace

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsOwnRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::getuid();
}

bool IsExistingDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool MakeDirectory(const std::string& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) {
        return true;
    }
    return errno == EEXIST && IsExistingDirectory(path);
}

bool MakeDirectories(const std::string& path, unsigned mode) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        MakeDirectory(path.substr(0, at), mode);
    }
    return MakeDirectory(path, mode);
}

bool ReadFileBounded(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    // Non-blocking: opening a named pipe without a writer would otherwise wait for ever, before
    // the check for a regular file below could refuse it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) <= maxBytes;
    std::vector<char> buffer(64 * 1024);
    while (ok) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
            ok = bytes.size() <= maxBytes; // the file may grow while it is read
        }
    }
    ::close(fd);
    if (!ok) {
        bytes.clear();
    }
    return ok;
}

bool SetFileAside(const std::string& path, const std::string& suffix) {
    if (path.empty() || IsExistingDirectory(path)) {
        return false;
    }
    return ::rename(path.c_str(), (path + suffix).c_str()) == 0 || errno == ENOENT;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned newFileMode) {
    return ReplaceFile(path, bytes, static_cast<mode_t>(newFileMode), ExistingMode(path));
}

bool WriteOwnerOnlyFileAtomically(const std::string& path, const std::string& bytes) {
    return ReplaceFile(path, bytes, 0600, 0600);
}

bool MakeOwnerOnlyDirectory(const std::string& path) {
    if (!MakeDirectory(path, 0700)) {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_uid == ::getuid() &&
           ((info.st_mode & 07777) == 0700 || ::chmod(path.c_str(), 0700) == 0);
}

bool CreateFileExclusively(const std::string& path, const std::string& bytes, unsigned mode) {
    std::string temp;
    if (!WriteTempFile(path, bytes, static_cast<mode_t>(mode), std::nullopt, temp)) {
        return false;
    }
    // link() fails when the name exists, so a file made by someone else in the meantime wins.
    bool created = ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    if (created) {
        SyncDirectoryOf(path);
    }
    return created;
}
