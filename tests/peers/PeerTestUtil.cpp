/*
 * Probes a pid with signal 0, which delivers nothing.
 */
#include "PeerTestUtil.h"

#include <cerrno>
#include <csignal>

namespace zeltest {

bool ProcessGone(pid_t pid) {
    // Zero and negative pids address groups of processes, so they are turned away first. Other
    // errors, such as a lack of permission, mean the process exists.
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace zeltest
