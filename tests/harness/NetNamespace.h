#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

// A network namespace of the test process's own, for the faults a proxy cannot play: the proxy
// acknowledges what it holds, a pulled cable acknowledges nothing. Enter() moves this process
// (while it is still single-threaded: from main, before any peer starts) into a new user and
// network namespace with its loopback up; every peer started afterwards lives there too.
// Then nft drops every packet to and from a port (a pulled cable), and tc's htb holds the
// packets towards a port to a rate (a narrow path; this kernel has no netem).
class NetNamespace {
public:
    // False (the reason in Error()) when the kernel does not allow it, or when nft or tc's
    // htb do not work there.
    static bool Enter();
    static bool Entered();
    static const std::string& Error();

    // Every packet to or from `port` on the loopback is dropped until PlugCable.
    static bool PullCable(int port);
    static bool PlugCable();
    // Packets towards `port` leave at most at bitsPerSecond until Widen.
    static bool Narrow(int port, int64_t bitsPerSecond);
    static bool Widen();
    // The local ports of the TCP connections to `port` (the clients' ends), from the kernel's
    // table.
    static std::vector<int> ClientPorts(int port);
};

} // namespace zeltest
