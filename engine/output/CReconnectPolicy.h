#pragma once

// When the broadcast's connection breaks: how long to wait between attempts (250 ms doubling
// to 4 s), whether to give up (only with a limit; by default never, the presenter ends a
// broadcast), and the outage's figures: from the moment the link is judged dead until media
// flows again. Used by the sender thread; the figures are read from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace rtmpcastrel {

// Reconnection attempts (failed and successful), outage milliseconds in all and of the last
// outage, and from the server answering again to media flowing (-1: no outage yet).
struct OutageFigures {
    int64_t attempts = 0;
    int64_t totalMs = 0;
    int64_t lastMs = -1;
    int64_t recoveryMs = -1;
};

class CReconnectPolicy {
public:
    using Clock = std::chrono::steady_clock;

    // limit: failed attempts in a row before giving up (0: no attempt); negative: never.
    void SetLimit(int32_t limit) { m_limit = limit; }

    void BeginOutage(Clock::time_point now);
    // The server answered again (the path is back); the first of an outage counts.
    void Reached(Clock::time_point now);
    // False once the limit of failed attempts in a row is reached.
    bool MayTry() const { return m_limit < 0 || m_failedInRow < m_limit; }
    // One failed attempt: the delay doubles.
    void Failed();
    std::chrono::milliseconds Delay() const { return m_delay; }
    // Media flows again: returns the outage's length in milliseconds (-1 when none was on).
    int64_t EndOutage(Clock::time_point now);
    bool InOutage() const { return m_inOutage; }

    OutageFigures Figures() const {
        return {m_attempts.load(), m_totalOutageMs.load(), m_lastOutageMs.load(),
                m_lastRecoveryMs.load()};
    }

private:
    static constexpr std::chrono::milliseconds kFirstDelay{250};
    static constexpr std::chrono::milliseconds kLongestDelay{4000};

    int32_t m_limit = -1;
    std::chrono::milliseconds m_delay = kFirstDelay;
    int32_t m_failedInRow = 0;
    bool m_inOutage = false;
    bool m_reached = false;
    Clock::time_point m_outageStart;
    Clock::time_point m_reachedAt;
    std::atomic<int64_t> m_attempts{0};
    std::atomic<int64_t> m_totalOutageMs{0};
    std::atomic<int64_t> m_lastOutageMs{-1};
    std::atomic<int64_t> m_lastRecoveryMs{-1};
};

} // namespace rtmpcastrel
