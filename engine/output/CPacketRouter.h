#pragma once

// Hands every encoded packet to the outputs that exist at that moment: the send queues of
// the running broadcast (its own destination and any further ones) and the recorder. Outputs come
// and go while the encoders run.

#include "output/CFlvRecorder.h"
#include "output/CSendQueue.h"

#include <memory>
#include <mutex>
#include <vector>

namespace rtmpcastrel {

class CPacketRouter {
public:
    void SetQueue(std::shared_ptr<CSendQueue> queue);
    // The queues of the broadcast's further destinations; each gets every packet.
    void SetExtraQueues(std::vector<std::shared_ptr<CSendQueue>> queues);
    void SetRecorder(std::shared_ptr<CFlvRecorder> recorder);
    void Deliver(const MediaPacket& packet);

private:
    std::mutex m_mutex;
    std::shared_ptr<CSendQueue> m_queue;
    std::vector<std::shared_ptr<CSendQueue>> m_extraQueues;
    std::shared_ptr<CFlvRecorder> m_recorder;
};

} // namespace rtmpcastrel
