#include "account/LoginRequestWorker.h"

#include "net/CHttpConnect.h"
#include "platform/ProgramThread.h"
#include "ui/toolkit/shell/MessageBox.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace {

// Milliseconds of a monotonic clock, wrapping like the platform's tick count.
std::uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

struct LoginRequestWorker::Shared {
    Shared(HttpTimeouts timeouts, std::string caFile) : http(timeouts, std::move(caFile)) {}

    CHttpConnect http; // used by one request at a time
    std::atomic<bool> inFlight{false};
    std::mutex lock;
    bool closed = false; // guarded by lock
    bool boxUp = false;  // guarded by lock: the thread waits in a message box
};

LoginRequestWorker::LoginRequestWorker(HttpTimeouts timeouts, std::string caFile)
    : m_shared(std::make_shared<Shared>(timeouts, std::move(caFile))) {}

LoginRequestWorker::~LoginRequestWorker() {
    Close();
}

bool LoginRequestWorker::InFlight() const {
    return m_shared->inFlight;
}

bool LoginRequestWorker::Start(const std::string& url) {
    if (m_shared->inFlight) {
        return false;
    }
    Wait(); // the previous thread has handled its reply and is ending
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        if (m_shared->closed) {
            return false;
        }
    }
    m_shared->inFlight = true;
    try {
        m_thread = StartProgramThread("login", &LoginRequestWorker::Run, m_shared, m_sink, url);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "login request not started: %s\n", error.what());
        m_shared->inFlight = false;
        return false;
    }
    return true;
}

void LoginRequestWorker::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LoginRequestWorker::Close() {
    bool boxUp = false;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->closed = true;
        boxUp = m_shared->boxUp;
    }
    m_shared->http.Cancel();
    if (!m_thread.joinable()) {
        return;
    }
    // A box waits for the user interface thread, which is here and will not come back for it.
    if (boxUp) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

bool LoginRequestWorker::ShowMessage(const std::u16string& text) {
    // This object is alive here (Close joins while no box is up); the box may outlive it.
    const std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (shared->closed) {
            return false;
        }
        shared->boxUp = true;
    }
    MessageBox(nullptr, text, u"提示", MB_OK);
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->boxUp = false;
    return !shared->closed;
}

void LoginRequestWorker::Run(std::shared_ptr<Shared> shared, CNetProcNotifySink* sink,
                             std::string url) {
    const std::uint32_t before = TickCount();
    std::string reply = shared->http.Request(url, 1, "", "");
    const bool whole = shared->http.LastReplyWhole();
    const std::uint32_t after = TickCount();
    bool closed = false;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        closed = shared->closed;
    }
    if (sink != nullptr && !closed) {
        sink->OnRequestTime(static_cast<int>(after - before));
        sink->NotifyResponse(std::move(reply), whole);
    }
    shared->inFlight = false;
}
