#include "PeerHarness.h"
#include "TestFiles.h"
#include "account/VideoParam.h"
#include "config/IniFile.h"
#include "platform/FileIo.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

class AccountFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        ::setenv("ZEL_FILES_DIR", m_dir.Path().c_str(), 1);
        TheVideoParam() = VideoParam();
    }
    void TearDown() override { ::unsetenv("ZEL_FILES_DIR"); }
    std::string UsrDir() const { return m_dir.Path() + "/usr"; }

    zeltest::TempDir m_dir{"zelacct"};
};

TEST_F(AccountFileTest, NamesAreEncodedIntoOneFileInsideUsr) {
    const std::pair<std::string, std::string> cases[] = {
        {"alice", "alice"},
        {"Alice.B_c-9", "Alice.B_c-9"},
        {"a/b", "a%2Fb"},
        {"..", "%2E."},
        {".", "%2E"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {".hidden", "%2Ehidden"},
        {"a b", "a%20b"},
        {"100%", "100%25"},
        {"a\\b", "a%5Cb"},
        {"用户", "%E7%94%A8%E6%88%B7"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& [account, name] : cases) {
        EXPECT_EQ(AccountFileName(account), name) << account;
        EXPECT_EQ(AccountFilePath(account), m_dir.Path() + "/usr/" + name);
    }
    EXPECT_EQ(GetUserDir(), m_dir.Path() + "/usr/");
}

TEST_F(AccountFileTest, DifferentNamesNeverShareAFile) {
    const std::string names[] = {"a/b", "a%2Fb", "a%252Fb", ".x", "%2Ex", "x", "X", "", "%"};
    std::set<std::string> files;
    for (const std::string& name : names) {
        EXPECT_TRUE(files.insert(AccountFileName(name)).second) << name;
    }
}

TEST_F(AccountFileTest, SaveRoomCacheCreatesUsrAndStaysInside) {
    TheVideoParam().stream = "s1";
    SaveRoomCache("../../outside");
    EXPECT_TRUE(IsExistingDirectory(UsrDir()));
    EXPECT_EQ(zeltest::ModeOf(UsrDir()), 0700);
    EXPECT_EQ(zeltest::FolderEntries(UsrDir()), std::vector<std::string>{"%2E.%2F..%2Foutside"});
    EXPECT_EQ(zeltest::FolderEntries(m_dir.Path()), std::vector<std::string>{"usr"});
    EXPECT_EQ(TheVideoParam().AccountFile(), AccountFilePath("../../outside"));
    EXPECT_EQ(GetPrivateProfileString("VideoParam", "stream", "", AccountFilePath("../../outside")),
              "s1");

    VideoParam reread;
    EXPECT_TRUE(reread.LoadFromIni(AccountFilePath("../../outside")));
    EXPECT_EQ(reread.stream, "s1");
}

TEST_F(AccountFileTest, DeleteRoomCacheRemovesOnlyAFile) {
    DeleteRoomCache("nobody"); // nothing there: nothing happens
    SaveRoomCache("alice");
    ASSERT_TRUE(IsExistingFile(AccountFilePath("alice")));
    DeleteRoomCache("alice");
    EXPECT_FALSE(PathExists(AccountFilePath("alice")));

    ASSERT_TRUE(MakeDirectory(AccountFilePath("folder")));
    DeleteRoomCache("folder");
    EXPECT_TRUE(IsExistingDirectory(AccountFilePath("folder")));
}

} // namespace
