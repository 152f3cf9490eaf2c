/*
 * Keeps one token as the first line of a file and replaces it whole: a save fills a sibling file
 * and renames it over the old one, so a reader meets the old token or the new one.
 */
#include "capture/wayland/RestoreToken.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace rtmpcastrel {

std::string LoadRestoreToken(const std::string& path) {
    std::ifstream in(path);
    std::string token;
    // With no file to read, getline leaves the token empty, so a missing file and an empty first
    // line look alike to the caller.
    std::getline(in, token);
    return token;
}

void ForgetRestoreToken(const std::string& path) {
    if (!path.empty()) {
        unlink(path.c_str());
    }
}

std::string WindowTokenPath(const std::string& monitorPath) {
    return monitorPath.empty() ? "" : monitorPath + ".window";
}

bool SaveRestoreToken(const std::string& path, const std::string& token) {
    const std::string temp = path + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::string line = token + "\n";
    // fchmod: an older file of that name may carry wider bits that O_CREAT would keep.
    const bool written = fchmod(fd, 0600) == 0 &&
                         write(fd, line.data(), line.size()) == ssize_t(line.size());
    const bool closed = close(fd) == 0;
    // The close has already run whatever the write did, so the descriptor is not leaked; on
    // failure the earlier token file stays as it was.
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace rtmpcastrel
