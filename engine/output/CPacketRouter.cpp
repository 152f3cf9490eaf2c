/*
 * Passes each packet to the recorder first, then the main queue, then the extra queues, skipping a
 * recorder or queue that is not set. The setters may run on other threads during delivery.
 */
#include "output/CPacketRouter.h"

namespace rtmpcastrel {

void CPacketRouter::SetQueue(std::shared_ptr<CSendQueue> queue) {
    std::lock_guard lock(m_mutex);
    m_queue = std::move(queue);
}

void CPacketRouter::SetExtraQueues(std::vector<std::shared_ptr<CSendQueue>> queues) {
    std::lock_guard lock(m_mutex);
    m_extraQueues = std::move(queues);
}

void CPacketRouter::SetRecorder(std::shared_ptr<CFlvRecorder> recorder) {
    std::lock_guard lock(m_mutex);
    m_recorder = std::move(recorder);
}

void CPacketRouter::Deliver(const MediaPacket& packet) {
    std::shared_ptr<CSendQueue> queue;
    std::shared_ptr<CFlvRecorder> recorder;
    std::vector<std::shared_ptr<CSendQueue>> extras;
    {
        // Only the pointers are copied under the lock, so a slow file write never blocks a setter.
        // The copies keep the outputs alive, but a replaced output may still get the packet being
        // delivered.
        std::lock_guard lock(m_mutex);
        queue = m_queue;
        recorder = m_recorder;
        extras = m_extraQueues;
    }
    if (recorder) {
        recorder->Write(packet);
    }
    if (queue) {
        queue->Push(packet);
    }
    for (const std::shared_ptr<CSendQueue>& extra : extras) {
        extra->Push(packet); // never waits: a slow destination drops in its own queue
    }
}

} // namespace rtmpcastrel
