/*
 * Keeps the rate with one time stamp, m_due, which each read moves an interval ahead. Offer reads
 * a message at once or keeps it for the gate's thread, which sleeps until a read is free. Both
 * call the reader with m_lock held, so reads never overlap and the reader must not call back into
 * the gate.
 */
#include "tally/TallyMessageGate.h"

#include <algorithm>
#include <cstdio>
#include <utility>

TallyMessageGate::TallyMessageGate(Reader reader, int burst, Clock::duration interval)
    : m_reader(std::move(reader)), m_interval(interval), m_burstSpan(interval * (burst - 1)),
      m_thread(&TallyMessageGate::ReadKeptMessages, this) {}

TallyMessageGate::~TallyMessageGate() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// With burst 10 and interval 50 ms the span is 450 ms: ten reads at one instant put m_due 500 ms
// ahead, the eleventh is refused, and the next is free 50 ms later.
bool TallyMessageGate::TakeRead(Clock::time_point now) {
    const Clock::time_point from = std::max(m_due, now);
    if (from - now > m_burstSpan) {
        return false;
    }
    m_due = from + m_interval;
    return true;
}

void TallyMessageGate::Offer(std::string_view payload) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (TakeRead(Clock::now())) {
        m_kept = false;
        m_reader(payload);
        return;
    }
    if (m_heldBack++ == 0) {
        std::fprintf(
            stderr,
            "tally: light messages come faster than one in %lld ms; only the "
            "newest of those is read\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(m_interval).count()));
    }
    m_keptPayload.assign(payload); // a flood reuses the buffer: no allocation per message
    // If a message was already kept, the thread is due to wake anyway and will find the newer
    // text.
    if (!m_kept) {
        m_kept = true;
        m_wake.notify_one();
    }
}

unsigned long TallyMessageGate::HeldBack() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_heldBack;
}

void TallyMessageGate::ReadKeptMessages() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        if (!m_kept) {
            m_wake.wait(lock);
        } else if (TakeRead(Clock::now())) {
            m_kept = false;
            m_reader(m_keptPayload);
        } else {
            // Offer may take the free read first and clear m_kept, so the loop tests everything
            // again after waking.
            m_wake.wait_until(lock, NextRead());
        }
    }
}
