#include "ScriptedHttpServer.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TlsTunnel.h"
#include "net/CHttpConnect.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>

using zeltest::ScriptedHttpServer;

namespace {

constexpr const char16_t* kSendFailed = u"发送请求失败，请检查网络";

// One server certificate and what a request over it must come to.
struct TlsCase {
    const char* name;
    const char* host; // the certificate's name
    long validTo;     // seconds from now
    bool selfSigned;
    bool withCaFile;    // the client trusts the test authority
    const char* reason; // part of the logged reason; "" = the request succeeds
};

void PrintTo(const TlsCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpsRequest : public testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy"}) {
            ::unsetenv(name);
        }
        ASSERT_TRUE(certificates.Ok());
        server = ScriptedHttpServer::Start();
        ASSERT_NE(server, nullptr);
        server->SetReply(ScriptedHttpServer::Answer("HTTP/1.1 200 OK", "fine"));
    }

    zeltest::TempDir dir{"zelhttps"};
    zeltest::TestCertificates certificates{dir.Path()};
    std::unique_ptr<ScriptedHttpServer> server;
};

// A trusted certificate carries the request; every other one fails it like a dead server,
// and the verbose log says why without the path or query (they may carry a digest).
TEST_P(HttpsRequest, VerifiesTheServersCertificate) {
    const TlsCase& c = GetParam();
    zeltest::TestCertificates::Request request;
    request.name = "server";
    request.host = c.host;
    request.validFromSeconds = c.validTo < 0 ? -7200 : -60;
    request.validToSeconds = c.validTo;
    request.selfSigned = c.selfSigned;
    const auto tunnel = zeltest::TlsTunnel::Start(certificates.Issue(request), server->Port());
    ASSERT_NE(tunnel, nullptr);

    CHttpConnect http(HttpTimeouts{5000, 10000}, c.withCaFile ? certificates.CaFile() : "");
    const std::string url =
        "https://127.0.0.1:" + std::to_string(tunnel->Port()) + "/login?pwd=d1g3st";
    ::setenv("ZEL_VERBOSE", "1", 1);
    testing::internal::CaptureStderr();
    const std::string reply = http.Request(url, 1, "", "");
    const std::string log = testing::internal::GetCapturedStderr();
    ::unsetenv("ZEL_VERBOSE");

    if (*c.reason == '\0') {
        EXPECT_EQ(reply, "fine");
        ASSERT_EQ(server->Requests().size(), 1u);
        EXPECT_EQ(server->Requests()[0].rfind("GET /login?pwd=d1g3st HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(log, "");
        return;
    }
    EXPECT_EQ(reply, "");
    EXPECT_EQ(http.GetErrorString(), kSendFailed);
    EXPECT_TRUE(server->Requests().empty()) << "nothing may reach the server";
    EXPECT_NE(log.find("https://127.0.0.1:" + std::to_string(tunnel->Port()) + " failed: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("d1g3st"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpsRequest,
    testing::Values(TlsCase{"Trusted", "127.0.0.1", 3600, false, true, ""},
                    TlsCase{"UnknownAuthority", "127.0.0.1", 3600, false, false, "issuer"},
                    TlsCase{"SelfSigned", "127.0.0.1", 3600, true, true, "self-signed"},
                    TlsCase{"WrongHost", "other.example", 3600, false, true, "host name"},
                    TlsCase{"Expired", "127.0.0.1", -60, false, true, "expired"}),
    [](const testing::TestParamInfo<TlsCase>& each) { return std::string(each.param.name); });

} // namespace
