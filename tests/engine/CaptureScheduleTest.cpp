// The video thread's timetable: stamps at the frame interval, late slots caught up back to
// back instead of skipped (still at the interval), and only a long stall given up (counted).

#include "capture/CCaptureSchedule.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace rtmpcastrel;

namespace {

struct Timeline {
    std::vector<int64_t> stamps;
    int64_t skipped = 0;
};

// Drives the schedule as the video thread does: wait for the slot (woken jitter ms late),
// take and encode the picture in cost(i) ms.
Timeline Drive(CCaptureSchedule& schedule, int frames, const std::function<int64_t(int)>& cost,
               int64_t jitter = 0) {
    Timeline run;
    int64_t now = 0;
    for (int i = 0; i < frames; ++i) {
        now = std::max(now, schedule.DueMs()) + jitter;
        run.stamps.push_back(schedule.Stamp());
        now += cost(i);
        schedule.Advance(now);
    }
    run.skipped = schedule.Skipped();
    return run;
}

void ExpectIncreasing(const std::vector<int64_t>& stamps) {
    for (size_t i = 1; i < stamps.size(); ++i) {
        EXPECT_GT(stamps[i], stamps[i - 1]) << "frame " << i;
    }
}

} // namespace

TEST(CaptureSchedule, OnTimeFramesAreStampedAtTheFrameInterval) {
    for (const int32_t fps : {30, 60}) {
        CCaptureSchedule schedule(1000, fps);
        const Timeline run = Drive(
            schedule, 600, [](int) { return int64_t{5}; }, 2);
        for (size_t i = 0; i < run.stamps.size(); ++i) {
            ASSERT_EQ(run.stamps[i], 1000 + int64_t(i) * 1000 / fps) << fps << " fps, frame " << i;
        }
        EXPECT_EQ(run.skipped, 0) << fps << " fps";
    }
}

TEST(CaptureSchedule, AStallIsCaughtUpBackToBackAtTheIntervalWithNothingSkipped) {
    CCaptureSchedule schedule(0, 30);
    // Frame 10 takes 120 ms (a late X reply, a slow key frame): about three slots overrun.
    const Timeline run = Drive(schedule, 60, [](int i) { return int64_t{i == 10 ? 120 : 8}; });
    EXPECT_EQ(run.skipped, 0);
    // Every slot taken, each with its own time: one frame per interval throughout.
    for (size_t i = 0; i < run.stamps.size(); ++i) {
        ASSERT_EQ(run.stamps[i], int64_t(i) * 1000 / 30) << "frame " << i;
    }
}

TEST(CaptureSchedule, OnlyABacklogOlderThanTheCatchUpBoundIsSkippedAndCounted) {
    CCaptureSchedule schedule(0, 30);
    const Timeline run = Drive(schedule, 40, [](int i) { return int64_t{i == 5 ? 500 : 4}; });
    // At 5 * 33 + 500 = 666 ms, the slots due before 666 - 150 ms are given up: slots 6..15.
    EXPECT_EQ(run.skipped, 10);
    ExpectIncreasing(run.stamps);
    EXPECT_EQ(run.stamps[5], 166);
    EXPECT_EQ(run.stamps[6], 16 * 1000 / 30); // the oldest slot kept
    EXPECT_EQ(run.stamps[7], 17 * 1000 / 30);
}

TEST(CaptureSchedule, ANewRateStartsItsTimetableAtTheCurrentSlot) {
    CCaptureSchedule schedule(0, 30);
    Drive(schedule, 3, [](int) { return int64_t{1}; });
    ASSERT_EQ(schedule.DueMs(), 100);
    schedule.SetRate(10);
    EXPECT_EQ(schedule.DueMs(), 100);
    const Timeline run = Drive(schedule, 3, [](int) { return int64_t{1}; });
    EXPECT_EQ(run.stamps, (std::vector<int64_t>{100, 200, 300}));
}
