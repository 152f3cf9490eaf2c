#include "output/CLinkWatch.h"

#include <cstdlib>
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace rtmpcastrel {

namespace {

int32_t PeerPort(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        return -1;
    }
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return -1;
    }
    if (peer.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    }
    if (peer.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    }
    return -1;
}

// The TCP socket to `port` among the descriptors not in `before`, -1 when there is none.
// Without a port (not TCP) there is none: every descriptor that is no TCP socket would match.
int NewSocketTo(const std::set<int>& before, int32_t port) {
    int found = -1;
    if (port <= 0) {
        return found;
    }
    for (const int fd : CLinkWatch::OpenDescriptors()) {
        if (!before.count(fd) && PeerPort(fd) == port) {
            found = fd;
        }
    }
    return found;
}

} // namespace

std::set<int> CLinkWatch::OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) {
        return fds;
    }
    // Not the listing's own descriptor: it is free again for the socket to come.
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd != own) {
            fds.insert(fd);
        }
    }
    closedir(dir);
    return fds;
}

void CLinkWatch::AcknowledgeAtOnce(const std::set<int>& before, int32_t port) {
    if (m_opening < 0) {
        m_opening = NewSocketTo(before, port);
    }
    const int on = 1;
    if (m_opening >= 0) {
        setsockopt(m_opening, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
}

void CLinkWatch::Attach(const std::set<int>& before, int32_t port) {
    m_opening = -1;
    m_stalled = false;
    m_endpoints = {};
    m_fd = NewSocketTo(before, port);
    if (m_fd < 0) {
        return;
    }
    socklen_t length = sizeof m_endpoints.local;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_endpoints.local), &length);
    length = sizeof m_endpoints.peer;
    getpeername(m_fd, reinterpret_cast<sockaddr*>(&m_endpoints.peer), &length);
    // Data in flight that the peer does not acknowledge for this long breaks the connection.
    const unsigned int userTimeout = static_cast<unsigned int>(m_limit.count());
    setsockopt(m_fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    m_acked = 0;
    m_lastProgress = m_lastCheck = Clock::now();
}

void CLinkWatch::Abort() {
    if (m_fd >= 0) {
        const linger reset{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
}

bool CLinkWatch::Load(LinkLoad* load) const {
    int waiting = 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (m_fd < 0 || ioctl(m_fd, SIOCOUTQ, &waiting) != 0 ||
        getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return false;
    }
    load->acked = info.tcpi_bytes_acked;
    load->waiting = waiting;
    return true;
}

bool CLinkWatch::Stalled() {
    if (m_fd < 0 || m_stalled) {
        return m_stalled;
    }
    const Clock::time_point now = Clock::now();
    if (now - m_lastCheck < std::chrono::milliseconds(100)) {
        return false;
    }
    m_lastCheck = now;
    LinkLoad load;
    if (!Load(&load)) {
        return false;
    }
    if (load.waiting == 0 || load.acked != m_acked) {
        m_acked = load.acked;
        m_lastProgress = now;
        return false;
    }
    m_stalled = now - m_lastProgress >= m_limit;
    return m_stalled;
}

} // namespace rtmpcastrel
