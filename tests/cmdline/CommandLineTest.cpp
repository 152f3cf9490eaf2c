/*
 * Checks how a launch link is turned into an account and a password: the text after the first
 * question mark is base64 for a query of id and pwd pairs. One table covers the parsing of a
 * single argument, and further tests cover raw bytes and the choice of argument from the program's
 * argument list.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string argument;
    bool found;
    const char* account;
    const char* password;
};

TEST(CommandLineTest, CredentialsComeFromTheBase64QueryAfterTheFirstQuestionMark) {
    // Decoding ends at the first character outside the base64 alphabet. In "?aWQ9YQ==&pwd=x" only
    // "id=a" is decoded and the plain "pwd=x" is never seen; in "a?aWQ9YQ?aWQ9Yg" the second
    // question mark ends it, and the missing padding does no harm.
    const Case cases[] = {
        {"no argument", "", false, "", ""},
        {"no question mark", "zelcast://login", false, "", ""},
        // "id=zeldemo&pwd=zeldemo"
        {"account and password", "zelcast://x?aWQ9emVsZGVtbyZwd2Q9emVsZGVtbw==", true, "zeldemo",
         "zeldemo"},
        // "id=zeldemo&pwd=0cc175b9c0f1b6a831c399e269772661"
        {"digest passed on unchanged",
         "x?aWQ9emVsZGVtbyZwd2Q9MGNjMTc1YjljMGYxYjZhODMxYzM5OWUyNjk3NzI2NjE=", true, "zeldemo",
         "0cc175b9c0f1b6a831c399e269772661"},
        {"id only", "?aWQ9YWxpY2U=", true, "alice", ""},            // "id=alice"
        {"the later id wins", "?aWQ9YSZpZD1i", true, "b", ""},      // "id=a&id=b"
        {"keys are case-sensitive", "?SUQ9YWxpY2U=", true, "", ""}, // "ID=alice"
        {"question mark at the end", "zelcast://x?", true, "", ""},
        {"pieces without = are skipped", "?eCZpZD1hJiZwd2Q9cA==", true, "a", "p"}, // x&id=a&&pwd=p
        {"the value keeps later =", "?aWQ9YT1i", true, "a=b", ""},                 // "id=a=b"
        {"other keys are ignored", "?dD0xJmlkPWE=", true, "a", ""},                // "t=1&id=a"
        {"decoding stops at a foreign character", "?aWQ9YQ==&pwd=x", true, "a", ""},
        {"only the first question mark counts", "a?aWQ9YQ?aWQ9Yg", true, "a", ""},
        {"empty values", "?aWQ9JnB3ZD0=", true, "", ""}, // "id=&pwd="
    };
    for (const Case& c : cases) {
        CommandLineCredentials credentials = ParseCommandLineCredentials(c.argument);
        EXPECT_EQ(credentials.found, c.found) << c.name;
        EXPECT_EQ(credentials.account, c.account) << c.name;
        EXPECT_EQ(credentials.password, c.password) << c.name;
    }
}

TEST(CommandLineTest, DecodedBytesArePassedOnAsTheyAre) {
    // "id=\xe6\x94\xa8&pwd=a\0b" in base64: a NUL and non-ASCII bytes survive.
    CommandLineCredentials credentials = ParseCommandLineCredentials("?aWQ95pSoJnB3ZD1hAGI=");
    EXPECT_TRUE(credentials.found);
    EXPECT_EQ(credentials.account, "\xe6\x94\xa8");
    // The explicit length 3 is needed, since a string built from the bare literal would end at the
    // NUL.
    EXPECT_EQ(credentials.password, std::string("a\0b", 3));
}

TEST(CommandLineTest, OnlyTheFirstArgumentIsParsed) {
    // "id=a" in base64 after a "?", in the program's own path and in its arguments.
    const char* alone[] = {"/opt/zel?aWQ9YQ==/zelcast"};
    EXPECT_FALSE(ParseProgramArguments(1, alone).found) << "the program path is not a launch link";
    // With a count of 0 the null array must not be read.
    EXPECT_FALSE(ParseProgramArguments(0, nullptr).found);

    // The three entries carry the ids b, a and c, so the account shows which one was parsed.
    const char* withLink[] = {"/opt/zel?aWQ9Yg==/zelcast", "zelcast://x?aWQ9YQ==", "?aWQ9Yw=="};
    const CommandLineCredentials credentials = ParseProgramArguments(3, withLink);
    EXPECT_TRUE(credentials.found);
    EXPECT_EQ(credentials.account, "a");
}

} // namespace
