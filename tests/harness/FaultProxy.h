#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zeltest {

// A TCP forwarder on 127.0.0.1 between a client and a server on 127.0.0.1:upstreamPort, on a
// thread of its own, that a test drives to play a bad network (this kernel has no netem):
// black-hole (both sockets stay open, nothing is forwarded: a pulled cable), cut (both sides
// reset), throttle to N kbit/s, delay every byte, restore. Modes hold for the connections
// that exist and those that come; what a black-hole held back flows on restore. Its sockets
// buffer little (32 KiB), so a stalled path pushes back on the sender within a moment, as a
// real one does.
class FaultProxy {
public:
    // `port` 0 picks a free one. nullptr when it cannot listen.
    static std::unique_ptr<FaultProxy> Start(int upstreamPort, int port = 0);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_accepted.load(); }

    void BlackHole();
    // Resets every connection open now (RST to both sides); new ones are forwarded.
    void Cut();
    // Both directions at most this rate; 0 lifts the throttle.
    void Throttle(int kbitPerSecond);
    void Delay(std::chrono::milliseconds delay);
    // Forwards freely again (no black-hole, throttle or delay).
    void Restore();

private:
    struct Pipe;
    struct Link;

    FaultProxy() = default;
    void Run();
    void AcceptOne();
    void Pump(Pipe& pipe, std::chrono::steady_clock::time_point now, double seconds);

    int m_listen = -1;
    int m_port = -1;
    int m_upstreamPort = -1;
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_blackHole{false};
    std::atomic<int> m_kbit{0};
    std::atomic<int64_t> m_delayMs{0};
    std::atomic<bool> m_cut{false};
    std::vector<std::unique_ptr<Link>> m_links; // the proxy thread's alone
    std::thread m_thread;
};

} // namespace zeltest
