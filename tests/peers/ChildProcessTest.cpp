/*
 * Runs real shell commands and small programs through ChildProcess and checks what the parent can
 * observe: exit status, captured output, timeouts, open descriptors and what is left of a process
 * after it is stopped. Run does everything in one call, while Start hands back an owned child that
 * a test signals, waits for, stops or destroys. Where a test depends on what a child has done so
 * far, it polls a file or the child's log before going on, so that no result rests on scheduling.
 * The last two tests give sockets to processes and check which of them holds a listener.
 */
#include "PeerHarness.h"
#include "PeerTestUtil.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using zeltest::ChildProcess;

TEST(ChildProcess, RunReportsExitCodeOutputAndEnvironment) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> env;
        // A child ended by a signal reports 128 plus the signal number, as a shell does: SIGKILL
        // is 9, so the last case expects 137.
        int exitCode;
        std::string output;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, 3, "out\nerr\n"},
        {{"sh", "-c", "printf %s \"$ZEL_A\""}, {"ZEL_A=given"}, 0, "given"},
        // An extra entry replaces the inherited one rather than adding a second.
        {{"sh", "-c", "env | grep -c '^PATH='"}, {"PATH=/usr/bin:/bin"}, 0, "1\n"},
        {{"sh", "-c", "kill -9 $$"}, {}, 128 + SIGKILL, ""},
    };
    for (const Case& c : cases) {
        // Standard output and standard error land in one string in the order written, which is why
        // the first case expects "out" before "err".
        const zeltest::RunResult result = ChildProcess::Run(c.argv, 5000ms, c.env);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.argv.back();
        EXPECT_EQ(result.output, c.output) << c.argv.back();
        EXPECT_FALSE(result.timedOut);
    }
}

// A program that cannot be executed has to be reported by Start itself as null, not as a child
// that exits at once. Run turns that into -1, a value no real exit status can take.
TEST(ChildProcess, MissingProgramIsAFailureNotAChild) {
    EXPECT_EQ(ChildProcess::Start({"zel-no-such-program"}), nullptr);
    EXPECT_EQ(ChildProcess::Start({"/dev/null"}), nullptr); // exists, cannot execute
    EXPECT_EQ(ChildProcess::Run({"zel-no-such-program"}).exitCode, -1);
}

namespace {

// Walking /proc/self/fd opens a descriptor of its own, which is counted too. Both calls carry the
// same extra one, so just the difference between two results means anything.
size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

} // namespace

TEST(ChildProcess, StartingAndStoppingLeaksNoDescriptors) {
    const size_t before = OpenDescriptors();
    // Each round takes three paths: a normal end, an early stop and a failed start. Twenty rounds
    // make even one descriptor lost per round show up as a difference of 20.
    for (int i = 0; i < 20; ++i) {
        ChildProcess::Run({"true"});
        ChildProcess::Start({"sleep", "30"})->Stop();
        ChildProcess::Start({"zel-no-such-program"});
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ChildProcess, RunStopsAProgramThatOutlivesItsTimeout) {
    const auto started = std::chrono::steady_clock::now();
    const zeltest::RunResult result = ChildProcess::Run({"sleep", "30"}, 200ms);
    EXPECT_TRUE(result.timedOut);
    // SIGTERM is 15, so 143 shows that the polite signal was enough for sleep and no SIGKILL
    // followed.
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    // The bound lies far above the 200 ms timeout and far below the 30 s sleep, so a slow machine
    // passes but waiting for the program to end does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(ChildProcess, StopEndsStubbornStoppedAndFinishedChildrenAndReapsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        // With SIGSTOP the child is still alive but cannot act on SIGTERM until it is continued.
        int signalFirst; // sent before Stop; 0 for none
        int exitCode;
    } cases[] = {
        {"plain", {"sleep", "30"}, 0, 128 + SIGTERM},
        // Ignores SIGTERM (it says "ready" once the trap is set): SIGKILL after the grace period.
        {"stubborn",
         {"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 0.05; done"},
         0,
         128 + SIGKILL},
        // Stopped with SIGSTOP: Stop must wake it, or SIGTERM waits for ever.
        {"paused", {"sleep", "30"}, SIGSTOP, 128 + SIGTERM},
        {"finished", {"true"}, 0, 0},
    };
    zeltest::TempDir dir;
    for (const Case& c : cases) {
        const std::string log = dir.File(std::string(c.name) + ".log");
        auto child = ChildProcess::Start(c.argv, {}, log);
        ASSERT_NE(child, nullptr) << c.name;
        const pid_t pid = child->Pid();
        if (c.signalFirst) {
            ASSERT_TRUE(child->Signal(c.signalFirst)) << c.name;
        }
        // An expected status of 0 marks the child that ends by itself. WaitExit collects it first,
        // so the later Stop has to answer from the remembered status.
        if (c.exitCode == 0) {
            ASSERT_TRUE(child->WaitExit(5000ms).has_value()) << c.name;
            EXPECT_FALSE(child->Running()) << c.name;
        } else {
            // The stubborn shell must have set its trap, or the case does not test what it says.
            const bool trapSet =
                c.argv[0] != "sh" ||
                zeltest::WaitUntil([&] { return zeltest::ReadTextFile(log) == "ready\n"; }, 5000ms);
            ASSERT_TRUE(trapSet) << c.name;
            EXPECT_TRUE(child->Running()) << c.name;
        }
        // The 500 ms are the grace period between SIGTERM and SIGKILL. The stubborn shell sits it
        // out and ends with 128 + 9 = 137; the sleeping children end with 143.
        EXPECT_EQ(child->Stop(500ms), c.exitCode) << c.name;
        EXPECT_EQ(child->Stop(), c.exitCode) << c.name << ": a second Stop repeats the status";
        // A zombie still answers to its pid, so this holds once the child has been reaped as well
        // as ended.
        EXPECT_TRUE(zeltest::ProcessGone(pid)) << c.name;
        // After reaping, the kernel may give the pid to an unrelated process, so Signal must
        // refuse instead of sending.
        EXPECT_FALSE(child->Signal(SIGTERM)) << c.name;
    }
}

TEST(ChildProcess, DestructionStopsTheWholeProcessGroup) {
    zeltest::TempDir dir;
    const std::string pidFile = dir.File("grandchild.pid");
    pid_t grandchild = -1;
    {
        // The shell puts sleep in the background, writes its pid and then waits, so parent and
        // grandchild are both alive when the scope ends.
        auto child =
            ChildProcess::Start({"sh", "-c", "sleep 30 & echo $! > " + pidFile + "; wait"});
        ASSERT_NE(child, nullptr);
        // The redirection creates the file before echo fills it, so the test waits for content and
        // not for the file to exist.
        ASSERT_TRUE(
            zeltest::WaitUntil([&] { return !zeltest::ReadTextFile(pidFile).empty(); }, 5000ms));
        grandchild = std::stoi(zeltest::ReadTextFile(pidFile));
    }
    // Killed with its group and reaped by us, its subreaper: not even a zombie remains.
    EXPECT_TRUE(zeltest::ProcessGone(grandchild));
}

TEST(ChildProcess, PassedDescriptorsArriveFromThreeOnAndOthersStayClosed) {
    int fds[2];
    // Both pipe ends are close-on-exec, so the write end reaches the child just because it is
    // listed in passFds, and there as descriptor 3 whatever its number here.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const int stray = open("/dev/null", O_RDONLY); // not close-on-exec: must not leak
    zeltest::TempDir dir;
    ChildProcess::Options options;
    options.argv = {"sh", "-c", "echo through >&3; ls /proc/self/fd"};
    options.passFds = {fds[1]};
    options.logPath = dir.File("log");
    auto child = ChildProcess::Start(options);
    // Closing the parent's copy leaves the child's as the write end. If the child ended without
    // writing, the read below would see end of file instead of blocking.
    close(fds[1]);
    ASSERT_NE(child, nullptr);
    // The message is 8 bytes with its newline, so the zeroed 16-byte buffer stays terminated for
    // the string comparison.
    char buffer[16] = {};
    EXPECT_EQ(read(fds[0], buffer, sizeof(buffer)), 8);
    EXPECT_STREQ(buffer, "through\n");
    close(fds[0]);
    // Waiting for the exit comes before reading the log, so that the listing from ls is complete.
    ASSERT_TRUE(child->WaitExit(5000ms).has_value());
    // 0-2, 3, and the descriptor ls opens for /proc/self/fd itself.
    EXPECT_EQ(child->Log(), "0\n1\n2\n3\n4\n");
    close(stray);
}

TEST(PeerUtil, ProcessListensOnNamesOnlyTheProcessHoldingTheListener) {
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    // The bind above asked for port 0, which lets the kernel choose; getsockname tells which port
    // it was.
    getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    EXPECT_FALSE(zeltest::ProcessListensOn(getpid(), port)) << "bound is not listening";
    ASSERT_EQ(listen(held, 1), 0);
    // The listener was made without close-on-exec. The check on this child below therefore also
    // depends on Start keeping descriptors that were not passed out of it.
    auto other = ChildProcess::Start({"sleep", "30"});
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(zeltest::ProcessListensOn(getpid(), port));
    EXPECT_TRUE(zeltest::PortAccepts(port));
    EXPECT_FALSE(zeltest::ProcessListensOn(other->Pid(), port)) << "accepts, but not its socket";
    close(held);
    EXPECT_FALSE(zeltest::ProcessListensOn(getpid(), port));
}

namespace {

// A listening socket on a kernel-chosen loopback port; -1 on failure.
int ListeningSocket(int& port) {
    // Close-on-exec keeps a listener out of children unless it is passed on purpose, which the
    // test below relies on to tell the two ports apart.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length)) {
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

TEST(ChildProcess, AwaitListeningIsReadyOnlyWhenTheChildHoldsEveryPort) {
    int held = 0;
    int other = 0;
    const int heldFd = ListeningSocket(held);
    const int otherFd = ListeningSocket(other); // listens, but in this process only
    ASSERT_GE(heldFd, 0);
    ASSERT_GE(otherFd, 0);
    struct Case {
        const char* name;
        // The script never calls listen: holding the inherited descriptor is what makes the child
        // a holder of the port.
        const char* program; // given the held listener as descriptor 3
        std::vector<int> ports;
        bool ready;
    } cases[] = {
        {"holds the port", "sleep 30", {held}, true},
        {"one of two ports", "sleep 30", {held, other}, false},
        {"ends before listening", "exit 0", {held}, false},
    };
    for (const Case& c : cases) {
        ChildProcess::Options options;
        options.argv = {"sh", "-c", c.program};
        options.passFds = {heldFd};
        auto child = ChildProcess::Start(options);
        ASSERT_NE(child, nullptr) << c.name;
        const auto started = std::chrono::steady_clock::now();
        // The second port does accept connections, but from this process, so a plain connection
        // attempt would wrongly call the child ready. That case ends with the 1500 ms limit.
        EXPECT_EQ(child->AwaitListening(c.ports, 1500ms), c.ready) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name << ": bounded";
        // A false result also means the child is no longer running, so a caller has nothing left
        // to stop.
        EXPECT_EQ(child->Running(), c.ready) << c.name << ": stopped when not ready";
    }
    close(heldFd);
    close(otherFd);
}
