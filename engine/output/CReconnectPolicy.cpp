/*
 * Keeps the state of one outage at a time and the totals of all. BeginOutage resets the delay and
 * the failure count, and EndOutage turns the stored times into figures.
 */
#include "output/CReconnectPolicy.h"

#include <algorithm>

namespace rtmpcastrel {

namespace {

int64_t Ms(CReconnectPolicy::Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

} // namespace

void CReconnectPolicy::BeginOutage(Clock::time_point now) {
    m_inOutage = true;
    m_reached = false;
    m_outageStart = now;
    m_delay = kFirstDelay;
    m_failedInRow = 0;
}

void CReconnectPolicy::Reached(Clock::time_point now) {
    if (m_inOutage && !m_reached) {
        m_reached = true;
        m_reachedAt = now;
    }
}

void CReconnectPolicy::Failed() {
    ++m_attempts;
    ++m_failedInRow;
    // From 250 ms the first failure gives 500, then 1000, 2000 and 4000, where it stays.
    m_delay = std::min(m_delay * 2, kLongestDelay);
}

int64_t CReconnectPolicy::EndOutage(Clock::time_point now) {
    if (!m_inOutage) {
        return -1;
    }
    m_inOutage = false;
    ++m_attempts; // the one that succeeded
    const int64_t length = Ms(now - m_outageStart);
    m_lastOutageMs = length;
    m_totalOutageMs += length;
    // Without a Reached, the whole outage counts as recovery.
    m_lastRecoveryMs = m_reached ? Ms(now - m_reachedAt) : length;
    return length;
}

} // namespace rtmpcastrel
