/*
 * Turns calls from engine threads into callbacks made one at a time, in queue order, on one
 * thread. Status, events and figures are copied into closures, which Post and Enqueue put into
 * m_calls; Run takes closures from the front and calls them with m_mutex released. Task shares
 * that queue, so its work keeps its place among the callbacks.
 */
#include "CEventNotifier.h"

#include "platform/ProgramThread.h"

namespace rtmpcastrel {

namespace {

std::string JsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

// m_thread is the last member, so the mutex, conditions and queue exist before Run can touch them.
CEventNotifier::CEventNotifier(IRtmpPublishManagerNotify* notify)
    : m_notify(notify), m_thread(StartProgramThread("eng-events", [this] { Run(); })) {}

// Run returns only on an empty queue, so calls still queued are made before the join ends.
CEventNotifier::~CEventNotifier() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CEventNotifier::Status(const std::string& status) {
    Post([status](IRtmpPublishManagerNotify& n) { n.OnStatus(0, status.c_str()); });
}

void CEventNotifier::EventInt(const std::string& name, int64_t value) {
    const std::string json = "{" + JsonQuoted(name) + ":" + std::to_string(value) + "}";
    Post([json](IRtmpPublishManagerNotify& n) { n.OnEngineEvent(json.c_str()); });
}

void CEventNotifier::EventText(const std::string& name, const std::string& value) {
    const std::string json = "{" + JsonQuoted(name) + ":" + JsonQuoted(value) + "}";
    Post([json](IRtmpPublishManagerNotify& n) { n.OnEngineEvent(json.c_str()); });
}

void CEventNotifier::AudioLevel(int32_t level) {
    Post([level](IRtmpPublishManagerNotify& n) { n.OnAudioLevel(level); });
}

void CEventNotifier::SendRate(int32_t bitsPerSecond) {
    Post([bitsPerSecond](IRtmpPublishManagerNotify& n) { n.OnSendRate(bitsPerSecond); });
}

void CEventNotifier::DroppedFrames(int32_t total) {
    Post([total](IRtmpPublishManagerNotify& n) { n.OnDroppedFrames(total); });
}

void CEventNotifier::Drain() {
    std::unique_lock lock(m_mutex);
    // Both tests are needed: Run removes a call from m_calls before making it.
    m_idle.wait(lock, [this] { return m_calls.empty() && !m_busy; });
}

void CEventNotifier::Task(std::function<void()> work) {
    Enqueue(std::move(work));
}

void CEventNotifier::Post(std::function<void(IRtmpPublishManagerNotify&)> call) {
    // Without a notify object nothing is queued here; Task still works.
    if (m_notify) {
        Enqueue([this, call = std::move(call)] { call(*m_notify); });
    }
}

void CEventNotifier::Enqueue(std::function<void()> call) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    m_wake.notify_one();
}

void CEventNotifier::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_calls.empty(); });
        if (m_calls.empty()) {
            return; // stopping, everything delivered
        }
        auto call = std::move(m_calls.front());
        m_calls.pop_front();
        m_busy = true;
        lock.unlock();
        call();
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}

} // namespace rtmpcastrel
