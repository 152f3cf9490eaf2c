#include "platform/FatalSignalHandler.h"

#include "platform/CThreadSignalStack.h"

#include <atomic>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr int kOtherCrashWaitSeconds = 30;

FatalSignalCallback g_callback = nullptr;
struct sigaction g_previous[kSignalCount];
std::atomic<long> g_handlingThread{0};

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void RestorePreviousHandlers() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    }
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const long self = CurrentThreadId();
    long idle = 0;
    if (g_handlingThread.compare_exchange_strong(idle, self)) {
        g_callback(signal, info, context);
    } else {
        // Another thread is writing the dump; it will end the process.
        for (int second = 0; second < kOtherCrashWaitSeconds; ++second) {
            timespec pause{1, 0};
            nanosleep(&pause, nullptr);
        }
    }
    RestorePreviousHandlers();
    // A fault of the processor happens again when the handler returns, now reaching the
    // previous handler; a signal that was sent (abort, kill) has to be sent again. It stays
    // pending until this handler returns and unblocks it.
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT) {
        syscall(SYS_tgkill, getpid(), self, signal);
    }
}

} // namespace

bool InstallFatalSignalHandler(FatalSignalCallback callback) {
    if (g_callback != nullptr || callback == nullptr) {
        return false;
    }
    g_callback = callback;
    static const CThreadSignalStack stack; // the calling thread's, for the process's life
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    bool installed = false;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        installed = sigaction(kFatalSignals[i], &action, &g_previous[i]) == 0 || installed;
    }
    return installed;
}
