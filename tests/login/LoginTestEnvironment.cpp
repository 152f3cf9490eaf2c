/*
 * Runs two local services from one accounts file and points the program's settings at them, so
 * that logins and usage records travel over real HTTP and can be read back. Construction registers
 * the reporter and resets the process-wide records. Start must succeed before the login host is
 * changed, the login service is stopped or received records are read, because those steps use the
 * services without a null check.
 */
#include "LoginTestEnvironment.h"

#include "PeerUtil.h"
#include "account/AccountFile.h"
#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "config/IniFile.h"
#include "config/UserSettings.h"
#include "telemetry/LoginRecord.h"
#include "telemetry/PublishRecord.h"

#include <json/reader.h>
#include <sstream>
#include <sys/stat.h>

namespace zeltest {

namespace {

// These objects outlive a test, so an account or login result left by one would be seen by the
// next in the same process.
void ResetRecords() {
    TheVideoParam() = VideoParam();
    UserSettings& settings = TheUserSettings();
    settings.SetAccount("", "", "");
    settings.Uin.clear();
    LoginRecord& login = TheLoginRecord();
    login.Account.clear();
    login.AuthRes = false;
    login.AuthTime = 0;
    ThePublishRecord().Account.clear();
}

} // namespace

LoginTestEnvironment::LoginTestEnvironment() {
    SetTheUsageReporter(&m_reporter);
    ResetRecords();
}

LoginTestEnvironment::~LoginTestEnvironment() {
    // The session's worker posts through the reporter, so it has to end first; then the posts get
    // up to five seconds before the reporter is unregistered and destroyed.
    session.Wait();
    m_reporter.WaitForPosts(std::chrono::seconds(5));
    SetTheUsageReporter(nullptr);
}

bool LoginTestEnvironment::Start(const std::string& accountsJson) {
    const std::string accounts = m_peerDir.File("accounts.json");
    if (!WriteTextFile(accounts, accountsJson)) {
        return false;
    }
    m_login = RoomService::Start(accounts, m_peerDir.File("login-records.jsonl"));
    m_collection = RoomService::Start(accounts, m_peerDir.File("records.jsonl"));
    if (!m_login || !m_collection) {
        return false;
    }
    // Needs m_collection, whose URL goes into the settings, and must precede the next line, which
    // reads the login URL back. Later calls to UseLoginHost leave this session's base URL as set
    // here.
    UseLoginHost(m_login->Host());
    session.SetBaseUrl(LoginBaseUrl());
    return true;
}

void LoginTestEnvironment::UseLoginHost(const std::string& host, const std::string& moreSettings) {
    // Extra text lands inside [Endpoints] unless it opens its own section, as
    // "[Http]\nTotalTimeoutMs=1500\n" does.
    m_files.Rewrite("[Endpoints]\nLoginHost=" + host +
                    "\nCollectionBaseUrl=" + m_collection->BaseUrl() + "\n" + moreSettings);
}

void LoginTestEnvironment::StopLoginService() {
    m_login->Stop();
}

std::vector<CMessageBoxRecorder::Box> LoginTestEnvironment::MessageBoxes() const {
    return m_boxes ? m_boxes->Boxes() : std::vector<CMessageBoxRecorder::Box>();
}

std::string LoginTestEnvironment::LoginBaseUrl() const {
    return AppSettings::Instance().LoadLoginUrl();
}

void LoginTestEnvironment::WriteAccountFile(const std::string& account,
                                            const std::string& stream) const {
    ::mkdir(GetUserDir().c_str(), 0700);
    VideoParam cached;
    cached.stream = stream;
    cached.SaveToIni(AccountFilePath(account));
}

std::string LoginTestEnvironment::AccountFileStream(const std::string& account) const {
    return GetPrivateProfileString("VideoParam", "stream", "<no file>", AccountFilePath(account));
}

std::vector<Json::Value> LoginTestEnvironment::ReceivedLoginRecords(std::size_t expected) const {
    const std::string file = m_collection->RecordsFile();
    // Reads the whole file again on each call, so polling sees new lines; other kinds of record
    // are filtered out by path.
    auto logins = [&file] {
        std::vector<Json::Value> bodies;
        std::istringstream lines(ReadTextFile(file));
        for (std::string line; std::getline(lines, line);) {
            Json::Value entry;
            std::istringstream(line) >> entry;
            if (entry["path"].asString() == "/v1/collect/zel_login_collect") {
                bodies.push_back(entry["body"]);
            }
        }
        return bodies;
    };
    // With `expected` 0 the next wait ends at once, so this one is what gives an unwanted record
    // time to arrive. Timeouts are not reported: the caller gets whatever came.
    m_reporter.WaitForPosts(std::chrono::seconds(10));
    WaitUntil([&] { return logins().size() >= expected; }, std::chrono::seconds(5));
    return logins();
}

} // namespace zeltest
