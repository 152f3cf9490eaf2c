/*
 * Checks that the login and publish envelopes equal stored JSON fixtures character for character,
 * once under each of two ANSI code pages. The fixture class sets the page before a test body
 * builds its record, so the same expected text must come out of differently encoded input.
 */
#include "PeerUtil.h"
#include "net/TextHelpers.h"
#include "telemetry/CUsageReporter.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name) {
    return zeltest::ReadTextFile(std::string(ZEL_SOURCE_DIR) + "/tests/usage/fixtures/" + name);
}

// The records hold ANSI text; whatever the code page, the document carries the same UTF-8.
class UsageEnvelope : public testing::TestWithParam<const char*> {
protected:
    // A fatal failure here skips the test body, so no envelope is compared under the wrong page.
    void SetUp() override { ASSERT_TRUE(SetAnsiCodePage(GetParam())); }
    void TearDown() override { SetAnsiCodePage(""); }
};

TEST_P(UsageEnvelope, LoginRecordMatchesTheFixture) {
    LoginRecord record;
    // Converted only after SetUp has chosen the page: the two Chinese characters take six bytes
    // under 65001 and four under 936. The quote and backslash need JSON escaping.
    record.Account = UnicodeToAnsi(u"张三 \"q\\");
    record.AuthRes = true;
    record.AuthTime = 157;
    record.ToolVersion = "2.0.1.0";
    EXPECT_EQ(CUsageReporter::LoginEnvelope("u-42", record), Fixture("login_envelope.json"));
}

TEST_P(UsageEnvelope, PublishRecordMatchesTheFixture) {
    PublishRecord record;
    record.OutResolution = "1280*720";
    record.RtmpSerIP = "127.0.0.1";
    record.Account = "zeldemo";
    record.ToolVersion = "2.0.1.0";
    record.StartPubTime = 1766299000;
    record.FinishPubTime = 1766300000;
    record.DNSAnylzeTime = 3;
    record.ConnUntilSuccessTime = 45;
    record.MaxSendBuffSize = 50;
    record.ReconnTimes = 3;
    SystemFigures figures;
    figures.MaxCPU = 37;
    figures.AverageCPU = 12;
    figures.AverageMemory = 85;
    figures.TotalMemory = 17179;
    figures.OsText = "Debian GNU/Linux 12 (bookworm);0";
    EXPECT_EQ(CUsageReporter::PublishEnvelope("", record, figures),
              Fixture("publish_envelope.json"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, UsageEnvelope, testing::Values("65001", "936"));

} // namespace
