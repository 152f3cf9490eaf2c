#include "PeerUtil.h"
#include "ScriptedHttpServer.h"
#include "TempDir.h"
#include "net/CHttpConnect.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <tuple>

using zeltest::ReadTextFile;
using zeltest::ScriptedHttpServer;

namespace {

namespace fs = std::filesystem;

constexpr unsigned kProgressMessage = 0x0401;

// Collects the progress messages; the download posts on the calling thread here.
class RecordingWindow : public IHttpNotifyWindow {
public:
    void PostNotifyMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        posts.emplace_back(message, wParam, lParam);
    }
    std::vector<std::tuple<unsigned, std::uintptr_t, std::intptr_t>> posts;
};

std::string Payload(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) % 256); // NULs and high bytes included
    }
    return bytes;
}

class HttpDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("http_proxy");
        ::unsetenv("HTTP_PROXY");
        server = ScriptedHttpServer::Start();
        ASSERT_NE(server, nullptr);
        ASSERT_FALSE(dir.Path().empty());
        http.SetNotifyWnd(&window);
        http.SetNotifyMsg(kProgressMessage);
    }

    zeltest::TempDir dir{"zelhttp"};
    std::unique_ptr<ScriptedHttpServer> server;
    RecordingWindow window;
    CHttpConnect http{HttpTimeouts{2000, 5000}};
};

struct DownloadCase {
    const char* name;
    std::string reply;       // raw bytes the server sends before closing
    const char16_t* error;   // nullptr: the download succeeds
    bool fileWritten;        // the destination exists afterwards
    std::size_t bytesOnDisk; // when it does
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpDownloadReply : public HttpDownloadTest,
                          public testing::WithParamInterface<DownloadCase> {};

TEST_P(HttpDownloadReply, WritesTheFileOrFailsWithItsText) {
    const DownloadCase& c = GetParam();
    server->SetReply({c.reply});
    const std::string destination = dir.File("new/folders/file.bin");
    const bool ok = http.DownloadFile(server->BaseUrl() + "/f.bin", destination);
    EXPECT_EQ(ok, c.error == nullptr);
    EXPECT_EQ(http.GetErrorString(), c.error == nullptr ? u"" : c.error);
    EXPECT_EQ(fs::exists(destination), c.fileWritten);
    // Nothing is created on disk when the reply is refused before the file is opened.
    EXPECT_EQ(fs::exists(dir.File("new")), c.fileWritten);
    if (c.fileWritten) {
        EXPECT_EQ(fs::file_size(destination), c.bytesOnDisk);
        EXPECT_EQ(window.posts.empty(), c.bytesOnDisk == 0);
    } else {
        EXPECT_TRUE(window.posts.empty());
    }
}

const std::string kHead10000 = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpDownloadReply,
    testing::Values(
        DownloadCase{"Complete", kHead10000 + Payload(10000), nullptr, true, 10000},
        DownloadCase{"EmptyFile", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", nullptr, true, 0},
        // The partial file stays on disk.
        DownloadCase{"ShortBody", kHead10000 + Payload(3000), u"下载文件失败，请检查网络设置", true,
                     3000},
        DownloadCase{"NoContentLength",
                     ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "data", {}, false).bytes,
                     u"查询HTTP返回头失败", false, 0},
        DownloadCase{"NotFound", ScriptedHttpServer::Answer("HTTP/1.1 404 Not Found", "no").bytes,
                     u"请求文件不存在!", false, 0},
        DownloadCase{"OversizedHead",
                     "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nX-Pad: " + std::string(4096, 'p') +
                         "\r\n\r\nx",
                     u"查询HTTP返回头失败", false, 0},
        DownloadCase{"NoReply", "", u"发送HTTP请求失败", false, 0}),
    [](const testing::TestParamInfo<DownloadCase>& param) {
        return std::string(param.param.name);
    });

// The file arrives intact, the request names the explicit port, and every piece posts the
// running byte count (at most 4096 bytes more each time) with lParam 0.
TEST_F(HttpDownloadTest, ReportsProgressAfterEveryPiece) {
    const std::string payload = Payload(10000);
    server->SetReply({kHead10000 + payload});
    const std::string destination = dir.File("d.bin");
    ASSERT_TRUE(http.DownloadFile(server->BaseUrl() + "/files/d.bin?v=2", destination));
    EXPECT_EQ(ReadTextFile(destination), payload);

    ASSERT_TRUE(server->WaitForRequests(1, std::chrono::seconds(1)));
    EXPECT_EQ(server->Requests()[0], "GET /files/d.bin?v=2 HTTP/1.1\r\n"
                                     "Host: 127.0.0.1:" +
                                         std::to_string(server->Port()) +
                                         "\r\n"
                                         "User-Agent: Http-connect\r\n"
                                         "nReferer: 127.0.0.1\r\n"
                                         "Content-Type: application/x-www-form-urlencoded\r\n"
                                         "Accept: */*\r\n"
                                         "Connection: Keep-Alive\r\n\r\n");

    ASSERT_FALSE(window.posts.empty());
    std::uintptr_t previous = 0;
    for (const auto& [message, total, lParam] : window.posts) {
        EXPECT_EQ(message, kProgressMessage);
        EXPECT_EQ(lParam, 0);
        EXPECT_GT(total, previous);
        EXPECT_LE(total - previous, 4096u);
        previous = total;
    }
    EXPECT_EQ(previous, payload.size());
}

// The last piece reaches the disk only when the file is closed; a full disk then is a failed
// download, not a finished one.
TEST_F(HttpDownloadTest, AFileThatCannotBeClosedIsAFailedDownload) {
    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "short body"));
    EXPECT_FALSE(http.DownloadFile(server->BaseUrl() + "/f", "/dev/full"));
    EXPECT_EQ(http.GetErrorString(), u"下载文件失败，请检查网络设置");
}

// A peer that sends more than its Content-Length, and goes on, cannot fill the disk: the
// download takes the announced bytes and ends.
TEST_F(HttpDownloadTest, ABodyPastTheAnnouncedLengthIsNotTaken) {
    const std::string bytes =
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + std::string(1024 * 1024, 'x');
    server->SetReply({bytes, bytes.size()}); // then held open
    CHttpConnect patient(HttpTimeouts{2000, 30000});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(patient.DownloadFile(server->BaseUrl() + "/big", dir.File("big.bin")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ReadTextFile(dir.File("big.bin")), std::string(10, 'x'));
}

TEST_F(HttpDownloadTest, WideFormTakesAWidePath) {
    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "内容"));
    const std::u16string destination = http.AnsiToUnicode(dir.File("下载/文件.txt"));
    ASSERT_TRUE(http.DownloadFileW(http.AnsiToUnicode(server->BaseUrl() + "/t"), destination));
    EXPECT_EQ(ReadTextFile(dir.File("下载/文件.txt")), "内容");
}

TEST_F(HttpDownloadTest, FailuresBeforeTheReplyNameTheirStep) {
    struct Case {
        std::string url;
        std::string destination;
        const char16_t* error;
    };
    const std::string refused = server->BaseUrl() + "/x";
    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "abc"));
    const Case cases[] = {
        {"http://127.0.0.1:1/x", dir.File("a"), u"连接HTTP服务器失败"},
        {"http:///no-host", dir.File("b"), u"连接HTTP服务器失败"},
        // The destination is a folder: the file cannot be created.
        {server->BaseUrl() + "/x", dir.Path(), u"创建文件失败，可能是文件正在被占用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_FALSE(http.DownloadFile(c.url, c.destination));
        EXPECT_EQ(http.GetErrorString(), c.error);
    }
    EXPECT_FALSE(fs::exists(dir.File("a")));
    EXPECT_TRUE(window.posts.empty());
}

} // namespace
