// The settings dialog and its tip popup on the real skins, offscreen, behind a logged-in main
// window with the recording fake engine: what the stored choices do when the dialog is built,
// what each control changes in the records, the proxy and the capture frame, and the
// recording files.
#include "MainWndFixture.h"
#include "PeerHarness.h"
#include "account/VideoParam.h"
#include "config/IniFile.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "ui/dialogs/CCaptureDlg.h"
#include "ui/settings/CSettingDlg.h"
#include "ui/settings/RecordingPath.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CEditUI.h"
#include "ui/toolkit/shell/CFileDialogRecorder.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/shell/FileDialogs.h"
#include "ui/toolkit/window/WinApi.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace zeltest {
namespace {

// Keeps only the low byte of each UTF-16 unit, which suits control names and sizes. The Chinese
// texts in these tests would be mangled here, so they are compared as u16string instead.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end()); // test texts are ASCII
}

// Gives the outer size in pixels, with caption and borders, since GetWindowRect measures the whole
// window. If the call fails, the zeroed rect makes this 0x0.
SIZE WindowSize(HWND hWnd) {
    RECT rect{};
    ::GetWindowRect(hWnd, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Reads the style from the window at every call, so it reports what the window has now and not
// what a size mode was meant to give it.
bool HasSizingBorder(HWND hWnd) {
    return (static_cast<DWORD>(::GetWindowLong(hWnd, GWL_STYLE)) & WS_THICKFRAME) != 0;
}

// Most tests here follow one order: put the stored choices in place, log in, then act on the
// dialog. The dialog takes its choices when it is built at login, so a value meant as a stored one
// has to be set before LogIn.
class SettingDlg : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        // The settings object is shared by the whole process, so values left by an earlier test
        // would still be there. Each setting that these tests depend on is put back before login.
        UserSettings& settings = TheUserSettings();
        // The order matters: tests pick entries by index, 3 being 640*360 and 7 being 960*540.
        settings.OutputResolutionList = {"320*240", "480*270",  "480*360",  "640*360",
                                         "640*480", "720*480",  "720*540",  "960*540",
                                         "960*720", "1280*720", "1280*960", "1920*1080"};
        // This is the baseline that the refusal tests expect to find untouched: a rejected size
        // must leave the output at 640x360.
        settings.OUTRESOLUTION = "640*360";
        // As the tests below show, 0 leaves the capture frame free, 1 locks it to the output size
        // and 2 keeps it to the output's ratio.
        settings.m_lockMode = 0;
        settings.bRecording = false;
        settings.MIC.clear();
        settings.MicIndex = 0;
        // Starts each test with an empty folder, so no file left in it can take a recording's
        // name. A missing folder is no error for remove_all.
        std::filesystem::remove_all(records.Path() + "/rec");
        std::filesystem::create_directories(records.Path() + "/rec");
    }

    // Logs in with the account's [UserConfig] recording keys in its file.
    void LogInWithRecording(int showLocalRecord, const std::string& folder) {
        // The window is created first and the keys are written between that and LogIn, because the
        // dialog built at login reads them. Written later, they would not reach that dialog.
        CreateMainWindow();
        const std::string& file = TheVideoParam().AccountFile();
        WritePrivateProfileString("UserConfig", "ShowLocalRecord", std::to_string(showLocalRecord),
                                  file);
        WritePrivateProfileString("UserConfig", "LocalRecordFileName", folder, file);
        LogIn();
    }

    // Null once a modal instance has closed, and replaced when the settings button opens a new
    // one, so tests ask for it again instead of keeping the pointer.
    CSettingDlg* Dialog() const { return main->SettingDlg(); }
    // Null has three causes: there is no dialog, no control has that name, or the control is not a
    // T. Callers that dereference the result directly rely on none of these being the case.
    template <typename T = CControlUI> T* DialogControl(const std::u16string& name) const {
        return Dialog() == nullptr
                   ? nullptr
                   : dynamic_cast<T*>(Dialog()->GetPaintManager().FindControl(name));
    }
    COptionUI* Option(const std::u16string& name) const { return DialogControl<COptionUI>(name); }
    CComboUI* List(const std::u16string& name) const { return DialogControl<CComboUI>(name); }

    // A missing list and an empty one both give an empty vector, so a comparison with an expected
    // empty list could not tell them apart.
    std::vector<std::u16string> Items(const std::u16string& list) const {
        std::vector<std::u16string> texts;
        if (CComboUI* combo = List(list)) {
            for (int i = 0; i < combo->GetCount(); ++i) {
                texts.push_back(combo->GetItemAt(i)->GetText());
            }
        }
        return texts;
    }

    // Types into an edit and leaves it.
    void TypeAndLeave(const std::u16string& edit, const std::u16string& text) {
        auto* box = DialogControl<CEditUI>(edit);
        // ASSERT_ returns from this helper only. The calling test is marked as failed but goes on
        // with its next statement.
        ASSERT_NE(box, nullptr);
        box->SetText(text);
        // SetText only fills the box; the killfocus notification stands for leaving it. The tests
        // expect the size to be applied, or refused with a reason, by the time this returns.
        Dialog()->GetPaintManager().SendNotify(box, u"killfocus");
    }

    // Notifies by control name and not by mouse position, so a button can be used without first
    // switching to its tab page.
    void ClickInDialog(const std::u16string& name) {
        CControlUI* control = DialogControl(name);
        ASSERT_NE(control, nullptr) << Narrow(name);
        Dialog()->GetPaintManager().SendNotify(control, u"click");
    }

    CCaptureDlg* Frame() const { return main->CaptureDlg(); }
    SIZE FrameSize() const { return WindowSize(Frame()->GetHWND()); }
    // Reads the proxy and not the dialog's lists or edits, so a test can tell a size that was
    // applied from one that is merely shown.
    SIZE OutputSize() const { return SIZE{main->Proxy()->Width(), main->Proxy()->Height()}; }

    // The record file paths the engine was given.
    std::vector<std::string> RecordFiles() const {
        std::vector<std::string> paths;
        for (const std::string& call : engine.CallsOf("SetRecordFile(")) {
            // The 15 characters of SetRecordFile(" are skipped, and 17 also counts the closing
            // quote and bracket. For SetRecordFile("/a.flv"), 23 characters long, this takes 23 -
            // 17 = 6 characters from position 15: /a.flv.
            paths.push_back(call.substr(15, call.size() - 17)); // SetRecordFile("...")
        }
        return paths;
    }

    std::vector<CMessageBoxRecorder::Box> Boxes() const { return boxes->Boxes(); }

    // The click asks for the broadcast and the status stands for the server's acceptance.
    // Recording tests need both, while tests that look only at what the click sends to the engine
    // use the click alone.
    void StartBroadcast() {
        Click(u"startPubBtn");
        EngineStatus("NetConnection.Connect.Success");
    }

    TempDir records{"zel-settings"};
};

// ----- the resolution list -----

struct ListCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> entries;
    // The choice in the settings before login, which need not be one of the entries.
    std::string stored;
    std::vector<std::u16string> listed;
    // Expected both as the list's text and as the stored setting after login.
    std::u16string selected;
    SIZE output;
};

class ResolutionList : public SettingDlg, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ResolutionList, IsCutAtTheFirstEntryOverTheAccountsLimitAndSelectsTheStoredOne) {
    const ListCase& c = GetParam();
    TheUserSettings().OutputResolutionList = c.entries;
    // Choice, entries and limits all have to be in place before LogIn, since the list is filled
    // and the output size set during it.
    TheUserSettings().OUTRESOLUTION = c.stored;
    TheVideoParam().MaxVDWidth = 1280;
    TheVideoParam().MaxVDHeight = 720;
    LogIn();
    ASSERT_NE(Dialog(), nullptr) << "no settings dialog after login";
    EXPECT_EQ(Items(u"resolutionList"), c.listed);
    EXPECT_EQ(List(u"resolutionList")->GetText(), c.selected);
    // A stored choice that cannot be listed is replaced in the settings too: in the third case
    // 1920*1080 becomes 480*360.
    EXPECT_EQ(TheUserSettings().OUTRESOLUTION, Narrow(c.selected));
    EXPECT_EQ(OutputSize().cx, c.output.cx);
    EXPECT_EQ(OutputSize().cy, c.output.cy);
}

// In the first case 1280*720 is exactly the limit and stays, while 1280*960 ends the list. In the
// second, the unreadable entry is skipped without ending the list, but 1920*1080 does end it, so
// the 640*360 behind it is left out although it would fit.
INSTANTIATE_TEST_SUITE_P(
    Settings, ResolutionList,
    ::testing::Values(ListCase{"BuiltInListEndsAtExactly1280x720",
                               {"320*240", "480*270", "480*360", "640*360", "640*480", "720*480",
                                "720*540", "960*540", "960*720", "1280*720", "1280*960",
                                "1920*1080"},
                               "960*540",
                               {u"320*240", u"480*270", u"480*360", u"640*360", u"640*480",
                                u"720*480", u"720*540", u"960*540", u"960*720", u"1280*720"},
                               u"960*540",
                               {960, 540}},
                      ListCase{"SmallerEntriesAfterTheFirstOverTheLimitStayOut",
                               {"320*240", "bad", "1280*720", "1920*1080", "640*360"},
                               "1280*720",
                               {u"320*240", u"1280*720"},
                               u"1280*720",
                               {1280, 720}},
                      ListCase{"StoredEntryNotListedSelectsTheFirst",
                               {"480*360", "640*360", "1920*1080"},
                               "1920*1080",
                               {u"480*360", u"640*360"},
                               u"480*360",
                               {480, 360}}),
    [](const ::testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

TEST_F(SettingDlg, StoredResolutionIsWhatTheNextBroadcastSends) {
    TheUserSettings().OUTRESOLUTION = "1280*720";
    LogIn();
    Click(u"startPubBtn");
    // The comma after 720 closes the number, so a height such as 7200 would not match. The later
    // parameters are left open.
    EXPECT_THAT(engine.CallsOf("SetVideoParams("),
                ElementsAre(testing::StartsWith("SetVideoParams(1280,720,")));
}

TEST_F(SettingDlg, AResolutionOverTheLimitIsRefusedAndTheOutputKeepsItsSize) {
    TheUserSettings().OutputResolutionList = {"640*360", "1600*400"}; // fewer pixels, too wide
    TheVideoParam().MaxVDWidth = 1280;
    TheVideoParam().MaxVDHeight = 720;
    LogIn();
    // 1600*400 is 640,000 pixels against the limit's 921,600, so it is listed, yet its width is
    // over 1280. Being listed is therefore no proof that an entry can be selected: the choice is
    // checked again here.
    List(u"resolutionList")->SelectItem(1);
    Pump();
    ASSERT_THAT(Boxes(), SizeIs(1));
    EXPECT_EQ(Boxes()[0].text, u"超出最大输出分辨率范围");
    EXPECT_EQ(Boxes()[0].caption, u"警告");
    EXPECT_EQ(Boxes()[0].owner, nullptr);
    // Both the setting and the output stay at the old size while the list shows the new text, so
    // the list's text alone does not tell which size is in effect.
    EXPECT_EQ(TheUserSettings().OUTRESOLUTION, "640*360");
    EXPECT_EQ(OutputSize().cx, 640);
    EXPECT_EQ(List(u"resolutionList")->GetText(), u"1600*400")
        << "the list shows the refused entry";
}

// ----- the manual width and height -----

struct ManualCase {
    const char* name;
    std::u16string width; // typed into the width edit and left, if not empty
    std::u16string height;
    // The size in effect after both edits. A refused value leaves its side at the 640x360 set up
    // before login.
    SIZE output;
    std::u16string reason; // shown beside the edits
};

class ManualSize : public SettingDlg, public ::testing::WithParamInterface<ManualCase> {};

// Digits only, 16 to the account's largest size: anything else is refused with its reason and
// changes nothing (letters once gave a 1920x1080 stream, negative sizes reached the frame).
TEST_P(ManualSize, EditsGiveTheOutputSizeOnlyWhenValid) {
    const ManualCase& c = GetParam();
    TheVideoParam().MaxVDWidth = 1280;
    TheVideoParam().MaxVDHeight = 720;
    LogIn();
    // Selecting this option swaps the controls: the edits' container appears and the resolution
    // list is hidden.
    Option(u"mansetting")->Selected(true);
    EXPECT_TRUE(DialogControl(u"resolutionContainer")->IsVisible());
    EXPECT_FALSE(List(u"resolutionList")->IsVisible());
    // Each edit is applied when it is left, without waiting for the other. Typing only 99 as the
    // width gives 99x360, with the height still the stored one.
    if (!c.width.empty()) {
        TypeAndLeave(u"widthEdit", c.width);
    }
    if (!c.height.empty()) {
        TypeAndLeave(u"heightEdit", c.height);
    }
    EXPECT_EQ(OutputSize().cx, c.output.cx);
    EXPECT_EQ(OutputSize().cy, c.output.cy);
    // When both edits are wrong the width's reason is the one shown: abc5 with 7 expects the width
    // text, although 7 is below 16 as well.
    EXPECT_EQ(DialogControl(u"manualReason")->GetText(), c.reason);
    // A typed size changes the output but not the stored list choice, and a refused one is
    // explained beside the edits without a message box.
    EXPECT_EQ(TheUserSettings().OUTRESOLUTION, "640*360");
    EXPECT_THAT(Boxes(), IsEmpty());
}

// The largest values in these two texts are the limits the test sets, 1280 and 720, so they have
// to change together.
const std::u16string kWidthRange = u"宽度须为 16 到 1280 的整数";
const std::u16string kHeightRange = u"高度须为 16 到 720 的整数";

// Both ends of the range belong to it: 16 and 1280x720 are taken, 15 and 1600 are refused. The
// minus sign alone rules out -300, as only digits are accepted.
INSTANTIATE_TEST_SUITE_P(
    Settings, ManualSize,
    ::testing::Values(
        ManualCase{"TwoDigitsAreASize", u"99", u"", {99, 360}, u""},
        ManualCase{"SixteenIsTheSmallest", u"16", u"16", {16, 16}, u""},
        ManualCase{"FifteenIsRefused", u"15", u"", {640, 360}, kWidthRange},
        ManualCase{"LettersAreRefused", u"abc5", u"7", {640, 360}, kWidthRange},
        ManualCase{"ANegativeHeightIsRefused", u"", u"-300", {640, 360}, kHeightRange},
        ManualCase{"EmptyIsRefused", u"", u"", {640, 360}, u""},
        ManualCase{"OverTheAccountsLargestIsRefused", u"1600", u"", {640, 360}, kWidthRange},
        ManualCase{"TheAccountsLargestIsTaken", u"1280", u"720", {1280, 720}, u""}),
    [](const ::testing::TestParamInfo<ManualCase>& row) { return std::string(row.param.name); });

TEST_F(SettingDlg, AValidSizeClearsTheReasonAndTheDialogReopensWithIt) {
    LogIn();
    // The edits take effect here without the mansetting option being selected first; the reopened
    // dialog is still expected to show it selected.
    TypeAndLeave(u"widthEdit", u"12");
    EXPECT_EQ(OutputSize().cx, 640) << "nothing applied until valid";
    TypeAndLeave(u"widthEdit", u"800");
    TypeAndLeave(u"heightEdit", u"600");
    EXPECT_EQ(DialogControl(u"manualReason")->GetText(), u"");
    EXPECT_EQ(OutputSize().cx, 800);
    EXPECT_EQ(OutputSize().cy, 600);
    EXPECT_EQ(Dialog()->ManualWidth(), 800);

    // Reopened, the dialog shows the typed size in effect, and its confirm keeps it.
    CControlUI* shown = nullptr;
    AnswerModal(
        [this, &shown] {
            // The click below does not return until the modal dialog has closed, so the checks are
            // posted beforehand and run from the message loop while it is open. Placed after the
            // click, they would find no dialog.
            CUiThread::Instance().Post([this, &shown] {
                shown = Dialog() != nullptr ? DialogControl(u"widthEdit") : nullptr;
                if (shown != nullptr) {
                    EXPECT_TRUE(Option(u"mansetting")->IsSelected());
                    EXPECT_EQ(DialogControl(u"widthEdit")->GetText(), u"800");
                    EXPECT_EQ(DialogControl(u"heightEdit")->GetText(), u"600");
                }
            });
            Click(u"setting");
        },
        u"CSettingDlg", u"comfirm");
    // Proves that the posted checks ran; without this they could be skipped unnoticed. The pointer
    // is only compared with null, because its control went with the dialog.
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(OutputSize().cx, 800);
    EXPECT_EQ(OutputSize().cy, 600);
}

// ----- the capture frame's size modes -----

TEST_F(SettingDlg, LockSizesTheFrameToTheOutputAndTakesItsSizingBorder) {
    LogIn();
    const HWND frame = Frame()->GetHWND();
    RECT before{};
    ::GetWindowRect(frame, &before);
    Option(u"lockResolution")->Selected(true);
    EXPECT_TRUE(Dialog()->IsLocked());
    EXPECT_EQ(TheUserSettings().m_lockMode, 1);
    EXPECT_EQ(Frame()->m_sizeMode, CCaptureDlg::kSizeLocked);
    EXPECT_FALSE(HasSizingBorder(frame));
    EXPECT_TRUE(::IsWindowVisible(frame));
    // The locked frame is the output plus 6 pixels in width and 37 in height: 640 + 6 = 646 and
    // 360 + 37 = 397. The same margins give 966x577 for 960x540.
    EXPECT_EQ(FrameSize().cx, 646);
    EXPECT_EQ(FrameSize().cy, 397);
    RECT after{};
    ::GetWindowRect(frame, &after);
    EXPECT_EQ(after.left, before.left) << "the frame keeps its place";
    EXPECT_EQ(after.top, before.top);

    // Locked, a new output size resizes the frame, from the list or from the edits.
    List(u"resolutionList")->SelectItem(7); // 960*540
    EXPECT_EQ(FrameSize().cx, 966);
    EXPECT_EQ(FrameSize().cy, 577);
    TypeAndLeave(u"widthEdit", u"800");
    // The width is the typed 800 + 6. The height of 397 is 360 + 37, so the typed width is paired
    // with a height of 360 and not with the 540 of the list entry chosen just before.
    EXPECT_EQ(FrameSize().cx, 806);
    EXPECT_EQ(FrameSize().cy, 397);

    Option(u"lockResolution")->Selected(false);
    EXPECT_FALSE(Dialog()->IsLocked());
    EXPECT_EQ(TheUserSettings().m_lockMode, 0);
    EXPECT_EQ(Frame()->m_sizeMode, CCaptureDlg::kSizeFree);
    EXPECT_TRUE(HasSizingBorder(frame));
    // The output goes back to 640*360 here, but a free frame does not follow it and stays 806
    // wide.
    List(u"resolutionList")->SelectItem(3); // free: the frame keeps its size
    EXPECT_EQ(FrameSize().cx, 806);
}

TEST_F(SettingDlg, RatioSelectedAfterLockLeavesOnlyTheRatio) {
    LogIn();
    Option(u"lockResolution")->Selected(true);
    // Deselecting the lock by hand stores mode 0, as the test before this one shows. Here the lock
    // is deselected as a result of choosing the ratio, and the final 2 shows that this does not
    // overwrite the new mode.
    Option(u"ratioResolution")->Selected(true);
    EXPECT_FALSE(Option(u"lockResolution")->IsSelected());
    EXPECT_FALSE(Dialog()->IsLocked());
    EXPECT_EQ(TheUserSettings().m_lockMode, 2);
    EXPECT_EQ(Frame()->m_sizeMode, CCaptureDlg::kSizeRatio);
    EXPECT_TRUE(HasSizingBorder(Frame()->GetHWND()));

    Option(u"lockResolution")->Selected(true); // and back: lock deselects the ratio
    EXPECT_FALSE(Option(u"ratioResolution")->IsSelected());
    EXPECT_EQ(TheUserSettings().m_lockMode, 1);
    EXPECT_EQ(Frame()->m_sizeMode, CCaptureDlg::kSizeLocked);
    EXPECT_FALSE(HasSizingBorder(Frame()->GetHWND()));
}

TEST_F(SettingDlg, StoredSizeModeReachesTheFrameAtLogin) {
    TheUserSettings().OUTRESOLUTION = "960*540";
    TheUserSettings().m_lockMode = 1;
    LogIn();
    EXPECT_TRUE(Option(u"lockResolution")->IsSelected());
    EXPECT_EQ(Frame()->m_sizeMode, CCaptureDlg::kSizeLocked);
    EXPECT_EQ(FrameSize().cx, 966) << "locked to the stored output size";
    EXPECT_EQ(FrameSize().cy, 577);
    EXPECT_FALSE(HasSizingBorder(Frame()->GetHWND()));
}

TEST_F(SettingDlg, SwitchingTabPagesChangesNoSetting) {
    // A mode other than 0 is stored so that a page switch which reset it would be noticed.
    TheUserSettings().m_lockMode = 2;
    LogInWithRecording(1, records.Path() + "/rec");
    // A copy, not a reference: a reference would follow each change and the comparisons below
    // could never fail.
    const UserSettings before = TheUserSettings();
    const int mode = Frame()->m_sizeMode;
    // Login makes engine calls of its own. Clearing them leaves only what the tab switches cause,
    // which must be nothing.
    engine.ClearCalls();
    auto* tabs = DialogControl<CTabLayoutUI>(u"tab_switch");
    ASSERT_NE(tabs, nullptr);
    // The video page comes last, so choosing it is a real return to page 0 from another page.
    const std::pair<const char16_t*, int> pages[] = {
        {u"audio_tab", 1}, {u"recoder_tab", 2}, {u"set_tab", 3}, {u"video_tab", 0}};
    for (const auto& [tab, page] : pages) {
        Option(tab)->Selected(true);
        EXPECT_EQ(tabs->GetCurSel(), page) << Narrow(tab);
    }
    EXPECT_EQ(TheUserSettings().m_lockMode, before.m_lockMode);
    EXPECT_EQ(TheUserSettings().OUTRESOLUTION, before.OUTRESOLUTION);
    EXPECT_EQ(TheUserSettings().bRecording, before.bRecording);
    EXPECT_EQ(Frame()->m_sizeMode, mode);
    EXPECT_THAT(engine.Calls(), IsEmpty());
}

// ----- the microphone -----

TEST_F(SettingDlg, StoredMicrophoneIsFoundByNameAndUsedAtTheNextStart) {
    engine.SetMicrophones({u"Desk Mic", u"Headset"});
    // MicIndex is still 0 from SetUp while Headset is at index 1, so the expected 1 can only come
    // from looking up the name.
    TheUserSettings().MIC = "Headset";
    LogIn();
    EXPECT_EQ(Items(u"audiodevList"), (std::vector<std::u16string>{u"Desk Mic", u"Headset"}));
    EXPECT_EQ(List(u"audiodevList")->GetCurSel(), 1);
    EXPECT_EQ(main->Proxy()->MicrophoneIndex(), 1);
    Click(u"startPubBtn");
    EXPECT_THAT(engine.CallsOf("SelectAudioDevice"), ElementsAre("SelectAudioDevice(1)"));

    // A choice made by hand has to reach three places: the stored name, the stored index and the
    // proxy that the next start uses.
    List(u"audiodevList")->SelectItem(0);
    EXPECT_EQ(TheUserSettings().MIC, "Desk Mic");
    EXPECT_EQ(TheUserSettings().MicIndex, 0);
    EXPECT_EQ(main->Proxy()->MicrophoneIndex(), 0);
}

// ----- local recording -----

TEST_F(SettingDlg, RecordingTabFollowsTheAccountsSetting) {
    LogInWithRecording(0, records.Path() + "/rec");
    EXPECT_FALSE(DialogControl(u"recoder_tab")->IsVisible());
    // The first window has to go before the second login, so that a new dialog is built and reads
    // the changed key.
    main.reset();
    LogInWithRecording(1, records.Path() + "/rec");
    EXPECT_TRUE(DialogControl(u"recoder_tab")->IsVisible());
    EXPECT_EQ(DialogControl(u"recoderPathEdit")->GetText(),
              std::u16string(records.Path().begin(), records.Path().end()) + u"/rec");
    EXPECT_EQ(TheUserSettings().RECORDPATH, records.Path() + "/rec");
}

class RecordFolder : public SettingDlg, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordFolder, WithOrWithoutTheTrailingSeparatorGivesOneFileInTheFolder) {
    LogInWithRecording(1, records.Path() + GetParam());
    Option(u"recoderOption")->Selected(true);
    EXPECT_THAT(RecordFiles(), IsEmpty()) << "ticked while idle: nothing records yet";
    EXPECT_TRUE(TheUserSettings().bRecording);
    StartBroadcast();
    ASSERT_THAT(RecordFiles(), SizeIs(1));
    const std::string path = RecordFiles()[0];
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), records.Path() + "/rec");
    // Checked apart from the parent folder, because a path comparison need not reveal a doubled
    // separator. With /rec/ as the stored folder, plain joining would give rec//.
    EXPECT_EQ(path.find("//"), std::string::npos) << path;
    EXPECT_THAT(path, testing::MatchesRegex(".*/rec/[0-9]+\\.flv"));
    EXPECT_THAT(engine.CallsOf("EnableRecord"), ElementsAre("EnableRecord(true)"));

    // Unticking during a broadcast stops the recording at once and also clears the stored choice,
    // unlike the end of a broadcast, which keeps it.
    Option(u"recoderOption")->Selected(false);
    EXPECT_THAT(engine.CallsOf("EnableRecord"),
                ElementsAre("EnableRecord(true)", "EnableRecord(false)"));
    EXPECT_FALSE(TheUserSettings().bRecording);
}

INSTANTIATE_TEST_SUITE_P(Settings, RecordFolder, ::testing::Values("/rec", "/rec/"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                             // The parameters contain slashes, which test names may not, so names
                             // come from the position: index 0 must remain the folder without the
                             // separator.
                             return std::string(row.index == 0 ? "WithoutSeparator"
                                                               : "WithSeparator");
                         });

TEST_F(SettingDlg, AMissingFolderSwitchesRecordingOffWithItsMessage) {
    // SetUp creates only /rec, so /gone does not exist. A folder named by the account is not
    // created on demand, in contrast to the default one.
    LogInWithRecording(1, records.Path() + "/gone");
    Option(u"recoderOption")->Selected(true);
    ASSERT_THAT(Boxes(), SizeIs(1));
    EXPECT_EQ(Boxes()[0].text, u"指定目录不存在请重新设置");
    EXPECT_EQ(Boxes()[0].caption, u"警告");
    EXPECT_FALSE(Option(u"recoderOption")->IsSelected());
    EXPECT_FALSE(TheUserSettings().bRecording);
    StartBroadcast();
    EXPECT_THAT(RecordFiles(), IsEmpty());
    EXPECT_THAT(engine.CallsOf("EnableRecord"), IsEmpty());
}

TEST_F(SettingDlg, AFileTheEngineCannotWriteIsSaidAndNothingIsReportedAsRecording) {
    LogInWithRecording(1, records.Path() + "/rec");
    // Ticking the option while idle does not involve the engine, so this refusal first shows when
    // the broadcast starts, as a status text.
    engine.SetRecordAnswer(false);
    Option(u"recoderOption")->Selected(true);
    StartBroadcast();
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"录制失败，本地录像已停止") << "at the start";
    EXPECT_FALSE(Control(u"recordLabel")->IsVisible());
    EXPECT_FALSE(main->Proxy()->IsRecording());

    Option(u"recoderOption")->Selected(false);
    Option(u"recoderOption")->Selected(true); // ticked again while live
    // Exactly one box also shows that the failure at the start opened none. Only ticking while
    // live, when the user is waiting for the answer, gives a box and unticks the option.
    ASSERT_THAT(Boxes(), SizeIs(1));
    EXPECT_EQ(Boxes()[0].text, u"无法在指定目录中创建录制文件，请重新设置");
    EXPECT_EQ(Boxes()[0].caption, u"警告");
    EXPECT_FALSE(Option(u"recoderOption")->IsSelected());
    EXPECT_FALSE(TheUserSettings().bRecording) << "no recording is reported as running";
}

TEST_F(SettingDlg, TheDefaultFolderIsMadeWhenItIsMissing) {
    const std::string folder = VideoParam::DefaultRecordFolder();
    EXPECT_EQ(folder, FilesDir() + "/video/");
    // Removed before the window exists, so the folder found after ticking the option must have
    // been made by the program.
    std::filesystem::remove_all(folder);
    CreateMainWindow();
    WritePrivateProfileString("UserConfig", "ShowLocalRecord", "1", TheVideoParam().AccountFile());
    LogIn(); // the account file names no folder: the default
    EXPECT_EQ(TheVideoParam().LocalRecordFileName, folder);
    Option(u"recoderOption")->Selected(true);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    StartBroadcast();
    ASSERT_THAT(RecordFiles(), SizeIs(1));
    // parent_path drops the final separator and the default folder ends with one, so it is added
    // back before comparing.
    EXPECT_EQ(std::filesystem::path(RecordFiles()[0]).parent_path().string() + "/", folder);
    EXPECT_THAT(Boxes(), IsEmpty());
}

// The option says "while live": a file per broadcast, begun and ended with it, shown beside
// the clock; opening the dialog or reconnecting starts none.
TEST_F(SettingDlg, ARecordingRunsOnlyWhileItsBroadcastDoes) {
    LogInWithRecording(1, records.Path() + "/rec");
    Option(u"recoderOption")->Selected(true);
    AnswerModal([this] { Click(u"setting"); }, u"CSettingDlg", u"comfirm");
    EXPECT_EQ(Dialog(), nullptr) << "the modal instance is gone once it closed";
    EXPECT_THAT(RecordFiles(), IsEmpty()) << "opening the dialog starts no file";
    EXPECT_FALSE(Control(u"recordLabel")->IsVisible());

    StartBroadcast();
    // A second success without a close between them belongs to the same broadcast, so the file
    // count has to stay at one.
    EngineStatus("NetConnection.Connect.Success"); // a reconnection
    ASSERT_THAT(RecordFiles(), SizeIs(1));
    EXPECT_TRUE(Control(u"recordLabel")->IsVisible());
    const std::string first = RecordFiles()[0];
    // Puts a real file under the first name, as the fake engine only records its calls. The next
    // broadcast can begin within the same second, and it must then find this name taken and choose
    // another.
    std::ofstream(first) << "FLV"; // what the engine writes
    EngineStatus("NetConnection.Connect.Closed");
    EXPECT_THAT(engine.CallsOf("EnableRecord"),
                ElementsAre("EnableRecord(true)", "EnableRecord(false)"));
    EXPECT_FALSE(Control(u"recordLabel")->IsVisible());
    EXPECT_TRUE(TheUserSettings().bRecording) << "the choice stays for the next broadcast";

    StartBroadcast();
    ASSERT_THAT(RecordFiles(), SizeIs(2));
    EXPECT_NE(RecordFiles()[1], first) << "a second recording within the same second";
    // The earlier recording must still hold its content: a new broadcast may not overwrite it.
    std::ifstream kept(first);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "FLV");
}

TEST_F(SettingDlg, AnAccountWithoutLocalRecordingNeverRecords) {
    TheUserSettings().bRecording = true; // stored by an account that shows the option
    LogInWithRecording(0, records.Path() + "/rec");
    StartBroadcast();
    EXPECT_THAT(RecordFiles(), IsEmpty());
}

TEST(RecordingPath, NextFreeNumberWhenTheNameIsTaken) {
    TempDir dir("zel-recpath");
    // The call only works out a name and creates nothing; the test itself creates the entries that
    // make names taken.
    EXPECT_EQ(NewRecordFilePath(dir.Path(), 1700000000), dir.Path() + "/1700000000.flv");
    std::ofstream(dir.Path() + "/1700000000.flv");
    std::filesystem::create_directory(dir.Path() + "/1700000001.flv");
    // The file takes 1700000000 and the directory takes 1700000001, as any kind of entry counts,
    // so the number is raised twice to 1700000002. The folder's final separator is not doubled.
    EXPECT_EQ(NewRecordFilePath(dir.Path() + "/", 1700000000), dir.Path() + "/1700000002.flv");
    EXPECT_EQ(NewRecordFilePath(dir.Path(), -5), dir.Path() + "/-5.flv");
    // The root folder is itself a separator, so nothing is added between it and the name.
    EXPECT_EQ(JoinRecordPath("/", "1.flv"), "/1.flv");
}

TEST_F(SettingDlg, FolderPickerSetsTheFolderUnlessRecording) {
    LogInWithRecording(1, records.Path() + "/rec");
    CFileDialogRecorder pickers;
    pickers.QueueAnswer(u"/srv/录像");
    ClickInDialog(u"recoderPathBtn");
    ASSERT_THAT(pickers.Requests(), SizeIs(1));
    EXPECT_TRUE(pickers.Requests()[0].folder);
    EXPECT_EQ(pickers.Requests()[0].title, u"请选择文件夹");
    EXPECT_EQ(pickers.Requests()[0].flags, BIF_NEWDIALOGSTYLE | BIF_EDITBOX);
    EXPECT_EQ(pickers.Requests()[0].owner, Dialog()->GetHWND());
    EXPECT_EQ(DialogControl(u"recoderPathEdit")->GetText(), u"/srv/录像");
    // Compared through UnicodeToAnsi because the path is not ASCII; Narrow would lose the high
    // bytes of its Chinese characters.
    EXPECT_EQ(TheUserSettings().RECORDPATH, UnicodeToAnsi(u"/srv/录像"));
    EXPECT_EQ(TheVideoParam().LocalRecordFileName, TheUserSettings().RECORDPATH);

    // No answer is queued for this click, which the recorder treats as a cancelled picker.
    ClickInDialog(u"recoderPathBtn"); // cancelled: nothing changes
    EXPECT_EQ(DialogControl(u"recoderPathEdit")->GetText(), u"/srv/录像");

    // The option can be ticked only if the folder exists, so the setting is pointed at the one
    // SetUp made. The edit is not touched and keeps showing the picked path.
    TheUserSettings().RECORDPATH = records.Path() + "/rec";
    Option(u"recoderOption")->Selected(true);
    pickers.QueueAnswer(u"/elsewhere");
    ClickInDialog(u"recoderPathBtn");
    // The two requests are the earlier ones. The answer queued just above stays unused, because
    // the click is refused before a picker opens.
    EXPECT_THAT(pickers.Requests(), SizeIs(2)) << "no picker while recording";
    ASSERT_THAT(Boxes(), SizeIs(1));
    EXPECT_EQ(Boxes()[0].text, u"请关闭录制功能后，再选择录制目录");
    EXPECT_EQ(Boxes()[0].caption, u"警告");
    EXPECT_EQ(DialogControl(u"recoderPathEdit")->GetText(), u"/srv/录像");
}

TEST_F(SettingDlg, RecordingKeysAreReadAtConstructionAndWrittenWhenTheDialogGoes) {
    LogInWithRecording(1, records.Path() + "/rec");
    CFileDialogRecorder pickers;
    pickers.QueueAnswer(u"/chosen");
    ClickInDialog(u"recoderPathBtn");
    const std::string file = TheVideoParam().AccountFile();
    EXPECT_EQ(GetPrivateProfileString("UserConfig", "LocalRecordFileName", "", file),
              records.Path() + "/rec")
        << "written only when the dialog goes";
    // The message is posted, so nothing has happened until Pump handles it. The dialog is then
    // deleted, and that is when the keys are written to the account file.
    main->PostMessage(UM_SWITCH_ACCOUNT); // the account's dialog goes with it
    Pump();
    EXPECT_EQ(main->SettingDlg(), nullptr);
    EXPECT_EQ(GetPrivateProfileString("UserConfig", "LocalRecordFileName", "", file), "/chosen");
    EXPECT_EQ(GetPrivateProfileString("UserConfig", "ShowLocalRecord", "", file), "1");
}

// ----- the dialog's windows -----

TEST_F(SettingDlg, CreatedVisibleAfterLoginAndModalFromTheSettingsButton) {
    LogIn();
    ASSERT_NE(Dialog(), nullptr);
    // The handle is kept because, after closing, it is the only way to ask whether that window
    // still exists.
    const HWND first = Dialog()->GetHWND();
    EXPECT_TRUE(::IsWindowVisible(first));
    EXPECT_EQ(::GetWindowText(first), u"CSettingDlg");
    EXPECT_EQ(::GetParent(first), main->GetHWND());
    EXPECT_FALSE(HasSizingBorder(first));

    // Closing only destroys its window; the settings button makes a new, modal one.
    ClickInDialog(u"closebtn");
    Pump();
    EXPECT_FALSE(::IsWindow(first));
    // Window and object have separate lifetimes here: a Dialog() that is not null may belong to a
    // window already destroyed. After the modal run below, the object is gone too.
    EXPECT_NE(Dialog(), nullptr) << "the owner deletes the object, not the dialog";
    AnswerModal([this] { Click(u"setting"); }, u"CSettingDlg", u"closebtn");
    EXPECT_EQ(Dialog(), nullptr);
}

// ----- the tip popup -----

std::vector<HWND> TipPopups(HWND owner) {
    std::vector<HWND> tips;
    for (HWND child : CUiThread::Instance().ChildrenOf(owner)) {
        // The owner may have other child windows, so popups are told apart by their title.
        if (::IsWindow(child) && ::GetWindowText(child) == u"tipMenu") {
            tips.push_back(child);
        }
    }
    return tips;
}

TEST_F(SettingDlg, TipOpensAtItsAnchorWithTheSkinsSizeOneAtATime) {
    LogIn();
    Dialog()->ShowWindow(true, true);
    Pump();
    const struct {
        const char16_t* button;
        std::u16string text;
    } tips[] = {{u"manTip", u"宽高最大为1920*1080"},
                {u"lockTip", u"是指共享窗口分辨率以输出分辨率\n设置为准不可更改，可保证视频\n"
                             u"1:1原画输出，保证视频清晰度。\n例如输出分辨率设置640*480，\n"
                             u"则共享窗口大小默认为640*480\n不可调整"},
                {u"ratioTip", u"是指共享窗口分辨率以输出分辨率\n设置的比例为准进行缩小或放大，\n"
                              u"保证视频无黑边,例如输出分辨率\n设置640 * 480，则共享窗口大小\n"
                              u"默认为640 * 480，\n可以4:3的比例进行缩小或放大"}};
    for (const auto& tip : tips) {
        ClickInDialog(tip.button);
        Pump();
        const std::vector<HWND> open = TipPopups(Dialog()->GetHWND());
        // One popup in each round also shows that the tip from the round before closed when the
        // new one opened.
        ASSERT_THAT(open, SizeIs(1)) << Narrow(tip.button);
        const RECT button = DialogControl(tip.button)->GetPos();
        // The popup's corner lies 110 pixels left of the button's right edge and 15 below its top.
        // A button with right 300 and top 40 gives (190, 55) in the dialog, which is then turned
        // into screen coordinates to match GetWindowRect.
        POINT anchor{button.right - 110, button.top + 15};
        ::ClientToScreen(Dialog()->GetHWND(), &anchor);
        RECT placed{};
        ::GetWindowRect(open[0], &placed);
        EXPECT_EQ(placed.left, anchor.x);
        EXPECT_EQ(placed.top, anchor.y);
        EXPECT_EQ(placed.right - placed.left, 280) << "the skin's size, whatever the text";
        EXPECT_EQ(placed.bottom - placed.top, 150);
        auto* window = dynamic_cast<WindowImplBase*>(CUiThread::Instance().Find(open[0]));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetPaintManager().FindControl(u"tipText")->GetText(), tip.text);
        EXPECT_TRUE(static_cast<DWORD>(::GetWindowLong(open[0], GWL_EXSTYLE)) & WS_EX_TOPMOST);
        EXPECT_TRUE(static_cast<DWORD>(::GetWindowLong(open[0], GWL_EXSTYLE)) & WS_EX_TOOLWINDOW);
    }
    // The same button again: the new popup takes the focus and the old one closes.
    const std::vector<HWND> before = TipPopups(Dialog()->GetHWND());
    // ratioTip was the last button of the loop, so its popup is still open when it is clicked
    // again.
    ClickInDialog(u"ratioTip");
    Pump();
    const std::vector<HWND> open = TipPopups(Dialog()->GetHWND());
    ASSERT_THAT(open, SizeIs(1));
    // Each vector holds a single handle, so this compares the two windows: the old popup was
    // replaced, not reused.
    EXPECT_NE(open, before) << "a new popup for every click";

    // Losing the focus closes it, and the object goes with its window.
    ::SendMessage(open[0], WM_KILLFOCUS);
    // The popup is checked only after the queue has run, so closing steps that were posted are
    // finished by then.
    Pump();
    EXPECT_FALSE(::IsWindow(open[0]));
    EXPECT_THAT(TipPopups(Dialog()->GetHWND()), IsEmpty());

    // So does Escape.
    ClickInDialog(u"manTip");
    Pump();
    const std::vector<HWND> again = TipPopups(Dialog()->GetHWND());
    ASSERT_THAT(again, SizeIs(1));
    ::SendMessage(again[0], WM_KEYDOWN, VK_ESCAPE);
    Pump();
    EXPECT_FALSE(::IsWindow(again[0])) << "Escape left the tip up";
}

} // namespace
} // namespace zeltest
