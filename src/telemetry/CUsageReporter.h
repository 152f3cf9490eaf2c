#pragma once

#include "telemetry/LoginRecord.h"
#include "telemetry/PublishRecord.h"
#include "telemetry/SystemFigures.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

// Posts the usage records to the collection service (AppSettings CollectionBaseUrl). Each
// post builds its JSON envelope at once, on the caller's thread, and sends it on a
// short-lived thread of its own with its own HTTP client, so overlapping posts never share a
// body or a client and later changes of the records do not reach a post in progress. Replies
// and failures are ignored: no retry, no message.
//
// The destructor waits at most 1000 ms for posts still running; a post that takes longer is
// abandoned with the process (it holds no reference to the reporter).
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

    // Waits until no post is running, at most `timeout`; true when none is.
    bool WaitForPosts(std::chrono::milliseconds timeout) const;

private:
    struct PostsInFlight;

    void Post(const std::string& path, std::string envelope);

    mutable std::mutex m_lock;
    std::string m_adUin;
    std::shared_ptr<PostsInFlight> m_posts; // shared with the post threads
};

// The program's one reporter: a member of CProgramObjects, which registers it here for the
// lifetime of the program objects (nullptr clears it). Only valid while registered.
CUsageReporter& TheUsageReporter();
void SetTheUsageReporter(CUsageReporter* reporter);
