/*
 * Decides the reply to a login from a JSON file of accounts held in memory. Answer takes the
 * mutex, compares the file's stamp with that of the last successful read, reads the file again if
 * they differ, and only then checks the digest. Load does the first read under the same mutex and
 * reports failure to its caller, whereas a failed reread leaves the earlier accounts in use.
 */
#include "AccountBook.h"

#include "CompactJson.h"
#include "Md5.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <json/reader.h>
#include <sstream>
#include <sys/stat.h>

namespace {

const char* const kRefused = "{\"Flag\":102}";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Changes of content or time stamp; nanoseconds so that two writes in one second count.
long long FileStamp(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec +
           static_cast<long long>(info.st_size) * 7919;
}

// A string pwdDigest wins over a plain password, which is hashed here. With neither, the result is
// empty and Answer refuses the login.
std::string ExpectedDigest(const Json::Value& entry) {
    if (entry["pwdDigest"].isString()) {
        return Lower(entry["pwdDigest"].asString());
    }
    if (entry["password"].isString()) {
        return Md5Hex(entry["password"].asString());
    }
    return "";
}

} // namespace

AccountBook::AccountBook(std::string path) : m_path(std::move(path)) {}

bool AccountBook::Load(std::string& error) {
    std::lock_guard lock(m_mutex);
    return ReadLocked(error);
}

bool AccountBook::ReadLocked(std::string& error) {
    // Stamped before reading: an edit made while the file is read shows as a change next time.
    const long long stamp = FileStamp(m_path);
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        error = "cannot read " + m_path;
        return false;
    }
    Json::CharReaderBuilder reader;
    Json::Value accounts;
    std::string parseError;
    if (!Json::parseFromStream(reader, in, &accounts, &parseError) || !accounts.isObject()) {
        error = m_path + " is not a JSON object of accounts: " + parseError;
        return false;
    }
    // Both members change only after a full parse, so a failed reread keeps the old stamp too and
    // the next Answer tries again.
    m_accounts = std::move(accounts);
    m_loadedStamp = stamp;
    return true;
}

bool AccountBook::ReloadIfChangedLocked() {
    if (FileStamp(m_path) == m_loadedStamp) {
        return true;
    }
    std::string error;
    if (!ReadLocked(error)) {
        // A half-written file while someone edits it: keep answering from the last good one.
        std::cerr << "zel-roomservice: keeping the previous accounts; " << error << "\n";
        return false;
    }
    return true;
}

std::string AccountBook::Answer(const std::string& account, const std::string& digest) {
    std::lock_guard lock(m_mutex);
    ReloadIfChangedLocked();
    // isMember is asked first because operator[] on a non-const Json::Value would insert a null
    // member for an unknown name.
    if (!m_accounts.isMember(account) || !m_accounts[account].isObject()) {
        return kRefused;
    }
    const Json::Value& entry = m_accounts[account];
    const std::string expected = ExpectedDigest(entry);
    // Without the empty test, an entry with no password would accept an empty digest.
    if (expected.empty() || expected != Lower(digest)) {
        return kRefused;
    }
    // replyText wins over reply; an entry with neither answers {}.
    if (entry["replyText"].isString()) {
        return entry["replyText"].asString();
    }
    return CompactJson(entry.isMember("reply") ? entry["reply"] : Json::Value(Json::objectValue));
}
