/*
 * Builds JSON records about logins and broadcasts and posts each on a detached thread of its own,
 * so the caller does not wait for the network. The two Post...Record methods take the current
 * ADUin, build an envelope and hand it to Post. PostsInFlight counts the running posts, and the
 * destructor waits a limited time for that count to reach 0. The threads share ownership of the
 * counter, so one that is still running afterwards does not touch the reporter.
 */
#include "telemetry/CUsageReporter.h"

#include "config/AppSettings.h"
#include "net/CHttpConnect.h"
#include "net/TextHelpers.h"
#include "telemetry/StyledJson.h"

#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <json/value.h>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kLoginPath = "/v1/collect/zel_login_collect";
constexpr const char* kPublishPath = "/v1/collect/zel_publish_collect";
constexpr const char* kJsonHeader = "Content-Type:application/json";
constexpr std::chrono::milliseconds kShutdownWait{1000};

CUsageReporter* g_reporter = nullptr;

// The records hold ANSI text; the documents carry UTF-8.
Json::Value Text(const std::string& ansi) {
    return Json::Value(AnsiToUtf8(ansi));
}

// Both kinds of record get this outer object; Topic tells the receiver which kind Content holds.
std::string Envelope(const std::string& adUin, const char* topic, Json::Value content) {
    Json::Value root(Json::objectValue);
    root["ADUin"] = Text(adUin);
    root["Topic"] = topic;
    root["Content"] = std::move(content);
    return StyledJsonText(root);
}

} // namespace

// Held through shared pointers by the reporter and by each sending thread, so it lives until the
// last of them is done. Its lock guards running.
struct CUsageReporter::PostsInFlight {
    std::mutex lock;
    std::condition_variable finished;
    int running = 0;
};

CUsageReporter::CUsageReporter() : m_posts(std::make_shared<PostsInFlight>()) {}

CUsageReporter::~CUsageReporter() {
    // The result is not used: a post still stuck in its request delays shutdown by at most this
    // wait.
    WaitForPosts(kShutdownWait);
}

void CUsageReporter::SetADUin(const std::string& adUin) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_adUin = adUin;
}

std::string CUsageReporter::ADUin() const {
    // Returns a copy made under the lock, so SetADUin may run on another thread while an envelope
    // is being built.
    std::lock_guard<std::mutex> hold(m_lock);
    return m_adUin;
}

std::string CUsageReporter::LoginEnvelope(const std::string& adUin, const LoginRecord& record) {
    Json::Value content(Json::objectValue);
    content["LoginTimestamp"] = record.LoginTimestamp;
    content["Account"] = Text(record.Account);
    content["AuthRes"] = record.AuthRes;
    content["AuthTime"] = record.AuthTime;
    content["ToolVersion"] = Text(record.ToolVersion);
    return Envelope(adUin, "ZEL_LoginRecord", std::move(content));
}

std::string CUsageReporter::PublishEnvelope(const std::string& adUin, const PublishRecord& record,
                                            const SystemFigures& figures) {
    // The keys go into the document exactly as spelled here, so changing one changes what the
    // service receives.
    Json::Value content(Json::objectValue);
    content["RtmpSerIP"] = Text(record.RtmpSerIP);
    content["StartPubTime"] = record.StartPubTime;
    content["FinishPubTime"] = record.FinishPubTime;
    content["Account"] = Text(record.Account);
    content["OutResolution"] = Text(record.OutResolution);
    content["DNSAnylzeTime"] = record.DNSAnylzeTime;
    content["ConnUntilSuccessTime"] = record.ConnUntilSuccessTime;
    content["ToolVersion"] = Text(record.ToolVersion);
    // The operating system, processor and memory values come from the monitor's figures, the rest
    // from the broadcast's own record.
    content["OS"] = Text(figures.OsText);
    content["MaxCPUVal"] = figures.MaxCPU;
    content["AverageCPUVal"] = figures.AverageCPU;
    content["ToolMemConsum"] = figures.AverageMemory;
    content["ToalMem"] = figures.TotalMemory;
    content["MaxSendBuffSize"] = record.MaxSendBuffSize;
    content["PubStatus"] = record.PubStatus;
    content["ReconnTimes"] = record.ReconnTimes;
    return Envelope(adUin, "ZEL_PublishRecord", std::move(content));
}

void CUsageReporter::PostLoginRecord(const LoginRecord& record) {
    // The envelope is finished on the calling thread, so a later SetADUin does not affect a record
    // already handed over.
    Post(kLoginPath, LoginEnvelope(ADUin(), record));
}

void CUsageReporter::PostPublishRecord(const PublishRecord& record, const SystemFigures& figures) {
    Post(kPublishPath, PublishEnvelope(ADUin(), record, figures));
}

void CUsageReporter::Post(const std::string& path, std::string envelope) {
    const AppSettings& settings = AppSettings::Instance();
    const std::string url = settings.CollectionBaseUrl() + path;
    // A copy, so the reply limit set below applies to this post and leaves the program's settings
    // as they are.
    HttpTimeouts timeouts = settings.HttpTimeoutSettings();
    // The answer is not used: a small bound keeps a hostile service from filling memory.
    timeouts.replyLimitBytes = static_cast<std::size_t>(settings.UsageReplyLimitBytes());
    std::shared_ptr<PostsInFlight> posts = m_posts;
    {
        std::lock_guard<std::mutex> hold(posts->lock);
        // Counted before the thread exists. If the thread did this itself, WaitForPosts could see
        // 0 while a post was about to start.
        ++posts->running;
    }
    // The thread owns copies of everything it uses, so it may outlive the reporter.
    auto send = [posts, url, timeouts, body = std::move(envelope)] {
        CHttpConnect http(timeouts);
        // The outcome is ignored: a record that does not get through is neither kept nor sent
        // again here.
        http.Request(url, 0, body, kJsonHeader);
        std::lock_guard<std::mutex> hold(posts->lock);
        --posts->running;
        // The closure's own shared pointer keeps the condition variable alive here, even if the
        // reporter is already gone.
        posts->finished.notify_all();
    };
    try {
        // The constructor throws when the system cannot start a thread. The lambda then never
        // runs, so the handler takes the count back; otherwise a later WaitForPosts would use up
        // its whole time-out.
        std::thread(std::move(send)).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "usage record not sent: %s\n", error.what());
        std::lock_guard<std::mutex> hold(posts->lock);
        --posts->running;
    }
}

bool CUsageReporter::WaitForPosts(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(m_posts->lock);
    // True as soon as nothing is running, which is at once when no post was made; false when the
    // time runs out first.
    return m_posts->finished.wait_for(hold, timeout, [this] { return m_posts->running == 0; });
}

CUsageReporter& TheUsageReporter() {
    // Callers may use this only between the registration of a reporter and its clearing with a
    // null pointer.
    assert(g_reporter != nullptr);
    return *g_reporter;
}

void SetTheUsageReporter(CUsageReporter* reporter) {
    g_reporter = reporter;
}
