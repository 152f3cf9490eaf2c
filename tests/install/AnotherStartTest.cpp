// A later start's command line: what it asks for, and its form on the instance socket.

#include "app/AnotherStartMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = AnotherStart::Kind;

// The vector's size becomes argc, and no null pointer follows the last argument, so the parser may
// read only the entries that argc counts.
AnotherStart Parse(std::vector<const char*> argv) {
    return ParseAnotherStart(static_cast<int>(argv.size()), argv.data());
}

TEST(AnotherStartTest, TheCommandLineSaysWhatTheRunningProgramShouldDo) {
    // "id=zeldemo&pwd=zeldemo"
    const char* link = "zelcast://launch?aWQ9emVsZGVtbyZwd2Q9emVsZGVtbw==";
    // Each row pairs an argument list, program name first, with the whole expected request. In the
    // row that has both a link and the toggle option, the link comes first and decides, so the
    // result is a Login and the option is ignored.
    struct {
        const char* what;
        std::vector<const char*> argv;
        AnotherStart expected;
    } const cases[] = {
        {"no argument: the menu entry", {"zelcast"}, {Kind::Show, "", ""}},
        {"the zelcast:// link", {"zelcast", link}, {Kind::Login, "zeldemo", "zeldemo"}},
        {"the toggle option", {"zelcast", "--toggle-local-record"}, {Kind::ToggleLocalRecord, "", ""}},
        {"the option only as the first argument",
         {"zelcast", link, "--toggle-local-record"},
         {Kind::Login, "zeldemo", "zeldemo"}},
        {"an argument without a query", {"zelcast", "zelcast://launch"}, {Kind::Show, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.argv), c.expected);
    }
}

TEST(AnotherStartTest, EveryRequestComesThroughTheSocketUnchanged) {
    // The password with &, =, ?, # and a newline holds characters that separate fields in a link
    // or a text line, so the encoding must not split on them. The Login with two empty fields must
    // stay a Login and not turn into Show.
    const AnotherStart requests[] = {
        {Kind::Show, "", ""},
        {Kind::ToggleLocalRecord, "", ""},
        {Kind::Login, "zeldemo", "p&w=d\nwith?odd#chars"},
        {Kind::Login, "", ""},
    };
    for (const AnotherStart& request : requests) {
        EXPECT_EQ(DecodeAnotherStart(EncodeAnotherStart(request)), request);
    }
}

TEST(AnotherStartTest, ForeignMessagesAreIgnored) {
    // The cut and the lengthened message both derive from a valid encoding, so one byte too few or
    // too many is the only reason left to reject them.
    const std::string good = EncodeAnotherStart({Kind::Login, "a", "b"});
    const std::string bad[] = {
        "",
        "login",
        good.substr(0, good.size() - 1),                   // cut short
        good + "x",                                        // trailing bytes
        std::string("zelcast-start/2\0login\0a\0b\0", 25), // another version
        std::string("zelcast-start/1\0logout\0a\0b\0", 26),
    };
    for (const std::string& message : bad) {
        EXPECT_FALSE(DecodeAnotherStart(message).has_value()) << message;
    }
}

} // namespace
