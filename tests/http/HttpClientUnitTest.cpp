#include "net/CHttpConnect.h"
#include "net/HttpReplyHead.h"
#include "net/HttpUrl.h"
#include "net/TextHelpers.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct SplitCase {
    const char* url;
    const char* host;
    const char* path;
    int port;
    bool secure = false;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.url;
}

class HttpUrlSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(HttpUrlSplit, TakesHostPortAndPathApart) {
    const SplitCase& c = GetParam();
    const HttpUrl parts = HttpUrl::Split(c.url);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.secure, c.secure);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, HttpUrlSplit,
    testing::Values(
        SplitCase{"http://example.test/a/b?x=1&y=/2", "example.test", "/a/b?x=1&y=/2", 80},
        SplitCase{"http://127.0.0.1:8780/v1/collect", "127.0.0.1", "/v1/collect", 8780},
        SplitCase{"example.test:81/p", "example.test", "/p", 81}, // no scheme to drop
        SplitCase{"http://example.test", "example.test", "", 80}, // nothing after the host
        SplitCase{"http://example.test:99999/", "example.test", "/", 34463}, // modulo 2^16
        SplitCase{"http://example.test:/p", "example.test", "/p", 0},
        SplitCase{"http://h:8080x/p", "h", "/p", 8080},                       // leading digits only
        SplitCase{"see http://h/p?u=http://i/q", "h", "/p?u=http://i/q", 80}, // first only
        SplitCase{"https://h/p", "h", "/p", 443, true},                       // TLS, its own port
        SplitCase{"https://h:8443", "h", "", 8443, true},                     // an explicit port
        SplitCase{"x https://h/?u=http://i/", "h", "/?u=http://i/", 443, true}, // first wins
        SplitCase{"http://h/?u=https://i/", "h", "/?u=https://i/", 80},         // first wins
        SplitCase{"ftp://h/p", "ftp", "//h/p", 0},                              // no other scheme
        SplitCase{"http://h/a:1", "h", "/a:1", 80})); // ":" in the path is path

// An empty URL is answered at once: no connection, no error text, no file.
TEST(HttpClientEmptyUrl, ReturnsNothingAndLeavesTheErrorText) {
    CHttpConnect http;
    EXPECT_EQ(http.Request("", 1, "", ""), "");
    EXPECT_EQ(http.RequestW(u"", 0, u"body", u""), "");
    EXPECT_EQ(http.GetErrorString(), u"");
    EXPECT_FALSE(http.DownloadFile("", "/nonexistent/never"));
    EXPECT_EQ(http.GetErrorString(), u"下载地址为空");
    EXPECT_EQ(std::u16string(http.GetErrorText()), u"下载地址为空");
}

// The head of the final reply, line by line as libcurl hands the lines over: interim 1xx
// replies are dropped, the blank line completes the head once, trailers after it are ignored.
TEST(HttpReplyHeadFeed, KeepsTheFinalReplysHeadOnly) {
    HttpReplyHead head;
    const std::pair<const char*, bool> lines[] = {
        {"stray line before any status\r\n", false},
        {"HTTP/1.1 100 Continue\r\n", false},
        {"\r\n", false},
        {"HTTP/1.1 200 OK\r\n", false},
        {"Content-Length:  12 \r\n", false},
        {"\r\n", true},
        {"Trailer: x\r\n", false},
        {"\r\n", false},
    };
    for (const auto& [line, completes] : lines) {
        EXPECT_EQ(head.Feed(line), completes) << line;
    }
    EXPECT_TRUE(head.complete);
    EXPECT_EQ(head.lines, (std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Length:  12 "}));
    EXPECT_EQ(head.Value("content-length"), "12");
    EXPECT_EQ(head.Value("Trailer"), std::nullopt);
}

// The client's own ANSI conversion keeps the byte-order mark that the free helper drops.
TEST(HttpClientText, AnsiToUnicodeKeepsALeadingByteOrderMark) {
    CHttpConnect http;
    const std::string withMark = "\xEF\xBB\xBF"
                                 "ab";
    EXPECT_EQ(http.AnsiToUnicode(withMark), u"\uFEFFab");
    EXPECT_EQ(AnsiToUnicode(withMark), u"ab");
    EXPECT_EQ(http.AnsiToUnicode(""), u"");
    EXPECT_EQ(http.UnicodeToAnsi(u"名"), "名");
    EXPECT_THROW(http.Utf8ToUnicode("\xFF"), std::runtime_error);
}

} // namespace
