#pragma once

// The connection of one broadcast (RTMP, RTMP over TLS or SRT), on a thread of its own: connects,
// sends the queue, reconnects with a bounded back-off when the connection breaks, and reports the
// status strings and event texts of the connection. Exactly one terminal status (Failed,
// PublisherExists, or Closed after giving up) comes from here; Closed after Stop comes from
// the manager.

#include "CEventNotifier.h"
#include "output/CFlvOutput.h"
#include "output/CSendQueue.h"
#include "output/CTrustBundle.h"
#include "output/PublishTarget.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace rtmpcastrel {

struct SenderSettings {
    PublishTarget target;
    std::string caFile; // rtmps: further authorities trusted besides the system's store
    std::string application;
    std::string stream;
    int32_t reconnectLimit = 10; // failed attempts in a row before giving up
    int32_t frameRate = 0;       // for the stream header
};

struct SenderFigures {
    std::atomic<int64_t> sentVideoFrames{0};
    std::atomic<int64_t> reconnections{0};
    std::atomic<int64_t> publishStartMs{-1};
};

class CRtmpSender {
public:
    // onTerminal(status) runs on the sender thread when the broadcast ends by itself, after
    // the status was posted; requestKeyFrame when a new connection needs a key frame.
    CRtmpSender(CEventNotifier& notifier, std::shared_ptr<CSendQueue> queue,
                std::function<void()> requestKeyFrame, std::function<void()> onTerminal);
    ~CRtmpSender();
    CRtmpSender(const CRtmpSender&) = delete;
    CRtmpSender& operator=(const CRtmpSender&) = delete;

    void Start(const SenderSettings& settings, const AVCodecParameters* video,
               const AVCodecParameters* audio);
    // Prompt: aborts a blocked connect or write. Returns true when the broadcast was still
    // running (the caller owes the "Closed" status), false when it had already ended.
    bool Stop();
    const SenderFigures& Figures() const { return m_figures; }
    // True once the terminal status was posted (before the notify object hears it).
    bool Ended() const { return m_ended.load(); }

private:
    void Run();
    bool Connect(bool first);
    bool Reconnect();
    void SendLoop();
    bool Sleep(std::chrono::milliseconds duration);
    void Finish(const char* status);
    std::string Url() const;
    void ReportTlsRefusal(std::chrono::steady_clock::time_point started);

    CEventNotifier& m_notifier;
    const std::shared_ptr<CSendQueue> m_queue;
    const std::function<void()> m_requestKeyFrame;
    const std::function<void()> m_onTerminal;
    SenderSettings m_settings;
    const AVCodecParameters* m_video = nullptr;
    const AVCodecParameters* m_audio = nullptr;
    std::unique_ptr<CTrustBundle> m_trust;
    CFlvOutput m_output;
    SenderFigures m_figures;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_ended{false};
    std::chrono::steady_clock::time_point m_startTime;
    std::thread m_thread;
};

} // namespace rtmpcastrel
