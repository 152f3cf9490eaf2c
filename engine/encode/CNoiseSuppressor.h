#pragma once

// Noise suppression of the microphone with speexdsp's preprocessor, one state per channel.
// Used by the audio thread only; switched on and off from any thread.

#include <atomic>
#include <cstdint>
#include <vector>

struct SpeexPreprocessState_;

namespace rtmpcastrel {

class CNoiseSuppressor {
public:
    CNoiseSuppressor(int32_t frames, int32_t channels, int32_t sampleRate);
    ~CNoiseSuppressor();
    CNoiseSuppressor(const CNoiseSuppressor&) = delete;
    CNoiseSuppressor& operator=(const CNoiseSuppressor&) = delete;

    void Enable(bool on) { m_enabled = on; }
    // One block of exactly `frames` frames, in place; nothing when switched off.
    void Process(int16_t* interleaved);

private:
    const int32_t m_frames;
    const int32_t m_channels;
    std::vector<SpeexPreprocessState_*> m_states;
    std::vector<int16_t> m_channel;
    std::atomic<bool> m_enabled{false};
};

} // namespace rtmpcastrel
