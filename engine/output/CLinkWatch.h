#pragma once

// Whether the data handed to one TCP connection still leaves: the guard's socket to the
// server (CRtmpGuard). A link that is cut without a reset or a close (a pulled cable, a path
// that swallows everything) shows up as data waiting that nobody acknowledges: the kernel's
// user time-out covers data in flight, the watch covers a window that stays shut.

#include <chrono>
#include <cstdint>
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

    // Starts watching the connected TCP socket fd (it stays open until Detach); with -1
    // the watch never reports a stall.
    void Attach(int fd);
    void Detach() {
        m_fd = -1;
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
    bool m_stalled = false;
    LinkEndpoints m_endpoints;
    uint64_t m_acked = 0;
    Clock::time_point m_lastProgress;
    Clock::time_point m_lastCheck;
};

} // namespace rtmpcastrel
