/*
 * Checks how a VideoParam record travels between memory and an ini account file: what loading does
 * with missing, damaged or overlong input, what saving writes and leaves alone, and how single
 * setters parse their text. Tests that need a file work in the fixture's temporary folder. Whole
 * records are compared by filling one with Distinct and flattening it with Describe. The
 * [UserConfig] values have their own load and save calls and are checked one by one, since their
 * writes depend on an earlier SaveToIni.
 */
#include "account/VideoParam.h"

#include "PeerHarness.h"
#include "TestFiles.h"
#include "config/IniFile.h"
#include "net/TextHelpers.h"
#include "platform/AppPaths.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace std::string_literals;

namespace {

using zeltest::ReadTextFile;
using zeltest::WriteTextFile;

class VideoParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        // 65001 is the UTF-8 code page, matching the non-ASCII literals in these tests. Setting it
        // before each test also undoes the switch to 936 made by the chat tab test.
        SetAnsiCodePage("65001");
    }
    void TearDown() override { SetAnsiCodePage(""); }
    // Uses the same path each time, so tests that loop over cases count on every call replacing
    // the previous text.
    std::string Account(const std::string& text) const {
        WriteTextFile(m_dir.File("account"), text);
        return m_dir.File("account");
    }

    zeltest::TempDir m_dir{"zelroom"};
};

// Every [VideoParam] field set to a value unlike its initial value and its reading default.
VideoParam Distinct() {
    VideoParam p;
    p.strScheduleSvr = "sched:1935";
    // Contains '=' itself, so a round trip succeeds only if the stored line is split at the first
    // one.
    p.strChatUrl = "http://chat/?a=1&b=2";
    p.PublishRoomInfo = "live2";
    p.StrKey = "key";
    p.PubWay = "rtmp";
    p.stream = "stream 流";
    p.strmqPubUrlPub = "push";
    p.strChatTabName = "tab";
    p.strDomain = "no-dot.example";
    // Numbers the 24 fields from 1001 to 1024, so that two fields swapped in saving or loading
    // show up as a difference.
    int value = 1001;
    for (int* field : {&p.ADSampleRate,      &p.ADChannels,  &p.ADBitperSample, &p.ADBitRate,
                       &p.ADVolume,          &p.VDWidth,     &p.VDHeight,       &p.MaxVDWidth,
                       &p.MaxVDHeight,       &p.VDFPS,       &p.VFFPS,          &p.VCFPS,
                       &p.VDBitRate,         &p.VFBitRate,   &p.VCBitRate,      &p.VDInterval,
                       &p.VDIntervalSencond, &p.BFrameCount, &p.Quality,        &p.FQuality,
                       &p.CQuality,          &p.VD_QMin,     &p.VF_QMin,        &p.VC_QMin}) {
        *field = value++;
    }
    p.bVBR = true;
    return p;
}

// The [VideoParam] fields as text, for comparing whole records.
std::string Describe(const VideoParam& p) {
    // A field added to the record must be added here and in Distinct, or the whole-record
    // comparisons will not notice it. The [UserConfig] values are left out on purpose of those
    // comparisons and need their own checks.
    std::ostringstream out;
    out << p.strScheduleSvr << '|' << p.strChatUrl << '|' << p.PublishRoomInfo << '|' << p.StrKey
        << '|' << p.PubWay << '|' << p.stream << '|' << p.strmqPubUrlPub << '|' << p.strChatTabName
        << '|' << p.strDomain;
    for (int field : {p.ADSampleRate,      p.ADChannels,  p.ADBitperSample, p.ADBitRate,
                      p.ADVolume,          p.VDWidth,     p.VDHeight,       p.MaxVDWidth,
                      p.MaxVDHeight,       p.VDFPS,       p.VFFPS,          p.VCFPS,
                      p.VDBitRate,         p.VFBitRate,   p.VCBitRate,      p.VDInterval,
                      p.VDIntervalSencond, p.BFrameCount, p.Quality,        p.FQuality,
                      p.CQuality,          p.VD_QMin,     p.VF_QMin,        p.VC_QMin}) {
        out << '|' << field;
    }
    out << '|' << p.bVBR;
    return out.str();
}

// A failed load must leave the record untouched. The directory case matters because POSIX systems
// can open a directory for reading even though it yields no text.
TEST_F(VideoParamTest, LoadingNothingChangesNothing) {
    VideoParam record = Distinct();
    const std::string before = Describe(record);
    EXPECT_FALSE(record.LoadFromIni(m_dir.File("absent")));
    EXPECT_FALSE(record.LoadFromIni(m_dir.Path())) << "a directory";
    EXPECT_EQ(Describe(record), before);
}

TEST_F(VideoParamTest, MissingKeysTakeTheReadingDefaults) {
    // Starting from distinct values proves that loading overwrites fields whose keys are missing,
    // rather than just leaving them alone.
    VideoParam record = Distinct();
    record.VDBitRate = 123456;
    record.LocalRecordFileName = "/kept";
    record.ShowLocalRecord = 1;
    ASSERT_TRUE(record.LoadFromIni(Account("[VideoParam]\n")));
    // Starts from the initial values and changes just those fields whose reading default differs.
    // A field not listed here is expected to have the same value in both cases.
    VideoParam expected;
    expected.strChatTabName = ""; // the initial "聊天" is lost
    expected.ADBitRate = 30000;
    expected.ADVolume = 80;
    expected.MaxVDWidth = 1280;
    expected.MaxVDHeight = 720;
    expected.VDFPS = 7;
    expected.VFFPS = 15;
    expected.VCFPS = 10;
    expected.VDBitRate = 123456; // missing: keeps its own value
    expected.VD_QMin = expected.VF_QMin = expected.VC_QMin = 0;
    EXPECT_EQ(Describe(record), Describe(expected));
    EXPECT_EQ(record.LocalRecordFileName, "/kept");
    EXPECT_EQ(record.ShowLocalRecord, 1);
    // Only a save makes the path known; after a load alone, the [UserConfig] setters have no file
    // to write to.
    EXPECT_EQ(record.AccountFile(), "") << "loading does not set the account file";
}

TEST_F(VideoParamTest, DamagedFilesReadWhatTheyStillHold) {
    Distinct().SaveToIni(m_dir.File("account"));
    const std::string whole = ReadTextFile(m_dir.File("account"));
    // ADBitperSample is saved right before ADBitRate, so the cut text ends with the complete line
    // ADBitperSample=1003 and the next key is gone.
    const std::string cut = whole.substr(0, whole.find("ADBitRate=")); // a crash mid-write

    VideoParam truncated;
    ASSERT_TRUE(truncated.LoadFromIni(Account(cut)));
    EXPECT_EQ(truncated.stream, "stream 流") << "before the cut";
    EXPECT_EQ(truncated.ADBitperSample, Distinct().ADBitperSample);
    EXPECT_EQ(truncated.ADBitRate, 30000) << "after the cut: the reading default";

    VideoParam binary;
    // The s suffix builds a std::string of the full length; as a plain char pointer the text would
    // end at its first zero byte. The key here is "stream" plus a stray byte, so it must not be
    // taken for stream.
    ASSERT_TRUE(binary.LoadFromIni(Account("\0\xff[VideoParam]\0\nstream\xfe=\x01\n\xff"s)));
    EXPECT_EQ(binary.stream, "");
    EXPECT_EQ(binary.MaxVDWidth, 1280);
}

TEST_F(VideoParamTest, SaveThenLoadReproducesEveryField) {
    VideoParam saved = Distinct();
    saved.SaveToIni(m_dir.File("account"));
    EXPECT_EQ(saved.AccountFile(), m_dir.File("account"));
    VideoParam loaded;
    ASSERT_TRUE(loaded.LoadFromIni(m_dir.File("account")));
    // Distinct avoids the reading defaults, so a key that was not saved would come back as its
    // default and fail here.
    EXPECT_EQ(Describe(loaded), Describe(saved));
    EXPECT_EQ(loaded.strDomain, "no-dot.example") << "taken as stored";
}

TEST_F(VideoParamTest, SavedKeysComeInTheirOrder) {
    Distinct().SaveToIni(m_dir.File("account"));
    std::istringstream file(ReadTextFile(m_dir.File("account")));
    std::string line;
    std::string keys;
    while (std::getline(file, line)) {
        // The section header has no '=', so find returns npos and substr keeps the whole line.
        keys += line.substr(0, line.find('=')) + " ";
    }
    EXPECT_EQ(keys, "[VideoParam] strScheduleSvr strChatUrl PublishRoomInfo StrKey PubWay stream "
                    "strmqPubUrlPub strChatTabName strDomain ADSampleRate ADChannels "
                    "ADBitperSample ADBitRate ADVolume VDWidth VDHeight MaxVDWidth MaxVDHeight "
                    "VDFPS VFFPS VCFPS VDBitRate VFBitRate VCBitRate VDInterval "
                    "VDIntervalSencond BFrameCount bVBR Quality FQuality CQuality VD_QMin "
                    "VF_QMin VC_QMin ");
    // The line breaks on both sides pin the complete line, including the spelling True, which is
    // one of the two that ReadVbrFlag accepts.
    EXPECT_NE(ReadTextFile(m_dir.File("account")).find("\nbVBR=True\n"), std::string::npos);
}

TEST_F(VideoParamTest, SavingKeepsTheUserConfigSection) {
    const std::string path = Account("[UserConfig]\nUntip=1\n[VideoParam]\nstream=old\n");
    VideoParam record;
    record.SaveToIni(path);
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "Untip", 0, path), 1);
    // The fallback "?" would come back if the key were gone, so this tells a rewritten value from
    // a missing one.
    EXPECT_EQ(GetPrivateProfileString("VideoParam", "stream", "?", path), "");
}

// Written as it stands, this text would end its own line and open a [UserConfig] section with
// Untip=1. Reading back the fallback 0 shows that no such key came into being.
TEST_F(VideoParamTest, ReplyTextsCannotAddKeys) {
    VideoParam record;
    record.stream = "s\n[UserConfig]\nUntip=1";
    record.SaveToIni(m_dir.File("account"));
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "Untip", 0, m_dir.File("account")), 0);
}

TEST_F(VideoParamTest, LongTextsAreCutAt254Bytes) {
    VideoParam record;
    // The 300 bytes lose their last 46 without the load failing. The line also has no line break
    // at its end and is still read.
    ASSERT_TRUE(record.LoadFromIni(Account("[VideoParam]\nstream=" + std::string(300, 's'))));
    EXPECT_EQ(record.stream, std::string(254, 's'));
}

// Case matters beyond the two spellings, while surrounding spaces and quotes are dropped before
// comparing. A missing key reads as false.
TEST_F(VideoParamTest, VbrFlagIsTrueOnlyForTwoSpellings) {
    const std::pair<const char*, bool> cases[] = {
        {"bVBR=True\n", true},    {"bVBR=true\n", true},
        {"bVBR=TRUE\n", false},   {"bVBR=1\n", false},
        {"bVBR= True \n", true},  {"bVBR=\"true\"\n", true},
        {"bVBR=Truely\n", false}, {"", false},
    };
    for (const auto& [line, expected] : cases) {
        const std::string path = Account(std::string("[VideoParam]\n") + line);
        EXPECT_EQ(VideoParam::ReadVbrFlag(path), expected) << line;
        VideoParam record;
        // Starts from the opposite value, so the check passes only if loading really sets the
        // flag, also when the key is missing.
        record.bVBR = !expected;
        record.LoadFromIni(path);
        EXPECT_EQ(record.bVBR, expected) << line;
    }
}

TEST_F(VideoParamTest, MaxOutResolutionIsSplitAtTheStar) {
    // Without a star the one number serves for both sides, and a second star ends the height, so
    // 1920*1080*3 gives 1080. Text that is no number gives 0, which stays 0, unlike a negative
    // number. Values too large for an int stop at 2147483647.
    const struct {
        const char* text;
        int width;
        int height;
    } cases[] = {
        {"1280*720", 1280, 720},
        {"", 0, 0},
        {"1280", 1280, 1280},
        {"*720", 0, 720},
        {" 640 * 360", 640, 360},
        {"abc*x", 0, 0},
        {"1920*1080*3", 1920, 1080},
        // A negative size would make every resolution too large: it stands for no limit.
        {"-5*+7", 2147483647, 7},
        {"-1*-1", 2147483647, 2147483647},
        {"99999999999*1", 2147483647, 1},
    };
    for (const auto& c : cases) {
        VideoParam record;
        record.SetMaxOutResolution(c.text);
        EXPECT_EQ(record.MaxVDWidth, c.width) << c.text;
        EXPECT_EQ(record.MaxVDHeight, c.height) << c.text;
    }
}

// Only the first character decides: a text that already starts with a dot is kept, even with two,
// and an empty one becomes a single dot. LoadFromIni does not apply this rule, as the round-trip
// test shows.
TEST_F(VideoParamTest, DomainGetsOneLeadingDot) {
    const std::pair<const char*, const char*> cases[] = {
        {".example.com", ".example.com"},
        {"example.com", ".example.com"},
        {"", "."},
        {"..x", "..x"},
    };
    for (const auto& [text, stored] : cases) {
        VideoParam record;
        record.SetDomain(text);
        EXPECT_EQ(record.strDomain, stored) << text;
    }
}

TEST_F(VideoParamTest, ChatTabNameStartsInTheAnsiCodePage) {
    EXPECT_EQ(VideoParam().strChatTabName, "聊天");
    // 936 is the GBK code page, where the two characters take two bytes each, C1 C4 and CC EC. The
    // initial value is made when the record is constructed, so the code page has to be set before
    // that.
    ASSERT_TRUE(SetAnsiCodePage("936"));
    EXPECT_EQ(VideoParam().strChatTabName, "\xC1\xC4\xCC\xEC");
}

// Until SaveToIni has given the record a path, the setters still return true but change memory
// only. A caller cannot tell from the result whether anything reached a file.
TEST_F(VideoParamTest, UserConfigWritesWaitForTheFirstSave) {
    VideoParam record;
    EXPECT_TRUE(record.SetShowLocalRecord(1));
    EXPECT_TRUE(record.SetUntip(1));
    record.LocalRecordFileName = "/rec";
    EXPECT_TRUE(record.SaveRecordSettings());
    EXPECT_EQ(record.ShowLocalRecord, 1) << "memory changes";
    EXPECT_EQ(record.Untip, 1);
    EXPECT_EQ(zeltest::FolderEntries(m_dir.Path()), std::vector<std::string>{})
        << "nothing written";

    const std::string path = m_dir.File("account");
    record.SaveToIni(path);
    // The calls are repeated now that a path is known. ShowLocalRecord is not set again: the
    // stored 1 comes from the value kept in memory.
    record.SetUntip(1);
    record.SaveRecordSettings();
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "Untip", 0, path), 1);
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "ShowLocalRecord", 0, path), 1);
    EXPECT_EQ(GetPrivateProfileString("UserConfig", "LocalRecordFileName", "", path), "/rec");
}

TEST_F(VideoParamTest, UserConfigReadersTakeDefaultsAndMissingFiles) {
    VideoParam record;
    record.Untip = record.ShowLocalRecord = 5;
    record.LocalRecordFileName = "kept";
    EXPECT_FALSE(record.LoadUntip(m_dir.File("absent")));
    EXPECT_FALSE(record.LoadRecordSettings(m_dir.File("absent")));
    // Returns the setting itself, not success, so a missing file gives 0 here while the member
    // keeps its 5, as the sum of 10 below confirms.
    EXPECT_EQ(record.LoadShowLocalRecord(m_dir.File("absent")), 0);
    EXPECT_EQ(record.Untip + record.ShowLocalRecord, 10);
    EXPECT_EQ(record.LocalRecordFileName, "kept");

    // Here the file exists but has no [UserConfig] section: the loads succeed and the old values
    // give way to the defaults.
    const std::string path = Account("[VideoParam]\nstream=s\n");
    EXPECT_TRUE(record.LoadUntip(path));
    EXPECT_TRUE(record.LoadRecordSettings(path));
    EXPECT_EQ(record.Untip, 0);
    EXPECT_EQ(record.ShowLocalRecord, 0);
    EXPECT_EQ(record.LocalRecordFileName, VideoParam::DefaultRecordFolder());
}

// A folder where the account file goes, or a file where its folder goes: no file to read, and
// a recording folder not yet known becomes the default one, not "" (which would be saved as
// the user's recording folder).
TEST_F(VideoParamTest, RecordFolderIsNeverLeftEmptyWithoutAnAccountFile) {
    // mkdir makes one level at a time, so the parent comes first. The second path in the loop
    // fails differently: its parent is a regular file.
    ASSERT_EQ(mkdir(m_dir.File("usr").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_dir.File("usr/zeldemo").c_str(), 0700), 0);
    WriteTextFile(m_dir.File("plain"), "a file, not a folder");
    for (const std::string& path : {m_dir.File("usr/zeldemo"), m_dir.File("plain/zeldemo")}) {
        SCOPED_TRACE(path);
        VideoParam record;
        // The empty start is the condition under test; a folder already known is kept when the
        // file is missing, as the previous test shows.
        ASSERT_EQ(record.LocalRecordFileName, "");
        EXPECT_FALSE(record.LoadRecordSettings(path));
        EXPECT_EQ(record.LocalRecordFileName, VideoParam::DefaultRecordFolder());
    }
}

TEST_F(VideoParamTest, HotKeyToggleTwiceRestoresTheFile) {
    VideoParam record;
    const std::string path = Account("[UserConfig]\nShowLocalRecord=1\n");
    // Makes the path known to the record; without it the toggle would change memory only and the
    // file would keep its 1.
    record.SaveToIni(path);
    auto toggle = [&] {
        // Reads the file on every toggle, so the value goes from 1 to 0 and back to 1 according to
        // what was stored.
        int value = record.LoadShowLocalRecord(path);
        record.SetShowLocalRecord(value == 0 ? 1 : 0);
    };
    toggle();
    // The fallback -1 tells a stored 0 from a key that is missing.
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "ShowLocalRecord", -1, path), 0);
    toggle();
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "ShowLocalRecord", -1, path), 1);
}

} // namespace
