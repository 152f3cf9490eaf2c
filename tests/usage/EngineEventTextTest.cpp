/*
 * Checks how the JSON text of an engine event is turned into an action and, for some events, into
 * a change of the publish record. Table rows feed one text each to ReadEngineEventText, which
 * alters the record passed by reference, and the tests then compare the action and the record's
 * figures. The notices get a table of their own, because their text comes back through an optional
 * string and the record has to stay as it was.
 */
#include "telemetry/EngineEventText.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct EventCase {
    const char* name;
    std::string text;
    EngineEventAction action;
    std::string serverAddress; // RtmpSerIP afterwards
    // Figures expected after the call. A row that touches none of them ends in 0, 0, 0, 500, the
    // state Before() starts from.
    int dnsTime, connectTime, reconnects, sendBuffer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EventCase; without it a failing row would be printed as raw bytes.
void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.name;
}

class EngineEventTextTest : public testing::TestWithParam<EventCase> {};

// The record before each case: a previous broadcast's address, a send buffer of 500.
PublishRecord Before() {
    PublishRecord record;
    // Not empty, so a reader that clears or overwrites the address by mistake shows up.
    record.RtmpSerIP = "10.0.0.1";
    // Larger than the 20 of the SmallerBufferKeepsTheLarger row, which has to leave 500 because
    // the record keeps a maximum.
    record.MaxSendBuffSize = 500;
    return record;
}

TEST_P(EngineEventTextTest, RecordsTheFirstPresentFigure) {
    const EventCase& c = GetParam();
    PublishRecord record = Before();
    // Has to run before the checks below, since the call fills the record they read.
    EXPECT_EQ(ReadEngineEventText(c.text, record), c.action);
    EXPECT_EQ(record.RtmpSerIP, c.serverAddress);
    // With both RtmpSerIP and DNSAnylzeTime 9 in one text, the address is taken and this stays 0;
    // with a null address the reader moves on and 12 lands here.
    EXPECT_EQ(record.DNSAnylzeTime, c.dnsTime);
    EXPECT_EQ(record.ConnUntilSuccessTime, c.connectTime);
    // Counts the events and ignores the value sent: {"ReconnTimes":0} raises it from 0 to 1.
    EXPECT_EQ(record.ReconnTimes, c.reconnects);
    EXPECT_EQ(record.MaxSendBuffSize, c.sendBuffer);
}

constexpr auto kNone = EngineEventAction::None;
// Means that a figure was recognised, not that the record changed: a buffer of 20 against 500
// still gives this action.
constexpr auto kRecorded = EngineEventAction::Recorded;

// The last argument turns each row's name into the test's suffix, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Events, EngineEventTextTest,
    testing::Values(
        EventCase{"PlayComplete", R"({"cmd":"OnMtvCapturePlayComplete","RtmpSerIP":"x"})",
                  EngineEventAction::MediaFilePlayComplete, "10.0.0.1", 0, 0, 0, 500},
        EventCase{"RecordError", R"({"cmd":"OnRecordError"})", EngineEventAction::RecordError,
                  "10.0.0.1", 0, 0, 0, 500},
        EventCase{"Reconnecting", R"({"cmd":"OnReconnecting"})", EngineEventAction::Reconnecting,
                  "10.0.0.1", 0, 0, 0, 500},
        EventCase{"Reconnected", R"({"cmd":"OnReconnected"})", EngineEventAction::Reconnected,
                  "10.0.0.1", 0, 0, 0, 500},
        EventCase{"PathRateIsNoFigureOfTheRecord", R"({"VideoRate":700000})", kNone, "10.0.0.1",
                  0, 0, 0, 500},
        EventCase{"OtherCommand", R"({"cmd":"Other"})", kNone, "10.0.0.1", 0, 0, 0, 500},
        EventCase{"ServerAddress", R"({"RtmpSerIP":"1.2.3.4","DNSAnylzeTime":9})", kRecorded,
                  "1.2.3.4", 0, 0, 0, 500},
        EventCase{"LongAddressIsCut", R"({"RtmpSerIP":")" + std::string(300, 'a') + R"("})",
                  kRecorded, std::string(259, 'a'), 0, 0, 0, 500},
        EventCase{"AddressNotText", R"({"RtmpSerIP":5})", kNone, "10.0.0.1", 0, 0, 0, 500},
        EventCase{"NullIsAbsent", R"({"RtmpSerIP":null,"DNSAnylzeTime":12})", kRecorded, "10.0.0.1",
                  12, 0, 0, 500},
        EventCase{"ConnectTime", R"({"ConnUntilSuccessTime":"x"})", kRecorded, "10.0.0.1", 0, 0, 0,
                  500},
        EventCase{"Reconnect", R"({"ReconnTimes":0})", kRecorded, "10.0.0.1", 0, 0, 1, 500},
        EventCase{"SmallerBufferKeepsTheLarger", R"({"MaxSendBuffSize":20})", kRecorded, "10.0.0.1",
                  0, 0, 0, 500},
        EventCase{"HugeNumberCountsAsZero", R"({"DNSAnylzeTime":1e300})", kRecorded, "10.0.0.1", 0,
                  0, 0, 500},
        EventCase{"NotJson", "RtmpSerIP", kNone, "10.0.0.1", 0, 0, 0, 500},
        EventCase{"NotAnObject", "[1,2]", kNone, "10.0.0.1", 0, 0, 0, 500},
        EventCase{"NestedPastTheReadersLimit", std::string(2000, '['), kNone, "10.0.0.1", 0, 0, 0,
                  500}),
    [](const testing::TestParamInfo<EventCase>& row) { return std::string(row.param.name); });

// The notices' events hand their text over and change no figure.
TEST(EngineEventTextNotices, GiveTheirTextAndLeaveTheRecord) {
    const struct {
        const char* text;
        EngineEventAction action;
        const char* detail;
    } cases[] = {
        {R"({"TlsRefused":"certificate has expired"})", EngineEventAction::TlsRefused,
         "certificate has expired"},
        {R"({"DestinationDown":"rtmp://b:1935"})", EngineEventAction::DestinationDown,
         "rtmp://b:1935"},
        {R"({"DestinationUp":"srt://c:9000"})", EngineEventAction::DestinationUp, "srt://c:9000"},
        {R"({"TlsRefused":7})", EngineEventAction::None, ""},
        {R"({"DestinationDown":null})", EngineEventAction::None, ""},
    };
    for (const auto& c : cases) {
        PublishRecord record = Before();
        // Fresh for each row, so a row giving None proves that no text was handed over.
        std::string detail;
        EXPECT_EQ(ReadEngineEventText(c.text, record, &detail), c.action) << c.text;
        EXPECT_EQ(detail, c.detail) << c.text;
        EXPECT_EQ(record.RtmpSerIP, "10.0.0.1") << c.text;
        EXPECT_EQ(record.MaxSendBuffSize, 500) << c.text;
    }
    PublishRecord record = Before();
    // The third argument may be left out; the action is reported all the same.
    EXPECT_EQ(ReadEngineEventText(R"({"TlsRefused":"x"})", record), EngineEventAction::TlsRefused);
}

} // namespace
