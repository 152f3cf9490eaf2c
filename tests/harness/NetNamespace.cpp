#include "NetNamespace.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sstream>
#include <unistd.h>

namespace zeltest {

namespace {

bool g_entered = false;
std::string g_error = "not entered";

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// Runs a network tool; on failure its output becomes the error.
bool Run(const std::vector<std::string>& argv) {
    const RunResult result = ChildProcess::Run(argv);
    if (result.exitCode != 0) {
        g_error = argv[0] + ": " + result.output;
        return false;
    }
    return true;
}

const char kTable[] = "zelfault";

} // namespace

bool NetNamespace::Enter() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        // Root inside, ourselves outside: the namespace's network is ours to configure.
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            g_error = std::string("uid_map: ") + std::strerror(errno);
            return false;
        }
    } else if (unshare(CLONE_NEWNET) != 0) {
        g_error = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    // The tools must work here too (a container may lack nf_tables or htb): else no faults.
    const std::string nft = FindProgram("nft");
    const std::string tc = FindProgram("tc");
    g_entered = Run({FindProgram("ip"), "link", "set", "lo", "up"}) &&
                Run({nft, "add", "table", "inet", "zelprobe"}) &&
                Run({nft, "delete", "table", "inet", "zelprobe"}) &&
                Run({tc, "qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb"}) &&
                Run({tc, "qdisc", "del", "dev", "lo", "root"});
    return g_entered;
}

bool NetNamespace::Entered() {
    return g_entered;
}

const std::string& NetNamespace::Error() {
    return g_error;
}

bool NetNamespace::PullCable(int port) {
    const std::string p = std::to_string(port);
    const std::string rules = std::string("table inet ") + kTable + " {\n" +
                              "  chain in { type filter hook input priority 0; tcp dport " + p +
                              " drop; tcp sport " + p + " drop; }\n" +
                              "  chain out { type filter hook output priority 0; tcp dport " + p +
                              " drop; tcp sport " + p + " drop; }\n}\n";
    TempDir dir("zelnft");
    return WriteTextFile(dir.File("rules.nft"), rules) &&
           Run({FindProgram("nft"), "-f", dir.File("rules.nft")});
}

bool NetNamespace::PlugCable() {
    return Run({FindProgram("nft"), "delete", "table", "inet", kTable});
}

bool NetNamespace::Narrow(int port, int64_t bitsPerSecond) {
    const std::string tc = FindProgram("tc");
    const std::string rate = std::to_string(bitsPerSecond) + "bit";
    // Everything else in the default class, far faster than any stream here.
    return Run({tc, "qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb", "default", "20"}) &&
           Run({tc, "class", "add", "dev", "lo", "parent", "1:", "classid", "1:10", "htb", "rate",
                rate, "ceil", rate, "burst", "16k"}) &&
           Run({tc, "class", "add", "dev", "lo", "parent", "1:", "classid", "1:20", "htb", "rate",
                "10gbit"}) &&
           Run({tc, "filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "prio", "1",
                "u32", "match", "ip", "dport", std::to_string(port), "0xffff", "flowid", "1:10"});
}

bool NetNamespace::Widen() {
    return Run({FindProgram("tc"), "qdisc", "del", "dev", "lo", "root"});
}

std::vector<int> NetNamespace::ClientPorts(int port) {
    // "sl local_address rem_address st ...", addresses as HEX_IP:HEX_PORT.
    std::vector<int> ports;
    std::istringstream table(ReadTextFile("/proc/net/tcp"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote;
        fields >> slot >> local >> remote;
        const size_t l = local.find(':');
        const size_t r = remote.find(':');
        if (l != std::string::npos && r != std::string::npos &&
            std::stoi(remote.substr(r + 1), nullptr, 16) == port) {
            ports.push_back(std::stoi(local.substr(l + 1), nullptr, 16));
        }
    }
    return ports;
}

} // namespace zeltest
