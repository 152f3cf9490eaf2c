/*
 * Starts the room service program on a local port and talks to it over HTTP, checking login
 * replies, usage records, crash uploads, the demo account and the command line. The fixture writes
 * kAccounts into a temporary directory and starts the service on it. Get and Post reduce a reply
 * to one comparable value, and ReadRecords parses the files in which the service keeps one JSON
 * object per line. Tests send their requests first and then read those files by index, so the
 * order of the requests matters.
 */
#include "PeerHarness.h"
#include "PeerTestUtil.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/reader.h>
#include <map>
#include <sstream>

using namespace std::chrono_literals;
using zeltest::ChildProcess;
using zeltest::RoomService;

namespace {

const char* const kS3cretDigest = "33e1b232a4e6fa0028a6670753749a17";  // MD5 of "s3cret"
const char* const kZeldemoDigest = "2ce73ade03aff3c79dd9ea81c0a78a9f"; // MD5 of "zeldemo"

// "hashed" holds the same digest as kS3cretDigest but in upper case, so its login passes only if
// letter case is ignored. "broken" has a replyText, which is sent as it stands although it is not
// JSON. The name "a&b=c d" would fall apart into several query fields if it were not encoded.
const char* const kAccounts = R"({
  "plain":   {"password": "s3cret", "reply": {"Flag": 100, "stream": "p1", "Uin": "7"}},
  "hashed":  {"pwdDigest": "33E1B232A4E6FA0028A6670753749A17", "reply": {"Flag": 100}},
  "a&b=c d": {"password": "s3cret", "reply": {"Flag": 100, "ChatTabName": "直播"}},
  "frozen":  {"password": "s3cret", "reply": {"Flag": 104}},
  "broken":  {"password": "s3cret", "replyText": "not json {"}
})";

// Keeps letters, digits and "-_.~" and writes other bytes as a percent sign and two upper-case hex
// digits: "a&b=c d" becomes "a%26b%3Dc%20d". The bytes are taken as unsigned char because isalnum
// is undefined for negative values, and because a sign-extended byte would print more than two
// digits.
std::string PercentEncode(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

// The account is encoded here but the digest is pasted in unchanged, so it must be text that needs
// no encoding, such as hex digits, or empty.
std::string LoginTarget(const std::string& account, const std::string& digest) {
    return "/dev_wx/wpd/index.php?r=login/ChatBlockAuth&a=getStream&id=" + PercentEncode(account) +
           "&pwd=" + digest + "&type=pc&time=1700000000";
}

// Folds status and body into one string so that a single comparison covers both. An empty body
// leaves the blank at the end, hence the expected "404 "; a request without an answer gives "no
// reply".
std::string Get(const RoomService& service, const std::string& target) {
    httplib::Client client("127.0.0.1", service.Port());
    auto reply = client.Get(target);
    return reply ? std::to_string(reply->status) + " " + reply->body : "no reply";
}

// -1 stands for no answer and cannot be mistaken for an HTTP status.
int Post(const RoomService& service, const std::string& path, const std::string& body) {
    httplib::Client client("127.0.0.1", service.Port());
    auto reply = client.Post(path, body, "application/json");
    return reply ? reply->status : -1;
}

// A line that does not parse fails the test but still adds a record, so the size of the result
// stays the number of lines and later indexes do not shift.
std::vector<Json::Value> ReadRecords(const std::string& path) {
    std::vector<Json::Value> records;
    std::istringstream lines(zeltest::ReadTextFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        Json::Value record;
        std::istringstream in(line);
        Json::CharReaderBuilder reader;
        EXPECT_TRUE(Json::parseFromStream(reader, in, &record, nullptr)) << line;
        records.push_back(record);
    }
    return records;
}

// A fatal failure in SetUp keeps the test body from running, so the tests use m_service without a
// null check. m_dir is declared first and therefore destroyed last, after the service that works
// on its files has ended.
class RoomServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zeltest::WriteTextFile(m_dir.File("accounts.json"), kAccounts));
        // The accounts file has to be in place by now: the service refuses to start without it,
        // with exit code 1.
        m_service = RoomService::Start(m_dir.File("accounts.json"), m_dir.File("records.jsonl"));
        ASSERT_NE(m_service, nullptr);
    }

    zeltest::TempDir m_dir;
    std::unique_ptr<RoomService> m_service;
};

} // namespace

TEST_F(RoomServiceTest, AnswersLoginsFromTheAccountsFile) {
    // A wrong digest, an empty one and an unknown account share the reply Flag 102, so a client
    // cannot tell them apart. Expected bodies are compact with sorted keys ("Flag", "Uin",
    // "stream"), not in the order written in kAccounts.
    struct Case {
        std::string account;
        std::string digest;
        std::string reply;
    } cases[] = {
        {"plain", kS3cretDigest, "200 {\"Flag\":100,\"Uin\":\"7\",\"stream\":\"p1\"}"},
        {"hashed", kS3cretDigest, "200 {\"Flag\":100}"},
        {"plain", "2bda2998d9b0ee197da142a0447f6725", "200 {\"Flag\":102}"},
        {"plain", "", "200 {\"Flag\":102}"},
        {"nobody", kS3cretDigest, "200 {\"Flag\":102}"},
        // Percent-decoded: "&", "=" and a blank reach the service as part of the name.
        {"a&b=c d", kS3cretDigest, "200 {\"ChatTabName\":\"直播\",\"Flag\":100}"},
        {"a", kS3cretDigest, "200 {\"Flag\":102}"},
        {"frozen", kS3cretDigest, "200 {\"Flag\":104}"},
        {"broken", kS3cretDigest, "200 not json {"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(*m_service, LoginTarget(c.account, c.digest)), c.reply) << c.account;
    }
    // This request gets 404 and must leave no entry in the request log, or the count below would
    // be one more than the number of cases.
    EXPECT_EQ(Get(*m_service, "/dev_wx/wpd/index.php?a=other&id=plain&pwd=x"), "404 ");

    // Each answered login is logged with its decoded query, for tests of the client's URL.
    const auto requests = ReadRecords(m_service->RequestsFile());
    ASSERT_EQ(requests.size(), std::size(cases));
    // Index 5 is the "a&b=c d" case, counted from zero. Adding a case above it moves the index.
    const Json::Value& query = requests[5]["query"];
    EXPECT_EQ(requests[5]["path"].asString(), "/dev_wx/wpd/index.php");
    EXPECT_EQ(query["id"].asString(), "a&b=c d");
    EXPECT_EQ(query["r"].asString(), "login/ChatBlockAuth");
    EXPECT_EQ(query["time"].asString(), "1700000000");
    EXPECT_EQ(query.size(), 6u) << "r, a, id, pwd, type, time";
}

TEST_F(RoomServiceTest, FollowsAnEditedAccountsFile) {
    // The same request is repeated across the edits without a restart or a pause, so a changed
    // file has to count for the very next login.
    const std::string target = LoginTarget("plain", kS3cretDigest);
    EXPECT_EQ(Get(*m_service, target), "200 {\"Flag\":100,\"Uin\":\"7\",\"stream\":\"p1\"}");
    ASSERT_TRUE(
        zeltest::WriteTextFile(m_dir.File("accounts.json"),
                               R"({"plain": {"password": "s3cret", "reply": {"Flag": 103}}})"));
    EXPECT_EQ(Get(*m_service, target), "200 {\"Flag\":103}");
    // A broken edit keeps the last good accounts.
    ASSERT_TRUE(zeltest::WriteTextFile(m_dir.File("accounts.json"), "{\"plain\": "));
    EXPECT_EQ(Get(*m_service, target), "200 {\"Flag\":103}");
}

TEST_F(RoomServiceTest, AppendsEachUsagePostAsOneCompactLine) {
    // The body is sent with line breaks on purpose. Copied as it is, it would spread over several
    // lines and ReadRecords would fail on the first of them.
    const std::string login = "{\n   \"ADUin\" : \"7\",\n   \"Content\" : {\"AuthRes\" : true},"
                              "\n   \"Topic\" : \"ZEL_LoginRecord\"\n}\n";
    EXPECT_EQ(Post(*m_service, "/v1/collect/zel_login_collect", login), 200);
    // Readable at once: no waiting for a flush.
    auto records = ReadRecords(m_service->RecordsFile());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["path"].asString(), "/v1/collect/zel_login_collect");
    EXPECT_EQ(records[0]["body"]["Content"]["AuthRes"].asBool(), true);

    EXPECT_EQ(Post(*m_service, "/v1/collect/zel_publish_collect",
                   "{\"Topic\":\"ZEL_PublishRecord\",\"Content\":{\"OS\":\"Debian 12 中文\"}}"),
              200);
    // The truncated body is refused with 400 yet still recorded, as plain text under "bodyText"
    // instead of "body". The post to the unknown path leaves nothing, which makes three records in
    // all.
    EXPECT_EQ(Post(*m_service, "/v1/collect/zel_publish_collect", "{truncated"), 400);
    EXPECT_EQ(Post(*m_service, "/v1/collect/other", "{}"), 404);

    const std::string text = zeltest::ReadTextFile(m_service->RecordsFile());
    EXPECT_NE(text.find("\"OS\":\"Debian 12 中文\""), std::string::npos) << text;
    records = ReadRecords(m_service->RecordsFile());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]["body"]["Topic"].asString(), "ZEL_PublishRecord");
    EXPECT_EQ(records[2]["bodyText"].asString(), "{truncated");

    const pid_t pid = m_service->Pid();
    m_service.reset();
    EXPECT_TRUE(zeltest::ProcessGone(pid));
}

TEST_F(RoomServiceTest, RecordsCrashUploadsByTheirPartsWithoutTheDumpBytes) {
    const std::string path = "/vexor/media/bengkui.php";
    // The length is given because the text contains null bytes, where a plain C string would end:
    // 4 letters, 2 high bytes, 2 nulls and the 6 letters of "binary" make 14.
    const std::string dump("MDMP\x93\xa7\0\0binary", 14);
    httplib::Client client("127.0.0.1", m_service->Port());
    const httplib::MultipartFormDataItems form = {
        {"file", dump, "zelcast.dmp", "application/octet-stream"},
        {"Account", "zeldemo", "", ""},
    };
    auto reply = client.Post(path + "?pid=42", form);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // The same bytes again, now as the plain request body without a form. Its record carries size
    // and content type directly under "upload" instead of in "parts".
    reply = client.Post(path, dump, "application/octet-stream");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(Get(*m_service, path), "404 ") << "only the upload is taken";

    const auto records = ReadRecords(m_service->RecordsFile());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["path"].asString(), path);
    const Json::Value& upload = records[0]["upload"];
    EXPECT_EQ(upload["query"]["pid"].asString(), "42");
    // Keyed by name, so the checks do not depend on the order in which the service lists the
    // parts.
    std::map<std::string, Json::Value> parts;
    for (const Json::Value& part : upload["parts"]) {
        parts[part["name"].asString()] = part;
    }
    ASSERT_EQ(parts.size(), 2u) << upload.toStyledString();
    EXPECT_EQ(parts["file"]["filename"].asString(), "zelcast.dmp");
    EXPECT_EQ(parts["file"]["size"].asUInt64(), dump.size());
    EXPECT_FALSE(parts["file"].isMember("value")) << "the dump's bytes stay out of the record";
    EXPECT_EQ(parts["Account"]["value"].asString(), "zeldemo");
    EXPECT_EQ(records[1]["upload"]["size"].asUInt64(), dump.size());
    EXPECT_EQ(records[1]["upload"]["contentType"].asString(), "application/octet-stream");
}

// Works on the demo accounts file from the source tree instead of kAccounts, and so does without
// the fixture. Changing the password, address or application in that file means changing this test
// as well.
TEST(RoomServiceDemo, DemoAccountPublishesToTheLocalRtmpServer) {
    zeltest::TempDir dir;
    auto service =
        RoomService::Start(std::string(ZEL_SOURCE_DIR) + "/tools/roomservice/demo-accounts.json",
                           dir.File("records.jsonl"));
    ASSERT_NE(service, nullptr);
    const std::string reply = Get(*service, LoginTarget("zeldemo", kZeldemoDigest));
    // The four characters checked here are cut off below, which leaves just the JSON body for the
    // parser.
    ASSERT_EQ(reply.substr(0, 4), "200 ");
    Json::Value room;
    std::istringstream in(reply.substr(4));
    Json::CharReaderBuilder reader;
    ASSERT_TRUE(Json::parseFromStream(reader, in, &room, nullptr));
    EXPECT_TRUE(room["Flag"].isInt());
    EXPECT_EQ(room["Flag"].asInt(), 100);
    // The client joins PubUrlPub and the domain, which always starts with ".".
    std::string domain = room["Domain"].asString();
    // rfind with position 0 looks at the first character only. The domain thus adds at least a
    // dot, which must be one of the address's own: "127.0.0" joined with ".1:1935" would match, a
    // full address followed by a lone dot would not.
    if (domain.rfind('.', 0) != 0) {
        domain = "." + domain;
    }
    EXPECT_EQ("rtmp://" + room["PubUrlPub"].asString() + domain, "rtmp://127.0.0.1:1935");
    EXPECT_EQ(room["PublishRoomInfo"].asString(), "live");
    EXPECT_FALSE(room["stream"].asString().empty());
    for (const char* number : {"ADSampleRate", "ADBitRate", "VDFPS", "VDBitRate"}) {
        EXPECT_TRUE(room[number].isString()) << number << ": numbers travel as text";
    }
    EXPECT_EQ(Get(*service, LoginTarget("zeldemo", kS3cretDigest)), "200 {\"Flag\":102}");
}

TEST(RoomServiceCommandLine, PortZeroNamesTheChosenPortInTheReadyLine) {
    zeltest::TempDir dir;
    ASSERT_TRUE(zeltest::WriteTextFile(dir.File("accounts.json"), kAccounts));
    auto service =
        ChildProcess::Start({RoomService::DefaultProgram(), "--port", "0", "--accounts",
                             dir.File("accounts.json"), "--records", dir.File("records.jsonl")},
                            {}, dir.File("log"));
    ASSERT_NE(service, nullptr);
    const std::string ready = "zel-roomservice: ready on http://127.0.0.1:";
    // Waits for the end of the line, not just for some output. A half-written line could end
    // inside the port, and "4" would be read where "40123" was meant.
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return service->Log().find('\n') != std::string::npos; }, 10s));
    const std::string line = service->Log();
    ASSERT_EQ(line.rfind(ready, 0), 0u) << line;
    // stoi stops at the first character that is not a digit, so the line break after the port does
    // no harm.
    const int port = std::stoi(line.substr(ready.size()));
    EXPECT_TRUE(zeltest::ProcessListensOn(service->Pid(), port));
    EXPECT_EQ(service->Stop(), 0) << "SIGTERM is a clean stop";
}

TEST(RoomServiceCommandLine, RefusesUnusableArgumentsAndFiles) {
    zeltest::TempDir dir;
    // Valid JSON, but a list where the service expects an object of accounts.
    ASSERT_TRUE(zeltest::WriteTextFile(dir.File("list.json"), "[1, 2]"));
    const std::string program = RoomService::DefaultProgram();
    const std::string records = dir.File("records.jsonl");
    // Exit code 2 means unusable arguments, 1 a file that cannot be used. The "80x" and "--x"
    // cases also name the unusable list.json and still expect 2, so arguments are judged before
    // the file is.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{"--port", "80x", "--accounts", dir.File("list.json"), "--records", records}, 2},
        {{"--port", "0", "--records", records}, 2},
        {{"--port", "0", "--accounts", dir.File("list.json"), "--records", records, "--x"}, 2},
        {{"--port", "0", "--accounts", dir.File("missing.json"), "--records", records}, 1},
        {{"--port", "0", "--accounts", dir.File("list.json"), "--records", records}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Five seconds bound the run, since a service that took its arguments would go on serving
        // instead of exiting.
        const auto result = ChildProcess::Run(argv, 5s);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find("zel-roomservice: "), std::string::npos);
    }
}
