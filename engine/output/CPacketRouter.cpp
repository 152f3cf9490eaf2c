/*
 * Passes each packet to the recorder and then to the send queue, whichever are set.
 */
#include "output/CPacketRouter.h"

namespace rtmpcastrel {

void CPacketRouter::SetQueue(std::shared_ptr<CSendQueue> queue) {
    std::lock_guard lock(m_mutex);
    m_queue = std::move(queue);
}

void CPacketRouter::SetRecorder(std::shared_ptr<CFlvRecorder> recorder) {
    std::lock_guard lock(m_mutex);
    m_recorder = std::move(recorder);
}

void CPacketRouter::Deliver(const MediaPacket& packet) {
    std::shared_ptr<CSendQueue> queue;
    std::shared_ptr<CFlvRecorder> recorder;
    {
        // Copying the pointers keeps the lock short, and a replaced output stays alive until a
        // delivery already using it is done.
        std::lock_guard lock(m_mutex);
        queue = m_queue;
        recorder = m_recorder;
    }
    if (recorder) {
        recorder->Write(packet);
    }
    if (queue) {
        queue->Push(packet);
    }
}

} // namespace rtmpcastrel
