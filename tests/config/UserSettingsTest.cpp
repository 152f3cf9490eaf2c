#include "config/UserSettings.h"

#include "PeerHarness.h"
#include "TestFiles.h"
#include "config/CPasswordProtector.h"
#include "net/TextHelpers.h"
#include "platform/FileIo.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zeltest::ReadTextFile;
using zeltest::WriteTextFile;

// Reports a size fixed at construction, so the capture sizes in a record do not depend on the
// machine that runs the tests.
class FixedDesktop : public IDesktopMetrics {
public:
    FixedDesktop(int width, int height) : m_size{width, height} {}
    DesktopSize VirtualDesktopSize() const override { return m_size; }

private:
    DesktopSize m_size;
};

// Lives at namespace scope and so outlasts every record that a test builds with it.
const FixedDesktop kFullHd(1920, 1080);

// Goes through the source folder given by the build, so the tests can be run from any working
// directory.
std::string Fixture(const std::string& name) {
    return ReadTextFile(std::string(ZEL_SOURCE_DIR) + "/tests/config/fixtures/" + name);
}

class UserSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        ::setenv("ZEL_USER_CONFIG_DIR", KeyDir().c_str(), 1);
        // 65001 is UTF-8, the encoding in which the Chinese texts in these tests are compared.
        SetAnsiCodePage("65001");
    }
    void TearDown() override { SetAnsiCodePage(""); }

    std::string KeyDir() const { return m_dir.File("keys"); }
    std::string ConfigFile() const { return m_dir.File("user_config.xml"); }
    UserSettings Fresh() const { return UserSettings(kFullHd, m_dir.Path() + "/video"); }
    // A record read from a file holding `body` as the children of USERINFO.
    // MIC, CAM and VOLUME start as "preset", "preset" and 80 so that "unchanged" shows.
    UserSettings LoadedFrom(const std::string& body) const {
        WriteTextFile(ConfigFile(), "<?xml version=\"1.0\"?>\n<USERINFO>" + body + "</USERINFO>");
        UserSettings settings = Fresh();
        settings.MIC = settings.CAM = "preset";
        settings.LoadSettings(ConfigFile());
        return settings;
    }

    zeltest::TempDir m_dir{"zeluser"};
};

TEST_F(UserSettingsTest, StartsWithTheInitialValues) {
    UserSettings settings = Fresh();
    EXPECT_EQ(settings.RECORDPATH, m_dir.Path() + "/video");
    EXPECT_TRUE(::access((m_dir.Path() + "/video").c_str(), F_OK) == 0) << "created at start";
    EXPECT_EQ(settings.OutputResolutionList.size(), 12u);
    // Six fixed sizes, 1280x720 for a desktop of 1920 by 1080, and the full-screen entry make 8.
    EXPECT_EQ(settings.CaptureSizeList.size(), 8u);

    // Loading a file that does not exist must leave the starting values as they are.
    settings.LoadSettings(m_dir.File("absent.xml"));
    EXPECT_EQ(settings.VOLUME, 80);
    EXPECT_EQ(settings.VOLMAGNIFY, 20);
    EXPECT_EQ(settings.TRANSPARENCE, 255);
    EXPECT_EQ(settings.m_iSelectResolutionIndex, 3);
    EXPECT_EQ(settings.OUTRESOLUTION, "640*360");
}

// A save that cannot be written whole (a disk that fills up: here a file size limit) fails, says
// so, and leaves the file that was there.
TEST_F(UserSettingsTest, FailedSaveIsToldAndKeepsTheFile) {
    UserSettings saved = Fresh();
    saved.RECORDPATH = "/data/zel/before";
    ASSERT_TRUE(saved.SaveSettings(ConfigFile()));
    const std::string before = ReadTextFile(ConfigFile());
    saved.RECORDPATH = "/data/zel/after";

    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = 512; // room for the captured message, not for the file
    ASSERT_GT(before.size(), small.rlim_cur);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool ok = saved.SaveSettings(ConfigFile());
    const std::string told = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_NE(told.find("could not be saved to " + ConfigFile()), std::string::npos) << told;
    EXPECT_EQ(ReadTextFile(ConfigFile()), before);
}

// The first save of an untouched record, and one of a filled record, compared byte for byte
// with files laid out by the XML library's default printer.
TEST_F(UserSettingsTest, SavedFilesMatchTheFixtures) {
    UserSettings defaults = Fresh();
    defaults.RECORDPATH = "/data/zel/video";
    defaults.SaveSettings(ConfigFile());
    EXPECT_EQ(ReadTextFile(ConfigFile()), Fixture("user_config_defaults.xml"));

    UserSettings filled = Fresh();
    filled.MIC = "Mic <USB> & \"Line\"";
    filled.CAM = "摄像头 1";
    filled.RECORDPATH = "/data/录像";
    filled.CAPRECT = {-10, 20, 1930, 1100};
    filled.LOCKCAP = 1;
    filled.OUTRESOLUTION = "1280*720";
    filled.VOLUME = 55;
    filled.ANTINOISE = 1;
    filled.AUDIOMIX = 0;
    filled.RECORD = 1;
    filled.VOLMAGNIFY = 7;
    filled.TRANSPARENCE = 128;
    filled.USERID = "zeldemo";
    filled.ROOMID = "room 9";
    filled.FILELIST = {"/media/a.mp4", "/media/b c.flv"};
    filled.OutputResolutionList = {"640*360", "1280*720"};
    filled.m_iSelectResolutionIndex = 6;
    filled.m_lockMode = 2;
    filled.WINCLOSEDBLACK = 1;
    filled.SaveSettings(ConfigFile());
    EXPECT_EQ(ReadTextFile(ConfigFile()), Fixture("user_config_filled.xml"));
}

TEST_F(UserSettingsTest, SaveThenLoadKeepsEveryStoredField) {
    const std::string media = m_dir.File("clip.mp4");
    WriteTextFile(media, "x");
    UserSettings saved = Fresh();
    saved.MIC = "mic";
    saved.CAM = "cam";
    saved.RECORDPATH = "/rec";
    saved.CAPRECT = {1, 2, 3, 4};
    saved.LOCKCAP = saved.ANTINOISE = saved.AUDIOMIX = saved.RECORD = saved.WINCLOSEDBLACK = 1;
    saved.OUTRESOLUTION = "960*540";
    saved.VOLUME = 1;
    saved.VOLMAGNIFY = 2;
    saved.TRANSPARENCE = 3;
    saved.SetAccount("user", "secret 密码", "room");
    saved.FILELIST = {media, m_dir.Path()};
    saved.OutputResolutionList = {"1*1", "2*2"};
    saved.m_iSelectResolutionIndex = 5;
    saved.m_lockMode = 1;
    saved.MicIndex = 4;
    saved.Uin = "uin";
    saved.SaveSettings(ConfigFile());

    UserSettings loaded = Fresh();
    loaded.LoadSettings(ConfigFile());
    EXPECT_EQ(loaded.MIC, "mic");
    EXPECT_EQ(loaded.CAM, "cam");
    EXPECT_EQ(loaded.RECORDPATH, "/rec");
    const int rect[] = {loaded.CAPRECT.left, loaded.CAPRECT.top, loaded.CAPRECT.right,
                        loaded.CAPRECT.bottom};
    EXPECT_EQ(std::vector<int>(std::begin(rect), std::end(rect)), (std::vector<int>{1, 2, 3, 4}));
    const int flags[] = {loaded.LOCKCAP, loaded.ANTINOISE, loaded.AUDIOMIX, loaded.RECORD,
                         loaded.WINCLOSEDBLACK};
    EXPECT_EQ(std::vector<int>(std::begin(flags), std::end(flags)),
              (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(loaded.OUTRESOLUTION, "960*540");
    EXPECT_EQ(loaded.VOLUME, 1);
    EXPECT_EQ(loaded.VOLMAGNIFY, 2);
    EXPECT_EQ(loaded.TRANSPARENCE, 3);
    EXPECT_EQ(loaded.USERID, "user");
    EXPECT_EQ(loaded.USERPWD, "secret 密码");
    EXPECT_EQ(loaded.ROOMID, "room");
    EXPECT_EQ(loaded.FILELIST, saved.FILELIST);
    EXPECT_EQ(loaded.OutputResolutionList, saved.OutputResolutionList);
    EXPECT_EQ(loaded.m_iSelectResolutionIndex, 5);
    EXPECT_EQ(loaded.m_lockMode, 1);
    EXPECT_EQ(loaded.MicIndex, 0) << "not stored";
    EXPECT_EQ(loaded.Uin, "") << "not stored";
}

// The body holds the children of USERINFO, and the check receives the record after LoadedFrom has
// read them. Fields the body does not set keep the presets or starting values, which is what
// several checks look for.
struct LoadCase {
    const char* name;
    std::string body;
    std::function<void(const UserSettings&)> check;
};

TEST_F(UserSettingsTest, ReadsTheFileAsItsRulesSay) {
    const std::string kept = m_dir.File("kept.mp4");
    WriteTextFile(kept, "x");
    const LoadCase cases[] = {
        {"lower-case true leaves a flag at 0", "<LOCKCAP>true</LOCKCAP><ANTINOISE>TRUE</ANTINOISE>",
         [](const UserSettings& s) {
             // The comparison is case-sensitive: only the upper-case word switches a flag on.
             EXPECT_EQ(s.LOCKCAP, 0);
             EXPECT_EQ(s.ANTINOISE, 1);
         }},
        {"a short rectangle sets what it has", "<CAPRECT>{1,2,3}</CAPRECT>",
         [](const UserSettings& s) {
             // Numbers are assigned from left to right until the text runs out, so the fourth side
             // keeps its 0.
             EXPECT_EQ(s.CAPRECT.left, 1);
             EXPECT_EQ(s.CAPRECT.right, 3);
             EXPECT_EQ(s.CAPRECT.bottom, 0);
         }},
        {"rectangle numbers may carry blanks and signs", "<CAPRECT>{ -5,+6, 7,8}</CAPRECT>",
         [](const UserSettings& s) {
             EXPECT_EQ(s.CAPRECT.left, -5);
             EXPECT_EQ(s.CAPRECT.top, 6);
             EXPECT_EQ(s.CAPRECT.bottom, 8);
         }},
        {"a rectangle must start with the brace", "<CAPRECT> {1,2,3,4}</CAPRECT>",
         [](const UserSettings& s) { EXPECT_EQ(s.CAPRECT.left, 0); }},
        {"an element before the last one found is not found",
         "<VOLUME>10</VOLUME><OUTRESOLUTION>1280*720</OUTRESOLUTION>",
         [](const UserSettings& s) {
             // The search only moves forward. OUTRESOLUTION is looked up before VOLUME and found
             // in second place, so the search for VOLUME goes on from there and passes by the one
             // in front, leaving 80. Elements must therefore be written in the order in which they
             // are read.
             EXPECT_EQ(s.VOLUME, 80);
             EXPECT_EQ(s.OUTRESOLUTION, "1280*720");
         }},
        {"a missing element does not move the search", "<MIC>m</MIC><ROOMID>r</ROOMID>",
         [](const UserSettings& s) {
             // The elements that belong between these two are absent. A failed lookup leaves the
             // position where it was, so ROOMID is still found.
             EXPECT_EQ(s.MIC, "m");
             EXPECT_EQ(s.ROOMID, "r");
         }},
        {"numbers are read like atoi", "<VOLUME> 42abc</VOLUME><VOLMAGNIFY>x</VOLMAGNIFY>",
         [](const UserSettings& s) {
             // As with atoi, leading blanks are skipped and reading stops at the first character
             // that is no digit. Text without a number gives 0, which does replace the starting
             // value of 20.
             EXPECT_EQ(s.VOLUME, 42);
             EXPECT_EQ(s.VOLMAGNIFY, 0);
         }},
        {"no text leaves a field", "<MIC/><CAM><b/>late text</CAM><VOLUME></VOLUME>",
         [](const UserSettings& s) {
             // Text counts only as the first child of an element. In CAM another element comes
             // first, so the text after it is ignored and the preset stays.
             EXPECT_EQ(s.MIC, "preset");
             EXPECT_EQ(s.CAM, "preset");
             EXPECT_EQ(s.VOLUME, 80);
         }},
        {"without FILELIST the rest is not read",
         "<Resolution><Element>1*1</Element></Resolution>"
         "<m_iSelectResolutionIndex>7</m_iSelectResolutionIndex>",
         [](const UserSettings& s) {
             // Both elements are well formed, yet the built-in 12 entries and index 3 remain,
             // because reading ends at the missing FILELIST.
             EXPECT_EQ(s.OutputResolutionList.size(), 12u);
             EXPECT_EQ(s.m_iSelectResolutionIndex, 3);
         }},
        {"an empty Resolution empties the list", "<FILELIST/><Resolution/>",
         [](const UserSettings& s) { EXPECT_TRUE(s.OutputResolutionList.empty()); }},
        {"Resolution replaces the built-in list",
         "<FILELIST/><Resolution><Element>9*9</Element><Other>1*1</Other></Resolution>"
         "<m_lockMode>2</m_lockMode>",
         [](const UserSettings& s) {
             // Children of Resolution are taken whatever their name, and the built-in entries are
             // dropped rather than added to.
             EXPECT_EQ(s.OutputResolutionList, (std::vector<std::string>{"9*9", "1*1"}));
             EXPECT_EQ(s.m_lockMode, 2);
         }},
        {"a list starts at its first FILE and takes every sibling after it",
         "<FILELIST><X>" + m_dir.Path() + "</X><FILE>" + kept + "</FILE><Y>" + m_dir.Path() +
             "</Y></FILELIST>",
         [&](const UserSettings& s) {
             // X is left out although its path exists, because it stands before the first FILE. Y
             // is taken although it is not called FILE. The path in Y is a folder, so existing is
             // enough to survive the pruning.
             EXPECT_EQ(s.FILELIST, (std::vector<std::string>{kept, m_dir.Path()}));
         }},
        {"missing files are pruned",
         "<FILELIST><FILE>" + kept + "</FILE><FILE>" + m_dir.File("gone.mp4") +
             "</FILE><FILE/></FILELIST>",
         [&](const UserSettings& s) { EXPECT_EQ(s.FILELIST, std::vector<std::string>{kept}); }},
        {"texts keep at most 259 bytes", "<MIC>" + std::string(400, 'm') + "</MIC>",
         [](const UserSettings& s) { EXPECT_EQ(s.MIC, std::string(259, 'm')); }},
        {"markup comes back unescaped", "<MIC>a &amp; b &lt;c&gt;</MIC>",
         [](const UserSettings& s) { EXPECT_EQ(s.MIC, "a & b <c>"); }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(LoadedFrom(c.body));
    }
}

TEST_F(UserSettingsTest, TheRootMayHaveAnyName) {
    WriteTextFile(ConfigFile(), "<OTHER><MIC>m</MIC></OTHER>");
    UserSettings settings = Fresh();
    settings.LoadSettings(ConfigFile());
    EXPECT_EQ(settings.MIC, "m");
}

TEST_F(UserSettingsTest, BadFilesLeaveTheRecordAlone) {
    std::string good;
    {
        // Saves a valid file first; the truncated case is its first half, and the size test
        // further down reuses the whole.
        UserSettings saved = Fresh();
        saved.MIC = "mic";
        saved.SaveSettings(ConfigFile());
        good = ReadTextFile(ConfigFile());
    }
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"binary", std::string("\0\xff\xfe<\x01MIC>", 9)},
        {"empty", ""},
        {"not XML", "MIC=mic"},
        {"deeply nested", std::string(20000, '<')},
    };
    for (const auto& [name, text] : cases) {
        WriteTextFile(ConfigFile(), text);
        // A new record for each text, so that a value from one case cannot hide a failure in the
        // next.
        UserSettings settings = Fresh();
        settings.MIC = "kept";
        settings.LoadSettings(ConfigFile());
        EXPECT_EQ(settings.MIC, "kept") << name;
    }
    WriteTextFile(ConfigFile(), good);
    // The valid XML with MIC set to "mic" is still at the start of the enlarged file. If any of it
    // were read, the field would not stay empty.
    ASSERT_EQ(::truncate(ConfigFile().c_str(), 17 * 1024 * 1024), 0);
    UserSettings huge = Fresh();
    huge.LoadSettings(ConfigFile());
    EXPECT_EQ(huge.MIC, "") << "a huge file is not read";

    ::unlink(ConfigFile().c_str());
    ASSERT_EQ(::mkfifo(ConfigFile().c_str(), 0600), 0);
    UserSettings pipe = Fresh();
    // Capturing the record by reference works because the helper waits for the read to end before
    // it returns.
    EXPECT_TRUE(zeltest::ReadsPipeWithoutBlocking(ConfigFile(), [&pipe, this] {
        pipe.LoadSettings(ConfigFile());
    })) << "a named pipe is refused without waiting for a writer";
    EXPECT_EQ(pipe.MIC, "");
}

TEST_F(UserSettingsTest, ThePasswordIsStoredProtected) {
    UserSettings saved = Fresh();
    saved.USERPWD = "hunter2";
    saved.SaveSettings(ConfigFile());
    const std::string file = ReadTextFile(ConfigFile());
    EXPECT_EQ(file.find("hunter2"), std::string::npos);
    // The marker must follow the tag directly: it is how loading tells a protected password from a
    // clear one.
    EXPECT_NE(file.find(std::string("<USERPWD>") + CPasswordProtector::kMarker), std::string::npos);
    EXPECT_EQ(zeltest::ModeOf(KeyDir() + "/userpwd.key"), 0600);
    EXPECT_EQ(zeltest::ModeOf(KeyDir()), 0700);
    EXPECT_EQ(zeltest::ModeOf(ConfigFile()), 0600);
    ::chmod(ConfigFile().c_str(), 0644); // made looser by hand, or by an older version
    // Saving over a file with mode 0644 must bring it back to 0600. This differs from the INI
    // writer, which keeps the mode it finds.
    saved.SaveSettings(ConfigFile());
    EXPECT_EQ(zeltest::ModeOf(ConfigFile()), 0600);

    UserSettings loaded = Fresh();
    loaded.LoadSettings(ConfigFile());
    EXPECT_EQ(loaded.USERPWD, "hunter2");

    ::setenv("ZEL_USER_CONFIG_DIR", m_dir.File("other-user").c_str(), 1);
    // The variable now names another folder, so this record works with a different key. The
    // password must come back empty, not as the protected text. SetUp sets the variable again for
    // the next test.
    UserSettings stranger = Fresh();
    stranger.LoadSettings(ConfigFile());
    EXPECT_EQ(stranger.USERPWD, "") << "another key cannot open it";
}

TEST_F(UserSettingsTest, ALongPasswordSurvivesItsLongerProtectedForm) {
    UserSettings saved = Fresh();
    // 250 bytes fit the limit of 259 for texts, but the stored form does not: base64 alone turns
    // 250 bytes into 336. Cutting that form at 259 would make it impossible to open.
    saved.USERPWD = std::string(250, 'p');
    saved.SaveSettings(ConfigFile());
    UserSettings loaded = Fresh();
    loaded.LoadSettings(ConfigFile());
    EXPECT_EQ(loaded.USERPWD, saved.USERPWD);
}

TEST_F(UserSettingsTest, AClearPasswordFromAnOldFileIsWrittenBackProtected) {
    // Without the marker the text is taken as a clear password. It is usable at once, but becomes
    // protected only with the next save.
    UserSettings settings = LoadedFrom("<USERID>u</USERID><USERPWD>plain pw</USERPWD>");
    EXPECT_EQ(settings.USERPWD, "plain pw");
    settings.SaveSettings(ConfigFile());
    EXPECT_EQ(ReadTextFile(ConfigFile()).find("plain pw"), std::string::npos);
    UserSettings again = Fresh();
    again.LoadSettings(ConfigFile());
    EXPECT_EQ(again.USERPWD, "plain pw");

    const std::string marker = CPasswordProtector::kMarker;
    // All of these carry the marker, so they must not fall back to being read as clear text.
    // "AAAA" decodes to just 3 bytes; the last one is valid base64 for 45 bytes but was never
    // produced by the protector. Each has to give an empty password.
    const std::pair<const char*, std::string> damaged[] = {
        {"marker only", marker},
        {"not base64", marker + "***"},
        {"too short", marker + "AAAA"},
        {"tampered", marker + std::string(60, 'A')},
    };
    for (const auto& [name, value] : damaged) {
        EXPECT_EQ(LoadedFrom("<USERPWD>" + value + "</USERPWD>").USERPWD, "") << name;
    }
}

TEST_F(UserSettingsTest, SavingIsAtomicAndSilent) {
    UserSettings settings = Fresh();
    settings.SaveSettings(ConfigFile());
    // The second save covers replacing an existing file, which takes a different course from
    // creating one.
    settings.SaveSettings(ConfigFile());
    // Besides showing that no temporary file is left, the exact list shows that no "keys" folder
    // appears while the password has never been set.
    EXPECT_EQ(zeltest::FolderEntries(m_dir.Path()),
              (std::vector<std::string>{"user_config.xml", "video"}));
    // A missing parent folder makes the save fail without an exception, and the folder is not
    // created on the way.
    settings.SaveSettings(m_dir.File("missing/user_config.xml"));
    EXPECT_FALSE(::access(m_dir.File("missing").c_str(), F_OK) == 0);
}

TEST_F(UserSettingsTest, MakeDirsCreatesEveryLevel) {
    const std::string base = m_dir.Path();
    WriteTextFile(m_dir.File("afile"), "x");
    // The order matters: the fourth path exists only because the first case created it. A regular
    // file in the middle of a path and an empty path both give -1.
    const struct {
        std::string path;
        int result;
        std::string rewritten;
        std::string mustExist;
    } cases[] = {
        {base + "/a\\b/c", 0, base + "/a/b/c", base + "/a/b/c"},
        {base + "/d/e/", 0, base + "/d/e/", base + "/d/e"},
        {base + "\\f\\", 0, base + "/f/", base + "/f"},
        {base + "/a/b/c", 0, base + "/a/b/c", base + "/a/b/c"}, // all there already
        {base + "/afile/sub", -1, "", ""},
        {"", -1, "", ""},
    };
    for (const auto& c : cases) {
        // MakeDirs changes its argument, turning backslashes into slashes, so it works on a copy
        // and the table keeps the original text.
        std::string path = c.path;
        EXPECT_EQ(UserSettings::MakeDirs(path), c.result) << c.path;
        // After a failure the content of the path is left open, so only the return value is
        // checked there.
        if (c.result == 0) {
            EXPECT_EQ(path, c.rewritten);
            // Each separator is replaced one for one and a trailing one is kept, so the length
            // must not change.
            EXPECT_EQ(path.size(), c.path.size());
            EXPECT_TRUE(IsExistingDirectory(c.mustExist)) << c.mustExist;
        }
    }
}

} // namespace
