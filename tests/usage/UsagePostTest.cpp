#include "PeerUtil.h"
#include "RoomService.h"
#include "ScriptedHttpServer.h"
#include "SettingsSandbox.h"
#include "TestCertificates.h"
#include "TlsTunnel.h"
#include "telemetry/CUsageReporter.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <json/json.h>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// The stream operator of jsoncpp throws on malformed text, so a broken line fails the test instead
// of comparing as null.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// AuthTime is the account's length in bytes, 5 for "alpha" and 4 for "beta", which gives the
// bodies a second field that varies.
LoginRecord LoginOf(const std::string& account, bool completed) {
    LoginRecord record;
    record.Account = account;
    record.AuthRes = completed;
    record.AuthTime = static_cast<int32_t>(account.size());
    record.ToolVersion = "2.0.1.0";
    return record;
}

// Posts started back to back each arrive, with their own body.
TEST(UsagePost, OverlappingPostsEachReachTheRoomServiceWithTheirOwnBody) {
    zeltest::TempDir peerDir("zelusage");
    ASSERT_TRUE(zeltest::WriteTextFile(peerDir.File("accounts.json"), "{}"));
    const std::string recordsFile = peerDir.File("records.jsonl");
    auto service = zeltest::RoomService::Start(peerDir.File("accounts.json"), recordsFile);
    ASSERT_NE(service, nullptr);
    zeltest::SettingsSandbox settings("[Endpoints]\nCollectionBaseUrl=" + service->BaseUrl() +
                                      "\n");

    CUsageReporter reporter;
    reporter.SetADUin("u-7");
    std::multimap<std::string, Json::Value> expected; // path -> body
    for (const char* account : {"alpha", "beta", "gamma", "张三"}) {
        const LoginRecord record = LoginOf(account, account[0] == 'a');
        reporter.PostLoginRecord(record);
        expected.emplace("/v1/collect/zel_login_collect",
                         ParseJson(CUsageReporter::LoginEnvelope("u-7", record)));
    }
    PublishRecord publish;
    publish.Account = "alpha";
    publish.ReconnTimes = 2;
    SystemFigures figures;
    figures.OsText = "Linux;0";
    reporter.PostPublishRecord(publish, figures);
    expected.emplace("/v1/collect/zel_publish_collect",
                     ParseJson(CUsageReporter::PublishEnvelope("u-7", publish, figures)));
    ASSERT_TRUE(reporter.WaitForPosts(10s));

    ASSERT_TRUE(zeltest::WaitUntil(
        [&] { return Lines(zeltest::ReadTextFile(recordsFile)).size() >= expected.size(); }, 5s))
        << service->Log();
    std::multimap<std::string, Json::Value> received;
    for (const std::string& line : Lines(zeltest::ReadTextFile(recordsFile))) {
        const Json::Value entry = ParseJson(line);
        received.emplace(entry["path"].asString(), entry["body"]);
    }
    ASSERT_EQ(received.size(), expected.size());
    for (const auto& [path, body] : expected) {
        bool found = false;
        for (auto [it, end] = received.equal_range(path); it != end && !found; ++it) {
            found = it->second == body;
        }
        EXPECT_TRUE(found) << path << "\n" << body.toStyledString();
    }
}

// Over HTTPS (stunnel in front of the room service, the CA file setting naming the test
// authority) the record arrives; with the certificate of another host nothing does.
TEST(UsagePost, GoesOverHttpsToATrustedCertificateOnly) {
    zeltest::TempDir peerDir("zelusagetls");
    ASSERT_TRUE(zeltest::WriteTextFile(peerDir.File("accounts.json"), "{}"));
    const std::string recordsFile = peerDir.File("records.jsonl");
    auto service = zeltest::RoomService::Start(peerDir.File("accounts.json"), recordsFile);
    ASSERT_NE(service, nullptr);
    zeltest::TestCertificates certificates(peerDir.Path());
    ASSERT_TRUE(certificates.Ok());
    const auto trusted =
        zeltest::TlsTunnel::Start(certificates.Issue({"good", "127.0.0.1"}), service->Port());
    const auto otherHost =
        zeltest::TlsTunnel::Start(certificates.Issue({"other", "other.example"}), service->Port());
    ASSERT_TRUE(trusted && otherHost);
    for (const auto& [tunnel, account] :
         {std::pair{otherHost.get(), "refused"}, std::pair{trusted.get(), "arrived"}}) {
        zeltest::SettingsSandbox settings(
            "[Endpoints]\nCollectionBaseUrl=https://127.0.0.1:" + std::to_string(tunnel->Port()) +
            "\n[Tls]\nCaFile=" + certificates.CaFile() + "\n");
        CUsageReporter reporter;
        reporter.PostLoginRecord(LoginOf(account, true));
        ASSERT_TRUE(reporter.WaitForPosts(10s));
    }
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return !Lines(zeltest::ReadTextFile(recordsFile)).empty(); }, 5s))
        << service->Log();
    const std::vector<std::string> lines = Lines(zeltest::ReadTextFile(recordsFile));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ParseJson(lines[0])["body"]["Content"]["Account"].asString(), "arrived");
}

// The post goes out as the collection service expects it; at shutdown the reporter gives a
// post that hangs one second and no more, and does not wait at all when nothing is running.
TEST(UsagePost, ShutdownWaitsAtMostOneSecondForAHangingPost) {
    auto peer = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(peer, nullptr);
    peer->SetReply({"", 0}); // accepts, reads, never answers
    // The 20 s time-out is far above the one second under test, so a quick end must come from the
    // reporter's shutdown.
    zeltest::SettingsSandbox settings("[Endpoints]\nCollectionBaseUrl=" + peer->BaseUrl() +
                                      "\n[Http]\nTotalTimeoutMs=20000\n");

    auto reporter = std::make_unique<CUsageReporter>();
    const LoginRecord record = LoginOf("zeldemo", false);
    reporter->PostLoginRecord(record);
    // Once the request has arrived the post is known to be waiting for its answer, which is the
    // state the shutdown has to meet.
    ASSERT_TRUE(peer->WaitForRequests(1, 5s));
    const std::string request = peer->Requests()[0];
    const std::string envelope = CUsageReporter::LoginEnvelope("", record);
    EXPECT_EQ(request.rfind("POST /v1/collect/zel_login_collect HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("\r\nContent-Type:application/json\r\n"), std::string::npos);
    // The body is the tail of the raw request, so it is compared from the end.
    EXPECT_EQ(request.substr(request.size() - envelope.size()), envelope);

    auto start = std::chrono::steady_clock::now();
    reporter.reset();
    auto took = std::chrono::steady_clock::now() - start;
    // The lower bound proves that shutdown did wait, with 50 ms of slack for timing; the upper one
    // leaves room for a slow machine.
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 3s);

    start = std::chrono::steady_clock::now();
    // The temporary is destroyed at the end of this statement, so the measured time includes its
    // shutdown.
    CUsageReporter().SetADUin("idle");
    took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 500ms);
}

std::size_t EntriesIn(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// A collection service that never answers holds one posting thread, not one per post: quick
// broadcasts pile up no threads or descriptors, the oldest waiting posts give way and are
// counted, and the shutdown still waits only its second.
TEST(UsagePost, ServiceThatNeverAnswersHoldsOneThreadAndABoundedQueue) {
    auto peer = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(peer, nullptr);
    peer->SetReply({"", 0}); // accepts, reads, never answers
    zeltest::SettingsSandbox settings("[Endpoints]\nCollectionBaseUrl=" + peer->BaseUrl() +
                                      "\n[Http]\nTotalTimeoutMs=60000\n");
    const std::size_t threads = EntriesIn("/proc/self/task");
    const std::size_t descriptors = EntriesIn("/proc/self/fd");

    auto reporter = std::make_unique<CUsageReporter>();
    constexpr unsigned kPosts = 30;
    reporter->PostLoginRecord(LoginOf("zeldemo", true));
    ASSERT_TRUE(peer->WaitForRequests(1, 5s)); // the one being sent, held by the peer
    for (unsigned i = 1; i < kPosts; ++i) {
        reporter->PostLoginRecord(LoginOf("zeldemo", true));
    }
    EXPECT_LE(EntriesIn("/proc/self/task"), threads + 1);
    // The client's socket and libcurl's wake-up pipe, and the peer's end in this process.
    EXPECT_LE(EntriesIn("/proc/self/fd"), descriptors + 5);
    EXPECT_EQ(reporter->DroppedPosts(), kPosts - 1 - CUsageReporter::kMaxQueuedPosts);
    EXPECT_EQ(peer->Requests().size(), 1U);

    const auto start = std::chrono::steady_clock::now();
    reporter.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// A collection service that answers a post with a body that never ends holds the post thread
// only until the usage reply limit is passed, not for the whole time-out.
TEST(UsagePost, EndlessAnswerEndsThePostAtTheUsageReplyLimit) {
    auto peer = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(peer, nullptr);
    const std::string bytes =
        "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n" + std::string(256 * 1024, 'x');
    peer->SetReply({bytes, bytes.size()}); // then held open
    // The 256 KiB sent reach neither the general limit of 100000000 bytes nor, within the 10 s
    // wait below, the 60 s time-out. Only a smaller limit for usage replies can end the post in
    // time.
    zeltest::SettingsSandbox settings(
        "[Endpoints]\nCollectionBaseUrl=" + peer->BaseUrl() +
        "\n[Http]\nTotalTimeoutMs=60000\nReplyLimitBytes=100000000\n");
    CUsageReporter reporter;
    reporter.PostLoginRecord(LoginOf("zeldemo", true));
    EXPECT_TRUE(reporter.WaitForPosts(10s));
}

} // namespace
