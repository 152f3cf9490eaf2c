/*
 * Buffers encoded audio and video packets between the threads that push them and the one that pops
 * them, under one mutex with a condition variable to wake the reader. When the queued video spans
 * too much time, all of it is discarded while audio stays, and later video is refused until a key
 * frame arrives, since frames between would refer to lost ones. Restart empties the queue for a
 * fresh start at a key frame; Close ends it for good.
 */
#include "CSendQueue.h"

#include <algorithm>

namespace rtmpcastrel {

CSendQueue::CSendQueue(int64_t maxDelayMs) : m_maxDelayMs(maxDelayMs) {}

void CSendQueue::Push(MediaPacket packet) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        if (packet.video) {
            if (m_waitForKey && !packet.key) {
                // Refused frames count as dropped only after congestion; after a Restart alone
                // they do not.
                m_dropped += m_congested ? 1 : 0;
                return;
            }
            m_waitForKey = false;
            m_congested = false;
        }
        m_bytes += packet.bytes;
        m_packets.push_back(std::move(packet));
        if (CongestedLocked()) {
            // With a limit of 1000 ms, queued video from 0 to 1001 ms is discarded, including the
            // packet just added.
            DropQueuedVideoLocked(true);
            m_waitForKey = true;
            m_congested = true;
        }
    }
    m_ready.notify_one();
}

bool CSendQueue::CongestedLocked() const {
    const MediaPacket* oldest = nullptr;
    const MediaPacket* newest = nullptr;
    for (const MediaPacket& p : m_packets) {
        if (p.video) {
            oldest = oldest ? oldest : &p;
            newest = &p;
        }
    }
    return oldest && newest->dtsMs - oldest->dtsMs > m_maxDelayMs;
}

void CSendQueue::DropQueuedVideoLocked(bool count) {
    const auto isVideo = [](const MediaPacket& p) { return p.video; };
    // Tally before erasing, because remove_if moves packets around and leaves the tail
    // unspecified.
    for (const MediaPacket& p : m_packets) {
        if (p.video) {
            m_dropped += count ? 1 : 0;
            m_bytes -= p.bytes;
        }
    }
    m_packets.erase(std::remove_if(m_packets.begin(), m_packets.end(), isVideo), m_packets.end());
}

std::optional<MediaPacket> CSendQueue::Pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_ready.wait_for(lock, timeout, [this] { return m_closed || !m_packets.empty(); });
    // Empty here means the wait timed out or the queue was closed.
    if (m_packets.empty()) {
        return std::nullopt;
    }
    MediaPacket packet = std::move(m_packets.front());
    m_packets.pop_front();
    m_bytes -= packet.bytes;
    return packet;
}

void CSendQueue::Restart() {
    std::lock_guard lock(m_mutex);
    m_packets.clear();
    m_bytes = 0;
    m_waitForKey = true;
}

void CSendQueue::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_packets.clear();
        m_bytes = 0;
    }
    m_ready.notify_all();
}

int64_t CSendQueue::DroppedVideoFrames() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

size_t CSendQueue::QueuedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

} // namespace rtmpcastrel
