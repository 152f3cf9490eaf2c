/*
 * Runs the zel-peers program as a user would and checks its contract: arguments in, an environment
 * file and log lines out, signals to control it and an exit code at the end. StartPeers launches
 * it and waits for the environment file, whose entries then tell the tests which ports, displays
 * and pids to probe. Pids are collected while the peers run, because after the tool exits they are
 * what shows that nothing was left behind. Failed starts and bad arguments go through
 * ChildProcess::Run instead, since the tool is expected to end by itself.
 */
#include "PeerHarness.h"
#include "PeerTestUtil.h"

#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using zeltest::ChildProcess;

namespace {

std::string PeersProgram() {
    return std::string(ZEL_BINARY_DIR) + "/bin/zel-peers";
}

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
    std::map<std::string, std::string> env;
    std::istringstream lines(zeltest::ReadTextFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            env[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return env;
}

// Starts zel-peers with `args` and waits for its environment file.
std::map<std::string, std::string> StartPeers(const zeltest::TempDir& dir,
                                              const std::vector<std::string>& args,
                                              std::unique_ptr<ChildProcess>& tool) {
    std::vector<std::string> argv = {PeersProgram(), "--env-file", dir.File("peers.env")};
    argv.insert(argv.end(), args.begin(), args.end());
    tool = ChildProcess::Start(argv, {}, dir.File("zel-peers.log"));
    // Content in the environment file is the sign that the peers are up. The 40 s leave time for
    // several servers to start one after another.
    if (!tool || !zeltest::WaitUntil(
                     [&] { return !zeltest::ReadTextFile(dir.File("peers.env")).empty(); }, 40s)) {
        // An empty map means failure. The tool stays with the caller, who can then print its log.
        return {};
    }
    return ReadEnvFile(dir.File("peers.env"));
}

std::vector<pid_t> PeerPids(const std::map<std::string, std::string>& env) {
    std::vector<pid_t> pids;
    for (const auto& [name, value] : env) {
        // The length check keeps the subtraction from wrapping round on short names, and also
        // skips a bare "_PID" with nothing in front.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "_PID") == 0) {
            pids.push_back(std::stoi(value));
        }
    }
    return pids;
}

} // namespace

TEST(PeersTool, StartsEveryPeerWritesTheirEnvironmentAndStopsThemAll) {
    zeltest::TempDir dir;
    // Choosing the port here lets the test check that a requested port is used and not merely some
    // free one.
    const int rtmpPort = zeltest::FreeTcpPort();
    std::unique_ptr<ChildProcess> tool;
    const auto env =
        StartPeers(dir,
                   {"--rtmp", std::to_string(rtmpPort), "--mqtt", "--room", "--records",
                    dir.File("records.jsonl"), "--pulse", "--xvfb", "800x600"},
                   tool);
    ASSERT_FALSE(env.empty()) << (tool ? tool->Log() : "not started");
    // The ready line follows the environment file.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return tool->Log().find("zel-peers: ready") != std::string::npos; }, 5s))
        << tool->Log();

    EXPECT_EQ(env.at("ZEL_RTMP_PORT"), std::to_string(rtmpPort));
    EXPECT_EQ(env.at("ZEL_RTMP_URL"), "rtmp://127.0.0.1:" + std::to_string(rtmpPort));
    EXPECT_EQ(env.at("ZEL_ROOM_RECORDS"), dir.File("records.jsonl"));
    for (const char* port : {"ZEL_RTMP_PORT", "ZEL_MQTT_PORT", "ZEL_ROOM_PORT"}) {
        EXPECT_TRUE(zeltest::PortAccepts(std::stoi(env.at(port)))) << port;
    }
    // Asks the display itself for its size, so the 800x600 argument is followed all the way to the
    // running server.
    const auto screen = ChildProcess::Run({"xdpyinfo", "-display", env.at("DISPLAY")});
    EXPECT_NE(screen.output.find("800x600 pixels"), std::string::npos) << screen.output;
    // The server address is passed explicitly, so pactl asks the sound server just started and not
    // one of the user's session.
    EXPECT_EQ(ChildProcess::Run({"pactl", "get-default-sink"}, 5s,
                                {"PULSE_SERVER=" + env.at("PULSE_SERVER")})
                  .output,
              "zel_out\n");

    const std::vector<pid_t> pids = PeerPids(env);
    // One each for --rtmp, --mqtt, --room, --pulse and --xvfb; --records just names a file.
    EXPECT_EQ(pids.size(), 5u);
    tool->Signal(SIGTERM);
    // The tool must stop its peers before it exits, so the pids can be checked right after this
    // without polling.
    const auto status = tool->WaitExit(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    for (pid_t pid : pids) {
        EXPECT_TRUE(zeltest::ProcessGone(pid)) << pid;
    }
}

TEST(PeersTool, StopsOnEitherSignalAndCleansUpAfterAFailedStart) {
    for (int sig : {SIGINT, SIGTERM}) {
        zeltest::TempDir dir;
        std::unique_ptr<ChildProcess> tool;
        const auto env =
            StartPeers(dir, {"--mqtt", "--room", "--records", dir.File("r.jsonl")}, tool);
        // Covers a failed start as well: an empty environment gives 0 pids, not 2.
        ASSERT_EQ(PeerPids(env).size(), 2u) << (tool ? tool->Log() : "");
        tool->Signal(sig);
        // Compares with an optional, so a tool that has not ended within 20 s fails the check just
        // as a wrong status does.
        EXPECT_EQ(tool->WaitExit(20s), std::optional<int>(0)) << sig;
        for (pid_t pid : PeerPids(env)) {
            EXPECT_TRUE(zeltest::ProcessGone(pid)) << sig;
        }
    }

    // A fixed port that someone else holds (a second run): one line names it and nothing
    // starts.
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(held, 1), 0);
    socklen_t length = sizeof(address);
    // The kernel chose the port, so it has to be read back before it can be handed to the tool as
    // the one already taken.
    getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
    zeltest::TempDir dir;
    // The sound server is asked for ahead of the broker, so the exact output expected below shows
    // that the taken port is noticed before any peer reports anything.
    const auto failed = ChildProcess::Run({PeersProgram(), "--pulse", "--mqtt",
                                           std::to_string(ntohs(address.sin_port)), "--env-file",
                                           dir.File("peers.env")},
                                          40s);
    close(held);
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_EQ(failed.output, "zel-peers: port " + std::to_string(ntohs(address.sin_port)) +
                                 " (MQTT broker) is taken: is another run going?\n");
    // No environment file content may appear after a failed start, because a script waiting for it
    // would take it as success.
    EXPECT_EQ(zeltest::ReadTextFile(dir.File("peers.env")), "");
}

// A presenter tries a server outage while live: the RTMP server ends, the display and the
// other peers stay, and SIGUSR1 brings the server back on its port.
TEST(PeersTool, KeepsTheOthersWhenAServerEndsAndRestartsItOnRequest) {
    zeltest::TempDir dir;
    std::unique_ptr<ChildProcess> tool;
    const auto env = StartPeers(
        dir, {"--rtmp", "--mqtt", "--records", dir.File("r.jsonl"), "--xvfb", "640x480"}, tool);
    ASSERT_FALSE(env.empty()) << (tool ? tool->Log() : "not started");
    const int rtmpPort = std::stoi(env.at("ZEL_RTMP_PORT"));
    const pid_t rtmpPid = std::stoi(env.at("ZEL_RTMP_PID"));

    // SIGKILL gives the server no chance to shut down in order, so the tool has to notice the loss
    // by itself.
    ASSERT_EQ(::kill(rtmpPid, SIGKILL), 0);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] { return tool->Log().find("nginx ended; the others stay up") != std::string::npos; },
        10s))
        << tool->Log();
    // Checks the tool, one peer without a port and one with, to show that losing a server is not
    // treated as a reason to shut down.
    EXPECT_TRUE(tool->Running());
    EXPECT_FALSE(zeltest::ProcessGone(std::stoi(env.at("ZEL_XVFB_PID"))));
    EXPECT_TRUE(zeltest::PortAccepts(std::stoi(env.at("ZEL_MQTT_PORT"))));

    tool->Signal(SIGUSR1);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] { return tool->Log().find("nginx restarted") != std::string::npos; }, 20s))
        << tool->Log();
    EXPECT_TRUE(zeltest::PortAccepts(rtmpPort));
    // The file is read again because the restart rewrites it: the port must stay, so that clients
    // can reconnect, while the pid must change.
    const auto after = ReadEnvFile(dir.File("peers.env"));
    EXPECT_EQ(after.at("ZEL_RTMP_PORT"), std::to_string(rtmpPort));
    EXPECT_NE(after.at("ZEL_RTMP_PID"), std::to_string(rtmpPid));

    tool->Signal(SIGTERM);
    EXPECT_EQ(tool->WaitExit(20s), std::optional<int>(0)) << tool->Log();
    // Uses the second reading, since the first still names the killed server and not its
    // replacement.
    for (pid_t pid : PeerPids(after)) {
        EXPECT_TRUE(zeltest::ProcessGone(pid)) << pid;
    }
}

// Unusable arguments end with status 2, apart from the 1 of a start that failed, and the message
// has to name what was wrong. Most cases break one rule each: 70000 lies above the highest port,
// 65535, and a user without a password is half a login.
TEST(PeersTool, RefusesUnusableArguments) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no peer asked for"},
        {{"--rtmp", "70000"}, "not a port number: 70000"},
        {{"--xvfb", "800by600"}, "not a screen size"},
        {{"--mqtt", "--mqtt-user", "u"}, "go together"},
        {{"--bogus"}, "unknown option: --bogus"},
        {{"--env-file"}, "missing value after --env-file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {PeersProgram()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The 5 s limit also catches arguments accepted by mistake: the tool would then keep
        // running, be stopped by Run and not report 2.
        const auto result = ChildProcess::Run(argv, 5s);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}
