#include "platform/CrashDumpHandler.h"

#include "platform/AsyncSafeSpawn.h"
#include "platform/FatalSignalHandler.h"
#include "platform/MinidumpWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed at installation; the handler only reads them (no allocation in a signal handler).
CrashDumpPlan g_plan;
std::vector<char*> g_argv;
char g_processId[24];

// The process id in decimal into g_processId; at crash time, since a forked child crashes
// with its own id.
void FormatProcessId() {
    char digits[sizeof g_processId];
    std::size_t count = 0;
    for (auto id = static_cast<unsigned long>(getpid()); count == 0 || id > 0; id /= 10) {
        digits[count++] = static_cast<char>('0' + id % 10);
    }
    for (std::size_t i = 0; i < count; ++i) {
        g_processId[i] = digits[count - 1 - i];
    }
    g_processId[count] = '\0';
}

void OnUnhandledException(int signal, siginfo_t* info, void* context) {
    const int fd = open(g_plan.dumpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        fchmod(fd, 0600); // an earlier dump may have been readable by others
        WriteMinidump(fd, signal, info, context);
        fsync(fd);
        close(fd);
    }
    if (!g_plan.reporterPath.empty()) {
        FormatProcessId();
        SpawnDetachedAsyncSafe(g_plan.reporterPath.c_str(), g_argv.data());
    }
}

} // namespace

bool InstallCrashDumpHandler(CrashDumpPlan plan) {
    if (!g_plan.dumpPath.empty() || plan.dumpPath.empty() || !PrepareMinidumpWriter()) {
        return false;
    }
    g_plan = std::move(plan);
    g_argv.push_back(g_plan.reporterPath.data());
    for (std::string& argument : g_plan.reporterArguments) {
        g_argv.push_back(argument.data());
    }
    g_argv.push_back(g_processId);
    g_argv.push_back(nullptr);
    return InstallFatalSignalHandler(OnUnhandledException);
}
