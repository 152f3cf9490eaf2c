/*
 * Checks how an account name becomes a file under the usr folder, and how saving and deleting the
 * room cache treat that file. Each test gets its own temporary folder through ZEL_FILES_DIR and a
 * freshly reset TheVideoParam(), the shared object that SaveRoomCache writes out. The tests then
 * compare names, folder entries, modes and reread values.
 */
#include "PeerHarness.h"
#include "TestFiles.h"
#include "account/VideoParam.h"
#include "config/IniFile.h"
#include "platform/FileIo.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace {

class AccountFileTest : public ::testing::Test {
protected:
    // The assertion comes first because an empty folder path would turn UsrDir() into the system's
    // /usr; a fatal failure here keeps the test body from running. The reset stops a stream set by
    // one test from showing up in the next.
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
    // Letters, digits, dot, underscore and hyphen stay, other bytes become % and two hex digits,
    // and a dot is encoded only in first place, which is enough to rule out "." and "..". The two
    // Chinese characters are six UTF-8 bytes, hence six escapes. The last case passes its length
    // because the literal would otherwise end at the zero byte.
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

// Encoding the percent sign itself keeps these apart: "a/b" becomes a%2Fb, while the account
// literally called "a%2Fb" becomes a%252Fb. A repeated result would make insert report false.
TEST_F(AccountFileTest, DifferentNamesNeverShareAFile) {
    const std::string names[] = {"a/b", "a%2Fb", "a%252Fb", ".x", "%2Ex", "x", "X", "", "%"};
    std::set<std::string> files;
    for (const std::string& name : names) {
        EXPECT_TRUE(files.insert(AccountFileName(name)).second) << name;
    }
}

// A name whose encoded form would not fit a file name gets a stable shorter one, distinct
// from every other name's, which every reader and writer uses.
TEST_F(AccountFileTest, OverLongNamesMapToAStableShortName) {
    // Encoded in full these would take 300, 300, 90 + 180 = 270 and 18 + 300 = 318 bytes, all
    // above the 255 checked below.
    const std::string cases[] = {std::string(300, 'a'), std::string(100, '/'),
                                 std::string(90, 'x') + std::string(60, '/'),
                                 "用户" + std::string(300, 'b')};
    std::set<std::string> files;
    for (const std::string& account : cases) {
        const std::string name = AccountFileName(account);
        EXPECT_LE(name.size(), 255u) << account;
        EXPECT_EQ(name, AccountFileName(account));
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_TRUE(files.insert(name).second) << account;
        // The set has just grown, so each account saves a different stream, s-1 to s-4, and the
        // reread shows its own value.
        TheVideoParam().stream = "s-" + std::to_string(files.size());
        SaveRoomCache(account);
        VideoParam reread;
        EXPECT_TRUE(reread.LoadFromIni(AccountFilePath(account))) << account;
        EXPECT_EQ(reread.stream, TheVideoParam().stream);
    }
    // These differ only in length, so cutting both at a fixed size would give them one file.
    EXPECT_NE(AccountFileName(std::string(300, 'a')), AccountFileName(std::string(301, 'a')));
    const std::string fits(255, 'c');
    EXPECT_EQ(AccountFileName(fits), fits);
    std::string slashes;
    for (int i = 0; i < 85; ++i) {
        slashes += "%2F";
    }
    EXPECT_EQ(AccountFileName(std::string(85, '/')), slashes) << "255 bytes still fit";
}

// An account folder or file made with a looser mode before is the user's alone after a write:
// the files hold stream keys.
TEST_F(AccountFileTest, WritesTightenTheFolderAndTheFile) {
    // The umask can narrow the mode given at creation, so chmod sets exactly 0755 before the save.
    ASSERT_TRUE(MakeDirectory(UsrDir(), 0755));
    ::chmod(UsrDir().c_str(), 0755);
    zeltest::WriteTextFile(AccountFilePath("alice"), "[VideoParam]\nstream=old\n");
    ::chmod(AccountFilePath("alice").c_str(), 0644);
    SaveRoomCache("alice");
    EXPECT_EQ(zeltest::ModeOf(UsrDir()), 0700);
    EXPECT_EQ(zeltest::ModeOf(AccountFilePath("alice")), 0600);
    ::chmod(AccountFilePath("alice").c_str(), 0644);
    // The file was loosened again just above, so this 0600 must come from the write SetUntip makes
    // to the account file, not from the earlier save.
    TheVideoParam().SetUntip(1);
    EXPECT_EQ(zeltest::ModeOf(AccountFilePath("alice")), 0600);
}

TEST_F(AccountFileTest, SaveRoomCacheCreatesUsrAndStaysInside) {
    TheVideoParam().stream = "s1";
    // Used raw, this name would climb from usr to the parent of the temporary folder; encoded, it
    // has no slash and stays one entry.
    SaveRoomCache("../../outside");
    EXPECT_TRUE(IsExistingDirectory(UsrDir()));
    EXPECT_EQ(zeltest::ModeOf(UsrDir()), 0700);
    EXPECT_EQ(zeltest::FolderEntries(UsrDir()), std::vector<std::string>{"%2E.%2F..%2Foutside"});
    EXPECT_EQ(zeltest::FolderEntries(m_dir.Path()), std::vector<std::string>{"usr"});
    EXPECT_EQ(TheVideoParam().AccountFile(), AccountFilePath("../../outside"));
    EXPECT_EQ(GetPrivateProfileString("VideoParam", "stream", "", AccountFilePath("../../outside")),
              "s1");

    // A separate object is loaded, so the value must come from the file and not from
    // TheVideoParam().
    VideoParam reread;
    EXPECT_TRUE(reread.LoadFromIni(AccountFilePath("../../outside")));
    EXPECT_EQ(reread.stream, "s1");
}

TEST_F(AccountFileTest, DeleteRoomCacheRemovesOnlyAFile) {
    DeleteRoomCache("nobody"); // nothing there: nothing happens
    SaveRoomCache("alice");
    // Confirms the file exists first, as otherwise its absence after the delete would prove
    // nothing.
    ASSERT_TRUE(IsExistingFile(AccountFilePath("alice")));
    DeleteRoomCache("alice");
    EXPECT_FALSE(PathExists(AccountFilePath("alice")));

    // A folder sitting at an account's path must survive the delete.
    ASSERT_TRUE(MakeDirectory(AccountFilePath("folder")));
    DeleteRoomCache("folder");
    EXPECT_TRUE(IsExistingDirectory(AccountFilePath("folder")));
}

} // namespace
