// The engine against real peers: nginx-rtmp, Xvfb with a moving test pattern, PulseAudio
// with a null-sink microphone. Most cases drive it through rtmpcastrel-publish, as users
// and the benchmark do; the last ones load the library into the test itself.

#include "EngineTestFixture.h"
#include "RecordingNotify.h"

#include <algorithm>
#include <csignal>
#include <thread>

using namespace enginetest;
using namespace std::chrono_literals;

// Two files come out of one run, the reader's copy from the server and the engine's own recording,
// and both go through the same checks. The 640x360 capture area is halved on both axes to 320x180,
// so the picture keeps its 16:9 shape.
TEST_F(EngineTest, PublishesAndRecordsH264AndAacAtTheAskedSizeAndRate) {
    const std::string recording = Peers().Dir().File("local.flv");
    // The 60 seconds are an upper bound that keeps the tool alive while the reader works; StopTool
    // ends the run earlier. A key frame interval of 15 at 15 fps makes one key frame a second, so
    // a reader that joins late soon gets a picture it can decode.
    auto tool = Peers().StartTool("s1", {"--rect", "100,50,640,360", "--size", "320x180", "--fps",
                                         "15", "--keyint", "15", "--bitrate", "400000", "--seconds",
                                         "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("s1")) << tool->Log();
    const std::string received = Peers().Dir().File("received.flv");
    auto reader = Peers().StartReader("s1", 2, received);
    ASSERT_NE(reader, nullptr);
    // This asks whether the reader finished within 30 s, not what its exit code was; the file it
    // wrote is judged below.
    EXPECT_TRUE(reader->WaitExit(30s).has_value());
    // The tool has to be gone before the recording is probed, or the probe would look at a file
    // still being written.
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    for (const std::string& path : {received, recording}) {
        const Probe probe = ProbeMedia(path);
        ASSERT_TRUE(probe.ok) << path;
        EXPECT_EQ(probe.videoCodec, "h264") << path;
        EXPECT_EQ(probe.width, 320) << path;
        EXPECT_EQ(probe.height, 180) << path;
        // The rate is compared as text in fraction form, so 15 fps reads "15/1".
        EXPECT_EQ(probe.frameRate, "15/1") << path;
        EXPECT_EQ(probe.audioCodec, "aac") << path;
        EXPECT_EQ(DecodeErrors(path), "") << path;
    }
    EXPECT_GT(ProbeMedia(recording).duration, 2.0);
    const std::string log = tool->Log();
    // The complete status list is compared, so an extra status fails the case just as a missing
    // one does.
    EXPECT_EQ(StatusLines(log), kLive) << log;
    EXPECT_NE(log.find("{\"RtmpSerIP\":\"127.0.0.1\"}"), std::string::npos) << log;
    // The search stops at the colon because the measured time differs from run to run. The same
    // goes for the next line.
    EXPECT_NE(log.find("{\"DNSAnylzeTime\":"), std::string::npos) << log;
    EXPECT_NE(log.find("{\"ConnUntilSuccessTime\":"), std::string::npos) << log;
    const Json::Value summary = Summary(log);
    EXPECT_GT(summary["captured"].asInt(), 0) << log;
    EXPECT_GT(summary["sent"].asInt(), 0) << log;
    // A server on the same machine should keep up with 400 kbit/s, so a single dropped frame is a
    // failure here.
    EXPECT_EQ(summary["dropped"].asInt(), 0) << log;
}

// The restart cuts a live connection. The engine may mention it through the ReconnTimes event and
// the summary, but the status list has to look like that of an undisturbed run.
TEST_F(EngineTest, ServerRestartReconnectsSilentlyAndRecordingGoesOn) {
    const std::string recording = Peers().Dir().File("local.flv");
    auto tool = Peers().StartTool(
        "s2", {"--size", "320x180", "--fps", "15", "--seconds", "7", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("s2")) << tool->Log();
    // The clock starts once the stream is seen on the server, and `ran` lasts until the tool has
    // exited.
    const auto recordingStarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(Peers().Rtmp().Restart());
    // The event shows that the tool itself noticed the cut and recovered; the check after it
    // confirms the same from the publishing side.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":1}"); }, 20s))
        << tool->Log();
    EXPECT_TRUE(WaitPublishing("s2")) << tool->Log();
    // The tool is left to end by its own 7 s limit, which has to leave room for the restart and
    // the reconnection.
    EXPECT_EQ(tool->WaitExit(30s), 0) << tool->Log();
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingStarted).count();

    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    EXPECT_GE(Summary(log)["reconnections"].asInt(), 1) << log;
    // The recording spans the reconnection: it is as long as the whole run.
    const Probe probe = ProbeMedia(recording);
    // A recording that stopped at the restart would fall short here. With a run of 6.5 s, the file
    // must hold at least 5.5 s.
    EXPECT_GE(probe.duration, ran - 1.0);
    EXPECT_EQ(DecodeErrors(recording), "");
}

TEST_F(EngineTest, ServerAwayForLongerThanAnyOldLimitDoesNotEndTheBroadcast) {
    const std::string recording = Peers().Dir().File("away.flv");
    auto tool = Peers().StartTool(
        "s8", {"--size", "320x180", "--fps", "10", "--seconds", "90", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("s8")) << tool->Log();
    Peers().Rtmp().Stop();
    // The outage itself: well past ten failed attempts at the longest back-off.
    std::this_thread::sleep_for(45s);
    EXPECT_TRUE(tool->Running()) << tool->Log();
    ASSERT_TRUE(Peers().Rtmp().Restart());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "OnReconnected"); }, 20s))
        << tool->Log();
    EXPECT_TRUE(LogHas(*tool, "{\"ReconnTimes\":1}")) << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    const Json::Value summary = Summary(log);
    EXPECT_GT(summary["reconnectAttempts"].asInt(), 10) << log;
    EXPECT_GE(summary["lastOutageMs"].asInt(), 45000) << log;
    EXPECT_EQ(summary["dropped"].asInt(), 0) << "what had no connection was no congestion";
    // The recording went on through the outage.
    EXPECT_GE(ProbeMedia(recording).duration, 45.0);
    EXPECT_EQ(DecodeErrors(recording), "");
}

// A broadcast that did go live and then lost its server for good still exits with 0 and ends its
// list as a normal one does. Compare the unreachable server case, which exits with 1.
TEST_F(EngineTest, GivesUpAfterTheReconnectLimitWithClosed) {
    auto tool = Peers().StartTool("s9", {"--size", "320x180", "--fps", "10", "--seconds", "60"},
                                  {"ZEL_ENGINE_RECONNECT_LIMIT=2"});
    ASSERT_NE(tool, nullptr);
    // The publication must have started before the server stops. If the first connection failed
    // instead, the outcome would be NetConnection.Connect.Failed, a different path through the
    // engine.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "NetStream.Publish.Start"); }, 20s))
        << tool->Log();
    Peers().Rtmp().Stop(); // and it stays away
    // Two failed attempts (0.25 s and 0.5 s of back-off), then the end, long before 60 s.
    EXPECT_EQ(tool->WaitExit(30s), 0) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
    // Failed attempts must leave no ReconnTimes event, which the restart case expects after a
    // reconnection that worked.
    EXPECT_EQ(tool->Log().find("ReconnTimes"), std::string::npos) << tool->Log();
}

// Later frames in a group refer back to earlier ones, so losing one frame from the middle would
// spoil the rest up to the next key frame. Dropping whole groups avoids that. With a key frame
// interval of 15 at 30 fps, a group is half a second long.
TEST_F(EngineBusyScreenTest, StalledServerCostsWholeGroupsAndTheStreamStillDecodes) {
    // A high rate, so the stall overflows the socket buffers and the engine's queue.
    auto tool = Peers().StartTool(
        "s3", {"--bitrate", "8000000", "--keyint", "15", "--fps", "30", "--seconds", "60"});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("s3")) << tool->Log();
    const std::string received = Peers().Dir().File("received.flv");
    auto reader = Peers().StartReader("s3", 8, received);
    ASSERT_NE(reader, nullptr);
    // The reader must already be receiving when the stall begins. At 8 Mbit/s, 100000 bytes are
    // about a tenth of a second of stream.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return FileSize(received) > 100000; }, 20s));
    Peers().Rtmp().Pause();
    // Stalled until the engine has had to drop (bounded: the socket buffers absorb a while),
    // and no longer: a path that stays shut for 2.5 s is a dead link, and the reconnection
    // would start a second publication under the same reader.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "frames dropped so far"); }, 20s))
        << tool->Log();
    // The server has to run again before the wait for the reader, which gets nothing from it while
    // it is paused.
    Peers().Rtmp().Resume();
    EXPECT_TRUE(reader->WaitExit(40s).has_value());
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_GT(Summary(log)["dropped"].asInt(), 0) << log;
    EXPECT_NE(log.find("{\"MaxSendBuffSize\":"), std::string::npos) << log;
    EXPECT_EQ(StatusLines(log), kLive) << log;
    // This is the check that tells whole groups from loose frames: a hole inside a group would
    // show up as decoding errors, a missing group would not.
    EXPECT_EQ(DecodeErrors(received), "") << log;
}

// The two tools run side by side, so they encode the same movement at nearly the same time, and
// their sizes can be compared. Separate stream names and log files keep them apart.
TEST_F(EngineBusyScreenTest, QualityScaleRunsFromMoreBitsToFewer) {
    // The same moving screen at two qualities: lower values are better and cost more bits.
    const std::string fine = Peers().Dir().File("q18.flv");
    const std::string coarse = Peers().Dir().File("q40.flv");
    auto first = Peers().StartTool(
        "q1", {"--quality", "18", "--fps", "15", "--seconds", "4", "--record", fine}, {}, "q1.log");
    auto second = Peers().StartTool(
        "q2", {"--quality", "40", "--fps", "15", "--seconds", "4", "--record", coarse}, {},
        "q2.log");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->WaitExit(30s), 0) << first->Log();
    EXPECT_EQ(second->WaitExit(30s), 0) << second->Log();
    // The factor of two keeps small differences between the runs from deciding the result. If the
    // coarse file has 300 kB, the fine one must exceed 600 kB.
    EXPECT_GT(FileSize(fine), 2 * FileSize(coarse));
    EXPECT_EQ(DecodeErrors(fine), "");
}

// SIGKILL cannot be caught, so the tool has no chance to finish its file. What the probe finds is
// what had been written up to that moment.
TEST_F(EngineTest, KilledWhileRecordingLeavesAFilePlayableToItsLastSecond) {
    const std::string recording = Peers().Dir().File("killed.flv");
    auto tool = Peers().StartTool(
        "s4", {"--size", "320x180", "--fps", "15", "--seconds", "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    // The wait is for the first bytes of the file rather than for the publication, because the
    // clock below measures recording time.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return FileSize(recording) > 0; }, 20s));
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(4s);
    tool->Signal(SIGKILL);
    // The time is measured rather than taken as 4 s, since a sleep may last longer than asked on a
    // busy machine.
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    tool->Stop();

    const Probe probe = ProbeMedia(recording);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.videoCodec, "h264");
    // The bound works both ways: for a run of 4.0 s the file must last between 3.0 and 5.0 s. Data
    // held back in memory for longer than that would be lost with the process and make the file
    // too short.
    EXPECT_NEAR(probe.duration, ran, 1.0);
}

TEST_F(EngineTest, SecondPublisherOnTheSameNameGetsPublisherExists) {
    auto first = Peers().StartTool("s5", {"--size", "320x180", "--fps", "10", "--seconds", "8"});
    ASSERT_NE(first, nullptr);
    // The first tool must own the name before the second starts, or either of them could win it.
    ASSERT_TRUE(WaitPublishing("s5")) << first->Log();
    auto second = Peers().StartTool("s5", {"--size", "320x180", "--fps", "10", "--seconds", "5"},
                                    {}, "second.log");
    ASSERT_NE(second, nullptr);
    // The second tool was asked for 5 seconds, but the refusal ends its run with exit code 1.
    EXPECT_EQ(second->WaitExit(30s), 1) << second->Log();
    // The refusal stands alone in the list: no NetConnection.Connect.Success is reported ahead of
    // it.
    EXPECT_EQ(StatusLines(second->Log()),
              std::vector<std::string>{"NetStream.Publish.PublisherExists"})
        << second->Log();
    // The first broadcast must survive the refusal of the second. The check relies on the first
    // tool's 8 seconds not having run out yet.
    EXPECT_TRUE(Peers().Rtmp().IsPublishing("s5"));
}

TEST_F(EngineTest, UnreachableServerGivesFailedOnly) {
    // Nothing is expected to listen on a port just found free, so the connection attempt is
    // refused quickly instead of waiting for a timeout.
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(zeltest::FreeTcpPort()) + "/live";
    const zeltest::RunResult run = zeltest::ChildProcess::Run(
        {ToolPath(), "--url", url, "--stream", "s6", "--seconds", "5"}, 30s, Peers().Environment());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // A connection that was never made has nothing to close, so no Closed status may follow the
    // failure.
    EXPECT_EQ(StatusLines(run.output), std::vector<std::string>{"NetConnection.Connect.Failed"})
        << run.output;
}

// PulseAudio clients take their server's address from PULSE_SERVER. Pointing it at a socket that
// does not exist makes the sound source fail while the screen and the RTMP server keep working.
TEST_F(EngineTest, MissingMicrophoneGivesAudioErrorAndVideoStillArrives) {
    auto tool = Peers().StartTool(
        "s7", {"--size", "320x180", "--fps", "10", "--keyint", "10", "--seconds", "60"},
        {"PULSE_SERVER=unix:" + Peers().Dir().File("no-such-socket")});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("s7")) << tool->Log();
    const std::string received = Peers().Dir().File("received.flv");
    auto reader = Peers().StartReader("s7", 2, received);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->WaitExit(30s).has_value());
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::vector<std::string> statuses = StatusLines(tool->Log());
    // The status is searched for instead of comparing the list, which leaves open where the audio
    // error falls among the connection statuses.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Audio.Capture.Error"), statuses.end())
        << tool->Log();
    const Probe probe = ProbeMedia(received);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.width, 320);
}

// A suspended source delivers nothing, so a read of it never ends by itself: the tool's stop
// at the end of its time must not wait for one, from the microphone or the desktop's sound.
TEST_F(EngineTest, StopIsNotHeldUpByMicrophoneOrDesktopSoundThatDeliverNothing) {
    const zeltest::PulseServer& pulse = Peers().Pulse();
    ASSERT_EQ(pulse.Pactl({"suspend-source", pulse.MicSource(), "1"}).exitCode, 0);
    ASSERT_EQ(pulse.Pactl({"suspend-sink", pulse.OutputSink(), "1"}).exitCode, 0);
    auto tool = Peers().StartTool("s9", {"--size", "320x180", "--fps", "10", "--mix", "--seconds",
                                         "2"});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("s9")) << tool->Log();
    EXPECT_EQ(tool->WaitExit(30s), 0) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
}

// One engine is taken through its whole life: idle calls, settings, live, stopped against a
// stalled server, started again and released while live. The status list near the end judges the
// sequence as a whole.
TEST_F(EngineTest, AnyCallOrderIsSafeAndStopIsPromptWithAStalledServer) {
    // The engine runs inside the test process here, so the peers' settings must be in this
    // process's own environment before the library is loaded.
    Peers().ExportEnvironment();
    const CreateRtmpPublishManagerFn create = LoadEngineFactory();
    ASSERT_NE(create, nullptr);
    // ThreadSanitizer's runtime starts a thread of its own with the process's first thread:
    // let that happen before counting.
    std::thread([] {}).join();
    const int threadsBefore = ThreadCount();
    // The engine reports through this pointer until Release returns, so the object must outlive
    // the engine.
    RecordingNotify notify;
    IRtmpPublishManager* engine = create(&notify);
    ASSERT_NE(engine, nullptr);

    // Before any Start: nothing happens, nothing is reported.
    EXPECT_TRUE(engine->Stop());
    EXPECT_FALSE(engine->IsFilePlaying());
    EXPECT_FALSE(engine->IsFullScreen());
    EXPECT_TRUE(
        engine->SendCommand("{\"cmd\":\"ScreenCaptureSettings\",\"params\":{\"isFullScreen\":true,"
                            "\"isFollowCursor\":false}}",
                            nullptr));
    EXPECT_TRUE(engine->IsFullScreen());
    EXPECT_TRUE(engine->SetCaptureRect(0, 320, 240, 10, 10)); // a rectangle ends full screen
    EXPECT_FALSE(engine->IsFullScreen());
    EXPECT_FALSE(engine->SendCommand("not json", nullptr));
    EXPECT_TRUE(engine->SendCommand("{\"cmd\":\"SetBframeCount\",\"params\":{\"BframeCount\":2}}",
                                    nullptr));
    engine->SetVideoParams(320, 240, 10, 0, 0, 0); // bit rate 0, quality 0: the default rate
    ASSERT_TRUE(engine->SetPublishUrl(Peers().Rtmp().Url().c_str(), "live", "s8"));

    ASSERT_TRUE(engine->Start());
    EXPECT_FALSE(engine->Start()); // already running
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] { return notify.CountStatus("NetStream.Publish.Start") == 1; }, 20s));
    // The change must not disturb the broadcast: a status caused by it would appear as an extra
    // entry in the final list.
    engine->SetCaptureRect(0, 200, 100, 50, 50); // moved and resized while live

    // Stop is called while the server does not respond, so it cannot count on an answer. Half a
    // second is well below the 2.5 s after which a shut path counts as a dead link, so Stop meets
    // a connection still considered alive.
    Peers().Rtmp().Pause();
    std::this_thread::sleep_for(500ms);
    const auto stopCalled = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - stopCalled, 5s);
    Peers().Rtmp().Resume();
    // The wait allows the Closed status to arrive after Stop has returned.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return notify.CountStatus("NetConnection.Connect.Closed") == 1; }, 10s));
    EXPECT_TRUE(engine->Stop()); // twice: nothing more

    // Again after Stop, then destroyed while live.
    ASSERT_TRUE(engine->Start());
    // The counter runs over both broadcasts, which is why the second start is awaited as 2.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return notify.CountStatus("NetStream.Publish.Start") == 2; }, 20s));
    // Release is called without Stop and must deliver the last Closed itself before it returns,
    // because the list is read right after it with no wait.
    engine->Release();
    EXPECT_EQ(
        notify.Statuses(),
        (std::vector<std::string>{"NetConnection.Connect.Success", "NetStream.Publish.Start",
                                  "NetConnection.Connect.Closed", "NetConnection.Connect.Success",
                                  "NetStream.Publish.Start", "NetConnection.Connect.Closed"}));
    // Every engine thread is gone once Release returns; a thread of the harness's peers may end
    // meanwhile, and a busy machine may still be reaping one, so the count is awaited.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return ThreadCount() <= threadsBefore; }, 5s))
        << ThreadCount() << " threads against " << threadsBefore << " before the engine";
}

// Neither an address nor Start is given: EnableRecord alone has to bring up capture and encoding.
TEST_F(EngineTest, RecordsWithoutABroadcast) {
    Peers().ExportEnvironment();
    const CreateRtmpPublishManagerFn create = LoadEngineFactory();
    ASSERT_NE(create, nullptr);
    RecordingNotify notify;
    IRtmpPublishManager* engine = create(&notify);
    const std::string recording = Peers().Dir().File("alone.flv");
    engine->SetVideoParams(320, 180, 10, 300000, 0, 10);
    EXPECT_FALSE(engine->EnableRecord(true)); // no file given yet
    ASSERT_TRUE(engine->SetRecordFile(recording.c_str()));
    ASSERT_TRUE(engine->EnableRecord(true));
    // At 300 kbit/s, 10000 bytes are roughly a quarter of a second of media, so the file holds
    // more than its header by then.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return FileSize(recording) > 10000; }, 20s));
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(engine->EnableRecord(false));
    const long size = FileSize(recording);
    // At 10 fps, 300 ms is the time of three frames, so a recorder still at work would have made
    // the file grow.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(FileSize(recording), size); // closed: nothing more is written
    engine->Release();
    // Reading the list after Release means that no late status can slip in behind the check.
    EXPECT_TRUE(notify.Statuses().empty()); // no broadcast, so no status string

    const Probe probe = ProbeMedia(recording);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.width, 320);
    EXPECT_GT(probe.duration, 1.5);
}

TEST_F(EngineTest, ListsTheTestMicrophoneByItsDescription) {
    Peers().ExportEnvironment();
    const CreateRtmpPublishManagerFn create = LoadEngineFactory();
    ASSERT_NE(create, nullptr);
    // Listing devices needs neither Start nor an object to notify.
    IRtmpPublishManager* engine = create(nullptr);
    const char16_t** names = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(engine->GetAudioDevices(&names, &count));
    // The names are copied into strings of the test's own, so the checks do not depend on how long
    // the engine keeps its array.
    std::vector<std::u16string> listed(names, names + count);
    EXPECT_NE(std::find(listed.begin(), listed.end(), u"Zel Test Microphone"), listed.end());
    // Monitors of outputs are not microphones.
    for (const std::u16string& name : listed) {
        EXPECT_EQ(name.find(u"Monitor"), std::u16string::npos);
    }
    EXPECT_TRUE(engine->SelectAudioDevice(0));
    // Valid indexes run from 0 to count - 1, so `count` is the first one past the end. This has to
    // come before GetVideoDevices, which overwrites `count`.
    EXPECT_FALSE(engine->SelectAudioDevice(count)); // no such device
    // An empty list is a success with a count of 0, not a failure.
    EXPECT_TRUE(engine->GetVideoDevices(&names, &count));
    EXPECT_EQ(count, 0);
    engine->Release();
}

TEST_F(EngineTest, AFailedConnectionLeavesTheEngineIdleForTheNextStart) {
    Peers().ExportEnvironment();
    const CreateRtmpPublishManagerFn create = LoadEngineFactory();
    ASSERT_NE(create, nullptr);
    RecordingNotify notify;
    // Released however the case ends: its threads must not outlive `notify`.
    const auto release = [](IRtmpPublishManager* e) { e->Release(); };
    // Locals are destroyed in reverse order, so declaring the engine after `notify` gets it
    // released first, even when an ASSERT leaves the test early.
    std::unique_ptr<IRtmpPublishManager, decltype(release)> engine(create(&notify), release);
    ASSERT_NE(engine, nullptr);
    engine->SetVideoParams(320, 180, 10, 300000, 0, 10);
    const std::string unreachable = "rtmp://127.0.0.1:" + std::to_string(zeltest::FreeTcpPort());
    ASSERT_TRUE(engine->SetPublishUrl(unreachable.c_str(), "live", "f1"));
    // Start again at once, as a user retrying does; then a Stop while idle.
    for (size_t attempt = 1; attempt <= 2; ++attempt) {
        // In the second round Start follows the Failed status without a pause or a Stop between
        // them. The engine must already count as idle by then, because Start returns false while
        // it is running.
        ASSERT_TRUE(engine->Start());
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] { return notify.CountStatus("NetConnection.Connect.Failed") == attempt; }, 20s));
    }
    EXPECT_TRUE(engine->Stop()); // idle already: nothing to close

    // The same engine gets a working address; a failure must not leave anything behind that spoils
    // the next connection.
    ASSERT_TRUE(engine->SetPublishUrl(Peers().Rtmp().Url().c_str(), "live", "f1"));
    ASSERT_TRUE(engine->Start());
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return notify.CountStatus("NetStream.Publish.Start") == 1; }, 20s));
    EXPECT_TRUE(WaitPublishing("f1"));
    EXPECT_TRUE(engine->Stop());
    // The engine is released before the list is read, so the last Closed has arrived. The Stop
    // while idle must have added no Closed between the failures and the success.
    engine.reset();
    EXPECT_EQ(notify.Statuses(), (std::vector<std::string>{
                                     "NetConnection.Connect.Failed", "NetConnection.Connect.Failed",
                                     "NetConnection.Connect.Success", "NetStream.Publish.Start",
                                     "NetConnection.Connect.Closed"}));
}
