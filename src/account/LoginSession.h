#pragma once

#include "account/CNetProcNotifySink.h"
#include "account/ILoginSessionOwner.h"
#include "account/LoginReplyHandler.h"
#include "account/LoginRequestWorker.h"

#include <string>

// The login flow without its window: builds the request, runs it on the worker, handles the
// reply and tells the owner when a login has completed. One request at a time: a login asked
// for while one is in flight is ignored. Login, LoginWithDigest and SetBaseUrl belong to the
// UI thread; the sink operations run on the worker thread.
class LoginSession : public CNetProcNotifySink {
public:
    // The HTTP time-outs come from AppSettings.
    explicit LoginSession(ILoginSessionOwner& owner);
    ~LoginSession() override = default;

    LoginSession(const LoginSession&) = delete;
    LoginSession& operator=(const LoginSession&) = delete;

    // The login service's base URL (AppSettings::LoadLoginUrl).
    void SetBaseUrl(const std::string& baseUrl) { m_baseUrl = baseUrl; }
    // Interactive entry: sends the MD5 digest of the password; remembers both for USERPWD.
    // False when ignored because a request is in flight or could not start. An empty account
    // name is sent too (the launch link's cases without one); it has no account file.
    bool Login(const std::string& account, const std::string& password);
    // Command-line entry: sends the value as it is; the remembered password becomes "".
    bool LoginWithDigest(const std::string& account, const std::string& passwordValue);
    bool InFlight() const { return m_worker.InFlight(); }
    // Waits until the request in flight, if any, has been handled.
    void Wait() { m_worker.Wait(); }
    // Ends the session without waiting for a peer or a message box (see LoginRequestWorker).
    // The owner calls it before it goes away, as the worker calls back into it.
    void Close() { m_worker.Close(); }

    void OnResponse(std::string reply) override;
    void NotifyResponse(std::string reply, bool whole) override;
    void OnRequestTime(int milliseconds) override;

private:
    bool SendLoginRequest(const std::string& account, const std::string& passwordValue);
    void OnLoginSucceeded();

    ILoginSessionOwner& m_owner;
    std::string m_baseUrl;
    std::string m_account;  // of the last attempt
    std::string m_password; // typed password of the last interactive attempt
    LoginReplyHandler m_handler;
    LoginRequestWorker m_worker; // last: destroyed (and waited for) first
};
