#include "account/AccountFile.h"

#include "account/VideoParam.h"
#include "net/TextHelpers.h"
#include "platform/AppPaths.h"
#include "platform/FileIo.h"

#include <cstdio>

namespace {

// The longest file name the file systems take.
constexpr std::size_t kMaxFileNameBytes = 255;
// Of a longer name, this much of its encoded form is kept, in front of "~" and the digest of
// the name: readable, stable and still one file per name ("~" never occurs in an encoded name).
constexpr std::size_t kKeptPrefixBytes = 200;

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

std::string GetUserDir() {
    return FilesDir() + "/usr/";
}

std::string AccountFileName(const std::string& account) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < account.size(); ++i) {
        auto c = static_cast<unsigned char>(account[i]);
        if (IsPlainNameByte(c) && !(i == 0 && c == '.')) {
            name.push_back(static_cast<char>(c));
        } else {
            name.push_back('%');
            name.push_back(kHex[c >> 4]);
            name.push_back(kHex[c & 15]);
        }
    }
    if (name.size() <= kMaxFileNameBytes) {
        return name;
    }
    std::size_t keep = kKeptPrefixBytes;
    const std::size_t escape = name.rfind('%', keep - 1);
    if (escape != std::string::npos && escape + 3 > keep) {
        keep = escape; // no "%XX" cut in two
    }
    return name.substr(0, keep) + "~" + MD5Hex(account);
}

std::string AccountFilePath(const std::string& account) {
    // An empty name would name the folder itself.
    return account.empty() ? std::string() : GetUserDir() + AccountFileName(account);
}

void SaveRoomCache(const std::string& account) {
    if (account.empty()) {
        TheVideoParam().UseAccountFile(""); // nothing is kept for a login without a name
        return;
    }
    // The account files hold stream keys: the folder is the user's own, also when it was made
    // with a looser mode before.
    MakeOwnerOnlyDirectory(GetUserDir());
    TheVideoParam().SaveToIni(AccountFilePath(account));
}

void DeleteRoomCache(const std::string& account) {
    std::string path = AccountFilePath(account);
    if (IsExistingFile(path)) {
        std::remove(path.c_str());
    }
}
