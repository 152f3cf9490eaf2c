// The microphone against a private PulseAudio server: a read that waits on a silent source,
// and a connection to a server that never answers, both end when interrupted.

#include "PeerHarness.h"
#include "capture/CPulseMicrophone.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using rtmpcastrel::CPulseMicrophone;

constexpr int32_t kRate = 44100;
constexpr int32_t kChannels = 2;
// About 23 ms of sound at 44100 Hz, so the 300 ms waits below span some twelve blocks: a source
// that did send would have ended the read by then.
constexpr int32_t kFrames = 1024;

// PULSE_SERVER for the microphone in this process, put back afterwards.
class PulseServerVariable {
public:
    explicit PulseServerVariable(const std::string& address) {
        if (const char* old = std::getenv("PULSE_SERVER")) {
            // Copied, since the setenv below may invalidate the pointer getenv returned.
            m_old = old;
        }
        setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~PulseServerVariable() {
        if (m_old.empty()) {
            unsetenv("PULSE_SERVER");
        } else {
            setenv("PULSE_SERVER", m_old.c_str(), 1);
        }
    }

private:
    // Empty when there was nothing to put back; the destructor then unsets the variable.
    std::string m_old;
};

bool ReadBlock(CPulseMicrophone& microphone) {
    // Read counts frames, the buffer counts samples: 1024 frames of 2 channels need 2048.
    std::vector<int16_t> samples(size_t(kFrames) * kChannels);
    return microphone.Read(samples.data(), kFrames);
}

TEST(PulseMicrophone, InterruptEndsAReadWaitingOnASilentSourceAndEveryLaterCallUntilClosed) {
    auto pulse = zeltest::PulseServer::Start();
    ASSERT_NE(pulse, nullptr);
    // Set before the microphone opens, and declared after pulse so that the variable is put back
    // before the server object goes.
    PulseServerVariable server(pulse->ServerAddress());
    // A suspended source delivers nothing, which makes the read below wait.
    ASSERT_EQ(pulse->Pactl({"suspend-source", pulse->MicSource(), "1"}).exitCode, 0);

    CPulseMicrophone microphone;
    ASSERT_TRUE(microphone.Open(pulse->MicSource(), kRate, kChannels, 2 * kFrames))
        << microphone.Error();
    // std::launch::async forces a thread of its own; a deferred call would not start before get(),
    // and wait_for would not report a time-out.
    auto read = std::async(std::launch::async, [&] { return ReadBlock(microphone); });
    ASSERT_EQ(read.wait_for(300ms), std::future_status::timeout) << "a suspended source sent sound";
    microphone.Interrupt();
    ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_FALSE(ReadBlock(microphone));
    // The source runs again before the next Open, so that its refusal comes from the interrupt and
    // not from the silence.
    ASSERT_EQ(pulse->Pactl({"suspend-source", pulse->MicSource(), "0"}).exitCode, 0);
    EXPECT_FALSE(microphone.Open(pulse->MicSource(), kRate, kChannels, 2 * kFrames));

    // Close ends the interrupted state; the same Open now succeeds and sound arrives.
    microphone.Close();
    ASSERT_TRUE(microphone.Open(pulse->MicSource(), kRate, kChannels, 2 * kFrames))
        << microphone.Error();
    EXPECT_TRUE(ReadBlock(microphone)) << microphone.Error();
}

// A listening socket that accepts and never answers stands for a hung sound server.
TEST(PulseMicrophone, InterruptEndsAnOpenWaitingOnAServerThatNeverAnswers) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = zeltest::LoopbackAddress(0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Nothing here calls accept: the kernel completes connections out of the backlog, so the
    // client gets connected and then waits for a reply.
    ASSERT_EQ(listen(listener, 4), 0);
    // The socket was bound to port 0, so the port the kernel picked has to be read back for the
    // address below.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    PulseServerVariable server("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

    CPulseMicrophone microphone;
    auto open = std::async(std::launch::async,
                           [&] { return microphone.Open("", kRate, kChannels, 2 * kFrames); });
    ASSERT_EQ(open.wait_for(300ms), std::future_status::timeout) << "the silent server answered";
    microphone.Interrupt();
    ASSERT_EQ(open.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(open.get());
    EXPECT_EQ(microphone.Error(), "interrupted");
    // A read after the failed open must return at once too, not wait.
    EXPECT_FALSE(ReadBlock(microphone));
    close(listener);
}

} // namespace
