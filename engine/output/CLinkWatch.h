#pragma once

// Whether the data handed to one TCP connection still leaves. libavformat keeps its socket to
// itself, so the socket is found by its peer among the descriptors that appeared while the
// connection was opened. A link that is cut without a reset or a close (a pulled cable, a
// path that swallows everything) shows up as data waiting that nobody acknowledges: the
// kernel's user time-out covers data in flight, the watch covers a window that stays shut.

#include <chrono>
#include <cstdint>
#include <set>
#include <sys/socket.h>

namespace rtmpcastrel {

// Both ends of a TCP connection (family AF_UNSPEC when unknown).
struct LinkEndpoints {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    bool Known() const { return peer.ss_family != AF_UNSPEC; }
};

// What the connection has had acknowledged so far and what it still holds unacknowledged
// or unsent, in bytes.
struct LinkLoad {
    uint64_t acked = 0;
    int64_t waiting = 0;
};

class CLinkWatch {
public:
    explicit CLinkWatch(std::chrono::milliseconds limit) : m_limit(limit) {}

    // The descriptors open right now, taken before the connection is opened.
    static std::set<int> OpenDescriptors();
    // While the connection is being opened: what the server sends is acknowledged at once.
    // A server with Nagle on holds its next small reply until our acknowledgement, which the
    // kernel otherwise delays by 40 ms once the exchange looks interactive; the kernel leaves
    // quick mode by itself, so this is called again before every wait for the server.
    void AcknowledgeAtOnce(const std::set<int>& before, int32_t port);
    // Finds the TCP socket to `port` that is not in `before` and starts watching it; when
    // there is none, the watch never reports a stall.
    void Attach(const std::set<int>& before, int32_t port);
    void Detach() {
        m_fd = -1;
        m_opening = -1;
        m_stalled = false;
    }
    // Before a broken connection is closed: it ends with a reset and frees its port at once
    // (no orderly close that waits for a peer that is gone), so a new connection can come
    // from the same address and port.
    void Abort();
    // The ends of the last connection watched; kept after Detach.
    const LinkEndpoints& Endpoints() const { return m_endpoints; }
    // False when there is no connection watched.
    bool Load(LinkLoad* load) const;
    // True once waiting data has gone unacknowledged for the limit; stays true.
    bool Stalled();

private:
    using Clock = std::chrono::steady_clock;

    const std::chrono::milliseconds m_limit;
    int m_fd = -1;
    int m_opening = -1; // the socket being opened, once it is connected
    bool m_stalled = false;
    LinkEndpoints m_endpoints;
    uint64_t m_acked = 0;
    Clock::time_point m_lastProgress;
    Clock::time_point m_lastCheck;
};

} // namespace rtmpcastrel
