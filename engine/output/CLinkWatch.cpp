/*
 * Judges whether a TCP socket still makes progress by comparing the kernel's count of acknowledged
 * bytes between checks. Attach sets the starting point, Load reads the socket's counters, and
 * Stalled turns them into a verdict that holds until the next Attach or Detach. The descriptor is
 * borrowed: nothing here closes it.
 */
#include "output/CLinkWatch.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace rtmpcastrel {

void CLinkWatch::Attach(int fd) {
    m_stalled = false;
    m_endpoints = {};
    m_fd = fd;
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
        // Linger switched on with zero seconds makes the later close drop unsent data and send a
        // reset, so this must come before that close.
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
    // Callers may poll far more often than the counters are worth reading, so the system calls run
    // at most once per 100 ms.
    if (now - m_lastCheck < std::chrono::milliseconds(100)) {
        return false;
    }
    m_lastCheck = now;
    LinkLoad load;
    if (!Load(&load)) {
        return false;
    }
    // An empty send queue counts as progress, so an idle connection never stalls.
    if (load.waiting == 0 || load.acked != m_acked) {
        m_acked = load.acked;
        m_lastProgress = now;
        return false;
    }
    // With a limit of 2500 ms and the last progress at 0, a check at 2400 is still false and one
    // at 2500 is true.
    m_stalled = now - m_lastProgress >= m_limit;
    return m_stalled;
}

} // namespace rtmpcastrel
