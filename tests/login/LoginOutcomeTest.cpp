#include "LoginTestEnvironment.h"
#include "account/AccountFile.h"
#include "account/LoginSession.h"
#include "account/VideoParam.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/FileIo.h"
#include "telemetry/LoginRecord.h"
#include "telemetry/PublishRecord.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

using zeltest::LoginTestEnvironment;

// Every outcome of the reply table, end to end: the session's GET through the HTTP client to
// the room service, the reply handling, the message box, the account file, the records, and
// the usage record as the collection service received it.
constexpr const char* kAccounts = R"({
  "full": {"password": "pw-full", "reply": {
      "Flag": 100, "Uin": "u-100", "ChatUrl": "http:\\/\\/chat.zel.test\\/r?id=1",
      "ChatTabName": "Room chat", "PubUrlPub": "pub", "Domain": "zel.test",
      "PublishRoomInfo": "live", "StrKey": "key-1", "PubWay": "rtmp", "stream": "s-full",
      "ADSampleRate": "48000", "ADBitperSample": "24", "ADBitRate": "64", "ADChannels": "1",
      "ADVolum": "50", "VDFPS": "12", "VFFPS": "24", "VCFPS": "20", "VDBitRate": "800",
      "VFBitRate": "900", "VCBitRate": "700", "VDIntervalSecond": "4", "BFrameCount": "2",
      "MaxOutResolution": "1280*720", "VBRQuality": "3", "VBRFQuality": "6", "CQuality": "7"}},
  "bare": {"password": "pw", "reply": {"Flag": 100}},
  "zeldemo": {"password": "pw", "reply": {"Flag": 100, "Uin": "u-demo", "stream": "demo"}},
  "frozen": {"password": "pw", "reply": {"Flag": 104}},
  "locked": {"password": "pw", "reply": {"Flag": 103}},
  "textflag": {"password": "pw", "reply": {"Flag": "100", "stream": "x"}},
  "realflag": {"password": "pw", "replyText": "{\"Flag\": 100.0}"},
  "badtype": {"password": "pw", "reply": {"Flag": 100, "VDFPS": 15, "stream": "x"}},
  "notobject": {"password": "pw", "replyText": "[100]"},
  "notjson": {"password": "pw", "replyText": "<html>busy</html>"}
})";

// The members of the room record that a Flag-100 reply maps, and the user id it leaves.
struct MappedRoom {
    std::string chatUrl, chatTabName /* UTF-8 */, pubUrlPub, domain, publishRoomInfo, strKey,
        pubWay, stream;
    int adSampleRate, adBitperSample, adBitRate, vdFps, vfFps, vcFps, vdBitRate, vfBitRate,
        vcBitRate, vdIntervalSecond, bFrameCount, maxWidth, maxHeight;
    bool vbr;
    int quality, fQuality, cQuality;
    std::string uin;
};

void CheckRoom(const VideoParam& room, const MappedRoom& e) {
    EXPECT_EQ(room.strChatUrl, e.chatUrl);
    EXPECT_EQ(room.strChatTabName, Utf8ToAnsi(e.chatTabName));
    EXPECT_EQ(room.strmqPubUrlPub, e.pubUrlPub);
    EXPECT_EQ(room.strDomain, e.domain);
    EXPECT_EQ(room.PublishRoomInfo, e.publishRoomInfo);
    EXPECT_EQ(room.StrKey, e.strKey);
    EXPECT_EQ(room.PubWay, e.pubWay);
    EXPECT_EQ(room.stream, e.stream);
    EXPECT_EQ(room.ADSampleRate, e.adSampleRate);
    EXPECT_EQ(room.ADBitperSample, e.adBitperSample);
    EXPECT_EQ(room.ADBitRate, e.adBitRate);
    EXPECT_EQ(room.VDFPS, e.vdFps);
    EXPECT_EQ(room.VFFPS, e.vfFps);
    EXPECT_EQ(room.VCFPS, e.vcFps);
    EXPECT_EQ(room.VDBitRate, e.vdBitRate);
    EXPECT_EQ(room.VFBitRate, e.vfBitRate);
    EXPECT_EQ(room.VCBitRate, e.vcBitRate);
    EXPECT_EQ(room.VDIntervalSencond, e.vdIntervalSecond);
    EXPECT_EQ(room.BFrameCount, e.bFrameCount);
    EXPECT_EQ(room.MaxVDWidth, e.maxWidth);
    EXPECT_EQ(room.MaxVDHeight, e.maxHeight);
    EXPECT_EQ(room.bVBR, e.vbr);
    EXPECT_EQ(room.Quality, e.quality);
    EXPECT_EQ(room.FQuality, e.fQuality);
    EXPECT_EQ(room.CQuality, e.cQuality);
    EXPECT_EQ(TheUserSettings().Uin, e.uin);
    // Whatever the reply: the key-frame count restarts, the rest is never the reply's.
    EXPECT_EQ(room.VDInterval, 0);
    EXPECT_EQ(room.ADChannels, 2); // ADChannels and ADVolum are read, not applied
    EXPECT_EQ(room.ADVolume, 0);
    EXPECT_EQ(room.VDWidth, 640);
    EXPECT_EQ(room.VD_QMin, 30);
    EXPECT_EQ(TheUserSettings().ROOMID, "");
}

enum class FileAfter { Written, Deleted, Kept };
enum class RecordSent { None, Failed, Completed };

struct OutcomeCase {
    const char* name;
    std::string account;
    std::string password;
    std::optional<std::u16string> message; // caption "提示" when shown
    bool completes;
    FileAfter accountFile;
    RecordSent record;
    std::optional<MappedRoom> room; // after the reply, when given
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

class LoginOutcome : public testing::TestWithParam<OutcomeCase> {
protected:
    void SetUp() override { ASSERT_TRUE(env.Start(kAccounts)); }
    LoginTestEnvironment env;
};

TEST_P(LoginOutcome, StoresShowsAndReportsAsTheReplySays) {
    const OutcomeCase& c = GetParam();
    const std::string accountFile = AccountFilePath(c.account);
    env.WriteAccountFile(c.account, "cached-stream");
    TheVideoParam().stream = "before";
    TheUserSettings().Uin = "old-uin";

    EXPECT_TRUE(env.session.Login(c.account, c.password));
    env.session.Wait();

    const auto boxes = env.MessageBoxes();
    if (c.message) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, *c.message);
        EXPECT_EQ(boxes[0].caption, u"提示");
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(env.owner.completions, c.completes ? 1 : 0);

    switch (c.accountFile) {
    case FileAfter::Written:
        EXPECT_EQ(env.AccountFileStream(c.account), TheVideoParam().stream);
        EXPECT_EQ(TheVideoParam().AccountFile(), accountFile);
        EXPECT_EQ(TheUserSettings().USERID, c.account);
        EXPECT_EQ(TheUserSettings().USERPWD, c.password);
        break;
    case FileAfter::Deleted:
        EXPECT_FALSE(PathExists(accountFile));
        EXPECT_EQ(TheVideoParam().stream, "before");
        break;
    case FileAfter::Kept:
        EXPECT_EQ(env.AccountFileStream(c.account), "cached-stream");
        EXPECT_EQ(TheVideoParam().stream, "before");
        EXPECT_EQ(TheUserSettings().USERID, "");
        EXPECT_EQ(TheUserSettings().Uin, "old-uin");
        break;
    }
    if (c.room) {
        CheckRoom(TheVideoParam(), *c.room);
    }

    const auto records = env.ReceivedLoginRecords(c.record == RecordSent::None ? 0 : 1);
    if (c.record == RecordSent::None) {
        EXPECT_TRUE(records.empty());
    } else {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["Content"]["AuthRes"].asBool(), c.record == RecordSent::Completed);
        EXPECT_EQ(records[0]["Content"]["Account"].asString(), c.account);
        EXPECT_EQ(records[0]["Content"]["AuthTime"].asInt(), TheLoginRecord().AuthTime);
        EXPECT_EQ(records[0]["Topic"].asString(), "ZEL_LoginRecord");
    }
}

// The chat URL loses its backslashes.
const MappedRoom kFullRoom{.chatUrl = "http://chat.zel.test/r?id=1",
                           .chatTabName = "Room chat",
                           .pubUrlPub = "pub",
                           .domain = ".zel.test",
                           .publishRoomInfo = "live",
                           .strKey = "key-1",
                           .pubWay = "rtmp",
                           .stream = "s-full",
                           .adSampleRate = 48000,
                           .adBitperSample = 24,
                           .adBitRate = 64000,
                           .vdFps = 12,
                           .vfFps = 24,
                           .vcFps = 20,
                           .vdBitRate = 800000,
                           .vfBitRate = 900000,
                           .vcBitRate = 700000,
                           .vdIntervalSecond = 4,
                           .bFrameCount = 2,
                           .maxWidth = 1280,
                           .maxHeight = 720,
                           .vbr = true,
                           .quality = 3,
                           .fQuality = 6,
                           .cQuality = 7,
                           .uin = "u-100"};
// Absent members give their defaults; the chat tab name, the qualities and the Uin (an empty
// one does not replace it) keep what they were.
const MappedRoom kBareRoom{.chatUrl = "",
                           .chatTabName = "聊天",
                           .pubUrlPub = "",
                           .domain = ".",
                           .publishRoomInfo = "",
                           .strKey = "",
                           .pubWay = "",
                           .stream = "",
                           .adSampleRate = 44100,
                           .adBitperSample = 16,
                           .adBitRate = 32000,
                           .vdFps = 10,
                           .vfFps = 25,
                           .vcFps = 15,
                           .vdBitRate = 500000,
                           .vfBitRate = 500000,
                           .vcBitRate = 500000,
                           .vdIntervalSecond = 3,
                           .bFrameCount = 0,
                           .maxWidth = 0,
                           .maxHeight = 0,
                           .vbr = false,
                           .quality = 0,
                           .fQuality = 0,
                           .cQuality = 0,
                           .uin = "old-uin"};

INSTANTIATE_TEST_SUITE_P(
    Replies, LoginOutcome,
    testing::Values(OutcomeCase{"Flag100", "full", "pw-full", std::nullopt, true,
                                FileAfter::Written, RecordSent::Completed, kFullRoom},
                    OutcomeCase{"Flag100Alone", "bare", "pw", std::nullopt, true,
                                FileAfter::Written, RecordSent::Completed, kBareRoom},
                    OutcomeCase{"Flag104", "frozen", "pw", u"当前用户已经被冻结！", false,
                                FileAfter::Deleted, RecordSent::None, std::nullopt},
                    OutcomeCase{"Flag103", "locked", "pw", u"用户名或者密码错误！", false,
                                FileAfter::Deleted, RecordSent::None, std::nullopt},
                    OutcomeCase{"Flag102WrongPassword", "full", "not-it", u"用户名或者密码错误！",
                                false, FileAfter::Deleted, RecordSent::None, std::nullopt},
                    OutcomeCase{"FlagAsText", "textflag", "pw", u"请求数据失败！", false,
                                FileAfter::Kept, RecordSent::Failed, std::nullopt},
                    OutcomeCase{"FlagAsRealNumber", "realflag", "pw", u"请求数据失败！", false,
                                FileAfter::Kept, RecordSent::Failed, std::nullopt},
                    OutcomeCase{"NotJson", "notjson", "pw", u"请求数据失败！", false,
                                FileAfter::Kept, RecordSent::Failed, std::nullopt},
                    // A member of the wrong type stores nothing, and the login still completes.
                    OutcomeCase{"WrongMemberType", "badtype", "pw",
                                u"请求数据解析异常,请检查设置参数！", true, FileAfter::Kept,
                                RecordSent::Completed, std::nullopt},
                    OutcomeCase{"JsonButNoObject", "notobject", "pw",
                                u"请求数据解析异常,请检查设置参数！", true, FileAfter::Kept,
                                RecordSent::Completed, std::nullopt}),
    [](const testing::TestParamInfo<OutcomeCase>& param) { return std::string(param.param.name); });

// With the login service down the reply is empty: no message, the room comes back from the
// account file, and the failed attempt is still reported.
TEST(LoginOutcomeServiceDown, ReadsTheAccountFileBackAndReportsTheFailure) {
    LoginTestEnvironment env;
    ASSERT_TRUE(env.Start(kAccounts));
    env.StopLoginService();
    env.WriteAccountFile("zeldemo", "cached-stream");
    TheVideoParam().stream = "before";

    EXPECT_TRUE(env.session.Login("zeldemo", "pw"));
    env.session.Wait();

    EXPECT_TRUE(env.MessageBoxes().empty());
    EXPECT_EQ(env.owner.completions, 0);
    EXPECT_EQ(TheVideoParam().stream, "cached-stream");
    const auto records = env.ReceivedLoginRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]["Content"]["AuthRes"].asBool());
    EXPECT_GE(records[0]["Content"]["AuthTime"].asInt(), 0);
}

// A blank inside the typed account is not sent, but the account file, USERID and the usage
// record keep it; the command-line form sends its value as it is and remembers no password.
TEST(LoginOutcomeAccountName, BlanksLeaveTheRequestOnlyAndDigestLoginsForgetThePassword) {
    LoginTestEnvironment env;
    ASSERT_TRUE(env.Start(kAccounts));

    EXPECT_TRUE(env.session.Login("zel demo", "pw"));
    env.session.Wait();
    EXPECT_EQ(env.owner.completions, 1);
    EXPECT_EQ(TheUserSettings().USERID, "zel demo");
    EXPECT_EQ(TheUserSettings().USERPWD, "pw");
    EXPECT_EQ(env.AccountFileStream("zel demo"), "demo");
    EXPECT_FALSE(PathExists(AccountFilePath("zeldemo")));

    EXPECT_TRUE(env.session.LoginWithDigest("zeldemo", MD5Hex("pw")));
    env.session.Wait();
    EXPECT_EQ(env.owner.completions, 2);
    EXPECT_EQ(TheUserSettings().USERID, "zeldemo");
    EXPECT_EQ(TheUserSettings().USERPWD, "");

    const auto records = env.ReceivedLoginRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["Content"]["Account"].asString(), "zel demo");
    EXPECT_EQ(records[0]["ADUin"].asString(), "u-demo");
    EXPECT_EQ(records[1]["Content"]["Account"].asString(), "zeldemo");

    // The usage records keep at most 259 bytes of an account name.
    const std::string longName(300, 'a');
    EXPECT_TRUE(env.session.Login(longName, "pw"));
    env.session.Wait();
    EXPECT_EQ(TheLoginRecord().Account, longName.substr(0, 259));
    EXPECT_EQ(ThePublishRecord().Account, longName.substr(0, 259));
}

} // namespace
