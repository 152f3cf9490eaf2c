#include "account/LoginSession.h"

#include "account/LoginRequestUrl.h"
#include "config/AppSettings.h"
#include "net/TextHelpers.h"
#include "telemetry/CUsageReporter.h"
#include "telemetry/LoginRecord.h"
#include "telemetry/PublishRecord.h"
#include "telemetry/RecordText.h"

#include <ctime>

LoginSession::LoginSession(ILoginSessionOwner& owner)
    : m_owner(owner),
      m_handler([this](const std::u16string& text) { return m_worker.ShowMessage(text); }),
      m_worker(AppSettings::Instance().HttpTimeoutSettings(), AppSettings::Instance().TlsCaFile()) {
    m_worker.SetSink(this);
}

bool LoginSession::Login(const std::string& account, const std::string& password) {
    if (InFlight()) {
        return false; // the records are not made for two replies at once
    }
    m_account = account;
    m_password = password;
    return SendLoginRequest(account, MD5Hex(password));
}

bool LoginSession::LoginWithDigest(const std::string& account, const std::string& passwordValue) {
    if (InFlight()) {
        return false;
    }
    m_account = account;
    m_password.clear();
    return SendLoginRequest(account, passwordValue);
}

bool LoginSession::SendLoginRequest(const std::string& account, const std::string& passwordValue) {
    const std::string url =
        BuildLoginRequestUrl(m_baseUrl, account, passwordValue, std::time(nullptr));
    const std::string recordAccount = RecordText(account);
    TheLoginRecord().Account = recordAccount;
    ThePublishRecord().Account = recordAccount;
    return m_worker.Start(url);
}

void LoginSession::OnRequestTime(int milliseconds) {
    TheLoginRecord().AuthTime = milliseconds;
}

void LoginSession::NotifyResponse(std::string reply, bool whole) {
    if (whole || reply.empty()) {
        OnResponse(reply);
    } else {
        m_handler.OnUnreadableReply();
    }
}

void LoginSession::OnResponse(std::string reply) {
    // Nothing of this object may be touched after an abandoned outcome: it may be gone.
    switch (m_handler.OnResponse(reply, m_account, m_password)) {
    case LoginReplyHandler::Outcome::Completed:
        OnLoginSucceeded();
        break;
    case LoginReplyHandler::Outcome::Failed:
        m_owner.OnLoginFailed();
        break;
    case LoginReplyHandler::Outcome::Abandoned:
        break;
    }
}

// Runs on the worker thread inside NotifyResponse, so InFlight() is still true during the owner's
// callback. AuthTime was already set by OnRequestTime and goes out with this record.
void LoginSession::OnLoginSucceeded() {
    LoginRecord& record = TheLoginRecord();
    record.AuthRes = true;
    TheUsageReporter().PostLoginRecord(record);
    m_owner.OnLoginSucceeded();
}
