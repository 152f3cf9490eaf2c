/*
 * Relays bytes between libavformat on a loopback socket and the server, and ends the connection
 * when the server's bytes break the reader's limits. Open connects to the server, opens the
 * loopback port and starts the thread; Run accepts one socket of this process and relays until
 * either side ends, a limit is passed, or Abort or Close steps in. Those two set atomics, and the
 * eventfd wakes the thread from poll to look at them. Close joins the thread before it closes the
 * descriptors they share.
 */
#include "output/guard/CRtmpGuard.h"

#include "output/SocketReset.h"
#include "platform/ProgramThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtmpcastrel {

namespace {

// One read a direction. The loopback's own buffers are kept as small: what libavformat has
// handed over and the server's socket has not taken stays little, so a narrowing path
// reaches libavformat's writes, and the rate control, at once.
constexpr std::size_t kBufferBytes = 16 * 1024;
constexpr int kLoopbackBufferBytes = 32 * 1024;
constexpr auto kGoodbye = std::chrono::seconds(1);

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool SameAddress(const sockaddr_in& one, const sockaddr_in& other) {
    return one.sin_family == other.sin_family && one.sin_port == other.sin_port &&
           one.sin_addr.s_addr == other.sin_addr.s_addr;
}

// True when fd is a socket from `local` to `remote`.
bool Connects(int fd, const sockaddr_in& local, const sockaddr_in& remote) {
    sockaddr_in ends[2] = {};
    socklen_t lengths[2] = {sizeof ends[0], sizeof ends[1]};
    return getsockname(fd, reinterpret_cast<sockaddr*>(&ends[0]), &lengths[0]) == 0 &&
           getpeername(fd, reinterpret_cast<sockaddr*>(&ends[1]), &lengths[1]) == 0 &&
           SameAddress(ends[0], local) && SameAddress(ends[1], remote);
}

// True when `peer` is the end of a socket of this process connected to `listening`:
// libavformat's, and not another program's that found the port first.
bool OwnSocket(const sockaddr_in& peer, const sockaddr_in& listening) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        return false;
    }
    bool own = false;
    while (const dirent* entry = readdir(dir)) {
        // The accepted socket is in this list too but does not match, as its ends are the other
        // way round. Names that begin with a dot are skipped, since atoi would read them as
        // descriptor 0.
        own =
            own || (entry->d_name[0] != '.' && Connects(std::atoi(entry->d_name), peer, listening));
    }
    closedir(dir);
    return own;
}

} // namespace

// Bytes read in one direction and not yet written on.
struct CRtmpGuard::Buffer {
    // Relay refills a buffer only when it is empty, so no unsent byte is overwritten.
    uint8_t bytes[kBufferBytes];
    std::size_t length = 0;
    std::size_t at = 0;

    bool Empty() const { return at == length; }
    std::size_t Left() const { return length - at; }
    void Filled(long count) {
        length = std::size_t(count);
        at = 0;
    }
};

bool CRtmpGuard::Open(const PublishTarget& target, const std::string& caFile,
                      Clock::time_point deadline, const std::atomic<bool>* cancel) {
    m_label = target.Label();
    if (!m_server.Open(target.host, target.port, target.kind == PublishTarget::Kind::Rtmps, caFile,
                       deadline, cancel, &m_refusal)) {
        return false;
    }
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || m_wake < 0) {
        return false;
    }
    // Accepted sockets inherit it.
    setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &kLoopbackBufferBytes,
               sizeof kLoopbackBufferBytes);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back for LocalUrl
    // and AcceptOwn.
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 4) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    // Set before the thread starts, because AcceptOwn reads it there without a lock.
    m_port = ntohs(address.sin_port);
    m_thread = StartProgramThread("eng-guard", [this] { Run(); });
    return true;
}

std::string CRtmpGuard::LocalUrl() const {
    return "rtmp://127.0.0.1:" + std::to_string(m_port);
}

void CRtmpGuard::Wake() {
    const uint64_t one = 1;
    if (m_wake >= 0 && write(m_wake, &one, sizeof one) < 0) {
        // Already signalled: the counter is far from full.
    }
}

void CRtmpGuard::Abort() {
    m_abort = true;
    Wake();
}

void CRtmpGuard::Close() {
    if (m_thread.joinable()) {
        // Any value but 0 ends AcceptOwn at once, while Relay may go on until this time has
        // passed.
        m_closeBy = (Clock::now() + kGoodbye).time_since_epoch().count();
        Wake();
        m_thread.join();
    }
    // After the join the relay no longer uses these. Run has closed the listener itself and left
    // -1, and a second Close, as from the destructor, finds nothing to do.
    for (int* fd : {&m_listener, &m_wake}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void CRtmpGuard::Run() {
    const int client = AcceptOwn();
    close(m_listener);
    m_listener = -1;
    if (client >= 0) {
        Relay(client);
    }
}

int CRtmpGuard::AcceptOwn() {
    const sockaddr_in listening = Loopback(uint16_t(m_port));
    while (!m_abort && m_closeBy.load() == 0) {
        pollfd entries[2] = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // The eventfd is not read here: its signal comes with a flag that ends the loop.
        if (poll(entries, 2, -1) <= 0 || !(entries[0].revents & POLLIN)) {
            continue;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int client = accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                   SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            continue;
        }
        if (OwnSocket(peer, listening)) {
            const int on = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return client;
        }
        CloseWithReset(client);
    }
    return -1;
}

void CRtmpGuard::Relay(int client) {
    CRtmpServerReader reader(m_limits);
    Buffer up;   // libavformat to the server
    Buffer down; // the server to libavformat
    bool clientDone = false;
    bool serverDone = false;
    bool orderly = true; // libavformat is told of an end by a close, not a reset
    for (;;) {
        const int64_t closeBy = m_closeBy.load();
        if (m_abort || (closeBy != 0 && Clock::now().time_since_epoch().count() > closeBy)) {
            break;
        }
        if ((clientDone && up.Empty()) || (serverDone && down.Empty())) {
            m_server.Shutdown();
            break;
        }
        if (m_opening) {
            m_server.AcknowledgeAtOnce();
        }
        // Reading waits until the buffer is empty, which carries back-pressure to the sender: if
        // the server takes 10000 of 16384 bytes, libavformat is not read again until the other
        // 6384 have gone.
        const bool readClient = up.Empty() && !clientDone;
        const bool readServer = down.Empty() && !serverDone;
        // poll skips a descriptor of -1; a closed client would otherwise report its hang-up on
        // each pass and keep the loop spinning.
        pollfd entries[3] = {{clientDone ? -1 : client,
                              short((readClient ? POLLIN : 0) | (down.Empty() ? 0 : POLLOUT)), 0},
                             {m_server.Fd(), m_server.Events(readServer, !up.Empty()), 0},
                             {m_wake, POLLIN, 0}};
        // The 100 ms bound lets the loop see closeBy pass while no descriptor is ready. Only the
        // eventfd's revents are looked at; the reads and writes below are simply tried and may
        // find nothing.
        poll(entries, 3, readServer && m_server.Pending() ? 0 : 100);
        uint64_t signalled = 0;
        if ((entries[2].revents & POLLIN) && read(m_wake, &signalled, sizeof signalled) < 0) {
            // Nothing to take: another wake-up emptied it.
        }
        if (readClient) {
            const ssize_t got = recv(client, up.bytes, sizeof up.bytes, 0);
            if (got > 0) {
                up.Filled(got);
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                clientDone = true;
                // Nobody is left to take these bytes, and dropping them keeps a failing send below
                // from ending the loop before up is delivered.
                down.at = down.length;
            }
        }
        if (!up.Empty()) {
            const long sent = m_server.Write(up.bytes + up.at, up.Left());
            if (sent < 0) {
                break;
            }
            up.at += std::size_t(sent);
        }
        if (readServer) {
            const long got = m_server.Read(down.bytes, sizeof down.bytes);
            // The reader sees the bytes before they are put in line for libavformat, so a read
            // that breaks a limit is not passed on at all, not even its acceptable start.
            if (got > 0 && !reader.Feed(down.bytes, std::size_t(got))) {
                std::fprintf(stderr, "RtmpCastrel: %s sent %s: the connection is ended\n",
                             m_label.c_str(), reader.Refusal().c_str());
                m_server.Shutdown();
                orderly = false;
                break;
            }
            if (got > 0 && !clientDone) {
                down.Filled(got); // with libavformat gone, the server's goodbye goes nowhere
            }
            serverDone = got < 0;
        }
        if (!down.Empty()) {
            // MSG_NOSIGNAL turns a write to a closed socket into EPIPE, without the SIGPIPE that
            // would end the process by default.
            const ssize_t sent = send(client, down.bytes + down.at, down.Left(), MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
            down.at += std::size_t(std::max<ssize_t>(sent, 0));
        }
        // Bytes libavformat has sent but the relay has not read count too: 6384 in up and 2000 in
        // the socket make 8384.
        int waiting = 0;
        ioctl(client, SIOCINQ, &waiting);
        m_held = int64_t(up.Left()) + waiting;
    }
    m_held = 0;
    if (orderly) {
        close(client);
    } else {
        CloseWithReset(client);
    }
}

} // namespace rtmpcastrel
