// rtmpcastrel-publish's command line: the application is the last path element of --url,
// and what it refuses.

#include "CPublishOptions.h"
#include "publish/IRtmpPublishManager.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Drops the error text, so callers learn only whether options came back; a case that checks the
// message calls ParsePublishOptions itself, as the file test does.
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
        {"srt://h:9000?streamid=a/b", "srt://h:9000?streamid=a/b", ""}, // the engine reads it
    };
    for (const Case& c : cases) {
        const auto o = Parse({"--url", c.url, "--stream", "s"});
        ASSERT_TRUE(o) << c.url;
        EXPECT_EQ(o->host, c.host);
        EXPECT_EQ(o->application, c.application);
    }
}

// The first --url is the broadcast's own destination, every later one a further destination.
TEST(PublishOptions, TakesFurtherDestinationsFromLaterUrls) {
    // --stream stands between the URLs on purpose: only the order of the --url options among
    // themselves counts.
    const auto o = Parse({"--url", "rtmp://a/live", "--url", "rtmps://b/app", "--stream", "s",
                          "--url", "srt://c:9000?streamid=x"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->host, "rtmp://a");
    EXPECT_EQ(o->application, "live");
    // Further destinations keep their whole URL, application included, in command line order; only
    // the first one is split.
    EXPECT_EQ(o->extraUrls, (std::vector<std::string>{"rtmps://b/app", "srt://c:9000?streamid=x"}));
    EXPECT_FALSE(Parse({"--url", "rtmp://a/live", "--url", "rtmp://b", "--stream", "s"}))
        << "a further RTMP destination needs its application too";
}

TEST(PublishOptions, ReadsSizesRectanglesAndWindowIds) {
    // --rect reads left, top, width, height, so checking 10 and 360 covers its first and last
    // numbers. --mix and --ns take no value: each is followed directly by the next option.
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
    const auto chosen = Parse({"--url", "rtmp://h/live", "--stream", "s", "--window", "desktop"});
    ASSERT_TRUE(chosen);
    // The word "desktop" is accepted in place of a number and becomes a constant of its own.
    EXPECT_EQ(chosen->window, kDesktopChosenWindow);
}

TEST(PublishOptions, RefusesWhatItCannotUse) {
    // Each list has one thing wrong and is otherwise enough to publish with, so the refusal can
    // only come from that. The large --fps fits 32 bits by itself, but three times 2000000000 is
    // 6000000000, above the limit of 2147483647.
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

// Keys and passphrases can come from files, off the command line; a bad one is refused
// naming the file, not its content.
TEST(PublishOptions, ReadsTheUrlAndStreamFromFiles) {
    // mkdtemp writes the name it made over the XXXXXX, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/zelopts-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string url = std::string(folder) + "/url";
    const std::string key = std::string(folder) + "/key";
    const std::string bad = std::string(folder) + "/bad";
    // The two good files end in "\n" and "\r\n": both kinds of line end must be gone from the
    // values read back below.
    for (const auto& [path, text] : {std::pair{url, "srt://h:9000?passphrase=s3cretphrase\n"},
                                     std::pair{key, "k3y\r\n"}, std::pair{bad, "ftp://s3cret\n"}}) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        // Closing flushes the text to disk; the parser opens the files by name and would otherwise
        // find them empty.
        std::fclose(file);
    }
    const auto o = Parse({"--url-file", url, "--stream-file", key});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->url, "srt://h:9000?passphrase=s3cretphrase");
    EXPECT_EQ(o->stream, "k3y");
    std::string error;
    EXPECT_FALSE(ParsePublishOptions({"--url-file", bad, "--stream", "s"}, &error));
    // Comparing the whole message also proves that nothing of the file's content, "s3cret"
    // included, is in it.
    EXPECT_EQ(error, "bad value for --url-file: in " + bad);
    EXPECT_FALSE(Parse({"--url-file", std::string(folder) + "/missing", "--stream", "s"}));
    for (const std::string& path : {url, key, bad}) {
        std::remove(path.c_str());
    }
    // rmdir removes only an empty folder, so the three files go first.
    rmdir(folder);
}
