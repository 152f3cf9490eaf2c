#pragma once

// A notify object that keeps what the engine reports, for tests that load the library
// into the test process; and the loader itself.

#include "publish/IRtmpPublishManager.h"

#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

class RecordingNotify final : public IRtmpPublishManagerNotify {
public:
    bool OnEngineEvent(const char* json) override;
    bool OnStatus(int32_t code, const char* status) override;
    bool OnAudioLevel(int32_t) override { return true; }
    bool OnSendRate(int32_t) override { return true; }
    bool OnDroppedFrames(int32_t) override { return true; }

    std::vector<std::string> Statuses();
    std::vector<std::string> Events();
    size_t CountStatus(const std::string& status);
    size_t CountEvent(const std::string& text);

private:
    std::mutex m_mutex;
    std::vector<std::string> m_statuses;
    std::vector<std::string> m_events;
};

// The factory of the built libRtmpCastrel.so (null when it cannot be loaded).
CreateRtmpPublishManagerFn LoadEngineFactory();
// Threads of this process right now.
int ThreadCount();

} // namespace enginetest
