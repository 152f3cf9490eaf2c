#pragma once

// Blocking microphone capture through PulseAudio's simple API: 16-bit interleaved samples at
// the asked rate and channel count (PulseAudio resamples). Used by the audio thread only.

#include <cstdint>
#include <string>

struct pa_simple;

namespace rtmpcastrel {

class CPulseMicrophone {
public:
    CPulseMicrophone() = default;
    ~CPulseMicrophone();
    CPulseMicrophone(const CPulseMicrophone&) = delete;
    CPulseMicrophone& operator=(const CPulseMicrophone&) = delete;

    // source: a PulseAudio source name, or empty for the server's default source. The server
    // delivers fragmentFrames at a time, one wake-up each; a Read of fewer frames takes the
    // rest of a delivered fragment without waiting.
    bool Open(const std::string& source, int32_t sampleRate, int32_t channels,
              int32_t fragmentFrames);
    // Fills frames * channels samples; false on a device error.
    bool Read(int16_t* samples, int32_t frames);
    const std::string& Error() const { return m_error; }

private:
    pa_simple* m_stream = nullptr;
    int32_t m_channels = 2;
    std::string m_error;
};

} // namespace rtmpcastrel
