#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Bounds how many light messages are read a second, whatever a publisher or a broker sends: a
// burst of up to `burst` messages is read at once, and after that one message each `interval`
// (a token bucket). A message that finds no read left is not read: only the newest of them is
// kept (in one buffer, reused) and read as soon as a read is free again, so the lights still
// end on the last state sent. A message read at once makes an older kept one stale, and it is
// forgotten.
//
// Reads happen one at a time, in the order the messages came, on the offering thread or on the
// gate's own thread (for a kept message); none once the destructor has returned.
class TallyMessageGate {
public:
    using Reader = std::function<void(std::string_view payload)>;
    using Clock = std::chrono::steady_clock;

    // Twenty light messages a second are more changes than a production switcher makes; the
    // lights cannot show more.
    static constexpr int kBurst = 10;
    static constexpr std::chrono::milliseconds kInterval{50};

    explicit TallyMessageGate(Reader reader, int burst = kBurst,
                              Clock::duration interval = kInterval);
    ~TallyMessageGate();
    TallyMessageGate(const TallyMessageGate&) = delete;
    TallyMessageGate& operator=(const TallyMessageGate&) = delete;

    // The MQTT thread: a message of the room's topic, within the size bound.
    void Offer(std::string_view payload);
    // Messages not read at once since the gate was made (the kept ones among them).
    unsigned long HeldBack() const;

private:
    void ReadKeptMessages();
    // With m_lock held: takes a read when one is free at `now`.
    bool TakeRead(Clock::time_point now);
    // With m_lock held: when the next read is free.
    Clock::time_point NextRead() const { return m_due - m_burstSpan; }

    const Reader m_reader;
    const Clock::duration m_interval;
    const Clock::duration m_burstSpan; // how far ahead of now the reads may be taken

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    Clock::time_point m_due; // when the bucket is full again
    bool m_kept = false;
    std::string m_keptPayload;
    unsigned long m_heldBack = 0;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is made
};
