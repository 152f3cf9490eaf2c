#pragma once

// The guard's connection to the RTMP server: TCP, or TLS over it with the server's
// certificate verified against the system's store and the deployment's CA file, for the host
// name (or address) it was asked for; never a session without verification. Opened within
// a deadline, then read and written without blocking, by one thread at a time.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace rtmpcastrel {

class CServerConnection {
public:
    using Clock = std::chrono::steady_clock;

    CServerConnection();
    ~CServerConnection();
    CServerConnection(const CServerConnection&) = delete;
    CServerConnection& operator=(const CServerConnection&) = delete;

    // Connects to host:port (each of its addresses in turn), and with `tls` completes the
    // handshake, before `deadline` and while `cancel` (may be null) stays false. False
    // otherwise; when the certificate was refused (or the CA file cannot be read) *refusal
    // says why in the TLS library's words, else it is "".
    bool Open(const std::string& host, int32_t port, bool tls, const std::string& caFile,
              Clock::time_point deadline, const std::atomic<bool>* cancel, std::string* refusal);
    int Fd() const { return m_fd; }
    // Bytes moved (more than 0), 0 when nothing can move now, -1 when the connection has
    // ended or failed.
    long Read(uint8_t* data, std::size_t size);
    long Write(const uint8_t* data, std::size_t size);
    // The poll events to wait for before reading (`read`) or writing (`write`) can go on;
    // TLS may need to write in order to read, and the reverse.
    short Events(bool read, bool write) const;
    // Bytes TLS has already taken off the socket and not handed out: no poll will say so.
    bool Pending() const;
    // The server's replies are acknowledged at once: a server with Nagle on holds its next
    // small reply until our acknowledgement, which the kernel otherwise delays by 40 ms once
    // the exchange looks interactive. The kernel leaves quick mode by itself: set it again
    // before each wait.
    void AcknowledgeAtOnce() const;
    // An orderly end; the socket itself stays open until destruction.
    void Shutdown();

private:
    bool Connect(const std::string& host, int32_t port, Clock::time_point deadline,
                 const std::atomic<bool>* cancel);
    bool Handshake(const std::string& host, const std::string& caFile, Clock::time_point deadline,
                   const std::atomic<bool>* cancel, std::string* refusal);
    // -1 after a TLS call that failed for good, 0 after one that must wait (*event: for
    // what; `usual` again after one that went through).
    long TlsResult(int result, short* event, short usual);

    int m_fd = -1;
    std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> m_context{nullptr, nullptr};
    std::unique_ptr<ssl_st, void (*)(ssl_st*)> m_session{nullptr, nullptr};
    // What the socket must be ready for before the next read, and the next write, can go on.
    short m_readEvent;
    short m_writeEvent;
};

} // namespace rtmpcastrel
