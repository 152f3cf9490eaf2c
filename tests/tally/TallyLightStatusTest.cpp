/*
 * Feeds literal tables to the functions that turn a broker message into a light, and a room into a
 * topic and a client id. Parsing yields a status of four strings kept just as they were sent, and
 * the evaluation then reduces those strings to one light, so what counts as lit is decided there
 * and not in the parser. The topic and id functions build their text from plain fields, and a
 * separate check tells which topics may be subscribed to.
 */
#include "tally/TallyLightStatus.h"

#include "account/VideoParam.h"
#include "platform/RandomGuid.h"

#include <gtest/gtest.h>

// A payload counts when Cmd is the expected string and Data is an object holding all four statuses
// as strings. The values themselves are free, so "x" and "" pass, and further members such as
// Other are ignored.
TEST(TallyLightStatus, OnlyWellFormedLightMessagesCount) {
    const struct {
        std::string payload;
        bool accepted;
    } cases[] = {
        {R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":"ON","PvwAudioStatus":"OFF",)"
         R"("PgmVideoStatus":"x","PgmAudioStatus":""},"Other":1})",
         true},
        {"not json", false},
        {"[1,2]", false},
        {R"({"Cmd":"KOVA_LIGHT_STATUS"})", false},
        {R"({"Cmd":"KOVA_LIGHT_STATUS","Data":"ON"})", false},
        {R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":"ON","PvwAudioStatus":"ON",)"
         R"("PgmVideoStatus":"ON"}})",
         false},
        {R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":1,"PvwAudioStatus":"ON",)"
         R"("PgmVideoStatus":"ON","PgmAudioStatus":"ON"}})",
         false},
        {R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":{},"PvwAudioStatus":"ON",)"
         R"("PgmVideoStatus":"ON","PgmAudioStatus":"ON"}})",
         false},
        {R"({"Cmd":"OTHER","Data":{"PvwVideoStatus":"ON","PvwAudioStatus":"ON",)"
         R"("PgmVideoStatus":"ON","PgmAudioStatus":"ON"}})",
         false},
        {R"({"Data":{"PvwVideoStatus":"ON","PvwAudioStatus":"ON","PgmVideoStatus":"ON",)"
         R"("PgmAudioStatus":"ON"}})",
         false},
        {R"({"Cmd":7,"Data":{"PvwVideoStatus":"ON","PvwAudioStatus":"ON","PgmVideoStatus":"ON",)"
         R"("PgmAudioStatus":"ON"}})",
         false},
        // Nested deeper than the JSON reader allows: it raises instead of failing.
        {std::string(5000, '['), false},
        {R"({"Cmd":"KOVA_LIGHT_STATUS","Data":)" + std::string(2000, '['), false},
    };
    for (const auto& c : cases) {
        // The longest payload is 5000 brackets, so a failure prints only its first 80 bytes.
        EXPECT_EQ(ParseTallyLightMessage(c.payload).has_value(), c.accepted)
            << c.payload.substr(0, 80);
    }
    // This reuses the first row, which therefore has to stay the accepted one.
    const auto status = ParseTallyLightMessage(cases[0].payload);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->PvwVideoStatus, "ON");
    EXPECT_EQ(status->PvwAudioStatus, "OFF");
    EXPECT_EQ(status->PgmVideoStatus, "x");
    EXPECT_EQ(status->PgmAudioStatus, "");
}

// In each row the first two strings are the preview pair and the last two the programme pair. One
// exact "ON" in a pair is enough: "ON","OFF","on","On" gives Preview because neither programme
// string matches in case.
TEST(TallyLightStatus, ProgrammeWinsOverPreviewAndOnlyExactOnIsLit) {
    const struct {
        TallyLightStatus status;
        TallyLight expected;
    } cases[] = {
        {{"ON", "ON", "ON", "OFF"}, TallyLight::Programme},
        {{"OFF", "OFF", "OFF", "ON"}, TallyLight::Programme},
        {{"OFF", "ON", "OFF", "OFF"}, TallyLight::Preview},
        {{"ON", "OFF", "on", "On"}, TallyLight::Preview},
        {{"on", "oN", "ON ", ""}, TallyLight::None},
        {{"", "", "", ""}, TallyLight::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EvaluateTallyLights(c.status), c.expected)
            << c.status.PvwVideoStatus << "," << c.status.PvwAudioStatus << ","
            << c.status.PgmVideoStatus << "," << c.status.PgmAudioStatus;
    }
}

TEST(TallyLightStatus, TopicJoinsTheRoomAndDropsEveryDot) {
    VideoParam room;
    room.strmqPubUrlPub = "push.kova";
    room.strDomain = ".example.com";
    room.PublishRoomInfo = "live.1";
    room.stream = "a.b.c";
    // The fields are joined in the order they are set above, with no separator: pushkova,
    // examplecom, live1, abc.
    EXPECT_EQ(MakeTallyTopic(room), "pushkovaexamplecomlive1abc");

    room.strmqPubUrlPub = room.strDomain = room.PublishRoomInfo = room.stream = "";
    EXPECT_EQ(MakeTallyTopic(room), "");
}

TEST(TallyLightStatus, ClientIdIsUpperCaseHexExceptTheSecondShortField) {
    // The fields give 8, 4, 4 and 16 digits without dashes, 32 in all; only ef12 stays in small
    // letters.
    const Guid guid{0x0a1b2c3d, 0xabcd, 0xef12, {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0x45, 0x6f}};
    EXPECT_EQ(FormatTallyClientId(guid), "0A1B2C3DABCDef12DEADBEEF0123456F");

    Guid fresh;
    ASSERT_TRUE(CoCreateGuid(fresh));
    EXPECT_EQ(FormatTallyClientId(fresh).size(), 32U);
}

TEST(TallyLightStatus, TopicsTheBrokerRefusesAreNotSubscribable) {
    const struct {
        std::string topic;
        bool subscribable;
    } cases[] = {
        {"kovapubzelexampleliveroom1", true},
        {"直播间一", true},
        {"room\r\n1", false},
        {"room\x01", false},
        {"room\x7f", false},
        {"room\xc2\x85", false}, // a C1 control character, well encoded
        {"room\xff", false},
        {"room\xe7\x9b", false}, // a character cut short
        {std::string("room\0x", 6), false},
    };
    // The last row passes its length, 6, because a plain literal would end at the NUL and leave
    // the acceptable topic "room".
    for (const auto& c : cases) {
        EXPECT_EQ(IsSubscribableTopic(c.topic), c.subscribable) << c.topic;
    }
}
