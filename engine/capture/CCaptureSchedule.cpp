/*
 * Computes each due time from the origin, so rounding does not add up: at 30 fps slots 1, 2 and 3
 * fall at 33, 66 and 100 ms.
 */
#include "capture/CCaptureSchedule.h"

#include <algorithm>

namespace rtmpcastrel {

CCaptureSchedule::CCaptureSchedule(int64_t originMs, int32_t fps)
    : m_originMs(originMs), m_fps(std::max(fps, 1)) {}

int64_t CCaptureSchedule::SlotMs(int64_t slot) const {
    return m_originMs + slot * 1000 / m_fps;
}

void CCaptureSchedule::SetRate(int32_t fps) {
    fps = std::max(fps, 1);
    if (fps != m_fps) {
        m_originMs = DueMs();
        m_fps = fps;
        m_slot = 0;
    }
}

int64_t CCaptureSchedule::DueMs() const {
    return SlotMs(m_slot);
}

void CCaptureSchedule::Advance(int64_t nowMs) {
    ++m_slot;
    // The oldest slot still worth taking; the ones before it are given up.
    const int64_t behind = nowMs - kCatchUpMs;
    if (SlotMs(m_slot) < behind) {
        // With origin 0, 30 fps and behind = 850, the division gives slot 25, due at 833; the loop
        // moves on to 26, due at 866.
        int64_t keep = (behind - m_originMs) * m_fps / 1000;
        while (SlotMs(keep) < behind) {
            ++keep;
        }
        m_skipped += keep - m_slot;
        m_slot = keep;
    }
}

} // namespace rtmpcastrel
