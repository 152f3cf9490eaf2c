// The engine on a bad network and a bad disk: the tool publishing through a fault proxy to
// nginx-rtmp, with --record. Bounds are generous (a busy 2-core machine); the times are
// printed, and scripts/bench_longrun.sh measures them against their goals.

#include "EngineTestFixture.h"
#include "FaultProxy.h"
#include "RtmpChunkFlood.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double SecondsSince(Clock::time_point start) {
    return Seconds(Clock::now() - start);
}

// True when the FLV file is a header followed by whole tags up to its last byte.
bool EndsAtAWholeTag(const std::string& path) {
    const std::string bytes = zeltest::ReadTextFile(path);
    // The cast keeps a byte of 0x80 or more from turning negative, which would spoil the sizes put
    // together below.
    const auto byte = [&bytes](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() < 13 || bytes.compare(0, 3, "FLV") != 0) {
        return false;
    }
    size_t at = 13; // the header and the first previous-tag size
    // Each tag is an 11-byte header, its data and a 4-byte size of the tag before. The loop goes
    // on only while a whole tag header is left to read.
    while (at + 11 <= bytes.size()) {
        // Bytes 1 to 3 of the tag header hold the data size, highest byte first: 00 01 02 is 258,
        // so the next tag starts 11 + 258 + 4 = 273 bytes on.
        const size_t data =
            (size_t(byte(at + 1)) << 16) | (size_t(byte(at + 2)) << 8) | byte(at + 3);
        at += 11 + data + 4;
    }
    // A tag cut off in its data carries the position past the end, and a cut header leaves it
    // short of the end. Only a file that stops right after a tag gives equality.
    return at == bytes.size();
}

// Resident memory of a process in KiB (-1 when it is gone).
long ResidentKib(pid_t pid) {
    // For a process that is gone the file does not open, the loop body never runs and -1 is
    // returned. One that has ended but is not yet reaped has no VmRSS line and gives -1 too.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The label is six characters long; atol skips the blanks after it and stops at the
            // unit.
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

} // namespace

// Puts a fault proxy between the tool and the nginx-rtmp of Peers(). Only a tool started with this
// class's StartTool goes through it; Peers().StartTool does not use this proxy, so faults set on
// it would not reach such a tool.
class EngineFaultTest : public EngineTest {
protected:
    void SetUp() override {
        // The base goes first: the proxy needs the port of the server it forwards to.
        EngineTest::SetUp();
        m_proxy = zeltest::FaultProxy::Start(Peers().Rtmp().Port());
        ASSERT_NE(m_proxy, nullptr);
    }
    zeltest::FaultProxy& Proxy() { return *m_proxy; }
    // rtmpcastrel-publish publishing through the proxy.
    std::unique_ptr<zeltest::ChildProcess> StartTool(const std::string& stream,
                                                     const std::vector<std::string>& options,
                                                     const std::vector<std::string>& env = {}) {
        // The stream name also names the log file, so two tools in one test need different names
        // or they would share a log.
        std::vector<std::string> argv = {
            ToolPath(), "--url", "rtmp://127.0.0.1:" + std::to_string(m_proxy->Port()) + "/live",
            "--stream", stream};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<std::string> environment = Peers().Environment();
        environment.insert(environment.end(), env.begin(), env.end());
        return zeltest::ChildProcess::Start(argv, environment, Peers().Dir().File(stream + ".log"));
    }
    // After a fault: the recording spans it without a gap and decodes cleanly.
    void ExpectWholeRecording(const std::string& path) {
        // A recording is written beside the sending, so no network fault may show in it. At 15
        // frames a second the pictures are about 67 ms apart: 0.5 s forgives a few late ones on a
        // busy machine, but not an outage of a second or more.
        const std::vector<double> times = VideoPacketTimes(path);
        ASSERT_GT(times.size(), 30u) << path;
        EXPECT_LT(LargestGap(times), 0.5) << path;
        EXPECT_EQ(DecodeErrors(path), "") << path;
    }

private:
    std::unique_ptr<zeltest::FaultProxy> m_proxy;
};

TEST_F(EngineFaultTest, BlackHoledPathIsNoticedAndTheBroadcastIsLiveAgainAfterRestore) {
    const std::string recording = Peers().Dir().File("hole.flv");
    auto tool = StartTool("b1", {"--size", "320x180", "--fps", "15", "--keyint", "15", "--bitrate",
                                 "600000", "--seconds", "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("b1")) << tool->Log();
    // Gives the recording some two seconds, about 30 frames, from before the fault, so that the
    // gap check has both sides of it.
    std::this_thread::sleep_for(2s);

    const auto holed = Clock::now();
    Proxy().BlackHole();
    // Noticed: the engine gives the connection up and tries a new one.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Proxy().Accepted() >= 2; }, 15s)) << tool->Log();
    const auto attempt = Proxy().LastAccepted();
    // Two figures, because the engine can only judge by its own traffic: the time since the
    // client's last byte went out, and the time since the hole was opened.
    std::printf("black-hole: new connection attempt %.2f s after the last byte left (%.2f s "
                "after the black-hole)\n",
                Seconds(attempt - Proxy().LastClientByteBeforeLastAccept()),
                Seconds(attempt - holed));
    // The hole stays open a second longer, so the new attempt meets it as well. The engine has to
    // get through after the restore, not merely try once.
    std::this_thread::sleep_for(1s);
    const auto restored = Clock::now();
    Proxy().Restore();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":1}"); }, 10s))
        << tool->Log();
    std::printf("black-hole: live again %.2f s after restore\n", SecondsSince(restored));
    EXPECT_TRUE(WaitPublishing("b1")) << tool->Log();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    // Read again after the stop, so that it holds the closing statuses and the summary too.
    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    // However many attempts the outage took, it is reported as one reconnection.
    EXPECT_EQ(log.find("{\"ReconnTimes\":2}"), std::string::npos) << log;
    ExpectWholeRecording(recording);
}

// A server that opens a message on each of 65 535 chunk streams and finishes none (9 MB put
// into nginx-rtmp's stream): the engine ends that connection instead of holding a page or
// more per stream (the tool peaks near 45 MB; an unbounded client reached 480 MB).
constexpr int kFloodStreams = 65535;
// 153600 KiB: more than three times the usual peak, so a busy run passes, and less than a third of
// what the unbounded client reached.
constexpr long kFloodPeakBoundKib = 150 * 1024;

TEST_F(EngineFaultTest, AChunkStreamFloodBeforeLiveFailsTheConnectionWithoutTheMemory) {
    // Armed before the tool starts, so that its very first connection gets the flood.
    Proxy().InjectAfterHandshake(zeltest::RtmpChunkStreamFlood(kFloodStreams));
    auto tool = StartTool("f1", {"--size", "320x180", "--fps", "10", "--seconds", "5"});
    ASSERT_NE(tool, nullptr);
    // WaitExit gives an empty optional when the time runs out, and that never equals 1, so a tool
    // that hangs fails here as well as one that ends with another code.
    EXPECT_EQ(tool->WaitExit(40s), 1) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), std::vector<std::string>{"NetConnection.Connect.Failed"})
        << tool->Log();
    ASSERT_TRUE(tool->PeakResidentKb().has_value());
    std::printf("chunk-stream flood before live: peak resident %ld KiB\n", *tool->PeakResidentKb());
    EXPECT_LT(*tool->PeakResidentKb(), kFloodPeakBoundKib);
}

TEST_F(EngineFaultTest, AChunkStreamFloodOnceLiveIsAReconnectionWithoutTheMemory) {
    auto tool = StartTool("f2", {"--size", "320x180", "--fps", "10", "--seconds", "60"});
    ASSERT_NE(tool, nullptr);
    // Waits for the tool's own status, not the server's list: the server names the stream a moment
    // before the client is through, and a flood sent then would hit a connection that is not yet
    // live.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "NetStream.Publish.Start"); }, 20s))
        << tool->Log();
    Proxy().InjectNow(zeltest::RtmpChunkStreamFlood(kFloodStreams));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":1}"); }, 20s))
        << tool->Log();
    EXPECT_TRUE(WaitPublishing("f2")) << tool->Log();
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();
    // The same flood that ends the tool before it is live must cost only a reconnection here: no
    // failure status reaches the log.
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
    ASSERT_TRUE(tool->PeakResidentKb().has_value());
    std::printf("chunk-stream flood once live: peak resident %ld KiB\n", *tool->PeakResidentKb());
    EXPECT_LT(*tool->PeakResidentKb(), kFloodPeakBoundKib);
}

TEST_F(EngineFaultTest, CutConnectionReconnectsOnceAndTheRecordingGoesOn) {
    const std::string recording = Peers().Dir().File("cut.flv");
    auto tool = StartTool("c1", {"--size", "320x180", "--fps", "15", "--keyint", "15", "--seconds",
                                 "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("c1")) << tool->Log();
    std::this_thread::sleep_for(1s);
    const auto cut = Clock::now();
    Proxy().Cut();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":1}"); }, 10s))
        << tool->Log();
    std::printf("cut: reconnected after %.2f s\n", SecondsSince(cut));
    EXPECT_TRUE(WaitPublishing("c1")) << tool->Log();
    // With the second before the cut this makes about 45 frames at 15 a second, enough for the
    // more than 30 that ExpectWholeRecording asks for.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    EXPECT_EQ(Summary(log)["reconnections"].asInt(), 1) << log;
    // The first connection and the one reconnection, and the path probe unless it was reset
    // before the proxy took it.
    EXPECT_GE(Proxy().Accepted(), 2);
    EXPECT_LE(Proxy().Accepted(), 3);
    ExpectWholeRecording(recording);
}

// A server that never finishes the handshake, however it stalls or whatever it answers: Failed
// within the connect time-out (10 s), and nothing else.
struct StallCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    // A plain function pointer: the lambdas in the list below can be used because they capture
    // nothing.
    void (*stall)(zeltest::FaultProxy&);
    // GoogleTest finds this by argument type and prints the name in its messages; without it the
    // case would be shown as raw bytes.
    friend void PrintTo(const StallCase& stallCase, std::ostream* out) { *out << stallCase.name; }
};

class EngineConnectDeadlineTest : public EngineFaultTest,
                                  public ::testing::WithParamInterface<StallCase> {};

TEST_P(EngineConnectDeadlineTest, EndsWithFailedWithinTheConnectTimeOut) {
    // Set before the tool starts, so that the handshake meets the fault from its first byte.
    GetParam().stall(Proxy());
    const auto started = Clock::now();
    // Told to run for 60 s, twice as long as the wait below, so an exit seen there cannot be the
    // broadcast reaching its planned end.
    auto tool = StartTool("d1", {"--size", "320x180", "--fps", "10", "--seconds", "60"});
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->WaitExit(30s), 1) << tool->Log();
    const double took = SecondsSince(started);
    std::printf("%s server: Failed after %.2f s\n", GetParam().name, took);
    // Twice the connect time-out, as room for a slow machine. The wait above is longer still, so a
    // late end is measured and printed rather than just missed.
    EXPECT_LT(took, 20.0);
    EXPECT_EQ(StatusLines(tool->Log()), std::vector<std::string>{"NetConnection.Connect.Failed"})
        << tool->Log();
}

// Between them the cases need one deadline over the whole connect. A limit on silence alone would
// catch the silent server but not the trickling one, where each new byte would start it afresh.
INSTANTIATE_TEST_SUITE_P(
    Servers, EngineConnectDeadlineTest,
    ::testing::Values(StallCase{"Silent", [](zeltest::FaultProxy& p) { p.BlackHole(); }},
                      // Bytes keep coming, but the 4.6 KiB of the handshake take 18 s.
                      StallCase{"Trickling", [](zeltest::FaultProxy& p) { p.Throttle(2); }},
                      StallCase{"Garbage",
                                [](zeltest::FaultProxy& p) {
                                    p.AnswerWithGarbage(zeltest::FaultProxy::Garbage::Answer);
                                }},
                      // Past the version byte: the handshake's rest and the replies are noise.
                      StallCase{"GarbagePastVersion",
                                [](zeltest::FaultProxy& p) {
                                    p.AnswerWithGarbage(
                                        zeltest::FaultProxy::Garbage::AnswerPastVersion);
                                }},
                      StallCase{"GarbageThenClose",
                                [](zeltest::FaultProxy& p) {
                                    p.AnswerWithGarbage(
                                        zeltest::FaultProxy::Garbage::AtOnceThenClose);
                                }}),
    [](const ::testing::TestParamInfo<StallCase>& test) { return std::string(test.param.name); });

TEST_F(EngineFaultTest, EachReconnectionAttemptHasTheConnectDeadline) {
    // A limit of one makes the first failed attempt the last, so the time measured below is that
    // of a single attempt.
    auto tool = StartTool("d2", {"--size", "320x180", "--fps", "10", "--seconds", "60"},
                          {"ZEL_ENGINE_RECONNECT_LIMIT=1"});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "NetStream.Publish.Start"); }, 20s))
        << tool->Log();
    // The order matters: throttled only after the cut, the new connection might finish its
    // handshake at full speed first.
    Proxy().Throttle(2); // the one attempt after the cut trickles
    const auto cut = Clock::now();
    Proxy().Cut();
    // Exit code 0, where a connection that never came up gives 1: this broadcast had been live,
    // and giving up ends it with the same statuses as a normal stop. The wait is shorter than the
    // 60 s run, so the exit comes from giving up.
    EXPECT_EQ(tool->WaitExit(40s), 0) << tool->Log();
    const double took = SecondsSince(cut);
    std::printf("trickling reconnection: given up (Closed) %.2f s after the cut\n", took);
    EXPECT_LT(took, 20.0);
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
    // The first and the one attempt (and the path probe, when the proxy took it in time).
    EXPECT_GE(Proxy().Accepted(), 2);
    EXPECT_LE(Proxy().Accepted(), 3);
}

class EngineThrottleTest : public EngineFaultTest {
protected:
    // Overridden for this suite alone; equal to the --fps 30 its test passes.
    int PatternRate() const override { return 30; }
};

// Below what even the lowest video rate (a fifth of the room's) needs with the sound: the
// rate alone cannot help, whole groups go.
TEST_F(EngineThrottleTest, ThrottledBelowTheRateFloorDropsGroupsStaysConnectedAndDecodes) {
    auto tool = StartTool(
        "t1", {"--bitrate", "2000000", "--keyint", "30", "--fps", "30", "--seconds", "60"});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("t1")) << tool->Log();
    std::this_thread::sleep_for(2s);
    // Taken after two seconds live, so that the start-up memory is already in the base figure.
    const long before = ResidentKib(tool->Pid());
    // In kbit/s. The lowest video rate is a fifth of 2000000, so 400 kbit/s before any sound:
    // twice what gets through.
    Proxy().Throttle(200);
    long largest = before;
    for (int i = 0; i < 40; ++i) { // 20 s
        std::this_thread::sleep_for(500ms);
        // Should the tool die, ResidentKib gives -1, which the maximum ignores; the checks on the
        // log and the exit code then tell of it.
        largest = std::max(largest, ResidentKib(tool->Pid()));
    }
    std::printf("throttle: resident %ld KiB before, at most %ld KiB while throttled\n", before,
                largest);
    // Checked before the restore: the drops must be reported while the link is still slow, not
    // only in the summary.
    EXPECT_TRUE(LogHas(*tool, "frames dropped so far")) << tool->Log();
    Proxy().Restore();
    const std::string received = Peers().Dir().File("after.flv");
    // Started only after the restore, so these four seconds show that what follows the dropped
    // groups decodes without errors.
    auto reader = Peers().StartReader("t1", 4, received);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->WaitExit(40s).has_value());
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_LT(largest - before, 64 * 1024) << "the queue is bounded";
    EXPECT_GT(Summary(log)["dropped"].asInt(), 0) << log;
    // Slow is not dead: the same connection throughout.
    EXPECT_EQ(log.find("ReconnTimes"), std::string::npos) << log;
    EXPECT_EQ(StatusLines(log), kLive) << log;
    EXPECT_EQ(DecodeErrors(received), "");
}

// On the plain fixture, as the fault lies in the files and not on the network. Opening a FIFO
// normally blocks until the other end is opened, and here nobody opens it: a tool that simply
// opened either one could hang.
TEST_F(EngineTest, AFifoIsRefusedAtOnceAsFileAndAsRecordingAndTheToolEndsOnTime) {
    const std::string fifo = Peers().Dir().File("pipe.mp4");
    const std::string recordFifo = Peers().Dir().File("pipe.flv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(recordFifo.c_str(), 0600), 0);
    const auto started = Clock::now();
    auto tool = Peers().StartTool("p1", {"--size", "320x180", "--fps", "10", "--seconds", "4",
                                         "--file", fifo, "--record", recordFifo});
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->WaitExit(30s), 0) << tool->Log();
    std::printf("fifo: the 4 s broadcast ended after %.2f s\n", SecondsSince(started));
    // The broadcast itself is 4 s; the rest is room for start-up and a slow machine.
    EXPECT_LT(SecondsSince(started), 20.0);
    EXPECT_TRUE(LogHas(*tool, "cannot play")) << tool->Log();
    EXPECT_TRUE(LogHas(*tool, "cannot record")) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
}

TEST_F(EngineTest, ARecordingIntoAFullDiskIsReportedAndEndsAtItsLastWholeTag) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a small tmpfs needs root";
    }
    const std::string disk = Peers().Dir().File("small");
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    const zeltest::RunResult mounted = zeltest::ChildProcess::Run(
        {"mount", "-t", "tmpfs", "-o", "size=300k", "zeltest", disk}, 10s);
    if (mounted.exitCode != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mounted.output;
    }
    // Unmounts on every way out of the test, a failed ASSERT included. It is declared before the
    // tool, so the tool's handle is destroyed first, and the lazy -l detaches the disk even if a
    // file on it is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { zeltest::ChildProcess::Run({"umount", "-l", path}, 10s); }
    } unmount{disk};
    const std::string recording = disk + "/full.flv";
    // At 1500000 bit/s, about 187 KB a second, the 300 KiB disk is full after some two seconds of
    // video. The 40 s allowed below are for a slow start or an encoder that stays under its rate.
    auto tool = Peers().StartTool("r1", {"--size", "640x360", "--fps", "15", "--bitrate", "1500000",
                                         "--seconds", "60", "--record", recording});
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(WaitPublishing("r1")) << tool->Log();
    EXPECT_TRUE(
        zeltest::WaitUntil([&] { return LogHas(*tool, "{\"cmd\":\"OnRecordError\"}"); }, 40s))
        << tool->Log();
    // Time for a second report, or for the broadcast to fall over, before both are checked.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Peers().Rtmp().IsPublishing("r1")); // the broadcast goes on
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();

    const std::string log = tool->Log();
    EXPECT_EQ(StatusLines(log), kLive) << log;
    const size_t first = log.find("OnRecordError");
    EXPECT_EQ(log.find("OnRecordError", first + 1), std::string::npos) << "reported once";
    // The file is examined while the disk is still mounted; it is gone once the guard above has
    // run.
    const Probe probe = ProbeMedia(recording);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_GT(probe.duration, 0.5);
    // A decoder may pass over a cut-off tail without a word, so the bytes are walked as well: the
    // half-written last tag must have been taken off again.
    EXPECT_TRUE(EndsAtAWholeTag(recording));
    EXPECT_EQ(DecodeErrors(recording), "");
}
