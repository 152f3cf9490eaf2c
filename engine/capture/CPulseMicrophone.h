#pragma once

// Microphone capture from a PulseAudio source: 16-bit interleaved samples at the asked rate
// and channel count (PulseAudio resamples). One thread reads; any thread may interrupt a
// read, since a source can go silent for seconds (a suspended device, a monitor of an idle
// output whose first block is long) and a stop must not wait for it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace rtmpcastrel {

class CPulseMicrophone {
public:
    CPulseMicrophone() = default;
    ~CPulseMicrophone();
    CPulseMicrophone(const CPulseMicrophone&) = delete;
    CPulseMicrophone& operator=(const CPulseMicrophone&) = delete;

    // source: a PulseAudio source name, or empty for the server's default source. The server
    // delivers fragmentFrames at a time, one wake-up each; a Read of fewer frames takes the
    // rest of a delivered fragment without waiting. Closes an earlier stream.
    bool Open(const std::string& source, int32_t sampleRate, int32_t channels,
              int32_t fragmentFrames);
    // Fills frames * channels samples; false on a device error, or once interrupted.
    bool Read(int16_t* samples, int32_t frames);
    // From any thread, at any time, even before Open: a waiting Read or Open returns false at
    // once, and so does every later one until Close.
    void Interrupt();
    void Close();
    const std::string& Error() const { return m_error; }

private:
    // With the loop locked: the context, then the stream connected to the source and ready.
    bool Connect(const std::string& source, int32_t sampleRate, int32_t channels,
                 int32_t fragmentFrames);
    // With the loop locked: copies up to `bytes` of what the stream holds; 0 when it holds
    // nothing yet, -1 on an error.
    long TakeFragment(char* out, std::size_t bytes);
    void Release();
    bool Fail(const char* what);
    bool FailWithServerError();

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // The fragment being read from (null for a hole), and how far: dropped once used up.
    const char* m_fragment = nullptr;
    std::size_t m_fragmentBytes = 0;
    std::size_t m_fragmentUsed = 0;
    int32_t m_channels = 2;
    std::atomic<bool> m_interrupted{false};
    std::mutex m_loopLock; // keeps m_loop alive while Interrupt signals it
    std::string m_error;
};

} // namespace rtmpcastrel
