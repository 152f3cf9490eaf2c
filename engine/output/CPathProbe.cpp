#include "output/CPathProbe.h"

#include "output/SocketReset.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace rtmpcastrel {

namespace {

socklen_t AddressLength(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// A non-blocking TCP socket connecting from `local` (from any port when that is taken) to
// `peer`; -1 when none could be made.
int StartConnect(const LinkEndpoints& ends) {
    const int fd = socket(ends.peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (ends.local.ss_family == ends.peer.ss_family) {
        // Taken (the address went away, another socket has the port): a probe from another
        // port still shows whether the path is back, it just cannot clear the old connection.
        bind(fd, reinterpret_cast<const sockaddr*>(&ends.local), AddressLength(ends.local));
    }
    const int result =
        connect(fd, reinterpret_cast<const sockaddr*>(&ends.peer), AddressLength(ends.peer));
    if (result != 0 && errno != EINPROGRESS) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

bool CPathProbe::Reaches(const LinkEndpoints& dead, std::chrono::milliseconds wait,
                         const std::atomic<bool>& cancel) {
    if (!dead.Known()) {
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + wait;
    const int fd = StartConnect(dead);
    bool answered = fd < 0 && errno == ECONNREFUSED;
    bool failed = fd < 0;
    // A path that fails at once (no route, no address) is tried again after the whole wait,
    // like a silent one: no busy loop while the network is down.
    while (!answered && !cancel && Clock::now() < until) {
        pollfd entry{fd, POLLOUT, 0};
        if (poll(failed ? nullptr : &entry, failed ? 0 : 1, 20) > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            answered = error == 0 || error == ECONNREFUSED;
            failed = !answered;
        }
    }
    if (fd >= 0) {
        CloseWithReset(fd);
    }
    return answered;
}

} // namespace rtmpcastrel
