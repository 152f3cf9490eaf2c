/*
 * Checks how version figures turn into a "name;minor" text, how a name is picked out of os-release
 * text, and what the running system reports. The table tests use hand-filled records, so the
 * Windows rows run on any platform. The last test reads the real machine and expects a named
 * system other than Windows.
 */
#include "telemetry/DescribeOs.h"

#include "platform/OsVersion.h"

#include <gtest/gtest.h>

namespace {

struct WindowsCase {
    long major;
    long minor;
    bool workstation;
    bool atLeast10;
    int serverR2;
    const char* expected;
};

OsVersionInfo Windows(const WindowsCase& c) {
    OsVersionInfo os;
    os.windows = true;
    os.major = c.major;
    os.minor = c.minor;
    os.workstation = c.workstation;
    os.atLeast10 = c.atLeast10;
    os.serverR2 = c.serverR2;
    return os;
}

} // namespace

TEST(DescribeOs, NamesWindowsReleasesByTheTable) {
    // The number after the semicolon is the minor version, so 6.4 gives "Windows 8.1;4". Version
    // 10.0 counts as Windows 10 if either flag is set and has no name if neither is. For 5.2,
    // serverR2 decides before the product type. Unknown versions give an empty text without a
    // semicolon.
    const WindowsCase cases[] = {
        {10, 0, true, true, 0, "Windows 10;0"},
        {10, 0, false, true, 0, "Windows 10;0"}, // 10.0 or later wins over the product type
        {10, 0, true, false, 0, "Windows 10;0"},
        {10, 0, false, false, 0, ""},
        {6, 3, true, false, 0, "Windows 8.1;3"},
        {6, 3, false, false, 0, "Windows Server 2012 R2;3"},
        {6, 4, true, false, 0, "Windows 8.1;4"},
        {5, 0, false, false, 0, "Windows 2000;0"},
        {5, 1, true, false, 0, "Windows XP;1"},
        {5, 2, true, false, 1, "Windows Server 2003 R2;2"},
        {5, 2, false, false, 0, "Window Server 2003;2"},
        {6, 0, true, false, 0, "Windows Vista;0"},
        {6, 0, false, false, 0, "Windows Server 2008;0"},
        {6, 1, true, false, 0, "Windows 7;1"},
        {6, 1, false, false, 0, "Windows Server 2008 R2;1"},
        {6, 2, true, false, 0, "Windows 8;2"},
        {6, 2, false, false, 0, "Windows Server 2012;2"},
        {4, 0, true, false, 0, ""},
        {5, 3, true, false, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeOs(Windows(c)), c.expected)
            << c.major << "." << c.minor << " workstation " << c.workstation;
    }
}

TEST(DescribeOs, NamesOtherSystemsByTheirOwnName) {
    OsVersionInfo os;
    os.major = 6; // would be "Windows 7" if the table were applied
    os.minor = 1;
    os.distributionName = "Debian GNU/Linux 12 (bookworm)";
    EXPECT_EQ(DescribeOs(os), "Debian GNU/Linux 12 (bookworm);1");

    // Without a name the minor version is dropped too, so the result is empty and not ";1".
    os.distributionName.clear();
    EXPECT_EQ(DescribeOs(os), "");
}

TEST(ParseOsReleaseName, PrefersPrettyNameAndRemovesQuoting) {
    // An empty PRETTY_NAME counts as missing and falls back to NAME. Inside double quotes a
    // backslash escape gives the bare character, so \$HOME becomes $HOME and is not expanded.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"ID=arch\nNAME=Arch\n", "Arch"},
        {"PRETTY_NAME='Single Quoted'\n", "Single Quoted"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", "Say \"hi\" $HOME"},
        {"PRETTY_NAME=\"\"\nNAME=Fallback\n", "Fallback"},
        {"# comment\nVERSION_ID=12\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOsReleaseName(c.text), c.expected) << c.text;
    }
}

TEST(ReadOsVersion, GivesThisSystemsName) {
    const OsVersionInfo os = ReadOsVersion();
    EXPECT_FALSE(os.windows);
    EXPECT_FALSE(os.distributionName.empty());
    EXPECT_GT(os.major, 0);
}
