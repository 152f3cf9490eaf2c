#include "config/ExtraDestination.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct DestinationCase {
    std::string value;
    const char* url;    // "" when refused
    const char* stream; // or the problem when refused
};

void PrintTo(const DestinationCase& c, std::ostream* out) {
    *out << c.value.substr(0, 60);
}

class ExtraDestinationParse : public testing::TestWithParam<DestinationCase> {};

// A refused value leaves the output as it was and says why without repeating the key.
TEST_P(ExtraDestinationParse, TakesUrlAndKeyOrSaysWhy) {
    const DestinationCase& c = GetParam();
    ExtraDestination parsed{"before", "before"};
    std::string problem;
    const bool ok = ExtraDestination::Parse(c.value, &parsed, &problem);
    if (*c.url != '\0') {
        ASSERT_TRUE(ok) << problem;
        EXPECT_EQ(parsed.url, c.url);
        EXPECT_EQ(parsed.stream, c.stream);
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(problem, c.stream);
    EXPECT_EQ(parsed.url, "before");
    EXPECT_EQ(problem.find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExtraDestinationParse,
    testing::Values(
        DestinationCase{"rtmp://a.example/live s3cret", "rtmp://a.example/live", "s3cret"},
        DestinationCase{"  rtmps://b.example:443/app/x \t s3cret  ", "rtmps://b.example:443/app/x",
                        "s3cret"},
        DestinationCase{"srt://c.example:9000?streamid=r&passphrase=s3cretphrase",
                        "srt://c.example:9000?streamid=r&passphrase=s3cretphrase", ""},
        DestinationCase{"http://a.example/live s3cret", "",
                        "unknown scheme (use rtmp://, rtmps:// or srt://)"},
        DestinationCase{"s3cret", "", "unknown scheme (use rtmp://, rtmps:// or srt://)"},
        DestinationCase{"rtmp://a.example/live", "",
                        "an rtmp:// destination needs host, application and stream key"},
        DestinationCase{"rtmp://a.example s3cret", "",
                        "an rtmp:// destination needs host, application and stream key"},
        DestinationCase{"rtmp:///live s3cret", "",
                        "an rtmp:// destination needs host, application and stream key"},
        DestinationCase{"srt://c.example:9000 s3cret", "",
                        "an srt:// destination names its stream in the URL (streamid=)"},
        DestinationCase{"rtmp://a.example/" + std::string(1100, 'a') + " k", "",
                        "longer than 1024 bytes of URL or 512 of key"},
        DestinationCase{"rtmp://a.example/live " + std::string(513, 'k'), "",
                        "longer than 1024 bytes of URL or 512 of key"}));

} // namespace
