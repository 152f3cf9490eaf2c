/*
 * Makes a TLS handshake on a connection of its own to put a refusal into words. Refusal loads the
 * trusted authorities, connects, sets the name or address the certificate must carry, shakes hands
 * and translates the verdict. An empty answer stands for a good handshake as well as for failures
 * before it, such as no connection.
 */
#include "output/CTlsCheck.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtmpcastrel {

namespace {

constexpr int kLongestWaitMs = 5000;

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SessionFree {
    void operator()(SSL* session) const { SSL_free(session); }
};

// Owns the descriptor, with -1 for none. Not copyable, since two owners would close the same
// number twice.
class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// A connected socket within the time-out, or -1.
int ConnectWithin(const std::string& host, int port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        return -1;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
    // Non-blocking, so that connect returns at once and poll can bound the wait. Only the first
    // address found is tried.
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
    const bool connected =
        (connect(fd, found->ai_addr, found->ai_addrlen) == 0 ||
         (errno == EINPROGRESS && poll(&wait, 1, timeoutMs) == 1 &&
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0));
    // For 2500 ms this is 2 s and 500,000 microseconds. The socket is made blocking again below,
    // so one SSL_connect call can run the whole handshake.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (!connected || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool IsAddress(const std::string& host) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

} // namespace

std::string CTlsCheck::Refusal(const std::string& host, int port, int timeoutMs) const {
    timeoutMs = std::min(timeoutMs, kLongestWaitMs);
    if (timeoutMs <= 0) {
        return {};
    }
    const std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        return {};
    }
    SSL_CTX_set_default_verify_paths(context.get());
    if (!m_caFile.empty() &&
        SSL_CTX_load_verify_locations(context.get(), m_caFile.c_str(), nullptr) != 1) {
        return "the CA file " + m_caFile + " cannot be read";
    }
    // Declared before the session, so it is destroyed after it: the descriptor stays open until
    // the SSL object is gone.
    const Socket socket(ConnectWithin(host, port, timeoutMs));
    if (socket.Fd() < 0) {
        return {};
    }
    const std::unique_ptr<SSL, SessionFree> session(SSL_new(context.get()));
    if (!session || SSL_set_fd(session.get(), socket.Fd()) != 1) {
        return {};
    }
    X509_VERIFY_PARAM* check = SSL_get0_param(session.get());
    // A numeric address is matched against the certificate's IP entries and is not sent as a
    // server name, which may only be a host name.
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str());
    } else {
        // SSL_set_tlsext_host_name without its C cast.
        SSL_ctrl(session.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str()));
        X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0);
    }
    SSL_set_verify(session.get(), SSL_VERIFY_PEER, nullptr);
    // OpenSSL's error queue belongs to the thread; an older entry would be read below as this
    // handshake's reason.
    ERR_clear_error();
    if (SSL_connect(session.get()) == 1) {
        SSL_shutdown(session.get());
        return {};
    }
    const long verdict = SSL_get_verify_result(session.get());
    // The certificate's verdict goes first, being the more exact reason. It is also X509_V_OK when
    // the handshake failed before any certificate was checked, and then the error queue is asked.
    if (verdict != X509_V_OK) {
        return X509_verify_cert_error_string(verdict);
    }
    const unsigned long error = ERR_get_error();
    const char* words = error != 0 ? ERR_reason_error_string(error) : nullptr;
    return words != nullptr ? std::string("TLS handshake failed: ") + words : std::string();
}

} // namespace rtmpcastrel
