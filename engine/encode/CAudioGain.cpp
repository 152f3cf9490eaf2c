/*
 * Scales, clips and measures in a single pass over the samples.
 */
#include "encode/CAudioGain.h"

#include <algorithm>
#include <cmath>

namespace rtmpcastrel {

int32_t CAudioGain::Process(const int16_t* interleaved, int32_t frames, int32_t channels,
                            float* const* planes) const {
    // Read once, so a volume change takes effect at the next block. At a factor of 0.8, a sample
    // of 16384 becomes 0.4 and counts as a peak of 40.
    const float factor = static_cast<float>(Factor() / 32768.0);
    float peak = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
            const float value = std::clamp(interleaved[i * channels + c] * factor, -1.0f, 1.0f);
            planes[c][i] = value;
            peak = std::max(peak, std::fabs(value));
        }
    }
    return static_cast<int32_t>(std::lround(peak * 100.0f));
}

} // namespace rtmpcastrel
