#include "platform/ThreadCapture.h"

#include <csignal>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Slot states: the dumping thread asks, the stopped thread answers.
constexpr int kRequested = 1;
constexpr int kCaptured = 2;

constexpr long kPollNanoseconds = 1'000'000; // 1 ms
constexpr int kCaptureWaitPolls = 500;       // the whole capture waits at most 0.5 s
constexpr int kStoppedWaitPolls = 10'000;    // a stopped thread waits at most 10 s

int g_signal = 0;
CapturedThread* g_threads = nullptr;
std::size_t g_count = 0;
std::atomic<bool> g_capturing{false};
std::atomic<bool> g_released{false};

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void Pause() {
    timespec pause{0, kPollNanoseconds};
    nanosleep(&pause, nullptr);
}

void OnCaptureSignal(int, siginfo_t* info, void* context) {
    // Only this process's own request counts; a stray signal of this number is ignored.
    if (!g_capturing.load(std::memory_order_acquire) || info->si_code != SI_TKILL ||
        info->si_pid != getpid()) {
        return;
    }
    const pid_t self = CurrentThreadId();
    for (std::size_t i = 0; i < g_count; ++i) {
        CapturedThread& slot = g_threads[i];
        if (slot.tid != self || slot.state.load(std::memory_order_acquire) != kRequested) {
            continue;
        }
        const auto& uc = *static_cast<const ucontext_t*>(context);
        slot.contextSize = FillMinidumpContext(uc, slot.context);
        slot.stackPointer = StackPointerOf(uc);
        slot.state.store(kCaptured, std::memory_order_release);
        for (int poll = 0; poll < kStoppedWaitPolls && !g_released.load(std::memory_order_acquire);
             ++poll) {
            Pause();
        }
        return;
    }
}

} // namespace

bool PrepareThreadCapture() {
    // A real-time signal that nothing else in the program uses; glibc's own ones lie below
    // SIGRTMIN.
    g_signal = SIGRTMIN + 7;
    struct sigaction action {};
    action.sa_sigaction = OnCaptureSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (g_signal > SIGRTMAX || sigaction(g_signal, &action, nullptr) != 0) {
        g_signal = 0;
        return false;
    }
    return true;
}

void CaptureThreads(CapturedThread* threads, std::size_t count) {
    if (g_signal == 0 || count == 0) {
        return;
    }
    g_threads = threads;
    g_count = count;
    g_released.store(false, std::memory_order_release);
    g_capturing.store(true, std::memory_order_release);
    const pid_t pid = getpid();
    for (std::size_t i = 0; i < count; ++i) {
        threads[i].state.store(kRequested, std::memory_order_release);
        syscall(SYS_tgkill, pid, threads[i].tid, g_signal);
    }
    for (int poll = 0; poll < kCaptureWaitPolls; ++poll) {
        std::size_t answered = 0;
        for (std::size_t i = 0; i < count; ++i) {
            answered += threads[i].state.load(std::memory_order_acquire) == kCaptured ? 1 : 0;
        }
        if (answered == count) {
            return;
        }
        Pause();
    }
    // Threads that did not answer in time (blocked signal, stopped by a debugger) are left
    // out; one that answers later finds its slot no longer requested.
    for (std::size_t i = 0; i < count; ++i) {
        int requested = kRequested;
        threads[i].state.compare_exchange_strong(requested, 0, std::memory_order_acq_rel);
    }
}

bool WasCaptured(const CapturedThread& thread) {
    return thread.state.load(std::memory_order_acquire) == kCaptured;
}

void ReleaseCapturedThreads() {
    g_capturing.store(false, std::memory_order_release);
    g_released.store(true, std::memory_order_release);
}
