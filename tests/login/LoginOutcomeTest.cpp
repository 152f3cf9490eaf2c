#include "LoginTestEnvironment.h"
#include "ScriptedHttpServer.h"
#include "TestCertificates.h"
#include "TlsTunnel.h"
#include "account/AccountFile.h"
#include "account/LoginReplyHandler.h"
#include "account/LoginSession.h"
#include "account/VideoParam.h"
#include "config/IniFile.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/FileIo.h"
#include "telemetry/LoginRecord.h"
#include "telemetry/PublishRecord.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <type_traits>
#include <unistd.h>
#include <vector>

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

// What a Flag-100 reply leaves in the records, one row per member: after the reply of "full"
// (every member given) and after that of "bare" (Flag alone: absent members give their
// defaults; the chat tab name, the qualities and a non-empty Uin keep what they were).
enum class MappedReply { Full, Bare };

struct MappedMember {
    const char* name;
    std::function<std::string()> read;
    std::string afterFull;
    std::string afterBare;
};

template <typename T> std::function<std::string()> Room(T VideoParam::*field) {
    return [field] {
        if constexpr (std::is_same_v<T, std::string>) {
            return TheVideoParam().*field;
        } else {
            return std::to_string(TheVideoParam().*field);
        }
    };
}

const std::vector<MappedMember>& MappedMembers() {
    static const std::vector<MappedMember> rows = {
        {"strChatUrl", Room(&VideoParam::strChatUrl), "http://chat.zel.test/r?id=1", ""},
        {"strChatTabName", Room(&VideoParam::strChatTabName), "Room chat", Utf8ToAnsi("聊天")},
        {"strmqPubUrlPub", Room(&VideoParam::strmqPubUrlPub), "pub", ""},
        {"strDomain", Room(&VideoParam::strDomain), ".zel.test", "."},
        {"PublishRoomInfo", Room(&VideoParam::PublishRoomInfo), "live", ""},
        {"StrKey", Room(&VideoParam::StrKey), "key-1", ""},
        {"PubWay", Room(&VideoParam::PubWay), "rtmp", ""},
        {"stream", Room(&VideoParam::stream), "s-full", ""},
        {"ADSampleRate", Room(&VideoParam::ADSampleRate), "48000", "44100"},
        {"ADBitperSample", Room(&VideoParam::ADBitperSample), "24", "16"},
        {"ADBitRate", Room(&VideoParam::ADBitRate), "64000", "32000"},
        {"ADChannels", Room(&VideoParam::ADChannels), "2", "2"}, // read, not applied
        {"ADVolume", Room(&VideoParam::ADVolume), "0", "0"},
        {"VDFPS", Room(&VideoParam::VDFPS), "12", "10"},
        {"VFFPS", Room(&VideoParam::VFFPS), "24", "25"},
        {"VCFPS", Room(&VideoParam::VCFPS), "20", "15"},
        {"VDBitRate", Room(&VideoParam::VDBitRate), "800000", "500000"},
        {"VFBitRate", Room(&VideoParam::VFBitRate), "900000", "500000"},
        {"VCBitRate", Room(&VideoParam::VCBitRate), "700000", "500000"},
        {"VDIntervalSencond", Room(&VideoParam::VDIntervalSencond), "4", "3"},
        {"VDInterval", Room(&VideoParam::VDInterval), "0", "0"},
        {"BFrameCount", Room(&VideoParam::BFrameCount), "2", "0"},
        {"MaxVDWidth", Room(&VideoParam::MaxVDWidth), "1280", "0"},
        {"MaxVDHeight", Room(&VideoParam::MaxVDHeight), "720", "0"},
        {"bVBR", Room(&VideoParam::bVBR), "1", "0"},
        {"Quality", Room(&VideoParam::Quality), "3", "0"},
        {"FQuality", Room(&VideoParam::FQuality), "6", "0"},
        {"CQuality", Room(&VideoParam::CQuality), "7", "0"},
        {"VDWidth", Room(&VideoParam::VDWidth), "640", "640"}, // never from the reply
        {"VD_QMin", Room(&VideoParam::VD_QMin), "30", "30"},
        {"Uin", [] { return TheUserSettings().Uin; }, "u-100", "old-uin"},
        {"ROOMID", [] { return TheUserSettings().ROOMID; }, "", ""},
    };
    return rows;
}

void CheckMappedMembers(MappedReply reply) {
    for (const MappedMember& member : MappedMembers()) {
        EXPECT_EQ(member.read(), reply == MappedReply::Full ? member.afterFull : member.afterBare)
            << member.name;
    }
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
    std::optional<MappedReply> mapped; // the records after a Flag-100 reply, when given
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
    if (c.mapped) {
        CheckMappedMembers(*c.mapped);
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

INSTANTIATE_TEST_SUITE_P(
    Replies, LoginOutcome,
    testing::Values(OutcomeCase{"Flag100", "full", "pw-full", std::nullopt, true,
                                FileAfter::Written, RecordSent::Completed, MappedReply::Full},
                    OutcomeCase{"Flag100Alone", "bare", "pw", std::nullopt, true,
                                FileAfter::Written, RecordSent::Completed, MappedReply::Bare},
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

// The login over HTTPS (stunnel in front of the room service, the CA file setting naming the
// test authority): a trusted certificate logs in; one for another host is a failed request,
// handled as a dead service (the room from the account file, no message), and sends nothing.
TEST(LoginOutcomeHttps, LogsInOverATrustedCertificateOnly) {
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "wrong host");
        LoginTestEnvironment env;
        ASSERT_TRUE(env.Start(kAccounts));
        zeltest::TempDir dir{"zellogintls"};
        zeltest::TestCertificates certificates(dir.Path());
        ASSERT_TRUE(certificates.Ok());
        const auto tunnel = zeltest::TlsTunnel::Start(
            certificates.Issue({"login", trusted ? "127.0.0.1" : "other.example"}),
            env.LoginPort());
        ASSERT_NE(tunnel, nullptr);
        const std::string host = "127.0.0.1:" + std::to_string(tunnel->Port());
        ASSERT_TRUE(zeltest::WriteTextFile(env.Files().File("HtmlURL.ini"),
                                           "[PARAMS]\nURL=https://" + host +
                                               "/dev_wx/wpd/index.php?r=login/ChatBlockAuth\n"));
        env.UseLoginHost(host, "[Tls]\nCaFile=" + certificates.CaFile() + "\n");
        env.WriteAccountFile("zeldemo", "cached-stream");
        LoginSession session(env.owner); // made after the settings: it takes the CA file
        session.SetBaseUrl(env.LoginBaseUrl());
        ASSERT_EQ(env.LoginBaseUrl().rfind("https://", 0), 0u);

        EXPECT_TRUE(session.Login("zeldemo", "pw"));
        session.Wait();

        EXPECT_TRUE(env.MessageBoxes().empty());
        EXPECT_EQ(env.owner.completions, trusted ? 1 : 0);
        EXPECT_EQ(TheVideoParam().stream, trusted ? "demo" : "cached-stream");
    }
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
    // Each record is posted on a thread of its own: the first must be in before the second
    // login, or the two may arrive either way round.
    ASSERT_EQ(env.ReceivedLoginRecords(1).size(), 1u);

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

// A reply with huge texts leaves each stored text at its record's bound (254 bytes for the
// room, 259 for the user id), so the account file stays small; and an account file too large
// to read is set aside and written afresh instead of freezing for good.
TEST(LoginOutcomeHugeReply, StoredTextsAreBoundedAndAnOversizedAccountFileIsReplaced) {
    const std::string huge(200000, 'h');
    LoginTestEnvironment env;
    ASSERT_TRUE(env.Start(R"({"big": {"password": "pw", "reply": {"Flag": 100, "Uin": ")" + huge +
                          R"(", "ChatTabName": ")" + huge + R"(", "StrKey": ")" + huge +
                          R"(", "Domain": ")" + huge + R"(", "stream": "s-big"}}})"));
    env.WriteAccountFile("big", "old");
    ASSERT_EQ(::truncate(AccountFilePath("big").c_str(), 17 * 1024 * 1024), 0);

    EXPECT_TRUE(env.session.Login("big", "pw"));
    env.session.Wait();
    EXPECT_EQ(env.owner.completions, 1);
    EXPECT_EQ(TheVideoParam().strChatTabName, huge.substr(0, 254));
    EXPECT_EQ(TheVideoParam().StrKey, huge.substr(0, 254));
    EXPECT_EQ(TheVideoParam().strDomain, "." + huge.substr(0, 253));
    EXPECT_EQ(TheUserSettings().Uin, huge.substr(0, 259));
    EXPECT_EQ(env.AccountFileStream("big"), "s-big");
    std::string file;
    EXPECT_TRUE(ReadFileBounded(AccountFilePath("big"), 16 * 1024, file));
    EXPECT_TRUE(PathExists(AccountFilePath("big") + ".unreadable"));
    const auto records = env.ReceivedLoginRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["ADUin"].asString(), huge.substr(0, 259));
}

// After a reply that cannot be stored the login still completes; what is read and written per
// account from then on (the guidance flag, say) is the file of the account that logged in,
// not of the one before.
TEST(LoginOutcomeUnstorableReply, TheAccountFileIsTheLoggedInAccounts) {
    LoginTestEnvironment env;
    ASSERT_TRUE(env.Start(kAccounts));
    EXPECT_TRUE(env.session.Login("zeldemo", "pw"));
    env.session.Wait();
    ASSERT_EQ(TheVideoParam().AccountFile(), AccountFilePath("zeldemo"));
    env.WriteAccountFile("badtype", "cached");
    ASSERT_TRUE(WritePrivateProfileString("UserConfig", "Untip", "1", AccountFilePath("badtype")));

    EXPECT_TRUE(env.session.Login("badtype", "pw"));
    env.session.Wait();
    EXPECT_EQ(env.owner.completions, 2);
    EXPECT_EQ(TheVideoParam().AccountFile(), AccountFilePath("badtype"));
    EXPECT_TRUE(TheVideoParam().LoadUntip(TheVideoParam().AccountFile()));
    EXPECT_EQ(TheVideoParam().Untip, 1);
    EXPECT_EQ(env.AccountFileStream("badtype"), "cached") << "not written";
}

// A reply that breaks off is not the service's answer, however well it starts: after a good
// login, a body cut short, one longer than its Content-Length, and one still arriving at the
// deadline are failed logins with the failure text, and the saved room stays as it was.
TEST(LoginOutcomeCutReply, IsAFailedLoginAndTheSavedRoomStays) {
    LoginTestEnvironment env;
    ASSERT_TRUE(env.Start(kAccounts));
    ASSERT_TRUE(env.session.Login("full", "pw-full"));
    env.session.Wait();
    ASSERT_EQ(env.owner.completions, 1);
    ASSERT_EQ(env.AccountFileStream("full"), "s-full");

    const auto server = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(server, nullptr);
    env.UseLoginHost("127.0.0.1:" + std::to_string(server->Port()),
                     "[Http]\nTotalTimeoutMs=1500\n");
    LoginSession impatient(env.owner); // takes the short deadline
    impatient.SetBaseUrl(env.LoginBaseUrl());

    // 40 bytes of it already hold Flag 100 and a Uin.
    const std::string body = R"({"Flag": 100, "Uin": "u-cut", "stream": "s-cut", "Domain": "x"})";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: ";
    struct CutCase {
        const char* name;
        zeltest::ScriptedHttpServer::Reply reply;
    };
    const CutCase cases[] = {
        {"closed after 40 bytes", {head + std::to_string(body.size()) + "\r\n\r\n" +
                                   body.substr(0, 40)}},
        {"Content-Length shorter than the body", {head + "40\r\n\r\n" + body}},
        {"still arriving at the deadline",
         {head + std::to_string(body.size()) + "\r\n\r\n" + body, 0}},
    };
    std::size_t failures = 0;
    for (CutCase c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply.stallAfter == 0) {
            c.reply.stallAfter = c.reply.bytes.size() - 1; // the closing brace never comes
        }
        server->SetReply(c.reply);
        ASSERT_TRUE(impatient.Login("full", "pw-full"));
        impatient.Wait();
        ++failures;
        const auto boxes = env.MessageBoxes();
        ASSERT_EQ(boxes.size(), failures);
        EXPECT_EQ(boxes.back().text, u"请求数据失败！");
        EXPECT_EQ(env.owner.completions, 1);
        EXPECT_EQ(TheVideoParam().stream, "s-full");
        EXPECT_EQ(TheVideoParam().strDomain, ".zel.test");
        EXPECT_EQ(env.AccountFileStream("full"), "s-full");
        EXPECT_EQ(TheUserSettings().Uin, "u-100");
    }
    const auto records = env.ReceivedLoginRecords(1 + failures);
    ASSERT_EQ(records.size(), 1 + failures);
    std::size_t completed = 0; // posted from threads of their own: in any order
    for (const Json::Value& record : records) {
        completed += record["Content"]["AuthRes"].asBool() ? 1 : 0;
    }
    EXPECT_EQ(completed, 1u);
}

// Every strict prefix of a good reply, as a body cut at that length would give it, is a failed
// login that stores nothing; the whole reply completes it.
TEST(LoginOutcomeCutReply, EveryCutOfAGoodReplyFailsAndStoresNothing) {
    LoginTestEnvironment env;
    ASSERT_TRUE(env.Start(kAccounts));
    const std::string reply =
        R"({"Flag": 100, "Uin": "u-cut", "stream": "s-cut", "Domain": "zel.test", )"
        R"("VDFPS": "12", "MaxOutResolution": "1280*720"})";
    std::vector<std::u16string> texts;
    const LoginReplyHandler handler([&](const std::u16string& text) {
        texts.push_back(text);
        return true;
    });
    for (std::size_t length = 1; length < reply.size(); ++length) {
        SCOPED_TRACE(reply.substr(0, length));
        TheVideoParam().stream = "before";
        texts.clear();
        EXPECT_EQ(handler.OnResponse(reply.substr(0, length), "zeldemo", "pw"),
                  LoginReplyHandler::Outcome::Failed);
        EXPECT_EQ(texts, std::vector<std::u16string>{u"请求数据失败！"});
        EXPECT_EQ(TheVideoParam().stream, "before");
        EXPECT_EQ(env.AccountFileStream("zeldemo"), "<no file>");
    }
    EXPECT_EQ(handler.OnResponse(reply, "zeldemo", "pw"), LoginReplyHandler::Outcome::Completed);
    EXPECT_EQ(TheVideoParam().stream, "s-cut");
}

} // namespace
