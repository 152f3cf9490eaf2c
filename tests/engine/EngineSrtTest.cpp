// SRT: the engine publishes MPEG-TS to srt-live-transmit, which writes it to a file.

#include "EngineTestFixture.h"
#include "SrtListener.h"

#include <sys/stat.h>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

// Shared by the listener and the URL, as both ends of an SRT link need the same passphrase, and
// searched for in the tool's output. SRT takes 10 to 79 characters, and since it goes into the URL
// unescaped it must hold no character with a meaning there, such as &.
constexpr const char* kPassphrase = "zel-s3cret-phrase";

class EngineSrtTest : public EngineTest {
protected:
    // The URL in a file of its own (0600): the passphrase stays off the command line.
    std::string UrlFile(int port) {
        const std::string path = Peers().Dir().File("srt.url");
        const std::string url = "srt://127.0.0.1:" + std::to_string(port) +
                                "?streamid=room7&passphrase=" + kPassphrase + "&latency=200";
        EXPECT_TRUE(zeltest::WriteTextFile(path, url + "\n"));
        chmod(path.c_str(), 0600);
        return path;
    }
    // Writes the URL file as a side effect. The list starts with the program itself, so it can be
    // handed to Run or Start as it is.
    std::vector<std::string> ToolArgs(int port, const char* seconds) {
        return {ToolPath(), "--url-file", UrlFile(port), "--seconds", seconds, "--size",
                "320x180",  "--fps",      "10",          "--keyint",  "10"};
    }
};

TEST_F(EngineSrtTest, PublishesMpegTsThatArrivesWholeAndKeepsThePassphraseOutOfTheLog) {
    const auto listener = zeltest::SrtListener::Start(kPassphrase);
    ASSERT_NE(listener, nullptr);
    const zeltest::RunResult run =
        zeltest::ChildProcess::Run(ToolArgs(listener->Port(), "4"), 40s, Peers().Environment());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(StatusLines(run.output), kLive) << run.output;
    EXPECT_EQ(run.output.find(kPassphrase), std::string::npos) << run.output;
    // The listener is stopped first, so that its output is no longer being written when it is
    // probed.
    listener->Stop();
    const Probe probe = ProbeMedia(listener->Output());
    ASSERT_TRUE(probe.ok) << listener->Log();
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.width, 320);
    // The tool runs for 4 s; asking for more than 2 leaves room for connecting and for the edges
    // of the stream.
    EXPECT_GT(probe.duration, 2.0);
}

// A listener that goes away is reconnected to, silently, once it is back.
TEST_F(EngineSrtTest, ABrokenLinkReconnects) {
    auto listener = zeltest::SrtListener::Start(kPassphrase);
    ASSERT_NE(listener, nullptr);
    const int port = listener->Port();
    auto tool = zeltest::ChildProcess::Start(ToolArgs(port, "60"), Peers().Environment(),
                                             Peers().Dir().File("tool.log"));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "NetStream.Publish.Start"); }, 20s))
        << tool->Log();
    listener->Stop();
    // The same port is needed, because the running tool keeps the URL it was started with.
    listener = zeltest::SrtListener::Start(kPassphrase, port);
    ASSERT_NE(listener, nullptr);
    // The reconnection shows up only as this JSON line. StatusLines drops lines that begin with a
    // brace, which is why the final check can still expect exactly kLive.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return LogHas(*tool, "{\"ReconnTimes\":1}"); }, 30s))
        << tool->Log();
    // The listener writes through a buffer: wait for a good second of the stream.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return FileSize(listener->Output()) > 40000; }, 20s));
    EXPECT_EQ(StopTool(*tool), 0) << tool->Log();
    EXPECT_EQ(StatusLines(tool->Log()), kLive) << tool->Log();
    listener->Stop();
    EXPECT_TRUE(ProbeMedia(listener->Output()).ok) << "the second listener received the stream";
}

TEST_F(EngineSrtTest, NoListenerGivesFailedOnly) {
    // SRT runs over UDP, so a free UDP port is one where nothing answers.
    const zeltest::RunResult run = zeltest::ChildProcess::Run(ToolArgs(zeltest::FreeUdpPort(), "5"),
                                                              40s, Peers().Environment());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Exactly one status: a connection that was never made must not be reported as closed
    // afterwards.
    EXPECT_EQ(StatusLines(run.output), std::vector<std::string>{"NetConnection.Connect.Failed"})
        << run.output;
    EXPECT_EQ(run.output.find(kPassphrase), std::string::npos) << run.output;
}

} // namespace
