// The screen's frames through the whole engine: stamped on the capture timetable (the frame
// interval, always increasing), and the slots skipped reported in the summary.

#include "EngineTestFixture.h"

#include <cmath>

using namespace enginetest;

TEST_F(EngineTest, ScreenFramesAreStampedAtTheFrameIntervalAndSkippedSlotsAreReported) {
    const std::string recording = Peers().Dir().File("timing.flv");
    auto tool = Peers().StartTool("t1", {"--rect", "0,0,320,180", "--fps", "20", "--keyint", "20",
                                         "--seconds", "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("t1")) << tool->Log();
    const auto recorded = [&] {
        const std::vector<double> times = VideoPacketTimes(recording);
        return times.size();
    };
    ASSERT_TRUE(zeltest::WaitUntil([&] { return recorded() >= 60; }, 30s));
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::vector<double> times = VideoPacketTimes(recording);
    ASSERT_GE(times.size(), 60u);
    size_t onInterval = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        const long gapMs = std::lround((times[i] - times[i - 1]) * 1000);
        EXPECT_GT(gapMs, 0) << "frame " << i;
        onInterval += gapMs == 50 ? 1 : 0;
    }
    // A frame late on a busy machine carries its capture time; the rest keep the timetable.
    EXPECT_GE(onInterval * 10, (times.size() - 1) * 8) << onInterval << " of " << times.size();
    const Json::Value summary = Summary(tool->Log());
    ASSERT_TRUE(summary.isMember("skipped")) << tool->Log();
    EXPECT_GE(summary["skipped"].asInt64(), 0);
    EXPECT_GE(summary["captured"].asInt64(), int64_t(times.size()));
}
