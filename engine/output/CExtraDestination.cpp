/*
 * Runs one additional publication with its own queue and sender, and reduces the sender's reports
 * to link-down and link-up events for the main notifier. Packets come in through m_queue, which
 * the sender shares; its statuses and engine events come back through m_own to OnStatus and
 * OnEngineEvent. Both use m_down to decide whether the main notifier has something new to hear.
 */
#include "output/CExtraDestination.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <json/json.h>

namespace rtmpcastrel {

CExtraDestination::CExtraDestination(CEventNotifier& main, const SenderSettings& settings,
                                     std::function<void()> requestKeyFrame, int64_t maxQueueDelayMs)
    : m_main(main), m_settings(settings), m_label(settings.target.Label()),
      m_queue(std::make_shared<CSendQueue>(maxQueueDelayMs)),
      m_sender(m_own, m_queue, std::move(requestKeyFrame), [] {}) {}

// The sender stops before its notifier is drained, and both happen while m_down and m_label, which
// the callbacks use, still exist.
CExtraDestination::~CExtraDestination() {
    Stop();
    m_own.Drain();
}

void CExtraDestination::Start(const AVCodecParameters* video, const AVCodecParameters* audio) {
    m_sender.Start(m_settings, video, audio);
}

void CExtraDestination::Stop() {
    m_sender.Stop();
}

Json::Value CExtraDestination::Figures() const {
    Json::Value value(Json::objectValue);
    value["url"] = m_label;
    value["sent"] = Json::Int64(m_sender.Figures().sentVideoFrames.load());
    value["dropped"] = Json::Int64(m_queue->DroppedVideoFrames());
    value["reconnections"] = Json::Int64(m_sender.Figures().reconnections.load());
    return value;
}

void CExtraDestination::Log(const char* what) const {
    const char* verbose = std::getenv("ZEL_VERBOSE");
    if (verbose != nullptr && std::strcmp(verbose, "1") == 0) {
        std::fprintf(stderr, "RtmpCastrel: extra destination %s: %s\n", m_label.c_str(), what);
    }
}

// The exchange lets one event through per outage: a closed connection followed by "OnReconnecting"
// finds m_down already true and sends nothing more.
void CExtraDestination::Down() {
    if (!m_down.exchange(true)) {
        m_main.EventText("DestinationDown", m_label);
    }
}

bool CExtraDestination::OnStatus(int32_t, const char* status) {
    Log(status);
    // A null status becomes empty text, which matches none of the failures below.
    const std::string text = status != nullptr ? status : "";
    if (text == "NetConnection.Connect.Failed" || text == "NetConnection.Connect.Closed" ||
        text == "NetStream.Publish.PublisherExists") {
        Down();
    }
    return true;
}

bool CExtraDestination::OnEngineEvent(const char* json) {
    Log(json);
    if (json == nullptr) {
        return true;
    }
    // The link was judged dead: told at once, not only when the sender gives up.
    if (std::strstr(json, "\"OnReconnecting\"") != nullptr) {
        Down();
    } else if (std::strstr(json, "\"OnReconnected\"") != nullptr && m_down.exchange(false)) {
        m_main.EventText("DestinationUp", m_label);
    }
    return true;
}

} // namespace rtmpcastrel
