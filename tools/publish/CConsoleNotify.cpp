/*
 * Receives the engine's callbacks, prints them and turns certain status strings into two flags
 * that another thread can wait on or read. One mutex guards both flags, and the condition variable
 * wakes the waiter. The ended flag stays set until NextBroadcast, which must therefore run before
 * the next start, while the published flag is never cleared.
 */
#include "CConsoleNotify.h"

#include <cstdio>
#include <cstring>

bool CConsoleNotify::OnEngineEvent(const char* json) {
    std::printf("%s\n", json ? json : "");
    std::fflush(stdout);
    if (m_onEvent) {
        m_onEvent(json ? json : "");
    }
    return true;
}

void CConsoleNotify::SetReactions(std::function<void(const std::string&)> onStatus,
                                  std::function<void(const std::string&)> onEvent) {
    // Stored without the mutex and read by the callbacks without it, so set them before a
    // broadcast can report anything.
    m_onStatus = std::move(onStatus);
    m_onEvent = std::move(onEvent);
}

bool CConsoleNotify::OnStatus(int32_t, const char* status) {
    const std::string text = status ? status : "";
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    {
        // The lock covers only the flags. It is released before the reaction runs, so a reaction
        // that calls into the engine does not hold up a waiting thread.
        std::lock_guard lock(m_mutex);
        if (text == "NetStream.Publish.Start") {
            m_published = true;
        } else if (text == "NetConnection.Connect.Closed" ||
                   text == "NetConnection.Connect.Failed" ||
                   text == "NetStream.Publish.PublisherExists") {
            m_ended = true;
        }
    }
    m_changed.notify_all();
    if (m_onStatus) {
        m_onStatus(text);
    }
    return true;
}

bool CConsoleNotify::OnAudioLevel(int32_t) {
    return true;
}

bool CConsoleNotify::OnSendRate(int32_t) {
    return true;
}

bool CConsoleNotify::OnDroppedFrames(int32_t total) {
    // Not a status string: marked as the tool's own line.
    std::printf("rtmpcastrel-publish: %d video frames dropped so far\n", total);
    std::fflush(stdout);
    return true;
}

bool CConsoleNotify::WaitForEnd(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(m_mutex);
    // Returns at once if the end was already reported, and false when the time runs out first.
    return m_changed.wait_until(lock, until, [this] { return m_ended; });
}

bool CConsoleNotify::Published() {
    std::lock_guard lock(m_mutex);
    return m_published;
}

bool CConsoleNotify::Ended() {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void CConsoleNotify::NextBroadcast() {
    std::lock_guard lock(m_mutex);
    m_ended = false;
}
