#pragma once

// Hands every encoded packet to the outputs that exist at that moment: the send queue of
// the running broadcast and the recorder. Outputs come and go while the encoders run.

#include "output/CFlvRecorder.h"
#include "output/CSendQueue.h"

#include <memory>
#include <mutex>

namespace rtmpcastrel {

class CPacketRouter {
public:
    void SetQueue(std::shared_ptr<CSendQueue> queue);
    void SetRecorder(std::shared_ptr<CFlvRecorder> recorder);
    void Deliver(const MediaPacket& packet);

private:
    std::mutex m_mutex;
    std::shared_ptr<CSendQueue> m_queue;
    std::shared_ptr<CFlvRecorder> m_recorder;
};

} // namespace rtmpcastrel
