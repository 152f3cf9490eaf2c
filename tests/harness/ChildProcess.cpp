/*
 * Starts a program by fork and exec, watches it, and takes down its process group. Start prepares
 * strings, environment and descriptors before the fork, and a close-on-exec pipe tells it whether
 * exec worked. From then on Running, Signal, WaitExit and Stop go through ReapLocked, which stores
 * the exit status once the process is found ended. m_mutex guards that status, and the methods
 * named Locked expect their caller to hold it.
 */
#include "ChildProcess.h"

#include "TempDir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zeltest {

namespace {

// Descriptors handed to the child are first moved at or above this number, so that
// placing them at 3, 4, ... in the child can never overwrite one still to be placed.
constexpr int kHighFd = 64;

// The pointers lead into the strings' own buffers, so the vector passed in must stay alive and
// unchanged until exec. The closing null is how execve finds the end.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// An entry without "=" counts as a name as a whole, since substr accepts npos as the length.
std::string EnvName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Inherited entries whose name occurs in `extra` are dropped before `extra` is appended. With
// PATH=/a and HOME=/h inherited and PATH=/b as extra, the result is HOME=/h, PATH=/b.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::set<std::string> replaced;
    for (const std::string& entry : extra) {
        replaced.insert(EnvName(entry));
    }
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        if (!replaced.count(EnvName(*entry))) {
            merged.emplace_back(*entry);
        }
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// A negative descriptor passes through as -1, so Start can test its own copies in one place after
// all the opens.
int HighCopy(int fd) {
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, kHighFd);
}

// Orphaned members of a child's process group become ours rather than init's (which does
// not reap here), so Stop can kill and reap the whole group. Set once, before the first fork.
void BecomeSubreaper() {
    static const bool done = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)done;
}

// Exit code 3 stays 3, while death by SIGKILL (9) becomes 137.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(pid_t parent, int devNull, int log, const std::vector<int>& pass,
                            int errorPipe, const char* path, char* const* argv, char* const* envp) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that ends after the prctl call. If it ended earlier,
    // the parent id has already changed and the child must leave by itself.
    if (getppid() != parent) {
        _exit(127);
    }
    // A blocked signal mask and ignored signals survive exec, so without this reset the program
    // could miss the SIGTERM that Stop sends.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD}) {
        signal(sig, SIG_DFL);
    }
    dup2(devNull, 0);
    dup2(log, 1);
    dup2(log, 2);
    // dup2 leaves the new descriptor without close-on-exec, so these survive exec: copies 70 and
    // 71 become 3 and 4.
    for (size_t i = 0; i < pass.size(); ++i) {
        dup2(pass[i], 3 + static_cast<int>(i));
    }
    // Marks the rest instead of closing it, because errorPipe must still work if execve fails.
    // With two passed descriptors the range starts at 5.
    close_range(3 + static_cast<unsigned>(pass.size()), ~0U, CLOSE_RANGE_CLOEXEC);
    execve(path, argv, envp);
    const int error = errno;
    [[maybe_unused]] ssize_t written = write(errorPipe, &error, sizeof(error));
    _exit(127);
}

} // namespace

ChildProcess::ChildProcess(pid_t pid, std::string logPath)
    : m_pid(pid), m_logPath(std::move(logPath)) {}

ChildProcess::~ChildProcess() {
    Stop();
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& env,
                                                  const std::string& logPath) {
    return Start(Options{argv, env, logPath, {}});
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const Options& options) {
    if (options.argv.empty()) {
        std::cerr << "zeltest: ChildProcess without a program\n";
        return nullptr;
    }
    const std::string path = FindProgram(options.argv[0]);
    if (path.empty()) {
        std::cerr << "zeltest: program not found: " << options.argv[0] << "\n";
        return nullptr;
    }
    // Everything that allocates happens before the fork: in the child, another thread's allocator
    // lock could stay held for ever.
    std::vector<std::string> argvCopy = options.argv;
    std::vector<std::string> envCopy = MergedEnvironment(options.env);
    std::vector<char*> argvPointers = CStrings(argvCopy);
    std::vector<char*> envPointers = CStrings(envCopy);

    const int rawNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int devNull = HighCopy(rawNull);
    const std::string logTarget = options.logPath.empty() ? "/dev/null" : options.logPath;
    const int rawLog = open(logTarget.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int log = HighCopy(rawLog);
    std::vector<int> pass;
    for (int fd : options.passFds) {
        pass.push_back(HighCopy(fd));
    }
    int pipeFds[2] = {-1, -1};
    const bool piped = pipe2(pipeFds, O_CLOEXEC) == 0;
    const int errorRead = piped ? HighCopy(pipeFds[0]) : -1;
    const int errorWrite = piped ? HighCopy(pipeFds[1]) : -1;
    // Only the high copies are used from here on, so the originals can go whether or not the steps
    // above succeeded.
    for (int fd : {rawNull, rawLog, pipeFds[0], pipeFds[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    auto closeAll = [&] {
        for (int fd : pass) {
            close(fd);
        }
        for (int fd : {devNull, log, errorRead, errorWrite}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    };
    if (devNull < 0 || log < 0 || errorRead < 0 || errorWrite < 0) {
        std::cerr << "zeltest: cannot prepare descriptors for " << path << ": "
                  << std::strerror(errno) << "\n";
        closeAll();
        return nullptr;
    }

    BecomeSubreaper();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        ExecChild(parent, devNull, log, pass, errorWrite, path.c_str(), argvPointers.data(),
                  envPointers.data());
    }
    if (pid < 0) {
        std::cerr << "zeltest: fork failed: " << std::strerror(errno) << "\n";
        closeAll();
        return nullptr;
    }
    setpgid(pid, pid); // also done by the child; whichever runs first wins the race
    // Our write end must be closed before reading, or the read would never see the end of the
    // pipe. A successful exec closes the child's end and gives 0 bytes; a failed one delivers its
    // errno.
    close(errorWrite);
    int execError = 0;
    ssize_t got;
    do {
        got = read(errorRead, &execError, sizeof(execError));
    } while (got < 0 && errno == EINTR);
    close(errorRead);
    for (int fd : pass) {
        close(fd);
    }
    close(devNull);
    close(log);
    auto child = std::unique_ptr<ChildProcess>(new ChildProcess(pid, options.logPath));
    if (got == static_cast<ssize_t>(sizeof(execError))) {
        child->Stop();
        std::cerr << "zeltest: cannot execute " << path << ": " << std::strerror(execError) << "\n";
        return nullptr;
    }
    return child;
}

RunResult ChildProcess::Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                            const std::vector<std::string>& env) {
    // Declared before the child, so it is destroyed after it and the log's folder outlasts the
    // process.
    TempDir scratch("zelrun");
    RunResult result;
    auto child = Start(argv, env, scratch.File("output"));
    if (!child) {
        return result;
    }
    const std::optional<int> status = child->WaitExit(timeout);
    result.timedOut = !status;
    result.exitCode = status ? *status : child->Stop();
    result.output = child->Log();
    return result;
}

std::string ChildProcess::Log() const {
    return m_logPath.empty() ? "" : ReadTextFile(m_logPath);
}

// Without `block`, wait4 returns 0 while the process runs and the status stays empty. With it, the
// status is set on return in every case, which Stop relies on.
bool ChildProcess::ReapLocked(bool block) {
    if (m_status) {
        return true;
    }
    int status = 0;
    rusage usage{};
    pid_t got;
    do {
        got = wait4(m_pid, &status, block ? 0 : WNOHANG, &usage);
    } while (got < 0 && errno == EINTR);
    if (got == m_pid) {
        m_status = DecodeStatus(status);
        m_peakKb = usage.ru_maxrss;
    } else if (got < 0) {
        m_status = -1; // not our child any more: nothing left to reap
    }
    return m_status.has_value();
}

std::optional<long> ChildProcess::PeakResidentKb() {
    std::lock_guard lock(m_mutex);
    return m_peakKb;
}

bool ChildProcess::Running() {
    std::lock_guard lock(m_mutex);
    return !ReapLocked(false);
}

bool ChildProcess::Signal(int signal) {
    std::lock_guard lock(m_mutex);
    // Once reaped, the process id may belong to another process, so the check and the kill share
    // one lock.
    if (ReapLocked(false)) {
        return false;
    }
    return kill(-m_pid, signal) == 0 || kill(m_pid, signal) == 0;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_mutex);
    // The lock is held for the whole wait, so calls from other threads that need it block until
    // then.
    WaitUntil([this] { return ReapLocked(false); }, timeout);
    return m_status;
}

bool ChildProcess::AwaitListening(const std::vector<int>& ports,
                                  std::chrono::milliseconds timeout) {
    auto listening = [&] {
        return std::all_of(ports.begin(), ports.end(),
                           [this](int port) { return ProcessListensOn(m_pid, port); });
    };
    // Runs without the lock because Running takes it and the mutex is not recursive. The wait also
    // ends when the process dies, hence the second Running check.
    const bool ready = WaitUntil([&] { return !Running() || listening(); }, timeout);
    if (ready && Running()) {
        return true;
    }
    Stop();
    return false;
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    std::lock_guard lock(m_mutex);
    if (ReapLocked(false)) {
        return *m_status;
    }
    // A stopped process acts on SIGTERM only after SIGCONT. If the group cannot be signalled, the
    // process alone is.
    for (int sig : {SIGTERM, SIGCONT}) {
        if (kill(-m_pid, sig) != 0) {
            kill(m_pid, sig);
        }
    }
    if (!WaitUntil([this] { return ReapLocked(false); }, grace)) {
        if (kill(-m_pid, SIGKILL) != 0) {
            kill(m_pid, SIGKILL);
        }
        ReapLocked(true);
    }
    // Comes after the process's own status is stored, since waiting on the group could otherwise
    // consume it.
    ReapGroupLocked();
    return *m_status;
}

void ChildProcess::ReapGroupLocked() {
    // What is left of the group (a helper the program started) is killed; as subreaper we
    // inherit those orphans and reap them here, by group, leaving other children alone.
    if (kill(-m_pid, SIGKILL) != 0) {
        return;
    }
    WaitUntil(
        [this] {
            pid_t got;
            // Ends at 0 while members are still dying, or at ECHILD when no child of the group is
            // left.
            while ((got = waitpid(-m_pid, nullptr, WNOHANG)) > 0) {
            }
            return got < 0 && errno == ECHILD;
        },
        std::chrono::milliseconds(2000));
}

} // namespace zeltest
