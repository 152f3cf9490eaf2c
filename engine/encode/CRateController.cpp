/*
 * Steers a rate between a floor and the room's rate from a ring of recent observations. Each one
 * yields the time the backlog needs to leave; a long wait lowers the rate, a lasting short one
 * raises it, and waits in between hold it.
 */
#include "encode/CRateController.h"

#include <algorithm>

namespace rtmpcastrel {

namespace {

constexpr int64_t kCongestedMs = 400;
constexpr int64_t kDrainedMs = 100;
constexpr int64_t kStepMs = 500;
constexpr int64_t kClimbAfterMs = 1000;

} // namespace

CRateController::CRateController(int32_t roomRate)
    : m_room(std::max(roomRate, 1)), m_floor(std::max(m_room / 5, 1)), m_rate(m_room) {}

int64_t CRateController::CarriedRate() const {
    int64_t bytes = 0;
    int64_t ms = 0;
    for (int i = 0; i < kWindow; ++i) {
        bytes += m_bytes[i];
        ms += m_ms[i];
    }
    // Bytes per millisecond times 8000 is bits per second: 125000 bytes in 1000 ms are 1000000.
    return ms > 0 ? bytes * 8000 / ms : 0;
}

int32_t CRateController::Observe(int64_t ackedBytes, int64_t elapsedMs, int64_t waitingBytes) {
    if (elapsedMs <= 0) {
        return 0;
    }
    m_bytes[m_next] = std::max<int64_t>(ackedBytes, 0);
    m_ms[m_next] = elapsedMs;
    m_next = (m_next + 1) % kWindow;
    m_sinceChangeMs += elapsedMs;
    // How long what waits takes to leave at the rate the path carries now (or at the floor,
    // when the path carries next to nothing).
    const int64_t carried = CarriedRate();
    // 100000 bytes waiting at 1000000 bit/s take 800 ms, which counts as congested.
    const int64_t waitingMs = waitingBytes * 8000 / std::max<int64_t>(carried, m_floor);
    m_drainedMs = waitingMs < kDrainedMs ? m_drainedMs + elapsedMs : 0;
    int32_t next = m_rate;
    if (waitingMs > kCongestedMs && m_sinceChangeMs >= kStepMs && m_rate > m_floor) {
        // At a rate of 3000000 with 2000000 carried this gives 1400000; the nine tenths ensure a
        // drop when the carried rate is above the current one.
        const int64_t down = std::min<int64_t>(carried * 7 / 10, int64_t{m_rate} * 9 / 10);
        next = static_cast<int32_t>(std::max<int64_t>(down, m_floor));
    } else if (m_drainedMs >= kClimbAfterMs && m_sinceChangeMs >= kStepMs && m_rate < m_room) {
        // From 1400000 in a room of 3000000 the next step is 1587500.
        next = std::min(m_room, m_rate + std::max(m_room / 16, 1));
    }
    if (next == m_rate) {
        return 0;
    }
    m_rate = next;
    m_sinceChangeMs = 0;
    return m_rate;
}

} // namespace rtmpcastrel
