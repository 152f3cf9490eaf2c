#pragma once

#include "telemetry/LoginRecord.h"
#include "telemetry/PublishRecord.h"
#include "telemetry/SystemFigures.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

// Posts the usage records to the collection service (AppSettings CollectionBaseUrl). Each
// post builds its JSON envelope at once, on the caller's thread, so later changes of the
// records do not reach it, and queues it for the reporter's one posting thread, which sends
// the posts one after the other, each with an HTTP client of its own. A service that never
// answers holds that one thread, not one per post: the queue keeps at most kMaxQueuedPosts,
// and the oldest waiting post gives way to a new one (counted, and said once on standard
// error). Replies and failures are ignored: no retry, no message.
//
// The destructor waits at most 1000 ms for the posts still queued or running, then cancels
// the one running and waits at most 500 ms more for the posting thread to end; what takes
// longer is abandoned with the process (the thread holds no reference to the reporter).
class CUsageReporter {
public:
    CUsageReporter();
    ~CUsageReporter();

    CUsageReporter(const CUsageReporter&) = delete;
    CUsageReporter& operator=(const CUsageReporter&) = delete;

    // The user id sent as "ADUin" with every record. Any thread.
    void SetADUin(const std::string& adUin);
    std::string ADUin() const;

    void PostLoginRecord(const LoginRecord& record);
    void PostPublishRecord(const PublishRecord& record, const SystemFigures& figures);

    // The envelopes as they are posted: the styled JSON writer's layout (keys in ascending
    // order, three blanks of indentation, a final line break), texts in UTF-8.
    static std::string LoginEnvelope(const std::string& adUin, const LoginRecord& record);
    static std::string PublishEnvelope(const std::string& adUin, const PublishRecord& record,
                                       const SystemFigures& figures);

    // Waits until no post is queued or running, at most `timeout`; true when none is.
    bool WaitForPosts(std::chrono::milliseconds timeout) const;
    // Posts dropped from a full queue since this reporter was made.
    unsigned DroppedPosts() const;

    static constexpr std::size_t kMaxQueuedPosts = 16;

private:
    struct PostQueue;

    void Post(const std::string& path, std::string envelope);
    static void SendPosts(const std::shared_ptr<PostQueue>& queue); // the posting thread

    mutable std::mutex m_lock;
    std::string m_adUin;
    std::shared_ptr<PostQueue> m_queue; // shared with the posting thread
};

// The program's one reporter: a member of CProgramObjects, which registers it here for the
// lifetime of the program objects (nullptr clears it). Only valid while registered.
CUsageReporter& TheUsageReporter();
void SetTheUsageReporter(CUsageReporter* reporter);
