#pragma once

// The video rate the path can carry: follows what the connection gets acknowledged, so a
// narrowing path costs picture quality instead of frames. Fed every quarter second with the
// bytes the server acknowledged and the bytes still waiting (our queue and the socket's):
// - down when what waits would take more than 400 ms to leave: to seven tenths of what the
//   path carried (room for the sound and for the backlog to drain), by at least a tenth each
//   half second while it stays, never below the floor (a fifth of the room's rate; below it
//   the send queue drops frames as before);
// - up, once nothing has waited for a second, by a sixteenth of the room's rate each half
//   second, back to the room's rate (from the floor in under 8 s).
// The rate is a cap on the encoder: the room's own rate (or a constant-quality room's
// ceiling) holds whenever the path allows it.

#include <cstdint>

namespace rtmpcastrel {

class CRateController {
public:
    explicit CRateController(int32_t roomRate);

    // One observation: ackedBytes acknowledged over elapsedMs, waitingBytes not yet
    // acknowledged or not yet sent. Returns the new rate when it changed, else 0.
    int32_t Observe(int64_t ackedBytes, int64_t elapsedMs, int64_t waitingBytes);
    int32_t Rate() const { return m_rate; }
    int32_t Floor() const { return m_floor; }
    // False at the room's rate: nothing to hold the encoder to (a room rate changed while
    // live then holds as it is).
    bool Capped() const { return m_rate < m_room; }

private:
    static constexpr int kWindow = 4; // observations in the carried rate: about a second

    int64_t CarriedRate() const;

    const int32_t m_room;
    const int32_t m_floor;
    int32_t m_rate;
    int64_t m_bytes[kWindow] = {};
    int64_t m_ms[kWindow] = {};
    int m_next = 0;
    int64_t m_sinceChangeMs = 0;
    int64_t m_drainedMs = 0;
};

} // namespace rtmpcastrel
