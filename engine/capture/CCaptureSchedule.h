#pragma once

// The video thread's timetable, in media-clock milliseconds: slot k is due at
// origin + k / fps, and its picture is taken then and stamped with that time. When a frame
// overruns its slot (a slow encode, a late X server reply), the slots behind are taken at
// once, back to back, until the timetable is caught up; each still carries its slot's time,
// so the stream keeps its constant frame rate (players, and the FLV header's frame rate, count
// on one frame per interval) and a picture is never more than kCatchUpMs newer than its
// stamp. Only a backlog older than that is given up, and each slot given up counts as skipped.
// Stamps only ever grow.

#include <cstdint>

namespace rtmpcastrel {

class CCaptureSchedule {
public:
    static constexpr int64_t kCatchUpMs = 150;

    CCaptureSchedule(int64_t originMs, int32_t fps);

    // A new rate starts a new timetable at the current slot's time.
    void SetRate(int32_t fps);
    int64_t DueMs() const;
    // The timestamp of the current slot's picture: the slot's time, which only ever grows.
    int64_t Stamp() const { return DueMs(); }
    // To the next slot, giving up the slots that are too far behind at nowMs.
    void Advance(int64_t nowMs);
    int64_t Skipped() const { return m_skipped; }

private:
    int64_t SlotMs(int64_t slot) const;

    int64_t m_originMs;
    int32_t m_fps;
    int64_t m_slot = 0;
    int64_t m_skipped = 0;
};

} // namespace rtmpcastrel
