#pragma once

// The connection of one broadcast (RTMP, RTMP over TLS or SRT), on a thread of its own: connects,
// sends the queue, reconnects when the connection breaks (CReconnectPolicy: by default for as
// long as the broadcast runs), and reports the status strings and event texts of the
// connection. While the path is down it is probed (CPathProbe), which also clears a dead
// connection the server still holds; {"cmd":"OnReconnecting"} when the link is judged dead,
// {"cmd":"OnReconnected"} when media flows again. Exactly one terminal status (Failed,
// PublisherExists, or Closed after giving up) comes from here; Closed after Stop comes from
// the manager.

#include "CEventNotifier.h"
#include "encode/CRateController.h"
#include "output/CFlvOutput.h"
#include "output/CReconnectPolicy.h"
#include "output/CSendQueue.h"
#include "output/PublishTarget.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace rtmpcastrel {

struct SenderSettings {
    PublishTarget target;
    std::string caFile; // rtmps: further authorities trusted besides the system's store
    std::string application;
    std::string stream;
    int32_t reconnectLimit = -1; // failed attempts in a row before giving up; -1: never
    int32_t frameRate = 0;       // for the stream header
    int32_t videoRate = 0;       // the room's video rate the path may lower; 0: none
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

    // Before Start: hears the video rate the path allows, on the sender thread.
    void OnRate(std::function<void(int32_t)> onRate) { m_onRate = std::move(onRate); }
    void Start(const SenderSettings& settings, const AVCodecParameters* video,
               const AVCodecParameters* audio);
    // Prompt: aborts a blocked connect or write. Returns true when the broadcast was still
    // running (the caller owes the "Closed" status), false when it had already ended.
    bool Stop();
    const SenderFigures& Figures() const { return m_figures; }
    const CReconnectPolicy& Reconnection() const { return m_policy; }
    // True once the terminal status was posted (before the notify object hears it).
    bool Ended() const { return m_ended.load(); }

private:
    void Run();
    bool Connect(bool first);
    bool Reconnect();
    void SendLoop();
    void MediaFlows();
    // Every quarter second while connected: the path's figures to the rate controller.
    void Adapt();
    void StartAdapting();
    bool Sleep(std::chrono::milliseconds duration);
    // Sleep, with the queue kept empty: false when stopped.
    bool Backoff(std::chrono::milliseconds delay);
    void Finish(const char* status);
    std::string Url() const;
    void ReportTlsRefusal();

    CEventNotifier& m_notifier;
    const std::shared_ptr<CSendQueue> m_queue;
    const std::function<void()> m_requestKeyFrame;
    const std::function<void()> m_onTerminal;
    SenderSettings m_settings;
    const AVCodecParameters* m_video = nullptr;
    const AVCodecParameters* m_audio = nullptr;
    CFlvOutput m_output;
    SenderFigures m_figures;
    CReconnectPolicy m_policy;
    std::function<void(int32_t)> m_onRate;
    std::optional<CRateController> m_rate;
    std::chrono::steady_clock::time_point m_lastObserved;
    uint64_t m_lastAcked = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_ended{false};
    std::chrono::steady_clock::time_point m_startTime;
    std::thread m_thread;
};

} // namespace rtmpcastrel
