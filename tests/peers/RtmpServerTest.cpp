/*
 * Starts a local RTMP server and checks it from outside: a published test picture must reach a
 * separate reader, a restart must keep the port, and a paused server must still stop in time.
 * Publish runs ffmpeg as a child process. The tests poll IsPublishing with WaitUntil, because a
 * stream appears and disappears some time after the command that causes it.
 */
#include "PeerHarness.h"
#include "PeerTestUtil.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zeltest::ChildProcess;
using zeltest::RtmpServer;

namespace {

// ffmpeg publishing a small test picture in real time (-re) for `seconds`.
std::unique_ptr<ChildProcess> Publish(const RtmpServer& server, const std::string& stream,
                                      int seconds) {
    // Without -re ffmpeg would send the clip as fast as it can encode and be done before a reader
    // connects. "-g 25" at 25 frames a second gives a key frame at least once a second, so a
    // reader that joins midway soon gets a picture it can decode.
    return ChildProcess::Start({"ffmpeg",
                                "-nostdin",
                                "-v",
                                "error",
                                "-re",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=320x240:rate=25",
                                "-t",
                                std::to_string(seconds),
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-g",
                                "25",
                                "-f",
                                "flv",
                                server.StreamUrl(stream)});
}

} // namespace

TEST(RtmpServer, CarriesAPublishedStreamToAReader) {
    auto server = RtmpServer::Start();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Url(), "rtmp://127.0.0.1:" + std::to_string(server->Port()));
    EXPECT_FALSE(server->IsPublishing("probe"));

    auto publisher = Publish(*server, "probe", 8);
    ASSERT_NE(publisher, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return server->IsPublishing("probe"); }, 10s))
        << server->FetchStats();

    // The probe has to attach while the eight-second clip is still running. ffprobe counts
    // -rw_timeout in microseconds, so 5000000 is five seconds, well within the 15 seconds given to
    // the whole run.
    const auto probe = ChildProcess::Run({"ffprobe", "-v", "error", "-rw_timeout", "5000000",
                                          "-show_entries", "stream=codec_name,width,height", "-of",
                                          "compact", server->StreamUrl("probe")},
                                         15s);
    EXPECT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=h264|width=320|height=240"), std::string::npos)
        << probe.output;
    publisher->Stop();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !server->IsPublishing("probe"); }, 10s));
}

TEST(RtmpServer, RestartKeepsThePortAndPausedServersStillStop) {
    auto server = RtmpServer::Start();
    ASSERT_NE(server, nullptr);
    const int port = server->Port();
    const pid_t first = server->Pid();

    ASSERT_TRUE(server->Restart()) << server->Log();
    EXPECT_EQ(server->Port(), port);
    EXPECT_TRUE(zeltest::ProcessGone(first));
    EXPECT_NE(server->FetchStats().find("<rtmp>"), std::string::npos);

    // A stopped server still takes connections into the kernel's backlog but never answers.
    server->Pause();
    EXPECT_EQ(server->FetchStats(), "");
    server->Resume();
    EXPECT_NE(server->FetchStats(), "");

    // A process that is paused leaves SIGTERM pending until it is continued, so stopping it takes
    // more than that one signal. The time limit below fails if the destructor just waits until its
    // patience runs out.
    server->Pause();
    // Read again because the restart has put a new process in place of the first.
    const pid_t second = server->Pid();
    const auto started = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_TRUE(zeltest::ProcessGone(second));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "SIGTERM waited for SIGKILL";
}
