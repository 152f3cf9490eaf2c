// One encode to two servers: the broadcast's own destination straight to one nginx-rtmp, a
// further one through a fault proxy to another. What happens to the second must not touch
// the first.

#include "EngineTestFixture.h"
#include "FaultProxy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

class EngineDestinationsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_second = zeltest::RtmpServer::Start();
        ASSERT_NE(m_second, nullptr);
        m_proxy = zeltest::FaultProxy::Start(m_second->Port());
        ASSERT_NE(m_proxy, nullptr);
    }
    // The tool's own word that the broadcast is live: the server lists the stream a moment
    // before the client is through.
    static bool OwnPublishStarted(zeltest::ChildProcess& tool) {
        const std::vector<std::string> statuses = StatusLines(tool.Log());
        return std::find(statuses.begin(), statuses.end(), "NetStream.Publish.Start") !=
               statuses.end();
    }
    std::string SecondUrl() const {
        return "rtmp://127.0.0.1:" + std::to_string(m_proxy->Port()) + "/live";
    }

    std::unique_ptr<zeltest::RtmpServer> m_second;
    std::unique_ptr<zeltest::FaultProxy> m_proxy;
};

// The further destination black-holed for a while (ZEL_BLACKHOLE_SECONDS, default 10; the
// figure in the notes is 30): it is noticed, reported by name, and comes back on restore; the
// broadcast's own destination keeps every frame meanwhile.
TEST_F(EngineDestinationsTest, ABlackHoledDestinationLeavesTheOtherWhole) {
    const char* chosen = std::getenv("ZEL_BLACKHOLE_SECONDS");
    const int seconds = chosen != nullptr && std::atoi(chosen) > 0 ? std::atoi(chosen) : 10;
    auto tool = Peers().StartTool("d1",
                                  {"--url", SecondUrl(), "--seconds", "60", "--size", "320x180",
                                   "--fps", "10", "--keyint", "10"},
                                  {"ZEL_VERBOSE=1"});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return OwnPublishStarted(*tool); }, 20s)) << tool->Log();
    // ZEL_VERBOSE=1 logs the further destination's own statuses.
    const std::string label = SecondUrl().substr(0, SecondUrl().rfind('/'));
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            return LogHas(*tool,
                          "RtmpCastrel: extra destination " + label + ": NetStream.Publish.Start");
        },
        20s))
        << tool->Log();
    EXPECT_TRUE(m_second->IsPublishing("d1"));

    const std::string received = Peers().Dir().File("own.flv");
    auto reader = Peers().StartReader("d1", seconds, received);
    ASSERT_NE(reader, nullptr);
    m_proxy->BlackHole();
    EXPECT_TRUE(reader->WaitExit(std::chrono::seconds(30 + seconds)).has_value());
    // The dead link is told while it lasts, not only once it is back.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return LogHas(*tool, "{\"DestinationDown\":\"" + label + "\"}"); }, 10s))
        << tool->Log();
    m_proxy->Restore();
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return LogHas(*tool, "{\"DestinationUp\":\"" + label + "\"}"); }, 40s))
        << tool->Log();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return m_second->IsPublishing("d1"); }, 20s));
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    const Json::Value summary = Summary(log);
    EXPECT_EQ(summary["dropped"].asInt(), 0) << log;
    EXPECT_EQ(summary["reconnections"].asInt(), 0) << log;
    ASSERT_EQ(summary["destinations"].size(), 1u) << log;
    EXPECT_GE(summary["destinations"][0]["reconnections"].asInt(), 1) << log;

    std::vector<double> times = VideoPacketTimes(received);
    ASSERT_GT(times.size(), 50u);
    const double span = times.back() - times.front();
    std::adjacent_difference(times.begin(), times.end(), times.begin());
    const double gap = *std::max_element(times.begin() + 1, times.end());
    std::printf("black-holed %d s: own stream %zu frames over %.1f s, largest gap %.3f s, "
                "own dropped %d; further: sent %d dropped %d reconnections %d\n",
                seconds, times.size(), span, gap, summary["dropped"].asInt(),
                summary["destinations"][0]["sent"].asInt(),
                summary["destinations"][0]["dropped"].asInt(),
                summary["destinations"][0]["reconnections"].asInt());
    EXPECT_LT(gap, 0.5) << "a gap in the broadcast's own stream";
    EXPECT_EQ(DecodeErrors(received), "");
}

// A further destination that cannot be reached is named once; the broadcast goes on.
TEST_F(EngineDestinationsTest, AnUnreachableDestinationIsNamedAndTheBroadcastGoesOn) {
    const std::string dead = "rtmp://127.0.0.1:" + std::to_string(zeltest::FreeTcpPort());
    auto tool = Peers().StartTool(
        "d2", {"--url", dead + "/live", "--seconds", "60", "--size", "320x180", "--fps", "10"});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return OwnPublishStarted(*tool); }, 20s)) << tool->Log();
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return LogHas(*tool, "{\"DestinationDown\":\"" + dead + "\"}"); }, 20s))
        << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
}

} // namespace
