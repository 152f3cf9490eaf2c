/*
 * Keeps interleaved samples in a queue under one mutex: Write appends at the back, MixInto
 * consumes from the front. The capacity is one second counted in samples, 88200 for stereo at
 * 44100 Hz.
 */
#include "capture/CAudioRing.h"

#include <algorithm>

namespace rtmpcastrel {

CAudioRing::CAudioRing(int32_t channels, int32_t sampleRate)
    : m_channels(channels), m_capacity(size_t(channels) * size_t(sampleRate)) {}

void CAudioRing::Write(const int16_t* interleaved, int32_t frames) {
    std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), interleaved, interleaved + size_t(frames) * m_channels);
    if (m_samples.size() > m_capacity) {
        // Whole frames go in and the capacity is a multiple of the channel count, so dropping the
        // excess keeps channels aligned.
        m_samples.erase(m_samples.begin(),
                        m_samples.begin() + std::ptrdiff_t(m_samples.size() - m_capacity));
    }
}

void CAudioRing::MixInto(int16_t* interleaved, int32_t frames) {
    std::lock_guard lock(m_mutex);
    const size_t count = std::min(m_samples.size(), size_t(frames) * m_channels);
    for (size_t i = 0; i < count; ++i) {
        // Summed in 32 bits so that 30000 + 10000 clamps to 32767 instead of wrapping.
        const int32_t sum = int32_t{interleaved[i]} + m_samples[i];
        interleaved[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(count));
}

void CAudioRing::Clear() {
    std::lock_guard lock(m_mutex);
    m_samples.clear();
}

} // namespace rtmpcastrel
