/*
 * Checks the DUMP.ini file that describes the current session for a crash report. The fixture
 * points the files folder at a temporary directory and fills the global user settings; the tests
 * then call the writing functions and read the keys back from disk. Writing the context sets every
 * key, while setting the status touches only DumpStatus.
 */
#include "PeerHarness.h"
#include "config/IniFile.h"
#include "config/UserSettings.h"
#include "crash/CrashHandler.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// DUMP.ini in a private files folder, with the logged-in account's settings.
class DumpIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        // Must be set before the first path lookup, or DUMP.ini would land outside the temporary
        // folder.
        setenv("ZEL_FILES_DIR", m_dir.Path().c_str(), 1);
        UserSettings& settings = TheUserSettings();
        settings.OUTRESOLUTION = "1280*720";
        settings.USERID = "zeldemo";
        settings.Uin = "10086";
    }
    void TearDown() override { unsetenv("ZEL_FILES_DIR"); }

    std::string Key(const char* key) const {
        // The default text tells an absent key from an empty one.
        return GetPrivateProfileString("DUMP", key, "<missing>", m_dir.File("DUMP.ini"));
    }

    zeltest::TempDir m_dir{"zeldumpini"};
};

} // namespace

TEST_F(DumpIniTest, LoginWritesAllKeysAndStatusFollowsTheBroadcast) {
    ASSERT_EQ(DumpIniPath(), m_dir.File("DUMP.ini"));
    WriteCrashContext();
    EXPECT_EQ(Key("Resolution"), "1280*720");
    EXPECT_EQ(Key("UserID"), "zeldemo");
    EXPECT_EQ(Key("ADUin"), "10086");
    EXPECT_EQ(Key("DumpStatus"), "NoPub");

    SetDumpStatus("OnPub");
    EXPECT_EQ(Key("DumpStatus"), "OnPub");
    EXPECT_EQ(Key("UserID"), "zeldemo"); // the other keys stay

    SetDumpStatus("NoPub");
    EXPECT_EQ(Key("DumpStatus"), "NoPub");

    // The next login rewrites every key, the status included.
    SetDumpStatus("OnPub");
    TheUserSettings().USERID = "second";
    WriteCrashContext();
    EXPECT_EQ(Key("UserID"), "second");
    EXPECT_EQ(Key("DumpStatus"), "NoPub");
}
