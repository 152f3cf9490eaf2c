/*
 * Opens one non-blocking TCP connection to a server, with TLS over it on request, and moves bytes
 * through it for a caller that polls. Open resolves and connects first, then runs the handshake,
 * both waiting through WaitFor. From then on m_session decides the path: when set, Read and Write
 * go through the TLS library and TlsResult, else straight to the socket. A TLS call that must wait
 * records the event it needs in m_readEvent or m_writeEvent, and Events hands that to the caller's
 * next poll.
 */
#include "output/guard/CServerConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtmpcastrel {

namespace {

using Clock = CServerConnection::Clock;

// libavformat's own socket options for a publication: no Nagle (the handshake takes a
// quarter of the time on a fast link), and a bounded send buffer that keeps the backlog in
// our queue, where congestion is seen and whole groups can be dropped; 256 KiB still
// carries 20 Mb/s at 100 ms.
constexpr int kSendBufferBytes = 256 * 1024;
// The longest a single poll lasts, so a cancel is noticed within about 20 ms although nothing
// wakes the poll for it.
constexpr int kTickMs = 20;

// Waits for `events` on fd in short ticks: false at the deadline or on cancel.
bool WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>* cancel) {
    // A poll that times out or is interrupted by a signal goes round again. A positive result also
    // covers an error or hang-up on the socket, so true does not mean that the next call succeeds.
    while (!(cancel && cancel->load()) && Clock::now() < deadline) {
        pollfd entry{fd, events, 0};
        if (poll(&entry, 1, kTickMs) > 0) {
            return true;
        }
    }
    return false;
}

// The TLS library writes to its socket with write(), which raises SIGPIPE on a connection the
// server has reset; the process must not die of it, and what SIGPIPE does is the program's
// own business. So it is blocked for the call, and one the call raised is taken before the
// thread's mask is put back.
class PipeSignalHold {
public:
    PipeSignalHold() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE pending before the call was not raised by it, so the destructor must leave
        // that one in place.
        m_pendingBefore = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~PipeSignalHold() {
        // A zero timeout: the signal is taken if it is there, and nothing waits when the call
        // raised none.
        const timespec none{};
        if (!m_pendingBefore) {
            sigtimedwait(&m_pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_pendingBefore;
};

bool IsAddress(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

} // namespace

CServerConnection::CServerConnection() : m_readEvent(POLLIN), m_writeEvent(POLLOUT) {}

CServerConnection::~CServerConnection() {
    // The session goes before the descriptor it works on. SSL_set_fd leaves closing the socket to
    // its caller, hence the close here.
    m_session.reset();
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CServerConnection::Open(const std::string& host, int32_t port, bool tls,
                             const std::string& caFile, Clock::time_point deadline,
                             const std::atomic<bool>* cancel, std::string* refusal) {
    refusal->clear();
    // A failed handshake leaves the connected socket in m_fd, for the destructor to close.
    return Connect(host, port, deadline, cancel) &&
           (!tls || Handshake(host, caFile, deadline, cancel, refusal));
}

bool CServerConnection::Connect(const std::string& host, int32_t port, Clock::time_point deadline,
                                const std::atomic<bool>* cancel) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
    for (const addrinfo* address = found; address; address = address->ai_next) {
        // Non-blocking from the start, so that connect returns at once with EINPROGRESS and the
        // wait can obey the deadline and cancel.
        const int fd = socket(address->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT comes when the attempt ends, whether it worked or not; SO_ERROR tells which. A
        // refused connection, for instance, polls as ready and gives ECONNREFUSED here. One
        // deadline covers all the addresses together.
        const bool connected =
            connect(fd, address->ai_addr, address->ai_addrlen) == 0 ||
            (errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline, cancel) &&
             getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0);
        if (connected) {
            m_fd = fd;
            return true;
        }
        close(fd);
    }
    return false;
}

bool CServerConnection::Handshake(const std::string& host, const std::string& caFile,
                                  Clock::time_point deadline, const std::atomic<bool>* cancel,
                                  std::string* refusal) {
    m_context = {SSL_CTX_new(TLS_client_method()), &SSL_CTX_free};
    if (!m_context) {
        return false;
    }
    // The CA file is added to the system's store and does not replace it, so a certificate may
    // chain to either.
    SSL_CTX_set_default_verify_paths(m_context.get());
    if (!caFile.empty() &&
        SSL_CTX_load_verify_locations(m_context.get(), caFile.c_str(), nullptr) != 1) {
        *refusal = "the CA file " + caFile + " cannot be read";
        return false;
    }
    m_session = {SSL_new(m_context.get()), &SSL_free};
    if (!m_session || SSL_set_fd(m_session.get(), m_fd) != 1) {
        return false;
    }
    SSL* session = m_session.get();
    // Write may then report a part of the data as sent, and a repeated write may pass the same
    // bytes from another place in memory, as happens when the caller's buffer has moved.
    SSL_set_mode(session, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    X509_VERIFY_PARAM* check = SSL_get0_param(session);
    // An address is matched against the addresses in the certificate and sends no server name, as
    // that extension carries only DNS names.
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str());
    } else {
        // SSL_set_tlsext_host_name without its C cast.
        SSL_ctrl(session, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
        X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0);
    }
    // With this mode a client's handshake fails on a bad chain, and equally on a host mismatch,
    // since the host set above is part of the verification.
    SSL_set_verify(session, SSL_VERIFY_PEER, nullptr);
    // SSL_get_error looks at this thread's error queue, and ERR_get_error below takes its oldest
    // entry: one left by earlier work would be taken for this handshake's.
    ERR_clear_error();
    for (;;) {
        // The lambda limits the hold to the one call, so the thread's signal mask is back to
        // normal during the wait.
        const int result = [session] {
            const PipeSignalHold hold;
            return SSL_connect(session);
        }();
        if (result == 1) {
            return true;
        }
        const int error = SSL_get_error(session, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            break;
        }
        AcknowledgeAtOnce();
        if (!WaitFor(m_fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, cancel)) {
            return false; // no answer in time: the failure lies elsewhere
        }
    }
    // The certificate's verdict comes first because it names the cause, where the error queue
    // would only say that verification failed.
    const long verdict = SSL_get_verify_result(session);
    if (verdict != X509_V_OK) {
        *refusal = X509_verify_cert_error_string(verdict);
        return false;
    }
    // The queue can be empty, as when the server just drops the connection; the refusal then stays
    // "".
    const unsigned long error = ERR_get_error();
    const char* words = error != 0 ? ERR_reason_error_string(error) : nullptr;
    if (words) {
        *refusal = std::string("TLS handshake failed: ") + words;
    }
    return false;
}

// Example: SSL_read that wants to write gives 0 and turns the read event into POLLOUT; the next
// read that delivers bytes sets it back to POLLIN. An orderly close by the peer counts as an end,
// -1.
long CServerConnection::TlsResult(int result, short* event, short usual) {
    if (result > 0) {
        *event = usual;
        return result;
    }
    const int error = SSL_get_error(m_session.get(), result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        return -1;
    }
    *event = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
    return 0;
}

long CServerConnection::Read(uint8_t* data, std::size_t size) {
    if (m_session) {
        const PipeSignalHold hold; // a read may answer a key update
        return TlsResult(SSL_read(m_session.get(), data, int(size)), &m_readEvent, POLLIN);
    }
    const ssize_t got = recv(m_fd, data, size, 0);
    if (got > 0) {
        return long(got);
    }
    // A result of 0 from recv is the peer's end of stream and gives -1, so size must be above 0.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

long CServerConnection::Write(const uint8_t* data, std::size_t size) {
    if (m_session) {
        const PipeSignalHold hold;
        return TlsResult(SSL_write(m_session.get(), data, int(size)), &m_writeEvent, POLLOUT);
    }
    // MSG_NOSIGNAL turns a reset connection into a plain error here, so this path needs no
    // PipeSignalHold.
    const ssize_t sent = send(m_fd, data, size, MSG_NOSIGNAL);
    if (sent >= 0) {
        return long(sent);
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

short CServerConnection::Events(bool read, bool write) const {
    return short((read ? m_readEvent : 0) | (write ? m_writeEvent : 0));
}

bool CServerConnection::Pending() const {
    return m_session && SSL_pending(m_session.get()) > 0;
}

void CServerConnection::AcknowledgeAtOnce() const {
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void CServerConnection::Shutdown() {
    if (m_session) {
        const PipeSignalHold hold;
        // Called once, this sends our closing alert without waiting for the server's.
        SSL_shutdown(m_session.get());
    }
    // Ends both directions but keeps the descriptor valid, so its number cannot be reused while
    // m_fd still holds it.
    shutdown(m_fd, SHUT_RDWR);
}

} // namespace rtmpcastrel
