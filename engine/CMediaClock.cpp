/*
 * Counts whole milliseconds since construction on the steady clock, which changes of the system
 * time do not move.
 */
#include "CMediaClock.h"

namespace rtmpcastrel {

CMediaClock::CMediaClock() : m_origin(std::chrono::steady_clock::now()) {}

int64_t CMediaClock::NowMs() const {
    const auto elapsed = std::chrono::steady_clock::now() - m_origin;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

} // namespace rtmpcastrel
