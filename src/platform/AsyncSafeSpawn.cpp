#include "platform/AsyncSafeSpawn.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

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
        execve(path, argv, environ);
        _exit(127);
    }
    return true;
}
