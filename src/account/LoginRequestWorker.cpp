#include "account/LoginRequestWorker.h"

#include "net/CHttpConnect.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace {

// Milliseconds of a monotonic clock, wrapping like the platform's tick count.
std::uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

LoginRequestWorker::LoginRequestWorker(HttpTimeouts timeouts)
    : m_http(std::make_unique<CHttpConnect>(timeouts)) {}

LoginRequestWorker::~LoginRequestWorker() {
    Wait();
}

bool LoginRequestWorker::Start(const std::string& url) {
    if (m_inFlight) {
        return false;
    }
    Wait(); // the previous thread has handled its reply and is ending
    m_inFlight = true;
    try {
        m_thread = std::thread(&LoginRequestWorker::Run, this, url);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "login request not started: %s\n", error.what());
        m_inFlight = false;
        return false;
    }
    return true;
}

void LoginRequestWorker::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LoginRequestWorker::Run(std::string url) {
    const std::uint32_t before = TickCount();
    std::string reply = m_http->Request(url, 1, "", "");
    const std::uint32_t after = TickCount();
    if (m_sink != nullptr) {
        m_sink->OnRequestTime(static_cast<int>(after - before));
        m_sink->NotifyResponse(std::move(reply));
    }
    m_inFlight = false;
}
