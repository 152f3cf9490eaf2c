// RTMP over TLS: nginx-rtmp behind stunnel, with certificates from a test authority.

#include "EngineTestFixture.h"
#include "FaultProxy.h"
#include "TestCertificates.h"
#include "TlsTunnel.h"

#include <arpa/inet.h>
#include <ostream>
#include <sys/socket.h>
#include <unistd.h>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

class EngineTlsTest : public EngineTest {
protected:
    // stunnel in front of the RTMP server with a certificate made to `request`.
    bool StartTunnel(zeltest::TestCertificates::Request request) {
        if (!m_certificates.Ok()) {
            return false;
        }
        request.name = "server";
        m_tunnel = zeltest::TlsTunnel::Start(m_certificates.Issue(request), Peers().Rtmp().Port());
        return m_tunnel != nullptr;
    }
    std::string TlsAppUrl() const {
        return "rtmps://127.0.0.1:" + std::to_string(m_tunnel->Port()) + "/live";
    }
    std::vector<std::string> ToolArgs(const std::string& stream, bool withCaFile) const {
        std::vector<std::string> argv = {ToolPath(), "--url",     TlsAppUrl(), "--stream",
                                         stream,     "--seconds", "60",        "--size",
                                         "320x180",  "--fps",     "10"};
        if (withCaFile) {
            argv.insert(argv.end(), {"--ca-file", m_certificates.CaFile()});
        }
        return argv;
    }

    zeltest::TempDir m_dir{"zelcert"};
    zeltest::TestCertificates m_certificates{m_dir.Path()};
    std::unique_ptr<zeltest::TlsTunnel> m_tunnel;
};

// A trusted certificate carries the stream, and a broken connection comes back over TLS.
TEST_F(EngineTlsTest, PublishesThroughATrustedCertificateAndReconnects) {
    ASSERT_TRUE(StartTunnel({"", "127.0.0.1"}));
    auto tool = zeltest::ChildProcess::Start(ToolArgs("t1", true), Peers().Environment(),
                                             Peers().Dir().File("tool.log"));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("t1")) << tool->Log() << m_tunnel->Log();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "NetStream.Publish.Start"); }, 20s))
        << tool->Log();
    ASSERT_TRUE(Peers().Rtmp().Restart());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":1}"); }, 20s))
        << tool->Log();
    EXPECT_TRUE(WaitPublishing("t1")) << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
    EXPECT_EQ(tool->Log().find("TlsRefused"), std::string::npos) << tool->Log();
}

// A path that swallows everything (a fault proxy in front of stunnel): the dead link is
// noticed over TLS as over TCP, and the broadcast is live again once the path is back.
TEST_F(EngineTlsTest, ABlackHoledPathIsNoticedAndReconnectedOverTls) {
    ASSERT_TRUE(StartTunnel({"", "127.0.0.1"}));
    const auto proxy = zeltest::FaultProxy::Start(m_tunnel->Port());
    ASSERT_NE(proxy, nullptr);
    std::vector<std::string> argv = ToolArgs("t4", true);
    argv[2] = "rtmps://127.0.0.1:" + std::to_string(proxy->Port()) + "/live";
    auto tool =
        zeltest::ChildProcess::Start(argv, Peers().Environment(), Peers().Dir().File("tool.log"));
    ASSERT_NE(tool, nullptr);
    // The tool's own word: the server lists the stream a moment before the client is through.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "NetStream.Publish.Start"); }, 20s))
        << tool->Log();
    proxy->BlackHole();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return proxy->Accepted() >= 2; }, 15s)) << tool->Log();
    proxy->Restore();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":1}"); }, 20s))
        << tool->Log();
    EXPECT_TRUE(WaitPublishing("t4")) << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
}

// Connections reset under the TLS session while media flows: each is a reconnection, never
// the end of the program (a write to a reset socket raises SIGPIPE).
TEST_F(EngineTlsTest, AResetUnderTheSessionIsAReconnection) {
    ASSERT_TRUE(StartTunnel({"", "127.0.0.1"}));
    const auto proxy = zeltest::FaultProxy::Start(m_tunnel->Port());
    ASSERT_NE(proxy, nullptr);
    std::vector<std::string> argv = ToolArgs("t5", true);
    argv[2] = "rtmps://127.0.0.1:" + std::to_string(proxy->Port()) + "/live";
    auto tool =
        zeltest::ChildProcess::Start(argv, Peers().Environment(), Peers().Dir().File("tool.log"));
    ASSERT_NE(tool, nullptr);
    for (int cut = 1; cut <= 3; ++cut) {
        const std::string live = cut == 1 ? "NetStream.Publish.Start"
                                          : "{\"ReconnTimes\":" + std::to_string(cut - 1) + "}";
        ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, live); }, 20s)) << tool->Log();
        proxy->Cut();
    }
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":3}"); }, 20s))
        << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
}

// A server that takes the connection and never says a word: the connect deadline holds over
// TLS, and the check for a reason does not stretch it (the tool would run for 60 s).
TEST_F(EngineTlsTest, ASilentServerFailsWithinTheConnectDeadline) {
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address = zeltest::LoopbackAddress(0);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0); // connections wait in the backlog, never answered
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url =
        "rtmps://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/live";
    const zeltest::RunResult run =
        zeltest::ChildProcess::Run({ToolPath(), "--url", url, "--stream", "t3", "--seconds", "60"},
                                   25s, Peers().Environment());
    close(silent);
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(StatusLines(run.output), std::vector<std::string>{"NetConnection.Connect.Failed"})
        << run.output;
}

struct RefusedCase {
    const char* name;
    const char* host; // the certificate's name
    long validTo;     // seconds from now
    bool selfSigned;
    bool withCaFile;
    const char* reason; // the event's text
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class EngineTlsRefusal : public EngineTlsTest, public testing::WithParamInterface<RefusedCase> {};

// A certificate that does not verify is a failed connection with the reason, never a
// session without verification; nothing reaches the server.
TEST_P(EngineTlsRefusal, FailsWithTheReasonAndPublishesNothing) {
    const RefusedCase& c = GetParam();
    zeltest::TestCertificates::Request request{"", c.host};
    request.validFromSeconds = c.validTo < 0 ? -7200 : -60;
    request.validToSeconds = c.validTo;
    request.selfSigned = c.selfSigned;
    ASSERT_TRUE(StartTunnel(request));
    const zeltest::RunResult run =
        zeltest::ChildProcess::Run(ToolArgs("t2", c.withCaFile), 40s, Peers().Environment());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(StatusLines(run.output), std::vector<std::string>{"NetConnection.Connect.Failed"})
        << run.output;
    EXPECT_NE(run.output.find(std::string("{\"TlsRefused\":\"") + c.reason + "\"}"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Peers().Rtmp().FetchStats().find("t2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, EngineTlsRefusal,
    testing::Values(
        RefusedCase{"SelfSigned", "127.0.0.1", 3600, true, true, "self-signed certificate"},
        RefusedCase{"WrongHost", "other.example", 3600, false, true, "IP address mismatch"},
        RefusedCase{"Expired", "127.0.0.1", -60, false, true, "certificate has expired"},
        RefusedCase{"UnknownAuthority", "127.0.0.1", 3600, false, false,
                    "unable to get local issuer certificate"}),
    [](const testing::TestParamInfo<RefusedCase>& each) { return std::string(each.param.name); });

} // namespace
