#pragma once

#include "PeerUtil.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zeltest {

// What ChildProcess::Run gives back.
struct RunResult {
    int exitCode = -1;     // exit code, 128 + signal number when killed, -1 when not started
    bool timedOut = false; // stopped by Run because it outlived the time-out
    std::string output;    // stdout and stderr interleaved
};

// One program started with fork/exec, in a process group of its own, with stdin from
// /dev/null and stdout+stderr into a log file. The child gets SIGTERM when the thread that
// started it ends (PR_SET_PDEATHSIG), so start peers from a thread that outlives them.
// Destruction stops and reaps it and whatever else is left in its group: no zombie is left
// for an init that does not reap. The first Start makes this process a child subreaper.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv; // argv[0] is looked up on PATH unless it holds a "/"
        std::vector<std::string> env;  // "NAME=value" entries added to (or replacing) ours
        std::string logPath;           // "" discards the output
        std::vector<int> passFds;      // our descriptors that become 3, 4, ... in the child
    };

    // nullptr when the program cannot be found or executed (reason on stderr).
    static std::unique_ptr<ChildProcess> Start(const Options& options);
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& env = {},
                                               const std::string& logPath = "");
    // Runs a program to its end, stopping it after `timeout`.
    static RunResult Run(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = kReadyTimeout,
                         const std::vector<std::string>& env = {});

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    const std::string& LogPath() const { return m_logPath; }
    std::string Log() const;

    // False once the process has ended (it is reaped here).
    bool Running();
    // Sends `signal` to the process group; false when the process is gone.
    bool Signal(int signal);
    // Waits up to `timeout` for the process to end by itself; its exit status when it did.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    // Readiness of a server: waits until the process itself listens on every port of
    // `ports`. When it ends first or the wait runs out, it is stopped and the result is false.
    bool AwaitListening(const std::vector<int>& ports,
                        std::chrono::milliseconds timeout = kReadyTimeout);
    // SIGTERM (with SIGCONT, in case it is stopped), SIGKILL after `grace`, then reaps.
    // Returns the exit status as RunResult::exitCode; calling it again returns the same.
    int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));
    // Once the process has ended and was reaped: the most memory it ever had resident, in
    // KiB (nullopt before, or when it was reaped elsewhere).
    std::optional<long> PeakResidentKb();

private:
    ChildProcess(pid_t pid, std::string logPath);
    bool ReapLocked(bool block);
    void ReapGroupLocked();

    std::mutex m_mutex;
    pid_t m_pid;
    std::string m_logPath;
    std::optional<int> m_status;
    std::optional<long> m_peakKb;
};

} // namespace zeltest
