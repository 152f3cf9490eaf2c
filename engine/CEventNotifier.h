#pragma once

// Delivers status strings, event texts and figures to the notify object on a thread of its
// own, in order, with no engine lock held, so a callback may call back into the engine.

#include "publish/IRtmpPublishManager.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace rtmpcastrel {

class CEventNotifier {
public:
    explicit CEventNotifier(IRtmpPublishManagerNotify* notify);
    ~CEventNotifier();
    CEventNotifier(const CEventNotifier&) = delete;
    CEventNotifier& operator=(const CEventNotifier&) = delete;

    void Status(const std::string& status);
    // A one-member JSON object {"name":value}.
    void EventInt(const std::string& name, int64_t value);
    void EventText(const std::string& name, const std::string& value);
    void AudioLevel(int32_t level);
    void SendRate(int32_t bitsPerSecond);
    void DroppedFrames(int32_t total);
    // Blocks until everything queued so far has been delivered (not from a callback).
    void Drain();
    // Runs work on the notify thread after everything queued before it.
    void Task(std::function<void()> work);

private:
    void Post(std::function<void(IRtmpPublishManagerNotify&)> call);
    void Enqueue(std::function<void()> call);
    void Run();

    IRtmpPublishManagerNotify* const m_notify;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_calls;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace rtmpcastrel
