// The screen share, window share and camera dialogs on a logged-in main window, offscreen,
// with the recording fake engine: what each choice tells the engine, the main window and the
// user settings.

#include "MainWndFixture.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/IDesktopWindowList.h"
#include "ui/dialogs/CCameraDevWnd.h"
#include "ui/dialogs/CCapResSelectDlg.h"
#include "ui/dialogs/CCapSoftDlg.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/window/WinApi.h"

#include <QComboBox>
#include <QImage>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests choose by position in this list: 2 is "640x360", 3 "640x480", 4 "960x540", 6
// "1280x720" and 7 the whole screen. Adding or moving an entry changes what those numbers mean.
// The last entry is converted because the settings hold narrow strings, while the dialogs show
// UTF-16.
const std::vector<std::string> kSizes = {"320x240", "480x360", "640x360",  "640x480",
                                         "960x540", "960x720", "1280x720", UnicodeToAnsi(u"全屏")};

// Reads the entries in display order. A null list gives an empty result instead of a crash, so a
// failed lookup shows up as a mismatch wherever entries are expected.
std::vector<std::u16string> Items(CComboUI* list) {
    std::vector<std::u16string> items;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        items.push_back(list->GetItemAt(i)->GetText());
    }
    return items;
}

class SourceDialogs : public MainWndTest {
protected:
    // The settings object is shared by the tests of one process, so the values that earlier tests
    // change are put back here. This happens before any window exists; a test that needs other
    // values sets them before LogIn or CreateMainWindow.
    void SetUp() override {
        MainWndTest::SetUp();
        UserSettings& settings = TheUserSettings();
        settings.CaptureSizeList = kSizes;
        settings.m_iSelectResolutionIndex = 3;
        settings.m_lockMode = 0;
        settings.CAM.clear();
        settings.WINCLOSEDBLACK = 0;
    }

    // A dialog as the main window makes it, but not modal, so the test can work it.
    template <typename Dialog> Dialog* Open(Dialog* dialog, const char16_t* title) {
        // The main window is the owner, as in the program. Create returns at once, unlike a modal
        // run, and Pump lets the dialog finish its pending work before the test looks at it.
        dialog->Create(main->GetHWND(), title, UI_WNDSTYLE_DIALOG, 0);
        Pump();
        return dialog;
    }

    // The dialog's type is a template parameter, so the compiler needs the extra `template` word
    // to read the `<` as the start of a type argument.
    template <typename Dialog> CComboUI* List(Dialog* dialog, const char16_t* name) {
        return dialog->GetPaintManager().template FindControlAs<CComboUI>(name);
    }

    // Sends the click notification straight to the dialog's paint manager, without any mouse
    // input. A test can therefore send it for a disabled button too, which the test without
    // cameras does. A missing button ends this helper only, not the calling test.
    template <typename Dialog> void ClickIn(Dialog* dialog, const char16_t* name) {
        CControlUI* button = dialog->GetPaintManager().FindControl(name);
        ASSERT_NE(button, nullptr);
        dialog->GetPaintManager().SendNotify(button, u"click");
        Pump();
    }

    // The rectangle of the whole frame window, not of the captured area. The frame is 6 wider and
    // 37 higher than the size it stands for, so "640x360" is expected as 646 by 397 and "1280x720"
    // as 1286 by 757.
    RECT FrameRect() const {
        RECT rect;
        ::GetWindowRect(main->CaptureDlg()->GetHWND(), &rect);
        return rect;
    }
};

// Screen share dialog.

TEST_F(SourceDialogs, ScreenShareListsTheSizesOnTheStoredOneAndOpeningChangesNothing) {
    LogIn();
    // Taken after the login and before the dialog exists, so a difference later on can only come
    // from opening it.
    const RECT before = FrameRect();
    CCapResSelectDlg dialog(main.get());
    Open(&dialog, u"CCapResSelectDlg");
    CComboUI* list = List(&dialog, u"resolutionList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list).size(), kSizes.size());
    EXPECT_EQ(Items(list).back(), u"全屏");
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_TRUE(list->IsEnabled());
    EXPECT_EQ(FrameRect().right - FrameRect().left, before.right - before.left);
    EXPECT_THAT(engine.Calls(), IsEmpty());
}

TEST_F(SourceDialogs, ScreenShareIndexBeyondTheListStandsForTheLastEntry) {
    TheUserSettings().m_iSelectResolutionIndex = 42;
    LogIn();
    CCapResSelectDlg dialog(main.get());
    Open(&dialog, u"CCapResSelectDlg");
    // The list has eight entries, so 42 is brought down to 7, and the corrected index is stored as
    // well.
    EXPECT_EQ(List(&dialog, u"resolutionList")->GetCurSel(), 7);
    EXPECT_EQ(TheUserSettings().m_iSelectResolutionIndex, 7);
    // The last entry is the whole screen. Selecting it while the dialog fills its list must not
    // count as the presenter choosing it.
    EXPECT_FALSE(main->IsWholeScreen()) << "opening chose 全屏";
}

// What the screen share dialog says is what is captured, after a re-login too.
TEST_F(SourceDialogs, AReLoginKeepsTheCaptureAreaAsItWas) {
    TheUserSettings().m_iSelectResolutionIndex = 4; // "960x540", from an earlier run
    LogIn();
    EXPECT_EQ(FrameRect().right - FrameRect().left, 646) << "a run's first login";
    // Moved and resized by hand since: the frame stays so, not at the dialog's 960x540.
    ::SetWindowPos(main->CaptureDlg()->GetHWND(), nullptr, 120, 200, 806, 487, SWP_NOZORDER);
    Pump();
    // Leaves the account; the LogIn that follows brings a new proxy, which has to be given the
    // existing frame's area again.
    main->SendMessage(UM_SWITCH_ACCOUNT);
    LogIn();
    const RECT kept = FrameRect();
    EXPECT_EQ(kept.left, 120);
    EXPECT_EQ(kept.top, 200);
    EXPECT_EQ(kept.right - kept.left, 806);
    EXPECT_EQ(kept.bottom - kept.top, 487);
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    const RECT captured = main->Proxy()->CaptureRect();
    EXPECT_EQ(captured.left, 120 + 3) << "the new proxy captures under the frame";
    // 806 - 2 * 3 = 800: the capture area follows the size set by hand, not the 960 of the stored
    // entry.
    EXPECT_EQ(captured.right - captured.left, 800);

    CCapResSelectDlg dialog(main.get());
    Open(&dialog, u"CCapResSelectDlg");
    // The second half repeats the re-login with the whole screen chosen. There the frame stays
    // hidden, so its rectangle must not be used for the capture.
    List(&dialog, u"resolutionList")->SelectItem(7); // 全屏
    ClickIn(&dialog, u"comfirm");
    main->SendMessage(UM_SWITCH_ACCOUNT);
    LogIn();
    EXPECT_TRUE(main->IsWholeScreen());
    EXPECT_FALSE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    const RECT rect = main->Proxy()->CaptureRect();
    EXPECT_GT(rect.right - rect.left, 640) << "the monitor, not the 640x360 corner";
}

TEST_F(SourceDialogs, ScreenShareChoiceSizesTheFrameAtOnceAndConfirmEndsTheWindowCapture) {
    LogIn();
    GoLive();
    CCapResSelectDlg dialog(main.get());
    Open(&dialog, u"CCapResSelectDlg");
    CComboUI* list = List(&dialog, u"resolutionList");
    // Selecting already stores the index and resizes the frame, before any confirmation: 1280 + 6
    // = 1286 and 720 + 37 = 757.
    list->SelectItem(6); // "1280x720"
    EXPECT_EQ(TheUserSettings().m_iSelectResolutionIndex, 6);
    EXPECT_EQ(FrameRect().right - FrameRect().left, 1286);
    EXPECT_EQ(FrameRect().bottom - FrameRect().top, 757);
    // Drops the calls caused by the selection, so the first call looked at below is the first one
    // made by confirming.
    engine.ClearCalls();
    ClickIn(&dialog, u"comfirm");
    EXPECT_FALSE(::IsWindow(dialog.GetHWND()));
    // The window capture ends before the size and the desktop source are applied.
    const std::vector<std::string> calls = engine.Calls();
    ASSERT_FALSE(calls.empty());
    // Only the first place is fixed. Were the desktop applied while a window is still being
    // captured, the order would be wrong even with the same set of calls.
    EXPECT_EQ(calls.front(), "ClearCaptureWindow()");
    EXPECT_THAT(engine.CallsOf("SetDesktopRate"), ElementsAre("SetDesktopRate(5,15)"));
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
}

TEST_F(SourceDialogs, ScreenShareInLockModeDisablesTheListButConfirmAppliesTheStoredSize) {
    TheUserSettings().m_lockMode = 1;
    TheUserSettings().m_iSelectResolutionIndex = 4; // "960x540"
    LogIn();
    CCapResSelectDlg dialog(main.get());
    Open(&dialog, u"CCapResSelectDlg");
    EXPECT_FALSE(List(&dialog, u"resolutionList")->IsEnabled());
    // It looks disabled too: drawn otherwise than the same list enabled.
    const QList<QComboBox*> lists = dialog.GetWidget()->findChildren<QComboBox*>();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_FALSE(lists[0]->isEnabled());
    const QImage disabled = lists[0]->grab().toImage();
    // The widget is enabled behind the dialog's back only to draw it for comparison, and disabled
    // again before the confirm click, so the click meets the dialog in its locked state.
    lists[0]->setEnabled(true);
    EXPECT_NE(lists[0]->grab().toImage(), disabled) << "a disabled list that looks enabled";
    lists[0]->setEnabled(false);
    ClickIn(&dialog, u"comfirm");
    // Index 4 is "960x540", which gives 960 + 6 = 966 and 540 + 37 = 577 although the list could
    // not be used.
    EXPECT_EQ(FrameRect().right - FrameRect().left, 966);
    EXPECT_EQ(FrameRect().bottom - FrameRect().top, 577);
}

TEST_F(SourceDialogs, ScreenShareFullScreenHidesTheFrameAndCancelChangesNothingMore) {
    LogIn();
    GoLive();
    CCapResSelectDlg dialog(main.get());
    Open(&dialog, u"CCapResSelectDlg");
    List(&dialog, u"resolutionList")->SelectItem(7);
    // The expected area is 1920 by 1080 less 3 on each side: 1914 by 1074, starting at (3, 3).
    EXPECT_THAT(engine.CallsOf("SetCaptureRect"), ElementsAre("SetCaptureRect(0,1914,1074,3,3)"));
    EXPECT_FALSE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    engine.ClearCalls();
    ClickIn(&dialog, u"cancel");
    EXPECT_FALSE(::IsWindow(dialog.GetHWND()));
    EXPECT_THAT(engine.Calls(), IsEmpty());
    // The selection took effect when it was made; cancelling closes the dialog but does not take
    // it back.
    EXPECT_TRUE(main->IsWholeScreen());
}

// Without a login there is no proxy to pass the size on, so only the frame and the window's own
// source change and the engine hears nothing.
TEST_F(SourceDialogs, ScreenShareWithoutALoginStillAppliesTheSize) {
    CreateMainWindow();
    CCapResSelectDlg dialog(main.get());
    Open(&dialog, u"CCapResSelectDlg");
    List(&dialog, u"resolutionList")->SelectItem(2);
    ClickIn(&dialog, u"comfirm");
    EXPECT_EQ(FrameRect().right - FrameRect().left, 646);
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_THAT(engine.Calls(), IsEmpty());
}

TEST_F(SourceDialogs, ShareMenuItemsOpenTheirDialogs) {
    LogIn();
    for (const char16_t* item : {u"windowsWnd", u"software"}) {
        // The item is turned into a string for the comparison, since comparing the pointers would
        // not compare the text.
        const std::u16string title =
            item == std::u16string(u"windowsWnd") ? u"CCapResSelectDlg" : u"SOFTDLG";
        // The menu opens these dialogs modally, so the message does not return until the dialog
        // closes. AnswerModal is given the title to expect and the button that ends it; a wrong
        // title would mean the item opened another dialog.
        AnswerModal(
            [&] {
                auto* command = new MenuCmd;
                std::u16string(item).copy(command->szName, 255);
                main->SendMessage(UM_MENU_CLICK, reinterpret_cast<WPARAM>(command), 0);
            },
            title, u"cancel");
    }
}

// Window share dialog.

class FixedWindows final : public IDesktopWindowList {
public:
    // Filled by the test before it opens the dialog; each query returns a copy of what is here at
    // that moment.
    std::vector<DesktopWindow> windows;
    std::vector<DesktopWindow> VisibleTopLevelWindows() const override { return windows; }
};

class WindowShare : public SourceDialogs {
protected:
    // The dialog is on the heap and deletes itself, so a test neither deletes it nor uses the
    // pointer once a button has closed it. The window list is set before Open, because the entries
    // are read while the dialog is being created.
    CCapSoftDlg* OpenSoftDlg() {
        auto* dialog = new CCapSoftDlg(main->Proxy(), main.get()); // deletes itself
        dialog->SetWindowList(&desktop);
        return Open(dialog, u"SOFTDLG");
    }

    // The dialog gets only the address of this list. As a fixture member it outlives the dialogs
    // opened in the test body.
    FixedWindows desktop;
};

TEST_F(WindowShare, ListsTitledWindowsInCodeUnitOrderAfterPleaseChoose) {
    // Eight windows give five titles: 0x400 has none, the title of 0x700 is not valid UTF-8, and
    // the two called "Alpha" share one entry. Sorting goes by code unit, not by alphabet, so
    // "zeta" (z is 0x7A) comes before "Éclair" (0xC9), and "中文" (0x4E2D) comes last.
    desktop.windows = {
        {0x100, "zeta"}, {0x200, "Alpha"}, {0x300, "中文"},         {0x400, ""},
        {0x500, "Beta"}, {0x600, "Alpha"}, {0x700, "\xff\xfe bad"}, {0x800, "Éclair"}};
    LogIn();
    CCapSoftDlg* dialog = OpenSoftDlg();
    CComboUI* list = List(dialog, u"softwareList");
    EXPECT_THAT(Items(list),
                ElementsAre(u"请选择", u"Alpha", u"Beta", u"zeta", u"Éclair", u"中文"));
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_THAT(engine.CallsOf("SetCaptureWindow"), IsEmpty());

    // Of two windows with one title the later one is captured, at once.
    list->SelectItem(1);
    // 1536 is 0x600, the second "Alpha"; the first one, 0x200, would show as 512.
    EXPECT_THAT(engine.CallsOf("SetCaptureWindow"), ElementsAre("SetCaptureWindow(1536)"));
    list->SelectItem(0); // "请选择": the engine keeps its window
    EXPECT_THAT(engine.CallsOf("SetCaptureWindow"), ElementsAre("SetCaptureWindow(1536)"));
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);

    // The handle is saved first because the dialog object may be gone after the click.
    const HWND hWnd = dialog->GetHWND();
    ClickIn(dialog, u"cancel"); // the choice stays with the engine
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_THAT(engine.CallsOf("ClearCaptureWindow"), IsEmpty());
}

TEST_F(WindowShare, ConfirmSwitchesToTheDesktopAlsoWithoutAnEngine) {
    desktop.windows = {{0x100, "Editor"}};
    CreateMainWindow(); // no login: no proxy
    CCapSoftDlg* dialog = OpenSoftDlg();
    List(dialog, u"softwareList")->SelectItem(1);
    // Moves to the camera first; the main window would otherwise be on the desktop already and the
    // confirm click would prove nothing.
    main->SendMessage(UM_SWITCH_SOURCE, 3);
    ASSERT_EQ(main->CurrentSource(), SourceKind::Camera);
    ClickIn(dialog, u"comfirm");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_THAT(engine.Calls(), IsEmpty());
}

// The presenter's choice of what stays on air once the shared window closes: shown as stored,
// stored when changed, and told to the engine before each window it is to capture.
TEST_F(WindowShare, WhatFollowsAClosedWindowIsStoredAndToldWithEachWindowChosen) {
    desktop.windows = {{0x100, "Editor"}};
    LogIn();
    // Keeps only the setting and the window calls, in the order they were made. Looking at both
    // kinds in one list is what shows that the setting reaches the engine before the window it
    // applies to.
    const auto windowCalls = [this] {
        std::vector<std::string> calls;
        for (const std::string& call : engine.Calls()) {
            if (call.find("WindowShareSettings") != std::string::npos ||
                call.find("SetCaptureWindow") != std::string::npos) {
                calls.push_back(call);
            }
        }
        return calls;
    };
    const std::string last =
        R"(SendCommand({"cmd":"WindowShareSettings","params":{"whenClosed":"last"}}))";
    const std::string black =
        R"(SendCommand({"cmd":"WindowShareSettings","params":{"whenClosed":"black"}}))";
    CCapSoftDlg* dialog = OpenSoftDlg();
    // Captures the `dialog` variable by reference, not its value. When the variable is later given
    // the second dialog, the same helper looks there instead of in the closed first one.
    const auto option = [&dialog](const char16_t* name) {
        return dialog->GetPaintManager().FindControlAs<COptionUI>(name);
    };
    ASSERT_NE(option(u"keepLastPic"), nullptr);
    ASSERT_NE(option(u"blackPic"), nullptr);
    EXPECT_TRUE(option(u"keepLastPic")->IsSelected()) << "the last picture, by default";
    EXPECT_FALSE(option(u"blackPic")->IsSelected());
    List(dialog, u"softwareList")->SelectItem(1);
    // 256 is 0x100, the only window; entry 0 is the "请选择" line.
    EXPECT_THAT(windowCalls(), ElementsAre(last, "SetCaptureWindow(256)"));

    option(u"blackPic")->Activate(); // the presenter's click
    EXPECT_FALSE(option(u"keepLastPic")->IsSelected());
    EXPECT_EQ(TheUserSettings().WINCLOSEDBLACK, 1);
    // The changed setting goes out at once, without the window being chosen again.
    EXPECT_THAT(windowCalls(), ElementsAre(last, "SetCaptureWindow(256)", black));
    ClickIn(dialog, u"cancel");

    engine.ClearCalls();
    dialog = OpenSoftDlg();
    EXPECT_TRUE(option(u"blackPic")->IsSelected()) << "as stored";
    List(dialog, u"softwareList")->SelectItem(1);
    EXPECT_EQ(windowCalls().back(), "SetCaptureWindow(256)");
    // The new dialog must send the stored setting again, directly before its window; the record
    // was cleared, so the earlier message cannot stand in for it.
    EXPECT_EQ(windowCalls().at(windowCalls().size() - 2), black);
    option(u"keepLastPic")->Activate();
    EXPECT_EQ(TheUserSettings().WINCLOSEDBLACK, 0);
    EXPECT_EQ(windowCalls().back(), last);
    ClickIn(dialog, u"comfirm");
}

TEST_F(WindowShare, AnEmptyDesktopListsOnlyPleaseChoose) {
    LogIn();
    CCapSoftDlg* dialog = OpenSoftDlg();
    EXPECT_THAT(Items(List(dialog, u"softwareList")), ElementsAre(u"请选择"));
    ClickIn(dialog, u"cancel");
}

// An environment variable set for one test, given back as it was.
class ScopedVariable {
public:
    // Remembers whether the variable existed separately from its text, as an empty variable and an
    // unset one are different things to give back. The old text is copied because the pointer from
    // getenv may stop being valid once the variable is changed.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        Set(value);
    }
    // A variable that did not exist before is removed again, not left behind empty.
    ~ScopedVariable() { Set(m_had ? m_old.c_str() : nullptr); }
    // A copy would restore the old value a second time, possibly in the middle of a test.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    // Null removes the variable. This can be called again during the object's life; the value
    // given back at the end is still the one found at construction.
    void Set(const char* value) const {
        value ? setenv(m_name, value, 1) : unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must live as long as the object; the string literals
    // used here do.
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Where the screen-cast portal captures (a Wayland session), an X client sees no other
// windows: the desktop's own chooser stands for the list. A forced X11 path lists them.
TEST_F(WindowShare, OnThePortalPathTheDesktopsChooserStandsForTheList) {
    desktop.windows = {{0x100, "Editor"}};
    LogIn();
    // Both objects give their variables back when the test ends, also when an assertion leaves it
    // early.
    const ScopedVariable session("WAYLAND_DISPLAY", "wayland-zeltest");
    ScopedVariable path("ZEL_SCREEN_CAPTURE", "x11");
    CCapSoftDlg* x11 = OpenSoftDlg();
    EXPECT_THAT(Items(List(x11, u"softwareList")), ElementsAre(u"请选择", u"Editor"));
    ClickIn(x11, u"cancel");

    // With the forced path gone and the Wayland variable still set, the next dialog takes the
    // portal path. The path is picked anew for each dialog, so no second login is needed.
    path.Set(nullptr);
    CCapSoftDlg* dialog = OpenSoftDlg();
    CComboUI* list = List(dialog, u"softwareList");
    EXPECT_THAT(Items(list), ElementsAre(u"请选择", u"选择窗口…"));
    list->SelectItem(1);
    // The chooser entry has no real window behind it, so a reserved id is sent in place of one.
    EXPECT_THAT(engine.CallsOf("SetCaptureWindow"),
                ElementsAre("SetCaptureWindow(" + std::to_string(kDesktopChosenWindow) + ")"));
    ClickIn(dialog, u"comfirm");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
}

// Camera dialog.

TEST_F(SourceDialogs, CameraDialogSelectsTheStoredCameraAndConfirmSwitchesToIt) {
    engine.SetCameras({u"Cam A", u"Cam B", u"Cam C"});
    // Only the index is stored, as SetUp cleared the name. Opening the dialog looks up entry 1 and
    // writes "Cam B" into the settings.
    TheUserSettings().CamIndex = 1;
    LogIn();
    GoLive();
    Click(u"camedevBtn");
    CCameraDevWnd* dialog = main->CameraDialog();
    ASSERT_NE(dialog, nullptr);
    CComboUI* list = List(dialog, u"cameraList");
    EXPECT_THAT(Items(list), ElementsAre(u"Cam A", u"Cam B", u"Cam C"));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(TheUserSettings().CAM, "Cam B");
    EXPECT_EQ(main->Proxy()->CameraIndex(), 1);

    // Choosing only records; closing keeps the choice and switches nothing.
    list->SelectItem(2);
    EXPECT_EQ(TheUserSettings().CamIndex, 2);
    EXPECT_EQ(TheUserSettings().CAM, "Cam C");
    // The settings already say 2 while the proxy keeps 1: nothing reaches the proxy until a choice
    // is confirmed.
    EXPECT_EQ(main->Proxy()->CameraIndex(), 1);
    ClickIn(dialog, u"closebtn");
    EXPECT_FALSE(::IsWindow(dialog->GetHWND()));
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_THAT(engine.CallsOf("SwitchToCamera"), IsEmpty());

    // A new dialog; confirming without choosing switches to the stored camera.
    Click(u"camedevBtn");
    dialog = main->CameraDialog();
    ASSERT_TRUE(::IsWindow(dialog->GetHWND()));
    // The second dialog starts from the index that the first one stored, although that one was
    // closed without confirming.
    EXPECT_EQ(List(dialog, u"cameraList")->GetCurSel(), 2);
    ClickIn(dialog, u"comfirm");
    Pump();
    EXPECT_EQ(main->CurrentSource(), SourceKind::Camera);
    // The leading 2 is the stored index, which reaches the engine although nothing was selected in
    // this second dialog.
    EXPECT_THAT(engine.CallsOf("SwitchToCamera"), ElementsAre("SwitchToCamera(2,15,45)"));
    EXPECT_FALSE(::IsWindow(dialog->GetHWND()));
}

TEST_F(SourceDialogs, CameraDialogWithoutCamerasCannotBeConfirmed) {
    engine.SetCameras({});
    LogIn();
    Click(u"camedevBtn");
    CCameraDevWnd* dialog = main->CameraDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_THAT(Items(List(dialog, u"cameraList")), IsEmpty());
    EXPECT_TRUE(TheUserSettings().CAM.empty());
    EXPECT_FALSE(dialog->GetPaintManager().FindControl(u"comfirm")->IsEnabled());
    // The notification is sent although the button is disabled, so the dialog's own handling of an
    // empty list is tested too, not just the look of the button.
    ClickIn(dialog, u"comfirm");
    Pump();
    EXPECT_EQ(TheUserSettings().CamIndex, 0);
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop) << "an empty list confirms nothing";
    EXPECT_TRUE(::IsWindow(dialog->GetHWND()));
}

TEST_F(SourceDialogs, CameraDialogsStayIndependent) {
    engine.SetCameras({u"Cam A", u"Cam B"});
    LogIn();
    Click(u"camedevBtn");
    // CameraDialog() gives the dialog opened last, so the first pointer must be taken before the
    // second click.
    CCameraDevWnd* first = main->CameraDialog();
    Click(u"camedevBtn");
    CCameraDevWnd* second = main->CameraDialog();
    ASSERT_NE(first, second);
    ClickIn(second, u"closebtn");
    // Closing the newer dialog must not take the older one with it.
    EXPECT_TRUE(::IsWindow(first->GetHWND()));
    EXPECT_FALSE(::IsWindow(second->GetHWND()));
}

} // namespace
} // namespace zeltest
