#pragma once

// Stands between libavformat's RTMP client and the server, so that what the server sends is
// bounded before libavformat holds it (CRtmpServerReader). libavformat speaks plain RTMP to a
// loopback port of the guard's; the guard passes its bytes on unchanged to the server (over
// TLS for rtmps: the guard does the TLS, with the certificate verified) and the server's
// bytes back while they stay within the reader's limits. A server that goes past them gets
// its connection ended, which libavformat sees as a broken one. The relay runs on a thread
// of its own and buffers one read a direction, so a narrowing path still pushes back on the
// sender at once. The loopback port takes one connection, from this process only.

#include "output/PublishTarget.h"
#include "output/guard/CRtmpServerReader.h"
#include "output/guard/CServerConnection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace rtmpcastrel {

class CRtmpGuard {
public:
    using Clock = std::chrono::steady_clock;

    explicit CRtmpGuard(CRtmpServerReader::Limits limits = {}) : m_limits(limits) {}
    ~CRtmpGuard() { Close(); }
    CRtmpGuard(const CRtmpGuard&) = delete;
    CRtmpGuard& operator=(const CRtmpGuard&) = delete;

    // Connects to the target's server (rtmp or rtmps; `caFile` as CServerConnection takes
    // it) before `deadline`, then waits on the loopback for libavformat. False when the server
    // was not reached; TlsRefusal() then says why the certificate was refused, if it was.
    bool Open(const PublishTarget& target, const std::string& caFile, Clock::time_point deadline,
              const std::atomic<bool>* cancel);
    // Where libavformat connects: rtmp://127.0.0.1:port.
    std::string LocalUrl() const;
    const std::string& TlsRefusal() const { return m_refusal; }
    // The socket to the server (the one to watch, and the one a probe follows), -1 before Open.
    int ServerSocket() const { return m_server.Fd(); }
    // libavformat is through to the published stream: the server's replies need no quick
    // acknowledgement any more.
    void Opened() { m_opening = false; }
    // Bytes libavformat has handed over that have not reached the server's socket yet.
    int64_t Held() const { return m_held.load(); }
    // The connection to the server ends at once (with a reset if the socket was set to
    // linger 0), whatever is still held.
    void Abort();
    // Once libavformat has closed its end: what it sent goes on to the server (for at most a
    // second), then the connection ends in order. Joins the relay.
    void Close();

private:
    struct Buffer;

    void Run();
    int AcceptOwn();
    void Relay(int client);
    void Wake();

    const CRtmpServerReader::Limits m_limits;
    std::string m_label;
    CServerConnection m_server;
    std::string m_refusal;
    int m_listener = -1;
    int m_wake = -1; // an eventfd: Abort and Close
    int32_t m_port = -1;
    std::atomic<bool> m_opening{true};
    std::atomic<bool> m_abort{false};
    std::atomic<int64_t> m_closeBy{0}; // steady clock ticks; 0 while not closing
    std::atomic<int64_t> m_held{0};
    std::thread m_thread;
};

} // namespace rtmpcastrel
