#pragma once

// Prints what the engine reports, one line each, as it arrives (engine threads), and keeps
// what the tool decides on: published, ended.

#include "publish/IRtmpPublishManager.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class CConsoleNotify final : public IRtmpPublishManagerNotify {
public:
    bool OnEngineEvent(const char* json) override;
    bool OnStatus(int32_t code, const char* status) override;
    bool OnAudioLevel(int32_t level) override;
    bool OnSendRate(int32_t bitsPerSecond) override;
    bool OnDroppedFrames(int32_t total) override;

    // Waits until the broadcast ended (a terminal status) or the time is up.
    bool WaitForEnd(std::chrono::steady_clock::time_point until);
    bool Published();
    bool Ended();
    // Forgets that the last broadcast ended (the next one is about to start).
    void NextBroadcast();
    // Runs on the engine's callback thread after each status string / event text is printed.
    void SetReactions(std::function<void(const std::string&)> onStatus,
                      std::function<void(const std::string&)> onEvent);

private:
    std::function<void(const std::string&)> m_onStatus;
    std::function<void(const std::string&)> m_onEvent;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_published = false;
    bool m_ended = false;
};
