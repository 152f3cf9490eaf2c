// Any bytes as the login service's reply, through the reply handling: it never fails, and
// whatever it stores stays within the records' bounds (a reply cannot make a file grow).
#include "FuzzScratch.h"
#include "account/AccountFile.h"
#include "account/LoginReplyHandler.h"
#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "config/UserSettings.h"
#include "platform/FileIo.h"
#include "telemetry/CUsageReporter.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr const char* kAccount = "fuzz";

bool Within(const std::string& text, std::size_t bytes) {
    return text.size() <= bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string scratch = FuzzScratchDir();
    ::setenv("ZEL_FILES_DIR", scratch.c_str(), 1);
    ::setenv("ZEL_USER_CONFIG_DIR", (scratch + "/keys").c_str(), 1);
    // Usage records go nowhere: an address without a host fails at once, without a peer.
    std::ofstream(scratch + "/zelcast.ini") << "[Endpoints]\nCollectionBaseUrl=\n";
    AppSettings::Instance().Reload();
    static CUsageReporter reporter;
    SetTheUsageReporter(&reporter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    TheVideoParam() = VideoParam();
    const LoginReplyHandler handler([](const std::u16string&) { return true; });
    if (handler.OnResponse(reply, kAccount, "pw") == LoginReplyHandler::Outcome::Abandoned) {
        std::abort(); // nobody abandoned anything
    }
    const VideoParam& room = TheVideoParam();
    for (const std::string* text :
         {&room.strChatUrl, &room.PublishRoomInfo, &room.StrKey, &room.PubWay, &room.stream,
          &room.strmqPubUrlPub, &room.strChatTabName, &room.strDomain}) {
        if (!Within(*text, 254)) {
            std::abort();
        }
    }
    if (!Within(TheUserSettings().Uin, 259)) {
        std::abort();
    }
    std::string file;
    if (PathExists(AccountFilePath(kAccount)) &&
        !ReadFileBounded(AccountFilePath(kAccount), 64 * 1024, file)) {
        std::abort(); // the account file stays small whatever the reply
    }
    return 0;
}
