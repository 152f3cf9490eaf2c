#pragma once

// The video thread's timetable, in media-clock milliseconds: slot k is due at
// origin + k / fps. A picture is stamped with the time it was taken, except that one taken
// on time (within half a period of its slot) gets its slot's time, so a steady stream has
// exactly regular timestamps; stamps only ever grow. When a frame overruns its slot (a slow
// encode, a late X server reply), the slots behind are taken at once, back to back, until
// the schedule is caught up; only a backlog older than kCatchUpMs is given up, and each
// slot given up counts as skipped.

#include <cstdint>

namespace rtmpcastrel {

class CCaptureSchedule {
public:
    static constexpr int64_t kCatchUpMs = 150;

    CCaptureSchedule(int64_t originMs, int32_t fps);

    // A new rate starts a new timetable at the current slot's time.
    void SetRate(int32_t fps);
    int64_t DueMs() const;
    // The timestamp of the current slot's picture, taken at capturedMs.
    int64_t Stamp(int64_t capturedMs);
    // To the next slot, giving up the slots that are too far behind at nowMs.
    void Advance(int64_t nowMs);
    int64_t Skipped() const { return m_skipped; }

private:
    int64_t SlotMs(int64_t slot) const;

    int64_t m_originMs;
    int32_t m_fps;
    int64_t m_slot = 0;
    int64_t m_lastStamp = -1;
    int64_t m_skipped = 0;
};

} // namespace rtmpcastrel
