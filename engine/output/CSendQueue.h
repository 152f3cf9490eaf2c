#pragma once

// The packets waiting for the RTMP connection. Producers (the encoder threads) push; the
// sender thread pops. When the connection cannot keep up, video is dropped so the stream
// stays decodable: every queued video packet goes, and later video packets go too until the
// next key frame, which starts a new group. Audio is never dropped. The same rule applies
// after a reconnection (a new connection must start at a key frame).
// Audio does not wake the sender: it leaves with the next video packet, or at the sender's
// next timeout when there is no video, which halves the sender's wake-ups.

#include "output/MediaPacket.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace rtmpcastrel {

class CSendQueue {
public:
    // Who hears about the queue, on the pushing thread and outside the lock (while the
    // connection is stalled the sender cannot tell): the bytes waiting each time their maximum
    // grows by a quarter, and the total of dropped video frames each time it grows.
    struct Listener {
        std::function<void(size_t)> onGrow;
        std::function<void(int64_t)> onDropped;
    };

    // Congested when the queued media spans more than maxDelayMs of video time.
    explicit CSendQueue(int64_t maxDelayMs, Listener listener = {});
    CSendQueue(const CSendQueue&) = delete;
    CSendQueue& operator=(const CSendQueue&) = delete;

    void Push(MediaPacket packet);
    // Waits at most timeout for a packet; empty when none came or the queue was closed.
    std::optional<MediaPacket> Pop(std::chrono::milliseconds timeout);
    // Drops every queued packet and waits for the next key frame (a new connection). Packets
    // of a connection that no longer exists are not counted as congestion drops.
    void Restart();
    void Close();

    int64_t DroppedVideoFrames() const;
    size_t QueuedBytes() const;

private:
    // Returns the bytes waiting when their maximum grew enough to be reported, else 0.
    size_t PushLocked(MediaPacket packet);
    void DropQueuedVideoLocked(bool count);
    bool CongestedLocked() const;

    const int64_t m_maxDelayMs;
    const Listener m_listener;
    size_t m_reportedBytes = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<MediaPacket> m_packets;
    size_t m_bytes = 0;
    int64_t m_dropped = 0;
    bool m_waitForKey = true;
    bool m_congested = false; // the wait for a key frame counts its drops
    bool m_closed = false;
};

} // namespace rtmpcastrel
