#include "ScriptedHttpServer.h"
#include "net/CHttpConnect.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <ostream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using zeltest::ScriptedHttpServer;

namespace {

using namespace std::chrono_literals;

constexpr const char16_t* kSendFailed = u"发送请求失败，请检查网络";

// Loopback requests must not wander off to a proxy from the environment.
void ClearProxyEnvironment() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
}

class HttpRequestTest : public testing::Test {
protected:
    void SetUp() override {
        ClearProxyEnvironment();
        server = ScriptedHttpServer::Start();
        ASSERT_NE(server, nullptr);
        server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "fine"));
    }

    // The one request the server received.
    std::string OnlyRequest() const {
        const std::vector<std::string> requests = server->Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests[0];
    }

    std::unique_ptr<ScriptedHttpServer> server;
    CHttpConnect http{HttpTimeouts{2000, 5000}};
};

// What goes on the wire, byte for byte, for each kind of text request.
struct WireCase {
    const char* name;
    bool wide;
    const char* pathAndQuery; // appended to the server's base URL
    int kind;
    const char* body;
    const char* header;   // "" = the client's default block
    const char* expected; // "{port}" stands for the server's port
};

void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpRequestWire : public HttpRequestTest, public testing::WithParamInterface<WireCase> {};

std::string WithPort(std::string text, int port) {
    for (std::size_t at = text.find("{port}"); at != std::string::npos; at = text.find("{port}")) {
        text.replace(at, 6, std::to_string(port));
    }
    return text;
}

TEST_P(HttpRequestWire, SendsExactlyTheseBytes) {
    const WireCase& c = GetParam();
    const std::string url = server->BaseUrl() + c.pathAndQuery;
    const std::string reply =
        c.wide ? http.RequestW(http.AnsiToUnicode(url), c.kind, http.AnsiToUnicode(c.body),
                               http.AnsiToUnicode(c.header))
               : http.Request(url, c.kind, c.body, c.header);
    EXPECT_EQ(reply, "fine");
    EXPECT_EQ(OnlyRequest(), WithPort(c.expected, server->Port()));
}

#define ZEL_BROWSER_AGENT                                                                          \
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "                  \
    "Chrome/50.0.2661.75 Safari/537.36"

INSTANTIATE_TEST_SUITE_P(
    Requests, HttpRequestWire,
    testing::Values(
        // The default narrow block names the bare host (no port) as Host.
        WireCase{"NarrowGetDefaultHeaders", false,
                 "/dev_wx/wpd/index.php?r=login/ChatBlockAuth&a=getStream&id=x", 1, "", "",
                 "GET /dev_wx/wpd/index.php?r=login/ChatBlockAuth&a=getStream&id=x HTTP/1.1\r\n"
                 "Host: 127.0.0.1\r\n"
                 "User-Agent: " ZEL_BROWSER_AGENT "\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 "Accept: */*\r\n"
                 "Connection: Keep-Alive\r\n\r\n"},
        // The usage records' header: no blank after the colon, no line break, no Accept.
        WireCase{"NarrowPostJson", false, "/v1/collect/zel_login_collect", 0, "{\"a\" : 1}\n",
                 "Content-Type:application/json",
                 "POST /v1/collect/zel_login_collect HTTP/1.1\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "User-Agent: " ZEL_BROWSER_AGENT "\r\n"
                 "Content-Type:application/json\r\n"
                 "Content-Length: 10\r\n\r\n"
                 "{\"a\" : 1}\n"},
        WireCase{"WideGetDefaultHeaders", true, "/p?q=1&r=%41", 1, "", "",
                 "GET /p?q=1&r=%41 HTTP/1.1\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "User-Agent: Http-connect\r\n"
                 "nReferer: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 "Accept: */*\r\n"
                 "Connection: Keep-Alive\r\n\r\n"},
        // Any kind but 1 is a POST; the wide body goes out as ANSI (UTF-8 here).
        WireCase{"WidePostBodyAsAnsi", true, "/form", 7, "名=值", "",
                 "POST /form HTTP/1.1\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "User-Agent: Http-connect\r\n"
                 "nReferer: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 "Accept: */*\r\n"
                 "Connection: Keep-Alive\r\n"
                 "Content-Length: 7\r\n\r\n"
                 "名=值"},
        // Bytes that cannot stand in a request line are percent-encoded; escapes and dot
        // segments already there go out as written.
        WireCase{"BytesARequestLineCannotCarry", false, "/a b/../%2Fc?x=1 2&y=\xC3\xA9&z=%aB#f", 1,
                 "", "X: 1",
                 "GET /a%20b/../%2Fc?x=1%202&y=%C3%A9&z=%aB%23f HTTP/1.1\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "User-Agent: " ZEL_BROWSER_AGENT "\r\n"
                 "X: 1\r\n\r\n"},
        // A GET sends no body even when given one; nothing after the host asks for "/".
        WireCase{"NothingAfterHost", false, "", 1, "ignored", "X-One: 1\r\nX-Two: 2",
                 "GET / HTTP/1.1\r\n"
                 "Host: 127.0.0.1:{port}\r\n"
                 "User-Agent: " ZEL_BROWSER_AGENT "\r\n"
                 "X-One: 1\r\n"
                 "X-Two: 2\r\n\r\n"}),
    [](const testing::TestParamInfo<WireCase>& param) { return std::string(param.param.name); });

// How the status line and the body decide the result.
struct ReplyCase {
    const char* name;
    std::string reply;    // raw bytes the server sends before closing
    std::string expected; // the body the client returns
    bool fails;           // the error text is set
    bool whole;           // the body ended as the head announced
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpRequestReply : public HttpRequestTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(HttpRequestReply, ReturnsTheBodyOrFails) {
    const ReplyCase& c = GetParam();
    server->SetReply({c.reply});
    EXPECT_EQ(http.Request(server->BaseUrl() + "/r", 1, "", ""), c.expected);
    EXPECT_EQ(http.GetErrorString(), c.fails ? kSendFailed : u"");
    EXPECT_EQ(http.LastReplyWhole(), c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpRequestReply,
    testing::Values(
        ReplyCase{"NotFound", ScriptedHttpServer::Answer("HTTP/1.1 404 Not Found", "gone").bytes,
                  "", true, false},
        // Only "404" on the status line fails; everything else, 500 included, is a reply.
        ReplyCase{"ServerError",
                  ScriptedHttpServer::Answer("HTTP/1.1 500 Internal Server Error", "oops").bytes,
                  "oops", false, true},
        ReplyCase{"404InTheReason",
                  ScriptedHttpServer::Answer("HTTP/1.1 200 Found 404 times", "x").bytes, "", true, false},
        ReplyCase{"EmptyBody", ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "").bytes, "", false, true},
        ReplyCase{"NoContentLength",
                  ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "until close", {}, false).bytes,
                  "until close", false, true},
        // A body that stops short of its Content-Length is returned as far as it came, not whole.
        ReplyCase{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this",
                  "only this", false, false},
        ReplyCase{"NothingAtAll", "", "", true, false},
        ReplyCase{"NotHttp", "hello there\r\n\r\n", "", true, false}),
    [](const testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

// A reply head must fit a 4096-byte buffer: 4096 narrow bytes, or 2048 wide units for RequestW.
struct HeadSizeCase {
    const char* name;
    bool wide;
    std::size_t rawSize; // status line and headers, each with a NUL, plus one NUL
    bool fits;
};

void PrintTo(const HeadSizeCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpRequestHeadSize : public HttpRequestTest,
                            public testing::WithParamInterface<HeadSizeCase> {};

// A reply whose head takes exactly rawSize bytes when every line ends in a NUL and one more
// NUL ends the list; a padding header makes up the size.
ScriptedHttpServer::Reply ReplyWithHeadSize(std::size_t rawSize) {
    const std::vector<std::string> fixed = {"HTTP/1.1 200 OK", "Content-Length: 4",
                                            "Connection: close"};
    std::size_t used = 1;
    for (const std::string& line : fixed) {
        used += line.size() + 1;
    }
    const std::string padName = "X-Pad: ";
    const std::string pad(rawSize - used - padName.size() - 1, 'p');
    return {fixed[0] + "\r\n" + fixed[1] + "\r\n" + fixed[2] + "\r\n" + padName + pad +
            "\r\n\r\nbody"};
}

TEST_P(HttpRequestHeadSize, FailsWhenTheHeadOverflowsTheBuffer) {
    const HeadSizeCase& c = GetParam();
    server->SetReply(ReplyWithHeadSize(c.rawSize));
    const std::string url = server->BaseUrl() + "/big";
    const std::string reply =
        c.wide ? http.RequestW(http.AnsiToUnicode(url), 1, u"", u"") : http.Request(url, 1, "", "");
    EXPECT_EQ(reply, c.fits ? "body" : "");
    EXPECT_EQ(http.GetErrorString(), c.fits ? u"" : kSendFailed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HttpRequestHeadSize,
                         testing::Values(HeadSizeCase{"NarrowFull", false, 4096, true},
                                         HeadSizeCase{"NarrowOver", false, 4097, false},
                                         HeadSizeCase{"WideFull", true, 2048, true},
                                         HeadSizeCase{"WideOver", true, 2049, false}),
                         [](const testing::TestParamInfo<HeadSizeCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(HttpRequestTest, SuccessKeepsTheTextOfTheLastFailure) {
    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 404 Not Found", ""));
    EXPECT_EQ(http.Request(server->BaseUrl() + "/a", 1, "", ""), "");
    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "ok"));
    EXPECT_EQ(http.Request(server->BaseUrl() + "/b", 0, "x", ""), "ok");
    EXPECT_EQ(http.GetErrorString(), kSendFailed);
}

TEST_F(HttpRequestTest, RefusedConnectionFails) {
    const std::string url = server->BaseUrl() + "/x";
    server.reset(); // nobody listens on the port any more
    EXPECT_EQ(http.Request(url, 1, "", ""), "");
    EXPECT_EQ(http.GetErrorString(), kSendFailed);
}

// A peer that accepts and then says nothing must not hold the caller longer than the total
// time-out; one that stalls in the middle of the body gives the part that came.
TEST_F(HttpRequestTest, TotalTimeOutEndsAStalledReply) {
    CHttpConnect impatient(HttpTimeouts{1000, 400});
    struct StallCase {
        std::string bytes;
        std::size_t stallAfter;
        std::string expected;
    };
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n";
    for (const StallCase& c :
         {StallCase{"", 0, ""}, StallCase{head + "first part", head.size() + 10, "first part"}}) {
        server->SetReply({c.bytes, c.stallAfter});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(impatient.Request(server->BaseUrl() + "/slow", 1, "", ""), c.expected);
        EXPECT_FALSE(impatient.LastReplyWhole()); // a body still arriving at the deadline
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 5s);
    }
    EXPECT_EQ(impatient.GetErrorString(), kSendFailed); // from the first, silent stall
}

// A peer that sends more body than the reply limit, and would go on for ever, gets a failed
// call as soon as the limit is passed, plain or chunked, instead of filling memory until the
// total time-out.
TEST_F(HttpRequestTest, BodyPastTheReplyLimitFailsAtOnce) {
    const std::string piece(2 * 1024 * 1024, 'x');
    char chunkSize[32];
    std::snprintf(chunkSize, sizeof chunkSize, "%zx\r\n", piece.size());
    const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n" + piece;
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + (chunkSize + piece) + "\r\n";
    CHttpConnect bounded(HttpTimeouts{2000, 20000});
    for (const std::string& bytes : {plain, chunked}) {
        server->SetReply({bytes, bytes.size()}); // then held open: the body never ends
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(bounded.Request(server->BaseUrl() + "/endless", 1, "", ""), "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(bounded.GetErrorString(), kSendFailed);
    }
}

TEST_F(HttpRequestTest, ReplyLimitIsTheLargestBodyAccepted) {
    CHttpConnect small(HttpTimeouts{2000, 5000, 100});
    const std::string atLimit(100, 'a');
    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", atLimit));
    EXPECT_EQ(small.Request(server->BaseUrl() + "/a", 1, "", ""), atLimit);
    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", atLimit + "b"));
    EXPECT_EQ(small.Request(server->BaseUrl() + "/b", 1, "", ""), "");
    EXPECT_EQ(small.GetErrorString(), kSendFailed);
}

// Cancel, from another thread, ends a call that waits for a silent peer long before its
// time-outs, as a failure, and fails the calls after it at once.
TEST_F(HttpRequestTest, CancelEndsTheCallInProgressAndTheOnesAfterIt) {
    server->SetReply({"", 0}); // accepts, reads, never answers
    CHttpConnect patient(HttpTimeouts{20000, 60000});
    std::thread canceller([&] {
        if (server->WaitForRequests(1, 5s)) {
            patient.Cancel();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(patient.Request(server->BaseUrl() + "/slow", 1, "", ""), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    canceller.join();
    EXPECT_EQ(patient.GetErrorString(), kSendFailed);

    server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "fine"));
    EXPECT_EQ(patient.RequestW(u"http://127.0.0.1:" +
                                   patient.AnsiToUnicode(std::to_string(server->Port())),
                               1, u"", u""),
              "");
    EXPECT_EQ(server->Requests().size(), 1u);
}

// A listener whose accept queue is full drops new connection attempts, so the connection
// never stands: the connect time-out, not the total one, ends the call.
TEST_F(HttpRequestTest, ConnectTimeOutEndsAConnectionThatNeverStands) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) { // more than the queue takes; never accepted
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    std::this_thread::sleep_for(100ms);

    CHttpConnect impatient(HttpTimeouts{300, 20000});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(impatient.Request("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/",
                                1, "", ""),
              "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(impatient.GetErrorString(), kSendFailed);
    for (int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
}

// RequestW goes through the proxy the environment names; Request always goes direct.
TEST_F(HttpRequestTest, OnlyTheWideRequestUsesTheSystemProxy) {
    ::setenv("http_proxy", server->BaseUrl().c_str(), 1);
    const std::string url = "http://zel-proxy-test.invalid:8080/p?q=1";
    EXPECT_EQ(http.RequestW(http.AnsiToUnicode(url), 1, u"", u""), "fine");
    ASSERT_TRUE(server->WaitForRequests(1, 1s));
    EXPECT_EQ(OnlyRequest().rfind("GET http://zel-proxy-test.invalid:8080/p?q=1 HTTP/1.1\r\n", 0),
              0u);
    EXPECT_EQ(http.Request(url, 1, "", ""), "");
    EXPECT_EQ(server->Requests().size(), 1u);
    ClearProxyEnvironment();
}

} // namespace
