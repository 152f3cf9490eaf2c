#pragma once

// The one clock both encoders stamp their packets with: milliseconds since the pipeline
// started, from the monotonic clock, so audio and video stay in step.

#include <chrono>
#include <cstdint>

namespace rtmpcastrel {

class CMediaClock {
public:
    CMediaClock();
    int64_t NowMs() const;
    std::chrono::steady_clock::time_point Origin() const { return m_origin; }

private:
    std::chrono::steady_clock::time_point m_origin;
};

} // namespace rtmpcastrel
