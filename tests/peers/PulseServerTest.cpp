/*
 * Runs a PulseServer and asks it, through real client programs, whether its microphone and output
 * devices exist and whether sound played into the microphone's sink comes out at its source. The
 * first test compares pactl's text; the second chains ffmpeg, a parec recorder and a player, and
 * polls the recorded file with Peak until it is loud enough. A pid is read before its owner is
 * reset, so that the test can check afterwards that the process is gone.
 */
#include "PeerHarness.h"
#include "PeerTestUtil.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zeltest::ChildProcess;
using zeltest::PulseServer;

namespace {

// Largest absolute 16-bit sample in raw little-endian mono audio.
int Peak(const std::string& raw) {
    int peak = 0;
    // Stopping at i + 1 < size leaves out an odd last byte, which occurs when the file is read
    // while parec is still writing. Empty input gives 0.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, raw.data() + i, sizeof(sample));
        // Widening to int lets -32768 count as 32768, which int16_t cannot hold.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

} // namespace

TEST(PulseServer, OffersTheMicrophoneAndTheDefaultOutput) {
    auto server = PulseServer::Start();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->ServerAddress().rfind("unix:/", 0), 0u);

    // The trailing tab or newline closes a name: "zel_mic\t" is not satisfied by the line of
    // zel_mic_sink.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"list", "short", "sources"}, "zel_mic\t"},
        {{"list", "short", "sinks"}, "zel_mic_sink\t"},
        {{"list", "short", "sinks"}, "zel_out\t"},
        {{"list", "sources"}, "Description: Zel Test Microphone"},
        {{"get-default-sink"}, "zel_out\n"},
        {{"get-default-source"}, "zel_mic\n"},
    };
    for (const Case& c : cases) {
        const auto listed = server->Pactl(c.args);
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        EXPECT_NE(listed.output.find(c.expected), std::string::npos) << c.expected << " not in:\n"
                                                                     << listed.output;
    }
    const pid_t pid = server->Pid();
    server.reset();
    EXPECT_TRUE(zeltest::ProcessGone(pid));
}

TEST(PulseServer, SoundPlayedIntoTheMicSinkIsHeardOnTheMic) {
    auto server = PulseServer::Start();
    ASSERT_NE(server, nullptr);
    zeltest::TempDir dir;
    const std::string tone = dir.File("tone.wav");
    const std::string heard = dir.File("heard.raw");
    ASSERT_EQ(ChildProcess::Run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=3", "-ar", "44100", tone})
                  .exitCode,
              0);

    // Recording starts before playback: the tone lasts three seconds, and a late recorder could
    // miss it.
    auto recorder = ChildProcess::Start({"parec", "-d", server->MicSource(), "--raw",
                                         "--format=s16le", "--rate=44100", "--channels=1", heard},
                                        server->Environment(), dir.File("parec.log"));
    ASSERT_NE(recorder, nullptr);
    auto player = server->Play(tone, server->MicSink());
    ASSERT_NE(player, nullptr);
    // A null sink's monitor yields silence until the tone arrives; a 440 Hz sine from
    // ffmpeg peaks near 1/8 of full scale.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Peak(zeltest::ReadTextFile(heard)) > 1000; }, 10s))
        << recorder->Log() << player->Log();
    const pid_t playerPid = player->Pid();
    player.reset();
    recorder.reset();
    EXPECT_TRUE(zeltest::ProcessGone(playerPid));
}
