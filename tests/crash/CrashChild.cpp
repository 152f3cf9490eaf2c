// Holds a descriptor 42 open without close-on-exec (as a peer socket would be), installs the
// crash handler, starts a second thread that waits, then dies as argv[1] says:
// "segv" dereferences a null pointer, "abort" calls abort(), "overflow" recurses until the
// main thread's stack is gone ("thread-overflow": a program thread's), "thread-segv" makes the waiting thread dereference a null
// pointer while the main thread waits, "chain-segv" installs a SIGSEGV handler of its own
// before the crash handler and then dereferences a null pointer: that earlier handler ends the
// process with exit code 7; "login-segv" logs "zelafter" in (the crash context) after the
// installation and then dereferences a null pointer. A second argument (a launch link, say) is only carried along.

#include "config/UserSettings.h"
#include "crash/CrashHandler.h"
#include "platform/ProgramThread.h"

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
bool g_waiting = false;
bool g_crashInThread = false;

// Volatile so that the compiler cannot see the null pointer and drop the store.
int* volatile g_nothing = nullptr;

[[gnu::noinline]] void CrashWithNullPointer() {
    *g_nothing = 42;
}

// Each frame keeps a buffer the compiler cannot drop, and works after the call, so the
// recursion is neither removed nor turned into a loop; the stack runs out long before the limit.
volatile int g_depthLimit = 1 << 30;

[[gnu::noinline]] int OverflowStack(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return depth < g_depthLimit ? OverflowStack(depth + 1) + frame[0] : frame[0];
}

constexpr int kEarlierHandlerExitCode = 7;

void EarlierHandler(int) {
    _exit(kEarlierHandlerExitCode);
}

void Worker() {
    std::unique_lock<std::mutex> lock(g_lock);
    g_waiting = true;
    g_changed.notify_all();
    g_changed.wait(lock, [] { return g_crashInThread; });
    lock.unlock();
    CrashWithNullPointer();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        return 2;
    }
    ::dup2(STDERR_FILENO, 42);
    const bool chained = std::strcmp(argv[1], "chain-segv") == 0;
    if (chained) {
        std::signal(SIGSEGV, EarlierHandler);
    }
    InstallCrashHandler();
    std::thread worker(Worker);
    {
        std::unique_lock<std::mutex> lock(g_lock);
        g_changed.wait(lock, [] { return g_waiting; });
    }
    if (std::strcmp(argv[1], "login-segv") == 0) {
        TheUserSettings().USERID = "zelafter";
        WriteCrashContext();
        CrashWithNullPointer();
    } else if (std::strcmp(argv[1], "segv") == 0 || chained) {
        CrashWithNullPointer();
    } else if (std::strcmp(argv[1], "abort") == 0) {
        std::abort();
    } else if (std::strcmp(argv[1], "overflow") == 0) {
        return OverflowStack(0);
    } else if (std::strcmp(argv[1], "thread-segv") == 0) {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_crashInThread = true;
        }
        g_changed.notify_all();
        worker.join(); // never returns: the worker's crash ends the process
    } else if (std::strcmp(argv[1], "thread-overflow") == 0) {
        // A thread started as the program starts its threads.
        StartProgramThread("overflow", [] { OverflowStack(0); }).join(); // never returns either
    }
    return 3;
}
