// The rate controller's steps and the reconnection policy, driven alone with made-up figures.

#include "encode/CRateController.h"
#include "encode/CVideoEncoder.h"
#include "output/CReconnectPolicy.h"

#include <gtest/gtest.h>
#include <random>

extern "C" {
#include <libavutil/frame.h>
}

using namespace rtmpcastrel;
using namespace std::chrono_literals;

namespace {

constexpr int32_t kRoom = 2500000;
constexpr int64_t kTickMs = 250;

// Bytes a path of bitsPerSecond acknowledges in one tick.
int64_t Carried(int64_t bitsPerSecond) {
    return bitsPerSecond * kTickMs / 8000;
}

// Ticks of a path carrying bitsPerSecond with waitingBytes held back; the last rate.
int32_t Ticks(CRateController& rate, int ticks, int64_t bitsPerSecond, int64_t waitingBytes) {
    for (int i = 0; i < ticks; ++i) {
        rate.Observe(Carried(bitsPerSecond), kTickMs, waitingBytes);
    }
    return rate.Rate();
}

} // namespace

TEST(RateController, GoesDownOnAGrowingBacklogToWhatThePathCarriesAndStopsAtTheFloor) {
    CRateController rate(kRoom);
    EXPECT_EQ(rate.Floor(), kRoom / 5);
    // A second of 1 Mb/s with 100 kB waiting (0.8 s to leave): down within half a second.
    EXPECT_EQ(rate.Observe(Carried(1000000), kTickMs, 100000), 0);
    EXPECT_EQ(rate.Observe(Carried(1000000), kTickMs, 100000), 700000);
    // Still waiting: a tenth less each half second, never below the floor.
    EXPECT_EQ(Ticks(rate, 2, 1000000, 100000), 630000);
    EXPECT_EQ(Ticks(rate, 40, 1000000, 100000), kRoom / 5);
}

TEST(RateController, HoldsWhileTheBacklogIsModerateAndClimbsOnlyWhenDrained) {
    CRateController rate(kRoom);
    Ticks(rate, 2, 1000000, 100000);
    ASSERT_EQ(rate.Rate(), 700000);
    // 200 ms of backlog: neither congested nor drained.
    EXPECT_EQ(Ticks(rate, 20, 1000000, 25000), 700000);
    // Drained, but for less than a second: not yet.
    EXPECT_EQ(Ticks(rate, 3, 700000, 0), 700000);
    EXPECT_EQ(Ticks(rate, 2, 700000, 0), 700000 + kRoom / 16);
}

TEST(RateController, ClimbsBackFromTheFloorToTheRoomsRateWithinTenSeconds) {
    CRateController rate(kRoom);
    Ticks(rate, 60, 600000, 200000);
    ASSERT_EQ(rate.Rate(), rate.Floor());
    int ticks = 0;
    while (rate.Rate() < kRoom && ticks < 100) {
        rate.Observe(Carried(rate.Rate()), kTickMs, 0);
        ++ticks;
    }
    EXPECT_EQ(rate.Rate(), kRoom) << "never above the room's rate";
    EXPECT_FALSE(rate.Capped());
    EXPECT_LE(ticks * kTickMs, 10000);
    EXPECT_EQ(Ticks(rate, 20, kRoom, 0), kRoom);
}

TEST(RateController, APathThatCarriesNothingFallsToTheFloorAndAnEmptyTickCountsForNothing) {
    CRateController rate(kRoom);
    EXPECT_EQ(rate.Observe(Carried(1000000), 0, 1000000), 0);
    EXPECT_EQ(Ticks(rate, 4, 0, 50000), kRoom / 5);
}

TEST(ReconnectPolicy, DelaysDoubleToFourSecondsAndALimitEndsTheTries) {
    struct Case {
        int32_t limit;
        int tries; // attempts allowed; -1: unlimited (checked up to 50)
    };
    for (const Case c : {Case{-1, -1}, Case{0, 0}, Case{1, 1}, Case{3, 3}}) {
        CReconnectPolicy policy;
        policy.SetLimit(c.limit);
        policy.BeginOutage(CReconnectPolicy::Clock::now());
        int tries = 0;
        while (policy.MayTry() && tries < 50) {
            policy.Failed();
            ++tries;
        }
        EXPECT_EQ(tries, c.tries < 0 ? 50 : c.tries) << c.limit;
    }
    CReconnectPolicy policy;
    policy.BeginOutage(CReconnectPolicy::Clock::now());
    EXPECT_EQ(policy.Delay(), 250ms);
    std::vector<std::chrono::milliseconds> delays;
    for (int i = 0; i < 6; ++i) {
        policy.Failed();
        delays.push_back(policy.Delay());
    }
    EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms, 4000ms, 4000ms,
                                                              4000ms}));
    policy.BeginOutage(CReconnectPolicy::Clock::now());
    EXPECT_EQ(policy.Delay(), 250ms) << "a new outage starts over";
}

TEST(ReconnectPolicy, OutageFiguresRunFromTheDeadLinkToMediaFlowing) {
    using Clock = CReconnectPolicy::Clock;
    CReconnectPolicy policy;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(policy.EndOutage(t0), -1) << "no outage on";
    policy.BeginOutage(t0);
    policy.Failed();
    policy.Failed();
    policy.Reached(t0 + 10s);
    policy.Reached(t0 + 11s); // only the first answer counts
    EXPECT_EQ(policy.EndOutage(t0 + 10300ms), 10300);
    OutageFigures figures = policy.Figures();
    EXPECT_EQ(figures.attempts, 3);
    EXPECT_EQ(figures.lastMs, 10300);
    EXPECT_EQ(figures.recoveryMs, 300);
    policy.BeginOutage(t0 + 20s);
    EXPECT_EQ(policy.EndOutage(t0 + 21s), 1000);
    figures = policy.Figures();
    EXPECT_EQ(figures.totalMs, 11300);
    EXPECT_EQ(figures.lastMs, 1000);
    EXPECT_EQ(figures.recoveryMs, 1000) << "never reached before: the whole outage";
}

// x264 under a cap: noise (every bit counts) encoded for a second, then for another under a
// fifth of the room's rate: the bytes follow the cap within half a second, and the change
// brings no key frame (x264 places none of its own within 60 frames of the first).
TEST(VideoEncoder, ARateCapTakesHoldBetweenFramesWithoutAKeyFrame) {
    struct Case {
        const char* name;
        int32_t bitRate;
        int32_t crf;
    };
    for (const Case c : {Case{"constant rate", 1000000, 0}, Case{"constant quality", 0, 18}}) {
        VideoEncoderSettings settings;
        settings.width = 320;
        settings.height = 180;
        settings.fps = 30;
        settings.keyFrameInterval = 300;
        settings.bitRate = c.bitRate;
        settings.crf = c.crf;
        CVideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(settings)) << encoder.Error();
        AVFrame* frame = av_frame_alloc();
        frame->width = settings.width;
        frame->height = settings.height;
        frame->format = AV_PIX_FMT_YUV420P;
        ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
        std::minstd_rand noise(7);
        int64_t bytes[4] = {}; // by half second
        int keys[4] = {};
        for (int i = 0; i < 60; ++i) {
            if (i == 30) {
                encoder.SetRateCap(encoder.Ceiling() / 5);
            }
            av_frame_make_writable(frame);
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? frame->height : frame->height / 2;
                for (int y = 0; y < rows; ++y) {
                    for (int x = 0; x < frame->linesize[plane]; ++x) {
                        frame->data[plane][y * frame->linesize[plane] + x] =
                            static_cast<uint8_t>(noise());
                    }
                }
            }
            for (const MediaPacket& packet : encoder.Encode(frame, i * 33, i == 0)) {
                bytes[i / 15] += int64_t(packet.bytes);
                keys[i / 15] += packet.key ? 1 : 0;
            }
        }
        av_frame_free(&frame);
        // Bits a second in the second half of each second.
        const int64_t ceiling = encoder.Ceiling();
        EXPECT_GT(bytes[1] * 16, ceiling / 2) << c.name;
        EXPECT_LT(bytes[3] * 16, ceiling / 5 * 3 / 2) << c.name;
        EXPECT_EQ(keys[2] + keys[3], 0) << c.name;
    }
}
