/*
 * Hands packets from the pushing threads to the sender under one mutex. Push appends, and when the
 * queued video spans too much time it drops that video and refuses more until a key frame; Pop
 * takes from the front. Each change to m_packets must be matched in m_bytes. The listener is
 * called after the lock is released, so it may call the queue itself.
 */
#include "output/CSendQueue.h"

#include <algorithm>

namespace rtmpcastrel {

CSendQueue::CSendQueue(int64_t maxDelayMs, Listener listener)
    : m_maxDelayMs(maxDelayMs), m_listener(std::move(listener)) {}

void CSendQueue::Push(MediaPacket packet) {
    size_t grown = 0;
    int64_t dropped = 0;
    const bool video = packet.video;
    {
        std::lock_guard lock(m_mutex);
        const int64_t droppedBefore = m_dropped;
        grown = PushLocked(std::move(packet));
        // The listener gets the running total, not the increase; 0 means that this push dropped
        // nothing.
        dropped = m_dropped != droppedBefore ? m_dropped : 0;
    }
    if (video) {
        m_ready.notify_one();
    }
    if (grown && m_listener.onGrow) {
        m_listener.onGrow(grown);
    }
    if (dropped && m_listener.onDropped) {
        m_listener.onDropped(dropped);
    }
}

size_t CSendQueue::PushLocked(MediaPacket packet) {
    if (m_closed) {
        return 0;
    }
    if (packet.video) {
        if (m_waitForKey && !packet.key) {
            m_dropped += m_congested ? 1 : 0;
            return 0;
        }
        m_waitForKey = false;
        m_congested = false;
    }
    m_bytes += packet.bytes;
    m_packets.push_back(std::move(packet));
    size_t grown = 0;
    // Grows geometrically: a handful of reports, not one per packet.
    if (m_bytes >= 4096 && m_bytes > m_reportedBytes + m_reportedBytes / 4) {
        m_reportedBytes = m_bytes;
        grown = m_bytes;
    }
    // Checked after the append, so a video packet that makes the span too long is dropped with the
    // others.
    if (CongestedLocked()) {
        DropQueuedVideoLocked(true);
        m_waitForKey = true;
        m_congested = true;
    }
    return grown;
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
    // With a limit of 2000, video from 1000 to 3000 is still accepted and 3001 is congested. No
    // video, or one packet, never is.
    return oldest && newest->dtsMs - oldest->dtsMs > m_maxDelayMs;
}

void CSendQueue::DropQueuedVideoLocked(bool count) {
    const auto isVideo = [](const MediaPacket& p) { return p.video; };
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
    // Audio is pushed without a notify; the test at entry or at the time-out finds it.
    m_ready.wait_for(lock, timeout, [this] { return m_closed || !m_packets.empty(); });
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
        // Final: Restart does not reopen the queue, and later pushes are discarded.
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
