#pragma once

#include <json/value.h>
#include <mutex>
#include <string>

// The accounts file: a JSON object, account name -> {"password": "plain"} or
// {"pwdDigest": "md5 hex"}, plus "reply" (the JSON members to answer, Flag included) or
// "replyText" (a body sent as it is, for replies that are not JSON). The file is read again
// when it changes, so a test or a developer can edit it while the service runs.
class AccountBook {
public:
    explicit AccountBook(std::string path);
    AccountBook(const AccountBook&) = delete;
    AccountBook& operator=(const AccountBook&) = delete;

    // Reads the file; false (with `error`) when it is missing or not a JSON object.
    bool Load(std::string& error);
    // The reply body for a login of `account` with password digest `digest`:
    // {"Flag":102} for an unknown account or a wrong digest.
    std::string Answer(const std::string& account, const std::string& digest);

private:
    // Reads the file into m_accounts; false (with `error`, the accounts kept) when it is
    // missing or not a JSON object.
    bool ReadLocked(std::string& error);
    bool ReloadIfChangedLocked();

    std::string m_path;
    std::mutex m_mutex;
    Json::Value m_accounts;
    long long m_loadedStamp = -1;
};
