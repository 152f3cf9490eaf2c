#include "telemetry/CUsageReporter.h"

#include "config/AppSettings.h"
#include "net/CHttpConnect.h"
#include "net/TextHelpers.h"
#include "platform/ProgramThread.h"
#include "telemetry/StyledJson.h"

#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <json/value.h>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kLoginPath = "/v1/collect/zel_login_collect";
constexpr const char* kPublishPath = "/v1/collect/zel_publish_collect";
constexpr const char* kJsonHeader = "Content-Type:application/json";
constexpr std::chrono::milliseconds kShutdownWait{1000};
// A cancelled post ends at the transfer's next progress call; the posting thread must be gone
// before the process's exit handlers tear down the TLS and HTTP libraries under it.
constexpr std::chrono::milliseconds kCancelWait{500};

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

// What the caller and the posting thread share; it outlives the reporter while the thread
// still runs.
struct CUsageReporter::PostQueue {
    struct Item {
        std::string url;
        HttpTimeouts timeouts;
        std::string body;
        std::string caFile; // for an https:// collection service
    };

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Item> waiting;
    bool sending = false;
    bool closed = false;
    unsigned dropped = 0;
    CHttpConnect* current = nullptr; // the post being sent, for the shutdown to cancel

    bool Idle() const { return waiting.empty() && !sending; }
};

CUsageReporter::CUsageReporter() : m_queue(std::make_shared<PostQueue>()) {}

CUsageReporter::~CUsageReporter() {
    WaitForPosts(kShutdownWait);
    std::unique_lock<std::mutex> hold(m_queue->lock);
    m_queue->closed = true;
    if (m_queue->current != nullptr) {
        m_queue->current->Cancel();
    }
    m_queue->changed.notify_all();
    m_queue->changed.wait_for(hold, kCancelWait, [this] { return !m_queue->sending; });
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
    HttpTimeouts timeouts = settings.HttpTimeoutSettings();
    // The answer is not used: a small bound keeps a hostile service from filling memory.
    timeouts.replyLimitBytes = static_cast<std::size_t>(settings.UsageReplyLimitBytes());
    PostQueue::Item item{settings.CollectionBaseUrl() + path, timeouts, std::move(envelope),
                         settings.TlsCaFile()};

    const std::shared_ptr<PostQueue> queue = m_queue;
    bool startThread = false;
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        if (queue->waiting.size() >= kMaxQueuedPosts) {
            queue->waiting.pop_front();
            if (queue->dropped++ == 0) {
                std::fprintf(stderr, "usage records: the collection service does not keep up; "
                                     "the oldest waiting records are dropped and counted\n");
            }
        }
        queue->waiting.push_back(std::move(item));
        startThread = !queue->sending && queue->waiting.size() == 1;
        queue->sending = queue->sending || startThread;
        queue->changed.notify_all();
    }
    if (!startThread) {
        return;
    }
    // The thread ends when the queue is empty; the next post starts another.
    try {
        StartProgramThread("usage-post", SendPosts, queue).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "usage records not sent: %s\n", error.what());
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->waiting.clear();
        queue->sending = false;
        queue->changed.notify_all();
    }
}

void CUsageReporter::SendPosts(const std::shared_ptr<PostQueue>& queue) {
    std::unique_lock<std::mutex> hold(queue->lock);
    while (!queue->waiting.empty() && !queue->closed) {
        PostQueue::Item item = std::move(queue->waiting.front());
        queue->waiting.pop_front();
        CHttpConnect http(item.timeouts, item.caFile);
        queue->current = &http;
        hold.unlock();
        http.Request(item.url, 0, item.body, kJsonHeader);
        hold.lock();
        queue->current = nullptr;
    }
    queue->waiting.clear();
    queue->sending = false;
    queue->changed.notify_all();
}

bool CUsageReporter::WaitForPosts(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(m_queue->lock);
    return m_queue->changed.wait_for(hold, timeout, [this] { return m_queue->Idle(); });
}

unsigned CUsageReporter::DroppedPosts() const {
    std::lock_guard<std::mutex> hold(m_queue->lock);
    return m_queue->dropped;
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
