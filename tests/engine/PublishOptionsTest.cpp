// rtmpcastrel-publish's command line: the application is the last path element of --url,
// and what it refuses.

#include "CPublishOptions.h"

#include <gtest/gtest.h>

namespace {

std::optional<PublishOptions> Parse(std::vector<std::string> args) {
    std::string error;
    return ParsePublishOptions(args, &error);
}

} // namespace

TEST(PublishOptions, SplitsTheUrlIntoServerAndApplication) {
    struct Case {
        const char* url;
        const char* host;
        const char* application;
    };
    const Case cases[] = {
        {"rtmp://127.0.0.1:1935/live", "rtmp://127.0.0.1:1935", "live"},
        {"rtmp://example.com/a/b/app/", "rtmp://example.com", "app"},
        {"rtmps://example.com:4443/live", "rtmps://example.com:4443", "live"},
    };
    for (const Case& c : cases) {
        const auto o = Parse({"--url", c.url, "--stream", "s"});
        ASSERT_TRUE(o) << c.url;
        EXPECT_EQ(o->host, c.host);
        EXPECT_EQ(o->application, c.application);
    }
}

TEST(PublishOptions, ReadsSizesRectanglesAndWindowIds) {
    const auto o =
        Parse({"--url", "rtmp://h/live", "--stream", "s", "--rect", "10,20,640,360", "--size",
               "320x180", "--window", "0x1a00003", "--mix", "--ns", "--seconds", "2.5"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->hasRect);
    EXPECT_EQ(o->left, 10);
    EXPECT_EQ(o->height, 360);
    EXPECT_EQ(o->outWidth, 320);
    EXPECT_EQ(o->window, 0x1a00003u);
    EXPECT_TRUE(o->mix);
    EXPECT_TRUE(o->noiseSuppression);
    EXPECT_DOUBLE_EQ(o->seconds, 2.5);
    EXPECT_TRUE(Parse({"--list-devices"})); // needs no server
}

TEST(PublishOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {"--stream", "s"},                              // no --url
        {"--url", "rtmp://host", "--stream", "s"},      // no application
        {"--url", "http://host/live", "--stream", "s"}, // not RTMP
        {"--url", "rtmp://h/live", "--stream", "s", "--rect", "1,2,3"},
        {"--url", "rtmp://h/live", "--stream", "s", "--size", "0x10"},
        {"--url", "rtmp://h/live", "--stream", "s", "--fps", "-3"},
        {"--url", "rtmp://h/live", "--stream", "s", "--fps", "2000000000"}, // fps x 3 overflows
        {"--url", "rtmp://h/live", "--stream", "s", "--window", "0"},
        {"--url", "rtmp://h/live", "--stream", "s", "--seconds"}, // value missing
        {"--url", "rtmp://h/live", "--stream", "s", "--bogus", "1"},
        {"--url", "rtmp://h/live", "--stream", "s", "--ca-file", ""},
        {"--url", "rtmpx://h/live", "--stream", "s"}, // an unknown scheme
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(Parse(args)) << args.back();
    }
}
