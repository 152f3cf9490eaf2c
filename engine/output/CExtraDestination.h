#pragma once

// One more server for the same broadcast: its own send queue, sender, reconnection, dead-link
// watch and drop policy, fed by the one encoder, so a slow or dead server costs only itself.
// Its statuses are not the broadcast's: the main notifier hears only {"DestinationDown":LABEL}
// when its link is judged dead, it cannot connect or it gives up, and {"DestinationUp":LABEL}
// when media flows to it again; the rest
// goes to standard error with ZEL_VERBOSE=1. LABEL is scheme://host:port, no key.

#include "CEventNotifier.h"
#include "output/CRtmpSender.h"
#include "output/CSendQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Json {
class Value;
}

namespace rtmpcastrel {

class CExtraDestination final : private IRtmpPublishManagerNotify {
public:
    CExtraDestination(CEventNotifier& main, const SenderSettings& settings,
                      std::function<void()> requestKeyFrame, int64_t maxQueueDelayMs);
    ~CExtraDestination() override;
    CExtraDestination(const CExtraDestination&) = delete;
    CExtraDestination& operator=(const CExtraDestination&) = delete;

    const std::shared_ptr<CSendQueue>& Queue() const { return m_queue; }
    void Start(const AVCodecParameters* video, const AVCodecParameters* audio);
    void Stop();
    // {"url":LABEL,"sent":N,"dropped":N,"reconnections":N}
    Json::Value Figures() const;

private:
    bool OnEngineEvent(const char* json) override;
    bool OnStatus(int32_t code, const char* status) override;
    bool OnAudioLevel(int32_t) override { return true; }
    bool OnSendRate(int32_t) override { return true; }
    bool OnDroppedFrames(int32_t) override { return true; }
    void Down();
    void Log(const char* what) const;

    CEventNotifier& m_main;
    const SenderSettings m_settings;
    const std::string m_label;
    std::shared_ptr<CSendQueue> m_queue;
    CEventNotifier m_own{this}; // the sender's reports, translated on its thread
    CRtmpSender m_sender;
    std::atomic<bool> m_down{false};
};

} // namespace rtmpcastrel
