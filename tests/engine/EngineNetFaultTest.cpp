// The engine on a real network fault, in a network namespace of the test's own: nft drops
// every packet of the RTMP port (a pulled cable: nothing is acknowledged, nothing reset, and
// nginx-rtmp, with its default ping, keeps the dead publisher), and tc narrows the path.
// Bounds are generous (a busy 2-core machine); the times are printed, and
// scripts/bench_longrun.sh measures them against their goals.

#include "EngineTestFixture.h"
#include "NetNamespace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace enginetest;
using namespace std::chrono_literals;
using zeltest::NetNamespace;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 10 s; the long-run benchmark pulls it for longer.
std::chrono::seconds CableSeconds() {
    const char* text = std::getenv("ZEL_TEST_CABLE_SECONDS");
    return std::chrono::seconds(text && std::atoi(text) > 0 ? std::atoi(text) : 10);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

class EngineNetFaultTest : public EngineTest {
protected:
    void SetUp() override {
        if (!NetNamespace::Entered()) {
            GTEST_SKIP() << "no network namespace: " << NetNamespace::Error();
        }
        EngineTest::SetUp();
    }
    void TearDown() override {
        NetNamespace::PlugCable();
        NetNamespace::Widen();
    }
    std::unique_ptr<zeltest::ChildProcess> StartRecordingTool(const std::string& stream,
                                                              const std::string& recording) {
        return Peers().StartTool(stream, {"--size", "320x180", "--fps", "15", "--keyint", "15",
                                          "--bitrate", "600000", "--seconds",
                                          std::to_string(60 + CableSeconds().count()), "--record",
                                          recording});
    }
    // The recording spans the outage without a gap and decodes cleanly.
    void ExpectWholeRecording(const std::string& path) {
        const std::vector<double> times = VideoPacketTimes(path);
        ASSERT_GT(times.size(), 30u) << path;
        EXPECT_LT(LargestGap(times), 0.5) << path;
        EXPECT_EQ(DecodeErrors(path), "") << path;
    }
};

TEST_F(EngineNetFaultTest, PulledCableIsLiveAgainOnANewConnectionWithTheRecordingWhole) {
    const std::string recording = Peers().Dir().File("cable.flv");
    auto tool = StartRecordingTool("p1", recording);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("p1")) << tool->Log();
    std::this_thread::sleep_for(2s);

    const auto pulled = Clock::now();
    ASSERT_TRUE(NetNamespace::PullCable(Peers().Rtmp().Port())) << NetNamespace::Error();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "OnReconnecting"); }, 15s))
        << tool->Log();
    std::printf("pulled cable: judged dead, first attempt %.2f s after the pull\n",
                SecondsSince(pulled));
    std::this_thread::sleep_until(pulled + CableSeconds());
    // The server still holds the dead publisher: it never saw the connection end.
    EXPECT_TRUE(Peers().Rtmp().IsPublishing("p1"));
    const auto plugged = Clock::now();
    ASSERT_TRUE(NetNamespace::PlugCable()) << NetNamespace::Error();
    // Long before the server's own ping would free the name (a minute and more).
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "OnReconnected"); }, 30s))
        << tool->Log();
    std::printf("pulled cable: live again %.2f s after the cable's return\n",
                SecondsSince(plugged));
    EXPECT_TRUE(LogHas(*tool, "{\"ReconnTimes\":1}")) << tool->Log();
    EXPECT_TRUE(WaitPublishing("p1")) << tool->Log();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    const Json::Value summary = Summary(log);
    EXPECT_EQ(summary["reconnections"].asInt(), 1) << log;
    EXPECT_GE(summary["lastOutageMs"].asInt(), 7000) << log;
    ExpectWholeRecording(recording);
}

TEST_F(EngineNetFaultTest, RefusedNameDuringReconnectionDoesNotEndTheBroadcast) {
    const std::string recording = Peers().Dir().File("refused.flv");
    auto tool = StartRecordingTool("r1", recording);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("r1")) << tool->Log();
    const std::vector<int> ports = NetNamespace::ClientPorts(Peers().Rtmp().Port());
    ASSERT_EQ(ports.size(), 1u);
    // Only the tool's connection loses its cable; another publisher still gets through.
    ASSERT_TRUE(NetNamespace::PullCable(ports[0])) << NetNamespace::Error();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "OnReconnecting"); }, 15s))
        << tool->Log();
    ASSERT_TRUE(Peers().Rtmp().DropPublisher("r1"));
    auto other = zeltest::ChildProcess::Start({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f",
                                               "lavfi", "-i", "testsrc=size=160x120:rate=10",
                                               "-c:v", "libx264", "-preset", "ultrafast", "-f",
                                               "flv", Peers().Rtmp().StreamUrl("r1")},
                                              {}, Peers().Dir().File("other.log"));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WaitPublishing("r1")) << other->Log();
    ASSERT_TRUE(NetNamespace::PlugCable()) << NetNamespace::Error();
    // The engine's attempts are refused for as long as the other publisher holds the name.
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] { return Count(Peers().Rtmp().Log(), "already publishing") >= 2; }, 30s))
        << Peers().Rtmp().Log();
    EXPECT_TRUE(tool->Running()) << tool->Log();
    other.reset();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "OnReconnected"); }, 30s))
        << tool->Log();
    EXPECT_TRUE(WaitPublishing("r1")) << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    EXPECT_GE(Summary(log)["reconnectAttempts"].asInt(), 3) << log;
    ExpectWholeRecording(recording);
}

class EngineNarrowPathTest : public EngineNetFaultTest {
protected:
    int PatternRate() const override { return 30; }
};

TEST_F(EngineNarrowPathTest, NarrowedPathKeepsTheFrameRateAtALowerBitRate) {
    auto tool = Peers().StartTool("n1", {"--size", "1280x720", "--fps", "30", "--keyint", "60",
                                         "--bitrate", "2500000", "--seconds", "120"});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("n1")) << tool->Log();
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(NetNamespace::Narrow(Peers().Rtmp().Port(), 1000000)) << NetNamespace::Error();
    std::this_thread::sleep_for(4s); // the rate follows within 2 s; the backlog drains
    const std::string received = Peers().Dir().File("narrow.flv");
    auto reader = Peers().StartReader("n1", 10, received);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->WaitExit(40s).has_value());
    EXPECT_TRUE(LogHas(*tool, "{\"VideoRate\":")) << "the rate never followed the path";
    const auto widened = Clock::now();
    ASSERT_TRUE(NetNamespace::Widen()) << NetNamespace::Error();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"VideoRate\":2500000}"); }, 30s))
        << tool->Log();
    std::printf("narrow path: back to the room's rate %.2f s after the path opened\n",
                SecondsSince(widened));
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    const std::vector<double> times = VideoPacketTimes(received);
    ASSERT_GT(times.size(), 2u) << received;
    const double rate = double(times.size() - 1) / (times.back() - times.front());
    std::printf("narrow path: %.1f frames a second at the server, largest gap %.2f s\n", rate,
                LargestGap(times));
    EXPECT_LT(LargestGap(times), 0.5);
    // Of the pictures captured: a busy machine may capture fewer than 30 a second itself.
    const Json::Value figures = Summary(tool->Log());
    const double captured = figures["captured"].asDouble();
    const double share = captured / std::max(1.0, captured + figures["skipped"].asDouble());
    EXPECT_GE(rate, 27.0 * share) << "captured " << captured;
    std::printf("narrow path: %s of %s frames dropped\n",
                Summary(log)["dropped"].asString().c_str(),
                Summary(log)["captured"].asString().c_str());
    const Json::Value summary = Summary(log);
    EXPECT_LE(summary["dropped"].asDouble(), summary["captured"].asDouble() * 0.03) << log;
    EXPECT_EQ(log.find("ReconnTimes"), std::string::npos) << "slow is not dead: " << log;
    EXPECT_EQ(StatusLines(log), kLive) << log;
}

// The namespace is entered while the process is single-threaded, before any peer starts;
// each case runs in a process of its own, so each gets a fresh one.
int main(int argc, char** argv) {
    if (!NetNamespace::Enter()) {
        std::fprintf(stderr, "network namespace: %s\n", NetNamespace::Error().c_str());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
