#include "app/ProgramObjects.h"

#include "PeerHarness.h"
#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/FileIo.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The program objects take the files folder and the code page from the settings, create the
// records in order and save the user configuration when main() ends.
TEST(ProgramObjectsTest, CreatesTheRecordsFromTheSettingsAndSavesAtTheEnd) {
    zeltest::TempDir dir{"zelobjects"};
    ::setenv("ZEL_FILES_DIR", dir.Path().c_str(), 1);
    ::setenv("ZEL_USER_CONFIG_DIR", dir.File("keys").c_str(), 1);
    ::unsetenv("DISPLAY");
    zeltest::WriteTextFile(dir.File("zelcast.ini"), "[Text]\nAnsiCodePage=936\n");
    {
        CProgramObjects objects;
        EXPECT_EQ(AnsiCharset(), "CP936");
        EXPECT_EQ(TheVideoParam().strChatTabName, "\xC1\xC4\xCC\xEC") << "made after the code page";
        EXPECT_EQ(TheUserSettings().RECORDPATH, dir.Path() + "/video");
        EXPECT_EQ(TheUserSettings().CaptureSizeList.size(), 8u) << "1920 x 1080 without display";
        EXPECT_EQ(TheUserSettings().CaptureSizeList.back(), "\xC8\xAB\xC6\xC1");
        EXPECT_FALSE(PathExists(dir.File("user_config.xml")));
        TheUserSettings().VOLUME = 33;
    }
    EXPECT_NE(zeltest::ReadTextFile(dir.File("user_config.xml")).find("<VOLUME>33</VOLUME>"),
              std::string::npos);
}

} // namespace
