#include "platform/CrashDumpHandler.h"

#include "platform/AsyncSafeSpawn.h"
#include "platform/FatalSignalHandler.h"
#include "platform/MinidumpWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// Fixed at installation; the handler only reads them (no allocation in a signal handler).
CrashDumpPlan g_plan;
char g_processId[24];

// One set of reporter arguments: their texts and the argv that points into them.
struct ReporterArgv {
    std::vector<std::string> texts;
    std::vector<char*> argv;
};
std::mutex g_updateLock;
// Every set made; never freed, not even at exit, where a crash may still read the current one.
auto* g_argvSets = new std::vector<std::unique_ptr<ReporterArgv>>;
std::atomic<char* const*> g_argv{nullptr}; // the current one, for the handler
// The dump's fresh name beside its final one: the final path, ".", the process id, "-", an
// attempt number (room reserved at installation).
std::vector<char> g_freshPath;
constexpr int kFreshNameAttempts = 16;

// `value` in decimal at `out`, NUL-terminated; the end of the digits.
char* AppendDecimal(char* out, unsigned long value) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = digits[count - 1 - i];
    }
    out[count] = '\0';
    return out + count;
}

// The process id, at crash time, since a forked child crashes with its own id.
void FormatProcessId() {
    AppendDecimal(g_processId, static_cast<unsigned long>(getpid()));
}

// A new file of the user's own under a name nobody else chose: a link, a pipe or a file planted
// at the dump's place is neither followed, nor waited on, nor written into. -1 when none.
int CreateFreshDumpFile() {
    char* const suffix = g_freshPath.data() + g_plan.dumpPath.size();
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
        *suffix = '.';
        char* end = AppendDecimal(suffix + 1, static_cast<unsigned long>(getpid()));
        *end = '-';
        AppendDecimal(end + 1, static_cast<unsigned long>(attempt));
        const int fd = open(g_freshPath.data(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void WriteDump(int signal, siginfo_t* info, void* context) {
    const int fd = CreateFreshDumpFile();
    if (fd < 0) {
        return;
    }
    WriteMinidump(fd, signal, info, context);
    fsync(fd);
    close(fd);
    // The rename replaces whatever stands at the dump's place (a link itself, not its target);
    // a folder there keeps it, and the fresh file goes.
    if (rename(g_freshPath.data(), g_plan.dumpPath.c_str()) != 0) {
        unlink(g_freshPath.data());
    }
}

void OnUnhandledException(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    WriteDump(signal, info, context);
    if (!g_plan.reporterPath.empty()) {
        FormatProcessId();
        SpawnDetachedAsyncSafe(g_plan.reporterPath.c_str(), g_argv.load());
    }
    errno = savedErrno;
}

} // namespace

bool InstallCrashDumpHandler(CrashDumpPlan plan) {
    if (!g_plan.dumpPath.empty() || plan.dumpPath.empty() || !PrepareMinidumpWriter()) {
        return false;
    }
    g_plan = std::move(plan);
    g_freshPath.assign(g_plan.dumpPath.begin(), g_plan.dumpPath.end());
    g_freshPath.resize(g_freshPath.size() + 2 * sizeof g_processId, '\0');
    UpdateCrashReporterArguments(std::move(g_plan.reporterArguments));
    return InstallFatalSignalHandler(OnUnhandledException);
}

void UpdateCrashReporterArguments(std::vector<std::string> reporterArguments) {
    auto set = std::make_unique<ReporterArgv>();
    set->texts = std::move(reporterArguments);
    set->argv.push_back(g_plan.reporterPath.data());
    for (std::string& argument : set->texts) {
        set->argv.push_back(argument.data());
    }
    set->argv.push_back(g_processId);
    set->argv.push_back(nullptr);
    std::lock_guard<std::mutex> hold(g_updateLock);
    g_argv.store(set->argv.data());
    g_argvSets->push_back(std::move(set));
}
