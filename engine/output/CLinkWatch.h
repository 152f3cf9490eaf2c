#pragma once

// Whether the data handed to one TCP connection still leaves. libavformat keeps its socket to
// itself, so the socket is found by its peer among the descriptors that appeared while the
// connection was opened. A link that is cut without a reset or a close (a pulled cable, a
// path that swallows everything) shows up as data waiting that nobody acknowledges: the
// kernel's user time-out covers data in flight, the watch covers a window that stays shut.

#include <chrono>
#include <cstdint>
#include <set>

namespace rtmpcastrel {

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
    // True once waiting data has gone unacknowledged for the limit; stays true.
    bool Stalled();

private:
    using Clock = std::chrono::steady_clock;

    const std::chrono::milliseconds m_limit;
    int m_fd = -1;
    int m_opening = -1; // the socket being opened, once it is connected
    bool m_stalled = false;
    uint64_t m_acked = 0;
    Clock::time_point m_lastProgress;
    Clock::time_point m_lastCheck;
};

} // namespace rtmpcastrel
