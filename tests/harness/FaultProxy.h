#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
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

    // A server that speaks no RTMP, for connections that come from now on (none reaches the
    // upstream server): Answer replies with two bytes of noise for every byte it reads;
    // AnswerPastVersion does the same, its first byte the RTMP version (3), so a client gets
    // past the version check into the noise; AtOnceThenClose writes noise on accept and closes.
    enum class Garbage { None, Answer, AnswerPastVersion, AtOnceThenClose };

    int Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_accepted.load(); }
    // When the last connection was accepted.
    std::chrono::steady_clock::time_point LastAccepted() const;
    // When, before the last connection was accepted, the last byte from a client reached the
    // proxy: read by it, or, while black-holed, taken into its socket's receive buffer (the
    // last byte that left the client's host before it gave up and connected anew).
    std::chrono::steady_clock::time_point LastClientByteBeforeLastAccept() const;

    void BlackHole();
    // Resets every connection open now (RST to both sides); new ones are forwarded.
    void Cut();
    // Both directions at most this rate; 0 lifts the throttle.
    void Throttle(int kbitPerSecond);
    void Delay(std::chrono::milliseconds delay);
    // Forwards freely again (no black-hole, throttle or delay).
    void Restore();
    void AnswerWithGarbage(Garbage garbage);
    // Bytes of the test's own in what the server sends. InjectAfterHandshake: into the
    // connections that come, right after the server's handshake (S0, S1, S2), before its
    // first chunk. InjectNow: into every open connection, between two of the server's reads
    // (call it while the server is silent, e.g. once a publication is live).
    void InjectAfterHandshake(std::string bytes);
    void InjectNow(std::string bytes);

private:
    struct Pipe;
    struct Link;

    FaultProxy() = default;
    void Run();
    void AcceptOne();
    // Bytes read from `pipe.from`.
    size_t Pump(Pipe& pipe, std::chrono::steady_clock::time_point now, double seconds);
    void NoteHeldBytes(Link& link);
    void AnswerGarbage();
    void TakeInjections();
    std::string Noise(size_t size);
    static void Note(std::atomic<int64_t>& when);

    int m_listen = -1;
    int m_port = -1;
    int m_upstreamPort = -1;
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_blackHole{false};
    std::atomic<int> m_kbit{0};
    std::atomic<int64_t> m_delayMs{0};
    std::atomic<bool> m_cut{false};
    std::atomic<Garbage> m_garbage{Garbage::None};
    std::atomic<int64_t> m_lastAccepted{0};   // steady clock, nanoseconds
    std::atomic<int64_t> m_lastClientByte{0}; // steady clock, nanoseconds
    std::atomic<int64_t> m_lastClientByteBeforeAccept{0};
    struct GarbageClient {
        int fd;
        bool answered;
    };
    std::vector<GarbageClient> m_garbageClients; // the proxy thread's alone
    std::mutex m_injectMutex;
    std::string m_afterHandshake;               // for the connections that come
    std::string m_now;                          // for the open ones, taken by the proxy thread
    uint32_t m_noise = 0x2545F491;              // the noise generator's state
    std::vector<std::unique_ptr<Link>> m_links; // the proxy thread's alone
    std::thread m_thread;
};

} // namespace zeltest
