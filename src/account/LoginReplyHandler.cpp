#include "account/LoginReplyHandler.h"

#include "account/AccountFile.h"
#include "account/VideoParam.h"
#include "config/NumberText.h"
#include "config/UserSettings.h"
#include "telemetry/CUsageReporter.h"
#include "telemetry/LoginRecord.h"

#include <algorithm>
#include <json/reader.h>
#include <json/value.h>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// What a Flag-100 reply carries, read completely before anything is stored, so that a member
// of the wrong type leaves the records as they were.
struct ReplyValues {
    std::string ChatUrl, Uin, ChatTabName, PubUrlPub, Domain, PublishRoomInfo, StrKey, PubWay,
        stream, MaxOutResolution;
    int ADSampleRate = 0, ADBitperSample = 0, ADBitRate = 0, VDFPS = 0, VFFPS = 0, VCFPS = 0,
        VDBitRate = 0, VDIntervalSecond = 0, BFrameCount = 0, VBRQuality = 0, VFBitRate = 0,
        VBRFQuality = 0, VCBitRate = 0, CQuality = 0;
};

// What the records keep of a reply's text: the account file's 254 bytes for the room's texts,
// the user settings' 259 for the user id. A reply cannot make a file grow without bound.
constexpr std::size_t kRoomTextBytes = 254;
constexpr std::size_t kUserTextBytes = 259;

// A text member: numbers and booleans read as their text, arrays and objects raise.
std::string TextMember(const Json::Value& root, const char* key,
                       std::size_t limit = kRoomTextBytes) {
    const Json::Value& member = root[key];
    return member.isNull() ? std::string() : member.asString().substr(0, limit);
}

// A number member travels as a JSON string read like atoi; any other type but null raises.
int NumberMember(const Json::Value& root, const char* key, int absent) {
    const Json::Value& member = root[key];
    if (member.isNull()) {
        return absent;
    }
    if (!member.isString()) {
        throw std::runtime_error(std::string("login reply member ") + key + " is not a string");
    }
    return AtoiLike(member.asString());
}

// The reply gives bit rates in kbit/s; a value too large for the record stops at its limit.
int KilobitsToBits(int kilobits) {
    return ClampedProduct(kilobits, 1000);
}

ReplyValues ReadReply(const Json::Value& root) {
    ReplyValues v;
    v.ChatUrl = TextMember(root, "ChatUrl", std::string::npos);
    std::erase(v.ChatUrl, '\\');
    v.ChatUrl.resize(std::min(v.ChatUrl.size(), kRoomTextBytes));
    v.Uin = TextMember(root, "Uin", kUserTextBytes);
    v.ChatTabName = TextMember(root, "ChatTabName");
    v.PubUrlPub = TextMember(root, "PubUrlPub");
    v.Domain = TextMember(root, "Domain", kRoomTextBytes - 1); // SetDomain may add a "."
    v.PublishRoomInfo = TextMember(root, "PublishRoomInfo");
    v.StrKey = TextMember(root, "StrKey");
    v.PubWay = TextMember(root, "PubWay");
    v.stream = TextMember(root, "stream");
    v.ADSampleRate = NumberMember(root, "ADSampleRate", 44100);
    v.ADBitperSample = NumberMember(root, "ADBitperSample", 16);
    v.ADBitRate = KilobitsToBits(NumberMember(root, "ADBitRate", 32));
    v.VDFPS = NumberMember(root, "VDFPS", 10);
    v.VFFPS = NumberMember(root, "VFFPS", 25);
    v.VCFPS = NumberMember(root, "VCFPS", 15);
    v.VDBitRate = KilobitsToBits(NumberMember(root, "VDBitRate", 500));
    v.VDIntervalSecond = NumberMember(root, "VDIntervalSecond", 3);
    v.BFrameCount = NumberMember(root, "BFrameCount", 0);
    v.MaxOutResolution = TextMember(root, "MaxOutResolution", std::string::npos);
    v.VBRQuality = NumberMember(root, "VBRQuality", 0);
    v.VFBitRate = KilobitsToBits(NumberMember(root, "VFBitRate", 500));
    v.VBRFQuality = NumberMember(root, "VBRFQuality", 0);
    v.VCBitRate = KilobitsToBits(NumberMember(root, "VCBitRate", 500));
    v.CQuality = NumberMember(root, "CQuality", 0);
    // Read and left unused, as the record keeps its own channel count and volume.
    NumberMember(root, "ADChannels", 0);
    NumberMember(root, "ADVolum", 0);
    return v;
}

void StoreUserValues(const ReplyValues& v, const std::string& account,
                     const std::string& rememberedPassword) {
    UserSettings& settings = TheUserSettings();
    if (!v.Uin.empty()) {
        settings.Uin = v.Uin;
    }
    TheUsageReporter().SetADUin(v.Uin);
    settings.SetAccount(account, rememberedPassword, "");
}

void StoreRoomValues(const ReplyValues& v) {
    VideoParam& room = TheVideoParam();
    if (!v.ChatTabName.empty()) {
        room.strChatTabName = v.ChatTabName;
    }
    room.strChatUrl = v.ChatUrl;
    room.PublishRoomInfo = v.PublishRoomInfo;
    room.strmqPubUrlPub = v.PubUrlPub;
    room.StrKey = v.StrKey;
    room.PubWay = v.PubWay;
    room.stream = v.stream;
    room.SetDomain(v.Domain);
    room.ADSampleRate = v.ADSampleRate;
    room.ADBitperSample = v.ADBitperSample;
    room.ADBitRate = v.ADBitRate;
    room.VDFPS = v.VDFPS;
    room.VFFPS = v.VFFPS;
    room.VCFPS = v.VCFPS;
    room.VDBitRate = v.VDBitRate;
    room.VFBitRate = v.VFBitRate;
    room.VCBitRate = v.VCBitRate;
    room.BFrameCount = v.BFrameCount;
    room.VDIntervalSencond = v.VDIntervalSecond;
    room.VDInterval = 0;
    room.SetMaxOutResolution(v.MaxOutResolution);
    if (v.VBRQuality > 0) {
        room.bVBR = true;
        room.Quality = v.VBRQuality;
    }
    if (v.VBRFQuality > 0) {
        room.FQuality = v.VBRFQuality;
    }
    if (v.CQuality > 0) {
        room.CQuality = v.CQuality;
    }
}

void PostFailedLogin() {
    LoginRecord& record = TheLoginRecord();
    record.AuthRes = false;
    TheUsageReporter().PostLoginRecord(record);
}

// Comments allowed, any value as the root. A reply that does not parse completely (a body
// cut after a good start, say) gives nothing: what the parser delivered of it would read as a
// login whose missing members blank the room.
std::optional<Json::Value> ParseReply(const std::string& reply) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, nullptr)) {
        return std::nullopt;
    }
    return root;
}

// Flag matches only as a JSON integer: the text "100" or the number 100.0 match nothing.
bool FlagIs(const Json::Value& flag, int code) {
    return (flag.type() == Json::intValue || flag.type() == Json::uintValue) &&
           flag.asLargestInt() == code;
}

} // namespace

LoginReplyHandler::LoginReplyHandler(ShowMessageFn showMessage)
    : m_showMessage(std::move(showMessage)) {}

LoginReplyHandler::Outcome
LoginReplyHandler::OnResponse(const std::string& reply, const std::string& account,
                              const std::string& rememberedPassword) const {
    if (reply.empty()) { // the request failed: the room comes from the account file
        PostFailedLogin();
        TheVideoParam().LoadFromIni(AccountFilePath(account));
        return Outcome::Failed;
    }
    try {
        const std::optional<Json::Value> parsed = ParseReply(reply);
        if (!parsed) {
            return OnUnreadableReply();
        }
        const Json::Value& root = *parsed;
        const Json::Value& flag = root["Flag"]; // a root that is no object raises here
        if (FlagIs(flag, 104)) {
            if (!m_showMessage(u"当前用户已经被冻结！")) {
                return Outcome::Abandoned;
            }
            DeleteRoomCache(account);
            return Outcome::Failed;
        }
        if (FlagIs(flag, 103) || FlagIs(flag, 102)) {
            if (!m_showMessage(u"用户名或者密码错误！")) {
                return Outcome::Abandoned;
            }
            DeleteRoomCache(account);
            return Outcome::Failed;
        }
        if (!FlagIs(flag, 100)) {
            return OnUnreadableReply();
        }
        const ReplyValues values = ReadReply(root);
        StoreUserValues(values, account, rememberedPassword);
        StoreRoomValues(values);
        SaveRoomCache(account);
    } catch (...) {
        // The login completes with whatever the records already held, but for this account:
        // its guidance flag and recording settings, not the previous account's.
        if (!m_showMessage(u"请求数据解析异常,请检查设置参数！")) {
            return Outcome::Abandoned;
        }
        TheVideoParam().UseAccountFile(AccountFilePath(account));
    }
    return Outcome::Completed;
}

LoginReplyHandler::Outcome LoginReplyHandler::OnUnreadableReply() const {
    if (!m_showMessage(u"请求数据失败！")) {
        return Outcome::Abandoned;
    }
    PostFailedLogin();
    return Outcome::Failed;
}
