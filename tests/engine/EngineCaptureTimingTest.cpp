// The screen's frames through the whole engine: stamped on the capture timetable (the frame
// interval, always increasing; a gap only where slots were skipped), and the slots skipped
// reported in the summary.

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
    int64_t missing = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        const long gapMs = std::lround((times[i] - times[i - 1]) * 1000);
        ASSERT_GT(gapMs, 0) << "frame " << i;
        EXPECT_EQ(gapMs % 50, 0) << "frame " << i << ": " << gapMs << " ms after the last";
        missing += gapMs / 50 - 1;
    }
    const Json::Value summary = Summary(tool->Log());
    ASSERT_TRUE(summary.isMember("skipped")) << tool->Log();
    // Gaps are skipped slots (more may be skipped before the recording starts or after it).
    EXPECT_GE(summary["skipped"].asInt64(), missing);
    EXPECT_GE(summary["captured"].asInt64(), int64_t(times.size()));
}
