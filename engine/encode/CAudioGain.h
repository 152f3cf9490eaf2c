#pragma once

// Turns captured 16-bit interleaved samples into the AAC encoder's planar floats, applying
// the volume and the microphone gain, clipping instead of wrapping, and measuring the peak.

#include <atomic>
#include <cstdint>

namespace rtmpcastrel {

class CAudioGain {
public:
    // Factors may change from any thread while another thread processes.
    void SetVolume(double factor) { m_volume.store(factor); }
    void SetMagnify(double factor) { m_magnify.store(factor); }
    double Factor() const { return m_volume.load() * m_magnify.load(); }

    // frames samples per channel; planes[c] receives channel c. Returns the peak 0..100 of
    // the output.
    int32_t Process(const int16_t* interleaved, int32_t frames, int32_t channels,
                    float* const* planes) const;

private:
    std::atomic<double> m_volume{0.8};
    std::atomic<double> m_magnify{1.0};
};

} // namespace rtmpcastrel
