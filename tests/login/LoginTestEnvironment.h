#pragma once

#include "RoomService.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "account/LoginSession.h"
#include "telemetry/CUsageReporter.h"
#include "ui/toolkit/shell/CMessageBoxRecorder.h"

#include <atomic>
#include <json/value.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeltest {

// Counts the completed logins a session reports.
class RecordingLoginOwner : public ILoginSessionOwner {
public:
    void OnLoginSucceeded() override { ++completions; }
    void OnLoginFailed() override {}
    std::atomic<int> completions{0};
};

// What a login test stands on: a private files folder, a login service and a separate
// collection service (both the real room service), a registered usage reporter, the records
// reset to their initial values, a message box recorder, and a session pointed at the login
// service.
class LoginTestEnvironment {
public:
    LoginTestEnvironment();
    ~LoginTestEnvironment();
    LoginTestEnvironment(const LoginTestEnvironment&) = delete;
    LoginTestEnvironment& operator=(const LoginTestEnvironment&) = delete;

    // Starts the services with this accounts file; false (reason on stderr) when one fails.
    bool Start(const std::string& accountsJson);
    // The login service's port (plain HTTP), for a TLS front.
    int LoginPort() const { return m_login->Port(); }
    // The login service stops; the collection service stays.
    void StopLoginService();
    // Sends logins to `host` instead (settings file rewritten with `moreSettings` after the
    // endpoints); usage records still go to this environment's collection service.
    void UseLoginHost(const std::string& host, const std::string& moreSettings = "");
    // The login base URL as the program builds it (HtmlURL.ini or the built-in one).
    std::string LoginBaseUrl() const;

    // An account file with this [VideoParam] stream, the rest as a new record has it.
    void WriteAccountFile(const std::string& account, const std::string& stream) const;
    // [VideoParam] stream of the account's file; "<no file>" without one.
    std::string AccountFileStream(const std::string& account) const;

    std::vector<CMessageBoxRecorder::Box> MessageBoxes() const;
    // From now on message boxes are shown for real, by the user interface thread.
    void StopRecordingMessageBoxes() { m_boxes.reset(); }
    // The bodies of the login records the collection service received, once every post has
    // ended and at least `expected` have arrived (bounded waits).
    std::vector<Json::Value> ReceivedLoginRecords(std::size_t expected) const;

    SettingsSandbox& Files() { return m_files; }

    RecordingLoginOwner owner;

private:
    SettingsSandbox m_files;
    TempDir m_peerDir{"zellogin"};
    std::unique_ptr<RoomService> m_login;
    std::unique_ptr<RoomService> m_collection;
    std::optional<CMessageBoxRecorder> m_boxes{std::in_place};
    CUsageReporter m_reporter;

public:
    LoginSession session{owner}; // after the reporter: its worker posts through it
};

} // namespace zeltest
