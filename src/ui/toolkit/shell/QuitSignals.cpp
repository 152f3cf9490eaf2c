#include "ui/toolkit/shell/QuitSignals.h"

#include "ui/toolkit/window/CUiThread.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The self-pipe: the handler writes the signal's number, the user interface thread reads it.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_signalled{false};

void OnSignal(int signal) {
    if (g_signalled.exchange(true)) {
        // Asked twice: the presenter does not want to wait for the exit path.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const unsigned char number = static_cast<unsigned char>(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void OnPipeReadable() {
    unsigned char number = 0;
    if (::read(g_pipe[0], &number, 1) == 1) {
        CUiThread::Instance().PostQuit(128 + number);
    }
}

} // namespace

bool QuitOnTerminationSignals() {
    if (g_pipe[0] >= 0) {
        return true;
    }
    CUiThread::Instance().EnsureApplication();
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    // Lives as long as the process: a signal may come during the teardown too.
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { OnPipeReadable(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (int signal : kQuitSignals) {
        installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    }
    return installed;
}
