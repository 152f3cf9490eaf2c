#pragma once

// Samples from a second sound source (the desktop's output, a media file) waiting to be
// mixed into the microphone's. Written by the source's thread, read by the audio thread;
// holds at most one second: a writer that runs ahead loses its oldest samples.

#include <cstdint>
#include <deque>
#include <mutex>

namespace rtmpcastrel {

class CAudioRing {
public:
    explicit CAudioRing(int32_t channels, int32_t sampleRate);
    CAudioRing(const CAudioRing&) = delete;
    CAudioRing& operator=(const CAudioRing&) = delete;

    void Write(const int16_t* interleaved, int32_t frames);
    // Adds up to `frames` buffered frames into `interleaved`, saturating; missing ones add
    // nothing.
    void MixInto(int16_t* interleaved, int32_t frames);
    void Clear();

private:
    const int32_t m_channels;
    const size_t m_capacity; // samples
    std::mutex m_mutex;
    std::deque<int16_t> m_samples;
};

} // namespace rtmpcastrel
