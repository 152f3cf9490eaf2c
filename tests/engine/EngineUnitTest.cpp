// The engine's pure pieces: its scales for unit-less values, the congestion drop policy, the
// letterbox fit, the RTMP address parser and the gain stage.

#include "capture/CAudioRing.h"
#include "encode/CAudioGain.h"
#include "encode/CVideoScaler.h"
#include "encode/ParameterScales.h"
#include "output/CSendQueue.h"
#include "output/RtmpUrl.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace rtmpcastrel;

// The last value below 1000 and the first one at it fix where the unit changes: 999 is multiplied
// to 999000 and comes down to 320000, while 1000 is left as it is and goes up to 16000.
TEST(ParameterScales, AudioBitRateTakesBitsOrKilobits) {
    struct Case {
        int32_t given, channels, expected;
    };
    const Case cases[] = {
        {32000, 2, 32000},  // bit/s as the login reply gives it
        {32, 2, 32000},     // kbit/s from the proxy's own default
        {999, 2, 320000},   // kbit/s, clamped to the AAC ceiling
        {1000, 2, 16000},   // 1000 is bit/s already, raised to the floor
        {0, 2, 128000},     // default: 64 kbit/s per channel
        {0, 1, 64000},      //
        {-5, 1, 64000},     // nonsense counts as not given
        {128000, 2, 128000} //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioBitRate(c.given, c.channels), c.expected) << c.given << "/" << c.channels;
    }
}

// The factor is gain / 20, held to max: 100 gives 5.0 and is cut to 3.0, 80 gives 4.0 and is cut
// to 2.0. A gain of zero or less counts as not given and yields 1.0, and a max of 0 does not
// silence the sound: 60 still gives 3.0.
TEST(ParameterScales, MagnifyTwentyIsTheNaturalLevel) {
    struct Case {
        int32_t gain, max;
        double expected;
    };
    const Case cases[] = {{20, 3, 1.0}, {40, 3, 2.0}, {10, 3, 0.5}, {100, 3, 3.0},
                          {0, 3, 1.0},  {-7, 3, 1.0}, {60, 0, 3.0}, {80, 2, 2.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(MagnifyFactor(c.gain, c.max), c.expected) << c.gain << "/" << c.max;
    }
}

// The threshold is 1280 x 720 x 30 = 27648000 pixels a second; at 25 fps the same picture makes
// 23040000 and stays on one thread. 640x360 at 200 fps would pass it with 46080000, yet one thread
// is expected, so the frame rate has to be limited before the product is formed. Above the
// threshold the core count decides, kept between 1 (0 cores) and 16 (64 cores).
TEST(ParameterScales, SliceThreadsOnlyFromA720p30PixelRateUp) {
    struct Case {
        int32_t width, height, fps, cores, expected;
    };
    const Case cases[] = {
        {640, 360, 30, 2, 1},    {960, 540, 30, 8, 1},   {1280, 720, 25, 4, 1},
        {1280, 720, 30, 2, 2},   {640, 360, 200, 4, 1},  {1920, 1080, 30, 8, 8},
        {1280, 720, 60, 0, 1},   {3840, 2160, 60, 64, 16}, {0, 0, 30, 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SliceThreads(c.width, c.height, c.fps, c.cores), c.expected)
            << c.width << "x" << c.height << "@" << c.fps << " on " << c.cores;
    }
}

TEST(ParameterScales, VideoRateDefaultsAndQuality) {
    // A tenth of a bit per pixel: 1280 x 720 x 30 = 27648000, hence 2764800. The next row comes to
    // only 115200 and is raised to the minimum.
    EXPECT_EQ(DefaultVideoBitRate(1280, 720, 30), 2764800);
    EXPECT_EQ(DefaultVideoBitRate(640, 360, 5), kMinVideoBitRate);
    EXPECT_EQ(DefaultVideoBitRate(7680, 4320, 60), kMaxVideoBitRate);
    EXPECT_EQ(DefaultVideoBitRate(0, 0, 0), kMinVideoBitRate);
    EXPECT_EQ(QualityToCrf(0), 0);
    EXPECT_EQ(QualityToCrf(23), 23);
    EXPECT_EQ(QualityToCrf(80), 51);
    // Without a given interval a key frame comes every three seconds, so 5 fps gives 15 frames; a
    // positive interval is kept as it is.
    EXPECT_EQ(KeyFrameInterval(0, 5), 15);
    EXPECT_EQ(KeyFrameInterval(90, 30), 90);
    EXPECT_EQ(KeyFrameInterval(-1, 200), 180); // fps clamped to 60 first
    EXPECT_EQ(EvenSize(635, 0), 634);
    EXPECT_EQ(EvenSize(0, 1280), 1280);
    EXPECT_DOUBLE_EQ(VolumeFactor(80, false), 0.8);
    EXPECT_DOUBLE_EQ(VolumeFactor(150, false), 1.0);
    // Mute wins over whatever volume is set.
    EXPECT_DOUBLE_EQ(VolumeFactor(80, true), 0.0);
}

namespace {

// Equal decode and presentation times mean no reordered frames, and the round 1000 bytes keep the
// byte totals below easy to follow.
MediaPacket Video(int64_t ms, bool key, size_t bytes = 1000) {
    MediaPacket p;
    p.video = true;
    p.key = key;
    p.dtsMs = p.ptsMs = ms;
    p.bytes = bytes;
    return p;
}

// The video and key flags keep their defaults, which Drain prints as a plain "A".
MediaPacket Audio(int64_t ms) {
    MediaPacket p;
    p.dtsMs = p.ptsMs = ms;
    p.bytes = 300;
    return p;
}

// What the sender would take out, as "V123k"/"V123"/"A123".
std::vector<std::string> Drain(CSendQueue& queue) {
    std::vector<std::string> out;
    // A zero wait makes Pop come back empty once nothing is left, which ends the loop instead of
    // blocking it. The packets are gone afterwards, so each test drains a queue once per state it
    // checks.
    while (auto p = queue.Pop(std::chrono::milliseconds(0))) {
        out.push_back((p->video ? "V" : "A") + std::to_string(p->dtsMs) + (p->key ? "k" : ""));
    }
    return out;
}

} // namespace

// The frame at 0 precedes any key frame and could not be decoded, so it is left out without being
// counted as congestion. Audio does not depend on a key frame and passes from the start.
TEST(SendQueue, StartsAtAKeyFrameWithoutCountingDrops) {
    CSendQueue queue(1000);
    queue.Push(Video(0, false));
    queue.Push(Audio(5));
    queue.Push(Video(33, true));
    queue.Push(Video(66, false));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"A5", "V33k", "V66"}));
    EXPECT_EQ(queue.DroppedVideoFrames(), 0);
}

TEST(SendQueue, CongestionDropsWholeGroupsUpToTheNextKeyFrameAndKeepsAudio) {
    std::vector<int64_t> drops;
    CSendQueue::Listener listener;
    // The listener writes to a local vector by reference; that vector is declared before the queue
    // and so outlives it.
    listener.onDropped = [&](int64_t total) { drops.push_back(total); };
    CSendQueue queue(100, listener);
    // Nothing is taken out: the connection is stalled.
    queue.Push(Video(0, true));
    queue.Push(Audio(10));
    queue.Push(Video(50, false));
    queue.Push(Audio(60));
    queue.Push(Video(100, false));
    queue.Push(Video(150, false)); // spans 150 ms > 100: every queued video frame goes
    EXPECT_EQ(queue.DroppedVideoFrames(), 4);
    queue.Push(Video(200, false)); // still the dropped group: goes too
    queue.Push(Audio(210));
    queue.Push(Video(250, true)); // a new group starts here
    queue.Push(Video(300, false));
    // Four frames went at 150 and the one at 200 makes five. The frame at 100 spans exactly the
    // limit and must not set off a drop, or the reports would begin with 3.
    EXPECT_EQ(queue.DroppedVideoFrames(), 5);
    EXPECT_EQ(drops, (std::vector<int64_t>{4, 5})); // heard while nothing is taken out
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"A10", "A60", "A210", "V250k", "V300"}));
    // Dropped frames have to give their bytes back as well as those taken out.
    EXPECT_EQ(queue.QueuedBytes(), 0u);
}

TEST(SendQueue, ReportsTheBytesWaitingAsTheirMaximumGrows) {
    std::vector<size_t> reports;
    CSendQueue::Listener listener;
    listener.onGrow = [&](size_t bytes) { reports.push_back(bytes); };
    // The limit is far above the 627 ms these 20 frames span, so no drop disturbs the byte count.
    // A report needs the step to be exceeded, not just met: after 12000 the next step is 15000,
    // and 16000 is the first total above it.
    CSendQueue queue(100000, listener);
    for (int i = 0; i < 20; ++i) {
        queue.Push(Video(i * 33, i == 0, 1000)); // nothing is taken out
    }
    // 4096 bytes first, then each a quarter more than the last: not one per packet.
    EXPECT_EQ(reports, (std::vector<size_t>{5000, 7000, 9000, 12000, 16000}));
    queue.Pop(std::chrono::milliseconds(0));
    queue.Push(Video(700, false, 1000)); // back to 20000 waiting: 16000 * 1.25 is not passed
    EXPECT_EQ(reports.size(), 5u);
}

TEST(SendQueue, RestartForANewConnectionDiscardsWithoutCounting) {
    CSendQueue queue(1000);
    queue.Push(Video(0, true));
    queue.Push(Video(33, false));
    // Restart must also forget that a key frame was seen; otherwise the frame at 66 would be let
    // through on the strength of the one at 0.
    queue.Restart();
    queue.Push(Video(66, false)); // a new connection waits for its key frame
    queue.Push(Video(99, true));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"V99k"}));
    EXPECT_EQ(queue.DroppedVideoFrames(), 0);
}

TEST(SendQueue, CloseWakesAWaitingSender) {
    CSendQueue queue(1000);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.Close();
    });
    const auto start = std::chrono::steady_clock::now();
    // The 30 s wait against the 10 s bound shows that Close ended it and not the timeout. These
    // checks are EXPECT because an early return would destroy a thread not yet joined, which
    // terminates the program.
    EXPECT_FALSE(queue.Pop(std::chrono::seconds(30)).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    closer.join();
    queue.Push(Video(0, true)); // after Close: ignored
    EXPECT_FALSE(queue.Pop(std::chrono::milliseconds(0)).has_value());
}

TEST(SendQueue, AudioLeavesWithTheNextVideoPacketOrAtTheSendersTimeout) {
    CSendQueue queue(1000);
    std::optional<MediaPacket> first;
    std::thread sender([&] { first = queue.Pop(std::chrono::seconds(30)); });
    queue.Push(Audio(10));
    queue.Push(Video(33, true)); // wakes the sender, which takes the audio first
    // The sender thread writes first, so it may be read only after the join.
    sender.join();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->video);
    EXPECT_EQ(first->dtsMs, 10);
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"V33k"}));

    // No video: the audio is taken when a wait runs out, as the sender's loop does.
    std::thread pusher([&] { queue.Push(Audio(43)); });
    std::optional<MediaPacket> alone;
    // One wait can run out before the pusher has run, so up to 100 waits of 100 ms are allowed.
    for (int wait = 0; wait < 100 && !alone; ++wait) {
        alone = queue.Pop(std::chrono::milliseconds(100));
    }
    pusher.join();
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->dtsMs, 43);
}

// For 1920x200 the width sets the scale at one third: the height 66.7 becomes 66, and the border
// (360 - 66) / 2 = 147 is lowered to the even 146. A 1x1 picture is enlarged like any other
// square.
TEST(VideoScaler, FitKeepsAspectWithEvenCentredBorders) {
    struct Case {
        int32_t inW, inH, outW, outH;
        FitRect expected;
    };
    const Case cases[] = {
        {1280, 720, 640, 360, {0, 0, 640, 360}},    // same aspect
        {1000, 1000, 640, 360, {140, 0, 360, 360}}, // pillar-boxed
        {1920, 200, 640, 360, {0, 146, 640, 66}},   // letter-boxed
        {635, 355, 635 & ~1, 355 & ~1, {0, 0, 634, 354}}, {1, 1, 640, 360, {140, 0, 360, 360}},
    };
    for (const Case& c : cases) {
        const FitRect fit = FitInto(c.inW, c.inH, c.outW, c.outH);
        EXPECT_EQ(fit.left, c.expected.left) << c.inW << "x" << c.inH;
        EXPECT_EQ(fit.top, c.expected.top) << c.inW << "x" << c.inH;
        EXPECT_EQ(fit.width, c.expected.width) << c.inW << "x" << c.inH;
        EXPECT_EQ(fit.height, c.expected.height) << c.inW << "x" << c.inH;
    }
}

TEST(RtmpUrl, ParsesHostAndPortAndRefusesOtherForms) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int32_t port;
        // Rows that give only four values expect a plain connection.
        bool secure = false;
    };
    const Case cases[] = {
        {"rtmp://127.0.0.1:19350", true, "127.0.0.1", 19350},
        {"rtmps://live.example.com/app", true, "live.example.com", 443, true},
        {"rtmps://[::1]:4443", true, "::1", 4443, true},
        {"rtmps://", false, "", 0},
        {"rtmpt://host", false, "", 0},
        {"rtmp://live.example.com", true, "live.example.com", 1935},
        {"rtmp://a.b.c/", true, "a.b.c", 1935},
        {"rtmp://[::1]:1936", true, "::1", 1936},
        {"rtmp://host:0", false, "", 0},
        {"rtmp://host:70000", false, "", 0},
        {"rtmp://host:12x", false, "", 0},
        {"rtmp://", false, "", 0},
        {"http://host", false, "", 0},
        {"rtmp://ho st", false, "", 0},
        {"rtmp://host?x=1", false, "", 0},
    };
    for (const Case& c : cases) {
        RtmpHost host;
        ASSERT_EQ(ParseRtmpHost(c.url, &host), c.ok) << c.url;
        // The output is compared only after a successful parse; what a refused address leaves in
        // it is not laid down here.
        if (c.ok) {
            EXPECT_EQ(host.host, c.host) << c.url;
            EXPECT_EQ(host.port, c.port) << c.url;
            EXPECT_EQ(host.secure, c.secure) << c.url;
        }
    }
}

TEST(AudioGain, ScalesClipsAndMeasuresThePeak) {
    const int16_t samples[] = {16384, -16384, 32767, -32768};
    float left[2] = {}, right[2] = {};
    float* planes[] = {left, right};
    CAudioGain gain;
    gain.SetVolume(1.0);
    gain.SetMagnify(MagnifyFactor(20, 3));
    // The samples are interleaved left and right, and full scale is 32768, so 16384 becomes 0.5.
    // The result is the peak in percent, here 100 from the last two samples.
    EXPECT_EQ(gain.Process(samples, 2, 2, planes), 100);
    EXPECT_FLOAT_EQ(left[0], 0.5f);
    EXPECT_FLOAT_EQ(right[0], -0.5f);
    gain.SetMagnify(MagnifyFactor(60, 3)); // x3: clipped, not wrapped
    gain.Process(samples, 2, 2, planes);
    EXPECT_FLOAT_EQ(left[0], 1.0f);
    EXPECT_FLOAT_EQ(right[0], -1.0f);
    gain.SetVolume(VolumeFactor(50, true));
    EXPECT_EQ(gain.Process(samples, 2, 2, planes), 0);
    // This slot held the loud second frame before, so zero shows that muting writes silence
    // instead of leaving the old samples in place.
    EXPECT_FLOAT_EQ(left[1], 0.0f);
}

TEST(AudioRing, MixesWhatIsBufferedSaturatingAndKeepsAtMostOneSecond) {
    CAudioRing ring(1, 4); // one channel, a "second" of 4 samples
    const int16_t first[] = {30000, -30000, 100};
    ring.Write(first, 3);
    int16_t block[] = {10000, -10000, 1, 7, 7};
    // 30000 + 10000 exceeds the 16-bit range and stops at 32767. Mixing also uses up what was
    // buffered, so none of these samples turn up in the second round.
    ring.MixInto(block, 5); // 3 buffered: the rest adds nothing
    EXPECT_EQ(std::vector<int16_t>(block, block + 5),
              (std::vector<int16_t>{32767, -32768, 101, 7, 7}));
    const int16_t many[] = {1, 2, 3, 4, 5, 6};
    ring.Write(many, 6); // the oldest go: 3, 4, 5, 6 stay
    int16_t silence[6] = {};
    ring.MixInto(silence, 6);
    EXPECT_EQ(std::vector<int16_t>(silence, silence + 6), (std::vector<int16_t>{3, 4, 5, 6, 0, 0}));
}
