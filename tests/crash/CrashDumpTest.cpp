#include "PeerHarness.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

constexpr char kUploadUrl[] = "http://127.0.0.1:9/vexor/media/bengkui.php";

// The reporter stand-in: notes whether it inherited the crashed program's descriptor 42,
// records its arguments, each ended by a NUL (the crash information holds line breaks), and
// renames the record into place when complete.
constexpr char kReporterScript[] = R"(#!/bin/sh
if [ -e /proc/self/fd/42 ]; then : > "$ZEL_REPORTER_LOG.inherited"; fi
printf '%s\0' "$@" > "$ZEL_REPORTER_LOG.part" && mv "$ZEL_REPORTER_LOG.part" "$ZEL_REPORTER_LOG"
)";

// A program folder with a "." in its name (it must not cut the dump's name), holding the
// crashing program as "zelcast" and the reporter stand-in; a separate files folder.
class CrashDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        namespace fs = std::filesystem;
        fs::create_directory(ProgramDir());
        fs::create_directory(FilesDir());
        fs::copy_file(CRASH_CHILD_PATH, ProgramPath());
        ASSERT_TRUE(zeltest::WriteTextFile(ProgramDir() + "/ExceptionReporting", kReporterScript));
        fs::permissions(ProgramDir() + "/ExceptionReporting", fs::perms::owner_all);
        ASSERT_TRUE(zeltest::WriteTextFile(FilesDir() + "/zelcast.ini",
                                           std::string("[Endpoints]\nCrashUploadUrl=") +
                                               kUploadUrl + "\n"));
    }

    std::string ProgramDir() const { return m_dir.File("zel2.0"); }
    std::string ProgramPath() const { return ProgramDir() + "/zelcast"; }
    std::string FilesDir() const { return m_dir.File("files"); }
    std::string DumpPath() const { return FilesDir() + "/zelcast.dmp"; }
    std::string ReporterLog() const { return m_dir.File("reporter.args"); }

    // Runs the program to its crash; the exit code as ChildProcess gives it, and its pid.
    int Crash(const std::string& mode, pid_t& pid, const std::vector<std::string>& more = {},
              const std::vector<std::string>& moreEnvironment = {}) {
        std::vector<std::string> arguments = {ProgramPath(), mode};
        arguments.insert(arguments.end(), more.begin(), more.end());
        std::vector<std::string> environment = {"ZEL_FILES_DIR=" + FilesDir(),
                                                "ZEL_REPORTER_LOG=" + ReporterLog()};
        environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
        auto child = zeltest::ChildProcess::Start(arguments, environment, m_dir.File("child.log"));
        if (!child) {
            return -1;
        }
        pid = child->Pid();
        const std::optional<int> status = child->WaitExit(20s);
        return status ? *status : -1;
    }

    std::vector<std::string> ReporterArguments() const {
        const std::string record = zeltest::ReadTextFile(ReporterLog());
        std::vector<std::string> arguments;
        std::istringstream in(record);
        for (std::string argument; std::getline(in, argument, '\0');) {
            arguments.push_back(argument);
        }
        return arguments;
    }

    std::string Stackwalk() const {
        const zeltest::RunResult result =
            zeltest::ChildProcess::Run({MINIDUMP_STACKWALK, "-m", DumpPath()}, 60s);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.output;
    }

    zeltest::TempDir m_dir{"zelcrash"};
};

struct CrashCase {
    const char* mode;
    int signal;
    const char* reason; // as the reader names the signal
    int exitCode;       // as ChildProcess gives it: 128 + signal for a death by signal
};

// The lines of the reader's machine-readable output that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

TEST_F(CrashDumpTest, FatalSignalLeavesDumpAndStartsReporter) {
    ASSERT_TRUE(std::filesystem::exists(MINIDUMP_STACKWALK))
        << MINIDUMP_STACKWALK
        << " is missing: the configure installs it with npm (see its warning)";
    const CrashCase cases[] = {
        {"segv", SIGSEGV, "SIGSEGV", 128 + SIGSEGV},
        {"abort", SIGABRT, "SIGABRT", 128 + SIGABRT},
        {"overflow", SIGSEGV, "SIGSEGV", 128 + SIGSEGV}, // the handler runs on its alternate stack
        {"thread-segv", SIGSEGV, "SIGSEGV", 128 + SIGSEGV},
        {"thread-overflow", SIGSEGV, "SIGSEGV", 128 + SIGSEGV}, // on the thread's own stack
        {"chain-segv", SIGSEGV, "SIGSEGV", 7}, // the handler installed before ends the process
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.mode);
        std::filesystem::remove(DumpPath());
        std::filesystem::remove(ReporterLog());
        std::filesystem::remove(ReporterLog() + ".inherited");
        pid_t pid = 0;

        // After the crash handler, the earlier handler or the default action ends the process.
        ASSERT_EQ(Crash(c.mode, pid), c.exitCode) << zeltest::ReadTextFile(m_dir.File("child.log"));

        // The reporter runs on its own after the crash; wait for its record.
        ASSERT_TRUE(
            zeltest::WaitUntil([this] { return std::filesystem::exists(ReporterLog()); }, 10s));
        EXPECT_FALSE(std::filesystem::exists(ReporterLog() + ".inherited"))
            << "the reporter holds none of the crashed program's descriptors";
        const std::vector<std::string> arguments = ReporterArguments();
        ASSERT_EQ(arguments.size(), 10U);
        EXPECT_EQ(arguments[0], "-f");
        EXPECT_EQ(arguments[1], DumpPath());
        EXPECT_EQ(arguments[2], "-t");
        EXPECT_EQ(arguments[3], ProgramPath());
        EXPECT_EQ(arguments[4], "-v");
        EXPECT_EQ(arguments[5], "2.0.1.0");
        EXPECT_EQ(arguments[6], "-a");
        EXPECT_EQ(arguments[8], "-pid");
        EXPECT_EQ(arguments[9], std::to_string(pid));
        Json::Value information;
        ASSERT_TRUE(Json::Reader().parse(arguments[7], information)) << arguments[7];
        EXPECT_EQ(information["DumpFilePath"].asString(), DumpPath());
        EXPECT_EQ(information["ExeName"].asString(), "zelcast");
        EXPECT_EQ(information["UploadUrl"].asString(), kUploadUrl);
        EXPECT_EQ(information["ToolVersion"].asString(), "2.0.1.0");
        EXPECT_EQ(information["Account"].asString(), "");
        EXPECT_EQ(information["OutResolution"].asString(), "640*360");

        // The dump is the user's own and a standard reader understands it.
        struct stat info {};
        ASSERT_EQ(stat(DumpPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
        const std::string walk = Stackwalk();
        const auto crash = LinesStartingWith(walk, "Crash|");
        ASSERT_EQ(crash.size(), 1U) << walk;
        EXPECT_EQ(crash[0].rfind(std::string("Crash|") + c.reason, 0), 0U) << crash[0];
        const std::string crashedThread = crash[0].substr(crash[0].rfind('|') + 1);
        EXPECT_FALSE(LinesStartingWith(walk, "Module|zelcast|").empty()) << walk;
        // The crashing thread's stack passes through the program itself...
        bool inProgram = false;
        for (const std::string& frame : LinesStartingWith(walk, crashedThread + "|")) {
            inProgram = inProgram || frame.find("|zelcast|") != std::string::npos;
        }
        EXPECT_TRUE(inProgram) << walk;
        // ...and the waiting thread is there too, with a stack of its own.
        const std::string otherThread = crashedThread == "0" ? "1" : "0";
        EXPECT_FALSE(LinesStartingWith(walk, otherThread + "|0|").empty()) << walk;
    }
    // A crash before any login leaves no DUMP.ini behind.
    EXPECT_FALSE(std::filesystem::exists(FilesDir() + "/DUMP.ini"));
}

TEST_F(CrashDumpTest, HandOffFailuresDoNotStopTheCrash) {
    // A dump that cannot be created still starts the reporter, with the same dump path.
    std::filesystem::create_directory(DumpPath());
    pid_t pid = 0;
    ASSERT_EQ(Crash("segv", pid), 128 + SIGSEGV);
    ASSERT_TRUE(zeltest::WaitUntil([this] { return std::filesystem::exists(ReporterLog()); }, 10s));
    const std::vector<std::string> arguments = ReporterArguments();
    ASSERT_EQ(arguments.size(), 10U);
    EXPECT_EQ(arguments[1], DumpPath());
    EXPECT_EQ(arguments[9], std::to_string(pid));

    // Without a reporter the dump is still written and the process still ends by its signal.
    std::filesystem::remove(DumpPath());
    std::filesystem::remove(ProgramDir() + "/ExceptionReporting");
    ASSERT_EQ(Crash("abort", pid), 128 + SIGABRT);
    EXPECT_TRUE(std::filesystem::is_regular_file(DumpPath()));
    EXPECT_GT(std::filesystem::file_size(DumpPath()), 0U);
}

// A link or a pipe planted where the dump goes is replaced, never followed or waited on: the
// link's target keeps its bytes and mode, the crash ends, and a dump stands in the pipe's place.
TEST_F(CrashDumpTest, PlantedLinkOrPipeAtTheDumpIsReplacedNotFollowed) {
    const std::string target = m_dir.File("precious");
    ASSERT_TRUE(zeltest::WriteTextFile(target, "precious bytes"));
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    struct Plant {
        const char* name;
        std::function<bool()> make;
    };
    const Plant plants[] = {
        {"symlink", [&] { return symlink(target.c_str(), DumpPath().c_str()) == 0; }},
        {"fifo", [&] { return mkfifo(DumpPath().c_str(), 0666) == 0; }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.name);
        std::filesystem::remove(DumpPath());
        std::filesystem::remove(ReporterLog());
        ASSERT_TRUE(plant.make());
        pid_t pid = 0;
        ASSERT_EQ(Crash("segv", pid), 128 + SIGSEGV) << zeltest::ReadTextFile(m_dir.File("child.log"));
        struct stat info {};
        ASSERT_EQ(lstat(DumpPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600U);
        EXPECT_GT(info.st_size, 0);
        EXPECT_EQ(zeltest::ReadTextFile(target), "precious bytes");
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644U);
        ASSERT_TRUE(
            zeltest::WaitUntil([this] { return std::filesystem::exists(ReporterLog()); }, 10s));
    }
    // No fresh file is left beside the dump.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FilesDir())) {
        entries += entry.path().filename().string().rfind("zelcast.dmp", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(entries, 1U);
}

// The launch link's argument is as good as the password: the dump holds neither the program's
// arguments nor its environment, yet still shows the crash.
TEST_F(CrashDumpTest, DumpHoldsNoArgumentOrEnvironmentText) {
    const std::string link = "zelcast://open?aWQ9emVsZGVtbyZwd2Q9c2VjcmV0LWRpZ2VzdA==";
    const std::string variable = "ZEL_TEST_SECRET=b2b5c1f0-environment-secret";
    pid_t pid = 0;
    ASSERT_EQ(Crash("segv", pid, {link}, {variable}), 128 + SIGSEGV);
    const std::string dump = zeltest::ReadTextFile(DumpPath());
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.find(link), std::string::npos);
    EXPECT_EQ(dump.find("aWQ9emVsZGVtbyZwd2Q9"), std::string::npos);
    EXPECT_EQ(dump.find(variable), std::string::npos);
    EXPECT_EQ(dump.find("environment-secret"), std::string::npos);
    EXPECT_EQ(LinesStartingWith(Stackwalk(), "Crash|").size(), 1U);
}

// The crash context is the login's: the reporter's crash information names the account logged
// in after the handler was installed, and DUMP.ini, which names it too, is the user's alone.
TEST_F(CrashDumpTest, CrashAfterALoginNamesThatAccount) {
    pid_t pid = 0;
    ASSERT_EQ(Crash("login-segv", pid), 128 + SIGSEGV);
    ASSERT_TRUE(zeltest::WaitUntil([this] { return std::filesystem::exists(ReporterLog()); }, 10s));
    const std::vector<std::string> arguments = ReporterArguments();
    ASSERT_EQ(arguments.size(), 10U);
    Json::Value information;
    ASSERT_TRUE(Json::Reader().parse(arguments[7], information)) << arguments[7];
    EXPECT_EQ(information["Account"].asString(), "zelafter");
    EXPECT_EQ(arguments[9], std::to_string(pid));
    struct stat info {};
    ASSERT_EQ(stat((FilesDir() + "/DUMP.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}
