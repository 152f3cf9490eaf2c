#include "PeerUtil.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zeltest {

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

namespace {

bool IsExecutable(const std::string& path) {
    std::error_code error;
    // access alone would also accept a folder, whose execute bit means that it can be entered.
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

} // namespace

namespace {

int FreePort(int type) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

} // namespace

int FreeTcpPort() {
    return FreePort(SOCK_STREAM);
}

int FreeUdpPort() {
    return FreePort(SOCK_DGRAM);
}

bool UdpPortBound(int port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X ", static_cast<unsigned>(port));
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::istringstream lines(ReadTextFile(table));
        for (std::string line; std::getline(lines, line);) {
            // "  sl  local_address rem_address ...": the local address is the second field.
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            if ((local + " ").find(wanted) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // One more call after the deadline catches a condition that came true during the last
            // sleep. The clock is read only between calls, so a slow `done` can overrun the
            // timeout.
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool PortAccepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = LoopbackAddress(port);
    const bool accepted =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return accepted;
}

namespace {

// Inodes of the listening TCP sockets on `port`, from /proc/net/tcp and tcp6 (the local
// address is hexadecimal "ADDR:PORT", state 0A is LISTEN, the inode is the tenth column).
std::set<std::string> ListeningInodes(int port) {
    std::set<std::string> inodes;
    char wanted[8];
    // Port 8080 gives ":1F90", which matches the end of "0100007F:1F90". The zero padding follows
    // the kernel's format: port 80 is ":0050".
    std::snprintf(wanted, sizeof(wanted), ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(ReadTextFile(table));
        std::string line;
        std::getline(lines, line); // column titles
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "0A" && local.size() > 5 && local.ends_with(wanted)) {
                inodes.insert(inode);
            }
        }
    }
    return inodes;
}

} // namespace

bool ProcessListensOn(int pid, int port) {
    const std::set<std::string> inodes = ListeningInodes(port);
    if (inodes.empty()) {
        return false;
    }
    std::error_code error;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    // With an error code passed in, a folder that cannot be opened, as when the process is gone,
    // gives an empty loop and so false.
    for (const auto& entry : std::filesystem::directory_iterator(fdDir, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // A socket's link reads like "socket:[12345]", 14 characters long: 8 go before the inode
        // and one after, so substr(8, 5) leaves "12345".
        if (target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9))) {
            return true;
        }
    }
    return false;
}

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        // A name with a slash is tested as it stands and never searched for;
        // RoomService::DefaultProgram uses this to test one exact file.
        return IsExecutable(name) ? name : "";
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    dirs += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
        // Empty entries, which a shell would take as the current folder, are skipped.
        if (!dir.empty() && IsExecutable(dir + "/" + name)) {
            return dir + "/" + name;
        }
    }
    return "";
}

std::string RunningProgramDir() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Copies until the stream ends instead of asking for the size, as files in /proc report a size
    // of 0.
    text << in.rdbuf();
    return text.str();
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may be written only on close, so the state is read afterwards to include a
    // failed flush.
    out.close();
    return static_cast<bool>(out);
}

} // namespace zeltest
