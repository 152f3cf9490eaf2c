#include "platform/AsyncSafeSpawn.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace {

// The crashed program's sockets and files must not stay open while the reporter runs: a peer
// would see the connection alive. Raw system calls only (async-signal-safe).
void CloseInheritedDescriptors() {
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) {
        return;
    }
    for (int fd = 3; fd < 65536; ++fd) { // kernels before close_range
        syscall(SYS_close, fd);
    }
}

} // namespace

bool SpawnDetachedAsyncSafe(const char* path, char* const argv[]) {
    // clone with only SIGCHLD is fork without glibc's fork handlers, which may take locks that
    // the crashed thread held.
    const long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        CloseInheritedDescriptors();
        execve(path, argv, environ);
        _exit(127);
    }
    return true;
}
