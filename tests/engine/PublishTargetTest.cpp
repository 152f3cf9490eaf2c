// Destination URLs: rtmp, rtmps and srt, what each opens and with which options, and the
// clear refusals of what cannot be used.

#include "output/PublishTarget.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

extern "C" {
#include <libavutil/dict.h>
}

using namespace rtmpcastrel;
using Kind = PublishTarget::Kind;

namespace {

struct TargetCase {
    // A std::string, like streamId, because the longest case is put together at run time from 512
    // characters.
    std::string url;
    Kind kind;
    const char* openUrl; // for application "app" and stream "key"
    const char* path;
    std::string streamId;
    const char* passphrase;
    // In milliseconds; -1 means the URL names no latency, which is different from an explicit 0.
    int latencyMs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TargetCase; without it a failing case is shown as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* out) {
    *out << c.url;
}

class PublishTargetParse : public testing::TestWithParam<TargetCase> {};

TEST_P(PublishTargetParse, TakesTheUrlApart) {
    const TargetCase& c = GetParam();
    std::string error;
    const auto target = PublishTarget::Parse(c.url, &error);
    ASSERT_TRUE(target) << error;
    EXPECT_EQ(target->kind, c.kind);
    EXPECT_EQ(target->OpenUrl("app", "key"), c.openUrl);
    EXPECT_EQ(target->path, c.path);
    EXPECT_EQ(target->streamId, c.streamId);
    EXPECT_EQ(target->passphrase, c.passphrase);
    EXPECT_EQ(target->latencyMs, c.latencyMs);
}

// The long SRT case shows that option values are percent-decoded ("%23" becomes "#") and may hold
// "=" themselves, so a name ends at the first "=". Its passphrase of 10 characters and the stream
// id of 512 sit exactly on their limits and must pass.
INSTANTIATE_TEST_SUITE_P(
    Urls, PublishTargetParse,
    testing::Values(
        TargetCase{"rtmp://h", Kind::Rtmp, "rtmp://h:1935/app/key", "", "", "", -1},
        TargetCase{"rtmps://h/live/", Kind::Rtmps, "rtmps://h:443/app/key", "live", "", "", -1},
        TargetCase{"rtmps://[::1]:4443/a/b", Kind::Rtmps, "rtmps://[::1]:4443/app/key", "a/b", "",
                   "", -1},
        TargetCase{"srt://h:9000", Kind::Srt, "srt://h:9000", "", "", "", -1},
        TargetCase{"srt://10.0.0.2:9000?streamid=%23!::r=live/s,m=publish&passphrase="
                   "0123456789&latency=250",
                   Kind::Srt, "srt://10.0.0.2:9000", "", "#!::r=live/s,m=publish", "0123456789",
                   250},
        TargetCase{"srt://[::1]:9000?latency=0", Kind::Srt, "srt://[::1]:9000", "", "", "", 0},
        TargetCase{"srt://h:9000?streamid=" + std::string(512, 's'), Kind::Srt, "srt://h:9000", "",
                   std::string(512, 's'), "", -1}));

// Every refusal says what is wrong, and none repeats a secret.
TEST(PublishTargetRefusal, SaysWhatIsWrongWithoutTheSecret) {
    struct Case {
        std::string url;
        const char* message;
    };
    // The values that are too large lie one past their limits: 80 characters, 513 bytes, 60001 ms.
    // "bad%zzescape1" has 13 characters, a length that would do, so it is the broken escape that
    // refuses it, with the same message as a missing value.
    const Case cases[] = {
        {"http://h/live", "unknown scheme: use rtmp://, rtmps:// or srt://"},
        {"rtmpt://h", "unknown scheme: use rtmp://, rtmps:// or srt://"},
        {"rtmp://", "no usable host and port in the rtmp:// URL"},
        {"rtmps://h:99999", "no usable host and port in the rtmp:// URL"},
        {"srt://h", "srt:// needs host:port (no path)"},
        {"srt://h:9000/live", "srt:// needs host:port (no path)"},
        {"srt://:9000", "srt:// needs host:port (no path)"},
        {"srt://h:9000?passphrase=short", "srt:// passphrase must have 10 to 79 characters"},
        {"srt://h:9000?passphrase=" + std::string(80, 'p'),
         "srt:// passphrase must have 10 to 79 characters"},
        {"srt://h:9000?streamid=" + std::string(513, 's'),
         "srt:// streamid is longer than 512 bytes"},
        {"srt://h:9000?latency=60001", "srt:// latency must be milliseconds from 0 to 60000"},
        {"srt://h:9000?latency=-1", "srt:// latency must be milliseconds from 0 to 60000"},
        {"srt://h:9000?passphrase", "srt:// option \"passphrase\" needs a value"},
        {"srt://h:9000?passphrase=bad%zzescape1", "srt:// option \"passphrase\" needs a value"},
        {"srt://h:9000?mode=listener", "srt:// option \"mode\" is not known (streamid, passphrase, "
                                       "latency)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PublishTarget::Parse(c.url, &error)) << c.url;
        // An exact match, so a message that quoted the passphrase or stream id would fail here.
        EXPECT_EQ(error, c.message) << c.url;
    }
}

// The secrets travel as options of the connection only: never in the URL that is opened (and
// that the libraries print when a connection fails) or in the label used in logs.
TEST(PublishTargetOptions, CarryTheSecrets) {
    std::string error;
    const auto srt = PublishTarget::Parse(
        "srt://h:9000?streamid=room7&passphrase=s3cretphrase&latency=120", &error);
    ASSERT_TRUE(srt) << error;
    // Starts as null, which libavutil takes as an empty dictionary; AddOptions allocates it
    // through the pointer, and this test has to free it.
    AVDictionary* options = nullptr;
    srt->AddOptions(&options);
    // A missing option becomes "(none)", because building a std::string from a null entry would be
    // undefined; the comparison then fails with readable text.
    const auto value = [&options](const char* key) {
        const AVDictionaryEntry* entry = av_dict_get(options, key, nullptr, 0);
        return entry ? std::string(entry->value) : std::string("(none)");
    };
    // The URL does not ask for a mode: AddOptions adds this one by itself.
    EXPECT_EQ(value("mode"), "caller");
    EXPECT_EQ(value("streamid"), "room7");
    EXPECT_EQ(value("passphrase"), "s3cretphrase");
    // The URL's 120 ms times 1000.
    EXPECT_EQ(value("latency"), "120000"); // microseconds
    EXPECT_EQ(srt->OpenUrl("app", "key").find("s3cret"), std::string::npos);
    EXPECT_EQ(srt->Label(), "srt://h:9000");
    av_dict_free(&options);
}

} // namespace
