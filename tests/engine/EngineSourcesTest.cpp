// The engine's other sources against real peers: a media file, one X11 window, the
// test-pattern camera switched in live (and the camera error path: this machine has no
// camera), desktop sound mixed in, noise suppression, and the preview window.

#include "EngineTestFixture.h"
#include "RecordingNotify.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <xcb/xcb.h>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

// An engine loaded into the test, publishing 320x180 at 15 fps to stream `stream`.
class LiveEngine {
public:
    // The environment is exported before the engine is loaded and created, so that an engine
    // living in this process finds the display and sound server of the current case. If no factory
    // is found, m_engine stays null and Start() returns false.
    LiveEngine(EnginePeers& peers, const std::string& stream, uintptr_t preview = 0) {
        peers.ExportEnvironment();
        const CreateRtmpPublishManagerFn create = LoadEngineFactory();
        if (!create) {
            return;
        }
        m_engine = create(&m_notify);
        m_engine->SetVideoParams(320, 180, 15, 300000, preview, 15);
        m_engine->SetPublishUrl(peers.Rtmp().Url().c_str(), "live", stream.c_str());
    }
    ~LiveEngine() {
        // The body runs before the members are destroyed, so m_notify, whose address the engine
        // was given, still exists while the engine is released. Copying is deleted because two
        // owners would release the same engine twice.
        if (m_engine) {
            m_engine->Release();
        }
    }
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    bool Start() {
        // A true result from the engine's own Start() is not enough: this waits up to 20 s until
        // exactly one NetStream.Publish.Start has been recorded, so that a case changes sources
        // only on a stream that is already live.
        return m_engine && m_engine->Start() &&
               zeltest::WaitUntil(
                   [&] { return m_notify.CountStatus("NetStream.Publish.Start") == 1; }, 20s);
    }
    IRtmpPublishManager& operator*() { return *m_engine; }
    IRtmpPublishManager* operator->() { return m_engine; }
    RecordingNotify& Notify() { return m_notify; }

private:
    RecordingNotify m_notify;
    IRtmpPublishManager* m_engine = nullptr;
};

// Bounds rather than exact values, since colours read back from encoded video shift a little.
// (250, 3, 1) passes; an even mix of red and blue, about (128, 0, 128), fails on both r and b, so
// a half-covered picture is not taken for red.
bool IsRed(const Colour& c) {
    return c.r > 150 && c.g < 90 && c.b < 90;
}

bool IsGreen(const Colour& c) {
    return c.g > 150 && c.r < 90 && c.b < 90;
}

// Without the test on r, negative components would slip under the sum: (-1, -1, -1) adds up to -3.
// Of real colours, (10, 10, 10) sums to 30 and counts as black, while (16, 16, 16) sums to 48 and
// does not.
bool IsBlack(const Colour& c) {
    return c.r >= 0 && c.r + c.g + c.b < 40;
}

// Windows of plain colours on a display, as a program would show them; filled by the server
// from their background, so nothing depends on the program drawing.
class PlainWindows {
public:
    // The root window is read through m_x, so the connection must be initialised first. Members
    // are initialised in the order of their declaration, which is why m_x has to stay declared
    // above m_root.
    explicit PlainWindows(const std::string& display)
        : m_x(xcb_connect(display.c_str(), nullptr)),
          m_root(xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root) {}
    // Closing the connection also makes the X server destroy the windows created through it, so a
    // case need not close those it leaves open.
    ~PlainWindows() { xcb_disconnect(m_x); }
    PlainWindows(const PlainWindows&) = delete;
    PlainWindows& operator=(const PlainWindows&) = delete;

    // parent 0: a top-level window.
    uint32_t Show(uint32_t parent, int x, int y, int width, int height, uint32_t rgb) {
        const xcb_window_t window = xcb_generate_id(m_x);
        // The position counts from the parent's corner, and a new window is stacked above its
        // siblings. The colour is passed as a raw pixel value, so 0xff0000 is red only where the
        // screen's visual keeps red in the top byte of 24 bits.
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, parent ? parent : m_root, int16_t(x),
                          int16_t(y), uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &rgb);
        xcb_map_window(m_x, window);
        Sync();
        return window;
    }
    void Move(uint32_t window, int x, int y) {
        // The values must follow the order of the mask bits, X before Y. Size and stacking stay as
        // they were, and child windows travel with their parent.
        const uint32_t position[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(m_x, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        Sync();
    }
    void Close(uint32_t window) {
        xcb_destroy_window(m_x, window);
        Sync();
    }

private:
    // Asking for the input focus is just a cheap request that has a reply. Waiting for that reply
    // flushes the requests queued before it, and because the server handles a connection's
    // requests in order, the window change is done once it arrives. The reply is allocated by xcb
    // and must be freed.
    void Sync() { free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr)); }

    xcb_connection_t* m_x;
    xcb_window_t m_root;
};

// The X11 id of the window whose title is `title`, as xdotool finds it (0 when none).
uint32_t FindWindow(EnginePeers& peers, const std::string& title) {
    uint32_t id = 0;
    zeltest::WaitUntil(
        [&] {
            const zeltest::RunResult run = zeltest::ChildProcess::Run(
                {"xdotool", "search", "--name", title}, 5s, {"DISPLAY=" + peers.Display()});
            // xdotool prints one decimal id per line, and strtoul stops at the first line's end,
            // so the first match is taken. Empty output or other text gives 0, which makes the
            // wait try again for up to 20 s.
            id = static_cast<uint32_t>(std::strtoul(run.output.c_str(), nullptr, 10));
            return id != 0;
        },
        20s);
    return id;
}

} // namespace

TEST_F(EngineTest, MediaFileIsBroadcastAtTheOutputSizeAndStartsAgainAtItsEnd) {
    const std::string clip = Peers().Dir().File("clip.mp4");
    // The clip is twice the output size on both sides, so a stream of 320x180 shows that the
    // picture was scaled and not passed through. The tone lets the sound be traced to the file.
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=2", "-f",
                           "lavfi", "-i", "sine=frequency=1000:duration=2", "-c:v", "libx264",
                           "-c:a", "aac", "-shortest", clip}));
    const std::string recording = Peers().Dir().File("local.flv");
    // The 60 s limit is only an upper bound: the case ends the tool itself with StopTool once it
    // has seen enough.
    auto tool = Peers().StartTool("m1", {"--size", "320x180", "--fps", "25", "--keyint", "25",
                                         "--file", clip, "--seconds", "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("m1")) << tool->Log();
    const std::string received = Peers().Dir().File("received.flv");
    auto reader = Peers().StartReader("m1", 2, received);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->WaitExit(30s).has_value());
    // A 2 s file: it ended and was started again at least twice.
    const std::string ended = "{\"cmd\":\"OnMtvCapturePlayComplete\"}";
    const auto ends = [&] {
        const std::string log = tool->Log();
        size_t count = 0;
        // Stepping one character past each hit keeps find() from returning the same one for ever.
        for (size_t at = 0; (at = log.find(ended, at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    };
    EXPECT_TRUE(zeltest::WaitUntil([&] { return ends() >= 2; }, 30s)) << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const Probe probe = ProbeMedia(received);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 180);
    EXPECT_EQ(probe.audioCodec, "aac");
    // The file's own tone is in the sound sent (the microphone is silent).
    EXPECT_GT(MeasureLoudness(recording, 0.5).max, -30.0);
    // An exact match with kLive means one connection, one publish and one close: starting the file
    // again caused no second connection.
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
}

TEST_F(EngineTest, FileEndIsReportedOnceAndAnUnreadableFileKeepsTheBroadcast) {
    const std::string clip = Peers().Dir().File("clip.mkv");
    // This clip has no sound track, so the case also covers a file that holds only video.
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1.5", "-c:v",
                           "libx264", clip}));
    const std::string garbage = Peers().Dir().File("garbage.mp4");
    ASSERT_TRUE(zeltest::WriteTextFile(garbage, std::string(4096, 'x')));
    // A small file can declare pictures that take far more memory than it has bytes: beyond
    // 4096 on a side it is refused; 4096 itself plays.
    const std::string wide = Peers().Dir().File("wide.mp4");
    const std::string tall = Peers().Dir().File("tall.mp4");
    const std::string edge = Peers().Dir().File("edge.mp4");
    // 4112 is 4096 + 16, one 16-pixel block over the limit. Each side is tried alone, because a
    // check of the width only would let 16x4112 through. The other side stays at 16 to keep the
    // files small and quick to make.
    for (const auto& [file, size] : {std::pair{wide, "4112x16"}, std::pair{tall, "16x4112"},
                                     std::pair{edge, "4096x16"}}) {
        ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", std::string("color=size=") + size +
                                                        ":rate=25:duration=2",
                               "-c:v", "libx264", file}));
    }
    LiveEngine engine(Peers(), "m2");
    EXPECT_FALSE(engine->PlayFile(clip.c_str(), 25, 25)); // nothing running yet
    ASSERT_TRUE(engine.Start());

    ASSERT_TRUE(engine->PlayFile(clip.c_str(), 25, 25));
    EXPECT_TRUE(engine->IsFilePlaying());
    const std::string ended = "{\"cmd\":\"OnMtvCapturePlayComplete\"}";
    // The clip lasts 1.5 s and must end by itself. After the event, one more second of waiting
    // would bring a second one to light if the engine played the file again.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return engine.Notify().CountEvent(ended) == 1; }, 20s));
    EXPECT_FALSE(engine->IsFilePlaying());
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(engine.Notify().CountEvent(ended), 1u);

    EXPECT_FALSE(engine->PlayFile(garbage.c_str(), 25, 25));
    EXPECT_FALSE(engine->PlayFile(wide.c_str(), 25, 25));
    EXPECT_FALSE(engine->PlayFile(tall.c_str(), 25, 25));
    // Names are files, never other libavformat protocols (this one would open the clip).
    EXPECT_FALSE(engine->PlayFile(("concat:" + clip).c_str(), 25, 25));
    EXPECT_FALSE(engine->PlayFile(Peers().Dir().File("missing.flv").c_str(), 25, 25));
    EXPECT_FALSE(engine->IsFilePlaying());
    // Gives a late status or a dropped connection time to show before the checks below. The two
    // statuses from the start must still be the only ones: a refused file is told by the return
    // value alone.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Peers().Rtmp().IsPublishing("m2"));
    EXPECT_EQ(engine.Notify().Statuses(), (std::vector<std::string>{"NetConnection.Connect.Success",
                                                                    "NetStream.Publish.Start"}));
    // Played last, so it also shows that the refusals before it did not leave the engine unable to
    // open a file.
    EXPECT_TRUE(engine->PlayFile(edge.c_str(), 25, 25));
    EXPECT_TRUE(engine->IsFilePlaying());
}

TEST_F(EngineTest, OneWindowIsCapturedAndItsClosingKeepsItsLastPictureAndIsReported) {
    // The shared window belongs to a process of its own, so stopping that process takes the window
    // away as a closing program would. Its title is what FindWindow searches for.
    auto window = zeltest::ChildProcess::Start(
        {"ffplay", "-v", "error", "-nostats", "-an", "-noborder", "-left", "500", "-top", "300",
         "-window_title", "zelwindow", "-f", "lavfi", "-i", "color=c=red:size=320x240:rate=10"},
        {"DISPLAY=" + Peers().Display(), "SDL_AUDIODRIVER=dummy"},
        Peers().Dir().File("window.log"));
    ASSERT_NE(window, nullptr);
    const uint32_t id = FindWindow(Peers(), "zelwindow");
    ASSERT_NE(id, 0u);
    // The id can be found before the program has painted anything, so the colour on the screen is
    // awaited too. Otherwise the capture could begin with an empty window.
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] { return IsRed(ScreenColour(Peers().Display(), 500, 300, 320, 240)); }, 20s));
    const std::string recording = Peers().Dir().File("local.flv");
    auto tool = Peers().StartTool("w1", {"--window", std::to_string(id), "--size", "320x240",
                                         "--fps", "10", "--seconds", "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("w1")) << tool->Log();
    // The window's picture is in the recording before the window goes, however slow the start.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return IsRed(AverageColour(recording, 1.0)); }, 20s));
    window->Stop(); // the window goes away mid-broadcast
    const std::vector<double> before = VideoPacketTimes(recording);
    ASSERT_FALSE(before.empty());
    // The length recorded when the window went is the reference for what follows. It is the last
    // time minus the first, because the times need not start at 0 while AverageColour counts from
    // the start of the file.
    const double closedAt = before.back() - before.front();
    const auto recorded = [&] {
        const std::vector<double> times = VideoPacketTimes(recording);
        return times.empty() ? 0.0 : times.back() - times.front();
    };
    // Waiting for 2.5 s more puts the picture examined below, 1.5 s after the closing, a full
    // second before the end of what is written.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return recorded() > closedAt + 2.5; }, 20s));
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    EXPECT_NE(tool->Log().find("Video.Capture.Error"), std::string::npos) << tool->Log();
    const Colour after = AverageColour(recording, closedAt + 1.5);
    // Tells a picture that could not be read (negative components) from one of the wrong colour,
    // which the next check reports.
    EXPECT_GE(after.r, 0);
    EXPECT_TRUE(IsRed(after)) << "the desktop went on air unasked";
}

// A red window with a green right half, a blue window lying over its left part: the stream
// shows the shared window's own pixels, also once it is moved partly off the screen; closed,
// it is reported and black goes on air, as chosen.
TEST_F(EngineTest, TheSharedWindowIsOnAirWhateverCoversItOrWhereItLiesAndBlackOnceClosed) {
    PlainWindows windows(Peers().Display());
    // On the screen the shared window spans x 400..720 and its green child x 560..720. The blue
    // window spans x 300..550 and y 150..450, so it hides nearly all of the red half and none of
    // the green one.
    const uint32_t shared = windows.Show(0, 400, 200, 320, 240, 0xff0000);
    windows.Show(shared, 160, 0, 160, 240, 0x00ff00);
    windows.Show(0, 300, 150, 250, 300, 0x0000ff);
    const std::string recording = Peers().Dir().File("local.flv");
    LiveEngine engine(Peers(), "w2");
    char buffer[1024] = {};
    char* reply = buffer;
    ASSERT_TRUE(engine->SendCommand(
        R"({"cmd":"WindowShareSettings","params":{"whenClosed":"black"}})", &reply));
    // The refused value must not disturb the accepted one: the black picture at the end of the
    // case depends on the first command still being in force.
    EXPECT_FALSE(engine->SendCommand(
        R"({"cmd":"WindowShareSettings","params":{"whenClosed":"desktop"}})", &reply));
    // The window, the recording and the choice for its closing are set before Start(), so the
    // recording holds no desktop picture from an earlier source.
    ASSERT_TRUE(engine->SetCaptureWindow(shared));
    ASSERT_TRUE(engine->SetRecordFile(recording.c_str()));
    ASSERT_TRUE(engine->EnableRecord(true));
    ASSERT_TRUE(engine.Start());

    const auto recorded = [&] {
        const std::vector<double> times = VideoPacketTimes(recording);
        return times.empty() ? 0.0 : times.back() - times.front();
    };
    // The picture a second and a half after now, in the recording; 320x240 fits 320x180 as
    // 240x180 from x = 40, so its left half is x 40..160 and its right half 160..280.
    const auto later = [&] {
        // Sampling 1.5 s after the call skips pictures from before the change, and waiting for 2.0
        // s leaves half a second written beyond the sample. If the recording is 4.0 s long now, it
        // waits for more than 6.0 s and returns 5.5.
        const double from = recorded();
        EXPECT_TRUE(zeltest::WaitUntil([&] { return recorded() > from + 2.0; }, 20s));
        return from + 1.5;
    };
    // The crops are w:h:x:y and keep clear of the edges, where scaling blends colours: x 60..140
    // lies inside the left half (40..160) and x 180..260 inside the right one (160..280).
    const auto left = [&](double at) { return AverageColour(recording, at, "80:140:60:20"); };
    const auto right = [&](double at) { return AverageColour(recording, at, "80:140:180:20"); };

    const double covered = later();
    EXPECT_TRUE(IsRed(left(covered))) << "the covering window is on air";
    EXPECT_TRUE(IsGreen(right(covered)));

    // The window now spans x 1120..1440 and y 560..800. The screen ends at x 1280, just where the
    // green half begins, so green can be on air only if the window's own pixels are read and not
    // the screen's.
    windows.Move(shared, 1120, 560); // its right half and bottom off the 1280x720 screen
    const double offScreen = later();
    EXPECT_TRUE(IsRed(left(offScreen)));
    EXPECT_TRUE(IsGreen(right(offScreen))) << "only its part on the screen is on air";

    windows.Close(shared);
    // The error is awaited before the next sample is timed, so later() counts from a moment when
    // the engine already knows that the window is gone.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return engine.Notify().CountStatus("Video.Capture.Error") == 1; }, 10s));
    const double closed = later();
    EXPECT_TRUE(IsBlack(AverageColour(recording, closed))) << "the desktop went on air unasked";
    EXPECT_EQ(engine.Notify().Statuses(),
              (std::vector<std::string>{"NetConnection.Connect.Success", "NetStream.Publish.Start",
                                        "Video.Capture.Error"}));
}

TEST_F(EngineTest, TestCameraSwitchesInLiveWithoutAGapOrAReconnection) {
    // Set before the engine is created, since the device list is read from it next and must
    // include the pattern camera.
    setenv("ZEL_ENGINE_TEST_CAMERA", "1", 1);
    LiveEngine engine(Peers(), "c1");
    const char16_t** names = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(engine->GetVideoDevices(&names, &count));
    // The names are copied into strings at once, so the search does not rest on how long the
    // engine's array stays valid.
    const std::vector<std::u16string> cameras(names, names + count);
    const auto pattern = std::find(cameras.begin(), cameras.end(), u"Zel Test Pattern Camera");
    ASSERT_NE(pattern, cameras.end());
    const int32_t index = int32_t(pattern - cameras.begin());
    ASSERT_TRUE(engine.Start());
    const std::string received = Peers().Dir().File("received.flv");
    auto reader = Peers().StartReader("c1", 5, received);
    ASSERT_NE(reader, nullptr);
    // The switches must fall inside the reader's 5 s, so they wait until it has demonstrably
    // received data; a reader that was still connecting would miss them.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return FileSize(received) > 20000; }, 20s));

    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(engine->SwitchToCamera(index, 15, 15));
    std::this_thread::sleep_for(1500ms);
    // No such camera (this machine has none): an error, and the picture goes on.
    EXPECT_FALSE(engine->SwitchToCamera(count + 3, 15, 15));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return engine.Notify().CountStatus("Video.Capture.Error") == 1; }, 10s));
    EXPECT_TRUE(engine->SetDesktopRate(15, 15)); // back to the screen
    EXPECT_TRUE(reader->WaitExit(30s).has_value());
    unsetenv("ZEL_ENGINE_TEST_CAMERA");

    EXPECT_EQ(engine.Notify().Statuses(),
              (std::vector<std::string>{"NetConnection.Connect.Success", "NetStream.Publish.Start",
                                        "Video.Capture.Error"}));
    // A reconnection is announced as an event and not as a status, so the exact list of statuses
    // above would not reveal one.
    for (const std::string& event : engine.Notify().Events()) {
        EXPECT_EQ(event.find("ReconnTimes"), std::string::npos) << event;
    }
    const std::vector<double> times = VideoPacketTimes(received);
    // 5 s at 15 fps is about 75 packets. Asking for more than 30 keeps the loop below from passing
    // on a nearly empty file.
    ASSERT_GT(times.size(), 30u);
    for (size_t i = 1; i < times.size(); ++i) {
        // Pictures at 15 fps are about 0.067 s apart, so 0.3 s allows a switch to cost some four
        // of them but no visible stop.
        EXPECT_LT(times[i] - times[i - 1], 0.3) << "gap after " << times[i - 1] << " s";
    }
    EXPECT_EQ(DecodeErrors(received), "");
}

TEST_F(EngineTest, DesktopSoundReachesTheStreamOnlyWhenMixed) {
    const std::string tone = Peers().Dir().File("tone.wav");
    // The tone lasts 30 s, longer than both 4 s recordings, so it cannot run out while one of them
    // is being made.
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=30", tone}));
    auto player = Peers().Pulse().Play(tone, Peers().Pulse().OutputSink());
    ASSERT_NE(player, nullptr);
    const std::string mixed = Peers().Dir().File("mixed.flv");
    const std::string plain = Peers().Dir().File("plain.flv");
    auto withMix = Peers().StartTool(
        "d1", {"--size", "320x180", "--fps", "10", "--mix", "--seconds", "4", "--record", mixed},
        {}, "mixed.log");
    // Both tools run at the same time on the same tone and differ only in --mix, so a difference
    // in sound comes from that option. Each gets its own log name, as they share one directory.
    auto without = Peers().StartTool(
        "d2", {"--size", "320x180", "--fps", "10", "--seconds", "4", "--record", plain}, {},
        "plain.log");
    ASSERT_NE(withMix, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(withMix->WaitExit(30s), 0) << withMix->Log();
    EXPECT_EQ(without->WaitExit(30s), 0) << without->Log();

    EXPECT_GT(MeasureLoudness(mixed, 1.5).max, -30.0);
    EXPECT_LT(MeasureLoudness(plain, 1.5).max, -60.0);
}

TEST_F(EngineTest, NoiseSuppressionLowersSteadyNoise) {
    const std::string noise = Peers().Dir().File("noise.wav");
    ASSERT_TRUE(
        RunFfmpeg({"-f", "lavfi", "-i", "anoisesrc=color=white:amplitude=0.1:duration=30:seed=7",
                   "-ac", "2", noise}));
    auto player = Peers().Pulse().Play(noise, Peers().Pulse().MicSink());
    ASSERT_NE(player, nullptr);
    const std::string suppressed = Peers().Dir().File("ns.flv");
    const std::string plain = Peers().Dir().File("plain.flv");
    auto withNs = Peers().StartTool(
        "n1",
        {"--size", "320x180", "--fps", "10", "--ns", "--seconds", "5", "--record", suppressed}, {},
        "ns.log");
    auto without = Peers().StartTool(
        "n2", {"--size", "320x180", "--fps", "10", "--seconds", "5", "--record", plain}, {},
        "plain.log");
    ASSERT_NE(withNs, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(withNs->WaitExit(30s), 0) << withNs->Log();
    EXPECT_EQ(without->WaitExit(30s), 0) << without->Log();

    // Measured after the suppressor has learnt the noise (its first second or so).
    const Loudness before = MeasureLoudness(plain, 2.5);
    const Loudness after = MeasureLoudness(suppressed, 2.5);
    // Guards the comparison: if no noise had reached the microphone, the levels below would say
    // nothing about the suppressor.
    EXPECT_GT(before.mean, -40.0); // the noise is really there
    // 6 dB is about half the amplitude: noise at -25 dB without suppression must come out below
    // -31 dB.
    EXPECT_LT(after.mean, before.mean - 6.0) << before.mean << " -> " << after.mean;
}

TEST_F(EngineTest, PreviewDrawsTheOutgoingPictureIntoTheGivenWindow) {
    xcb_connection_t* connection = xcb_connect(Peers().Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t window = xcb_generate_id(connection);
    const uint32_t black[] = {screen->black_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, black);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    // Anything in the window brighter than its black background came from the preview.
    const auto drawn = [&] {
        // Reads the window's pixels back from the server. The reply is null on an error, such as
        // when the window is not yet viewable; that counts as not drawn, so the wait simply asks
        // again.
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, 200, 120, ~0u),
            nullptr);
        bool bright = false;
        if (image) {
            const uint8_t* data = xcb_get_image_data(image);
            const int length = xcb_get_image_data_length(image);
            for (int i = 0; i < length && !bright; ++i) {
                bright = data[i] > 100;
            }
            free(image);
        }
        return bright;
    };
    // Taken before the engine exists, this shows that the window starts dark, so brightness found
    // later can be put down to the preview.
    EXPECT_FALSE(drawn());
    {
        // The inner scope releases the engine before the connection that owns the window is
        // closed, so the engine never draws into a destroyed window.
        LiveEngine engine(Peers(), "p1", window);
        ASSERT_TRUE(engine.Start());
        EXPECT_TRUE(zeltest::WaitUntil(drawn, 10s));
    }
    xcb_disconnect(connection);
}

TEST_F(EngineTest, ListsTheTestCameraOnlyWhenEnabled) {
    const std::vector<std::string> list = {ToolPath(), "--list-devices"};
    std::vector<std::string> env = Peers().Environment();
    env.push_back("ZEL_ENGINE_TEST_CAMERA=0");
    const std::string plain = zeltest::ChildProcess::Run(list, 30s, env).output;
    // Replaces the entry added above, so the two runs differ in this one value. The variable is
    // set in both, which shows that 0 means off.
    env.back() = "ZEL_ENGINE_TEST_CAMERA=1";
    const std::string enabled = zeltest::ChildProcess::Run(list, 30s, env).output;
    // The microphone must be listed in the plain run; otherwise a missing camera could just mean
    // that the listing had failed.
    EXPECT_NE(plain.find("microphone 0: Zel Test Microphone"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Zel Test Pattern Camera"), std::string::npos) << plain;
    EXPECT_NE(enabled.find(": Zel Test Pattern Camera"), std::string::npos) << enabled;
}
