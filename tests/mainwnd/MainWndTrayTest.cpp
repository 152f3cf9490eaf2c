// The main window's tray icon, pop-up menus, hot key message and tally lights, under the
// offscreen platform (which has no tray).
#include "MainWndFixture.h"
#include "account/VideoParam.h"
#include "config/IniFile.h"
#include "platform/GlobalAtom.h"
#include "tally/TallyLightStatus.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/shell/ShellNotifyIcon.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"
#include "ui/toolkit/window/WindowStyles.h"

#include <QCursor>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace zeltest {
namespace {

// The tests compare these whole background strings with what the label holds, so a changed source
// or dest rectangle fails them just as a wrong picture does.
const std::u16string kGray = u"file='images/灰色.png' source='0,0,10,10' dest='30,3,40,13'";
const std::u16string kGreen = u"file='images/绿灯.png' source='0,0,10,10' dest='30,3,40,13'";
const std::u16string kRed = u"file='images/红灯.png' source='0,0,10,10' dest='30,3,40,13'";

// Cuts each UTF-16 unit to one char, so only ASCII comes through unchanged. It serves failure
// output, not comparisons.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

class MainWindowTray : public MainWndTest {
protected:
    HWND Window() const { return main->GetHWND(); }
    // Gives the resource number of the window's icon 0, or -1 while no icon is registered, as
    // before the login.
    int TrayIcon() const { return ::GetNotifyIconResource(Window(), 0); }
    // A window with the WS_EX_TOOLWINDOW style has no taskbar entry, so this bit tells whether the
    // window shows up there.
    bool IsToolWindow() const {
        return (static_cast<DWORD>(::GetWindowLong(Window(), GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0;
    }
    // A missing label gives a text that equals none of the three light strings, so the comparison
    // fails with a readable value instead of a null pointer being followed.
    std::u16string Light(const std::u16string& label) const {
        CControlUI* control = Control(label);
        return control != nullptr ? control->GetBkImage() : u"(missing)";
    }

    // The tally client reports on an MQTT thread; the window shows it once pumped.
    void TallyLights(const TallyLightStatus& status) {
        // Joining first means the report has been made before Pump runs, so the result does not
        // depend on timing. This thread is blocked meanwhile, so the handler must not wait for it.
        std::thread([this, status] { main->OnTallyLightStatus(status); }).join();
        Pump();
    }
    void TallyConnectionLost() {
        std::thread([this] { main->OnTallyConnectionLost(); }).join();
        Pump();
    }

    // The pop-up menu the main window owns now; nullptr when none is open.
    CMenuWnd* OpenMenu() const {
        for (HWND child : CUiThread::Instance().ChildrenOf(Window())) {
            // The window's children may include dialogs as well; the cast passes over these, and
            // over a handle for which Find gives null.
            if (auto* menu = dynamic_cast<CMenuWnd*>(CUiThread::Instance().Find(child))) {
                if (::IsWindowVisible(child)) {
                    return menu;
                }
            }
        }
        return nullptr;
    }
    // The result is in screen coordinates, so client positions must go through ClientToScreen
    // before they are compared with it.
    RECT MenuRect(CMenuWnd* menu) const {
        RECT rect{};
        ::GetWindowRect(menu->GetHWND(), &rect);
        return rect;
    }

    // Runs `act` while closing any dialog titled `dialogTitle` that it opens modally; true
    // when one opened.
    // `end` ends the dialog once it shows; by default a close request.
    bool OpensDialog(
        const std::function<void()>& act, const std::u16string& dialogTitle,
        std::function<void(HWND)> end = [](HWND dialog) { ::PostMessage(dialog, WM_CLOSE); }) {
        // The posted tasks hold this flag too and may still be queued when the function returns,
        // so it is shared rather than a plain local.
        auto opened = std::make_shared<bool>(false);
        const HWND owner = Window();
        auto closer = std::make_shared<std::function<void()>>();
        // The task refers to itself through a weak pointer. A strong one would form a cycle that
        // is never freed, and resetting `closer` could not stop the polling.
        std::weak_ptr<std::function<void()>> retry = closer;
        *closer = [opened, owner, dialogTitle, retry, end] {
            for (HWND child : CUiThread::Instance().ChildrenOf(owner)) {
                if (::GetWindowText(child) == dialogTitle && ::IsWindowVisible(child)) {
                    *opened = true;
                    end(child);
                    // Returning without posting again ends the polling, so `end` runs at most once
                    // per call.
                    return;
                }
            }
            // Looks again in a later turn of the event loop instead of looping here, because the
            // dialog can only appear while the loop is free to run.
            CUiThread::Instance().Post([retry] {
                if (auto again = retry.lock()) {
                    (*again)();
                }
            });
        };
        // Must be posted before `act`: a modal dialog keeps `act` from returning, so the search
        // has to run inside the dialog's own loop.
        CUiThread::Instance().Post([task = *closer] { task(); });
        act();
        Pump();
        // Drops the only strong reference. A retry that is still queued then finds nothing to lock
        // and does nothing, and the second Pump clears it from the queue.
        closer.reset();
        Pump();
        return *opened;
    }
};

TEST_F(MainWindowTray, ShareMenuOpensAboveTheButtonsRightEnd) {
    LogIn();
    Click(u"shareDeskBtn");
    CMenuWnd* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const RECT button = Control(u"shareDeskBtn")->GetPos();
    // The menu's lower right corner is expected 5 pixels left of the button's right edge and 10
    // above its top. GetPos counts from the window's client area, hence the conversion that
    // follows.
    POINT anchor{button.right - 5, button.top - 10};
    ::ClientToScreen(Window(), &anchor);
    const RECT rect = MenuRect(menu);
    EXPECT_EQ(rect.right, anchor.x) << "aligned right";
    EXPECT_EQ(rect.bottom, anchor.y) << "aligned bottom";
    // Finding both items by name shows that this is the share menu and not the tray menu.
    EXPECT_NE(menu->GetPaintManager().FindControl(u"windowsWnd"), nullptr);
    EXPECT_NE(menu->GetPaintManager().FindControl(u"software"), nullptr);
}

TEST_F(MainWindowTray, TrayMenuOpensAtTheCursorOnARightClick) {
    LogIn();
    QCursor::setPos(700, 800);
    // The mouse message travels in lParam, as in a shell icon callback, so the test needs no real
    // tray. The cursor is placed beforehand because the menu takes its lower left corner from it.
    main->SendMessage(UM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
    CMenuWnd* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const RECT rect = MenuRect(menu);
    EXPECT_EQ(rect.left, 700) << "aligned left";
    EXPECT_EQ(rect.bottom, 800) << "aligned bottom";
    EXPECT_NE(menu->GetPaintManager().FindControl(u"menu_exit"), nullptr);
    ::PostMessage(menu->GetHWND(), WM_CLOSE);
    // Delivers the posted close. Otherwise the first menu could still be found, and the check for
    // no menu after the mouse move would say nothing.
    Pump();

    main->SendMessage(UM_TRAY_NOTIFY, 0, WM_MOUSEMOVE); // other mouse messages do nothing
    EXPECT_EQ(OpenMenu(), nullptr);
}

// One menu item and the window it should open. `menuFile` only decides how the test opens the
// menu: trayMenu.xml by a right click on the icon, anything else by the share button.
struct MenuItemCase {
    const char* name;
    const char16_t* menuFile;
    const char16_t* item;
    const char16_t* dialogTitle; // the modal window the item opens
};

// Lets GoogleTest name the case in its output instead of dumping the bytes of the struct.
void PrintTo(const MenuItemCase& c, std::ostream* out) {
    *out << c.name;
}

class MainWindowMenuItems : public MainWindowTray,
                            public ::testing::WithParamInterface<MenuItemCase> {};

TEST_P(MainWindowMenuItems, ActByItemName) {
    const MenuItemCase& c = GetParam();
    LogIn();
    if (std::u16string(c.menuFile) == u"trayMenu.xml") {
        main->SendMessage(UM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
    } else {
        Click(u"shareDeskBtn");
    }
    CMenuWnd* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    CControlUI* item = menu->GetPaintManager().FindControl(c.item);
    ASSERT_NE(item, nullptr);
    // Choosing the item closes the menu, so `menu` and `item` must not be used after this call;
    // the next check searches for an open menu afresh.
    EXPECT_TRUE(OpensDialog([menu, item] { menu->ChooseItem(item); }, c.dialogTitle));
    EXPECT_EQ(OpenMenu(), nullptr) << "the menu closes on a choice";
    // Holds for the exit item too: closing the question with WM_CLOSE does not count as agreeing
    // to exit.
    EXPECT_TRUE(::IsWindowVisible(Window()));
}

INSTANTIATE_TEST_SUITE_P(
    Items, MainWindowMenuItems,
    ::testing::Values(MenuItemCase{"TrayExitAsksTheExitQuestion", u"trayMenu.xml", u"menu_exit",
                                   u"EDLG"},
                      MenuItemCase{"ScreenShareOpensTheScreenShareDialog", u"shareDeskMenu.xml",
                                   u"windowsWnd", u"CCapResSelectDlg"},
                      MenuItemCase{"WindowShareOpensTheWindowShareDialog", u"shareDeskMenu.xml",
                                   u"software", u"SOFTDLG"}),
    [](const ::testing::TestParamInfo<MenuItemCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(MainWindowTray, UnknownMenuItemDoesNothing) {
    LogIn();
    // The record's address travels in wParam, so it has to live on the heap beyond this scope. The
    // post also carries a callback that frees it. OpensDialog pumps the queue itself, so its
    // action can be empty.
    auto* command = new MenuCmd;
    // 11 units are the ten letters of the name and the closing zero; without the zero the window
    // would read past the name.
    std::copy_n(u"menu_other", 11, command->szName);
    ::PostMessage(Window(), UM_MENU_CLICK, reinterpret_cast<WPARAM>(command), 0,
                  [command] { CPaintManagerUI::DeletePtr(command); });
    // The sanitizer build checks that the record is freed.
    EXPECT_FALSE(OpensDialog([] {}, u"EDLG"));
    EXPECT_TRUE(::IsWindowVisible(Window()));
}

// Ctrl+C or SIGTERM while the window share dialog is open ends its loop: the dialog goes at
// once and keeps nothing of the session, so the engine goes with the main window.
TEST_F(MainWindowTray, AQuitWhileTheWindowShareDialogIsOpenLeavesNothingBehind) {
    LogIn();
    GoLive();
    // A weak pointer watches the proxy without keeping it alive, so it can show at the end whether
    // anything else still holds it.
    const std::weak_ptr<CScreenCaptureProxy> proxy = main->Proxy();
    auto* command = new MenuCmd;
    std::copy_n(u"software", 9, command->szName);
    EXPECT_TRUE(OpensDialog(
        [this, command] {
            ::PostMessage(Window(), UM_MENU_CLICK, reinterpret_cast<WPARAM>(command), 0,
                          [command] { CPaintManagerUI::DeletePtr(command); });
            // Delivers the posted click here, inside the action. The dialog's loop runs within
            // this Pump, and there the search finds the dialog and posts the quit message.
            Pump();
        },
        u"SOFTDLG", [](HWND) { ::PostQuitMessage(0); }));
    for (HWND child : CUiThread::Instance().ChildrenOf(Window())) {
        EXPECT_NE(::GetWindowText(child), u"SOFTDLG") << "the dialog outlived its loop";
    }
    // Once the window is gone the proxy must be gone too, which shows that the dialog kept no
    // reference. Exactly one Release means that the engine was neither left over nor released
    // twice.
    main.reset();
    EXPECT_TRUE(proxy.expired());
    EXPECT_THAT(engine.CallsOf("Release"), ::testing::SizeIs(1));
}

TEST_F(MainWindowTray, IconIsAddedAtLoginKeptByARepeatedAddAndRemovedWithTheWindow) {
    CreateMainWindow();
    EXPECT_EQ(TrayIcon(), -1);
    LogIn();
    EXPECT_EQ(TrayIcon(), 108);
    TallyLights({"", "", "ON", ""});
    EXPECT_EQ(TrayIcon(), 137);
    // Keeps the message about the failing add out of the test output; the text itself is not
    // checked.
    testing::internal::CaptureStderr();
    Click(u"minbtn"); // adds the icon again: that add fails and changes nothing
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(TrayIcon(), 137);
    // Saved now because Window() goes through `main`, which is null after the reset.
    const HWND window = Window();
    main.reset();
    EXPECT_EQ(::GetNotifyIconResource(window, 0), -1);
}

TEST_F(MainWindowTray, WithoutATrayHidingMinimisesAndSaysSoOnce) {
    LogIn();
    ASSERT_FALSE(::IsNotifyIconShown(Window(), 0)) << "the offscreen platform has no tray";
    testing::internal::CaptureStderr();
    Click(u"minbtn");
    Pump();
    const std::string first = testing::internal::GetCapturedStderr();
    QWidget* widget = CUiThread::Instance().Find(Window())->GetWidget();
    EXPECT_TRUE(widget->isMinimized());
    EXPECT_TRUE(::IsWindowVisible(Window())) << "the window must stay reachable";
    EXPECT_FALSE(IsToolWindow()) << "it keeps its taskbar entry";
    EXPECT_NE(first.find("no system tray"), std::string::npos) << first;

    ::ShowWindow(Window(), SW_RESTORE);
    // The window was restored first so that the second click has something to minimise again. The
    // empty capture then shows that the message comes only once, not that the click was ignored.
    testing::internal::CaptureStderr();
    Click(u"minbtn");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
    EXPECT_TRUE(widget->isMinimized());
}

TEST_F(MainWindowTray, TwoLeftClicksOnTheIconLeaveTheTaskbarPresenceAsItWas) {
    LogIn();
    // The checks compare with the state found here, so the test does not depend on which state the
    // window starts in.
    const bool before = IsToolWindow();
    main->SendMessage(UM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
    EXPECT_NE(IsToolWindow(), before);
    EXPECT_TRUE(::IsWindowVisible(Window()));
    main->SendMessage(UM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
    EXPECT_EQ(IsToolWindow(), before);
    EXPECT_TRUE(::IsWindowVisible(Window()));
    main->SendMessage(UM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK); // not a press: nothing flips
    EXPECT_EQ(IsToolWindow(), before);
}

// The four status texts are, in order, preview video, preview audio, programme video and programme
// audio. The light strings are held by address, so they must be objects that outlive the table.
struct LightCase {
    const char* name;
    TallyLightStatus status;
    const std::u16string* preview;
    const std::u16string* programme;
    int icon;
};

void PrintTo(const LightCase& c, std::ostream* out) {
    *out << c.name;
}

class MainWindowLights : public MainWindowTray, public ::testing::WithParamInterface<LightCase> {};

TEST_P(MainWindowLights, FollowTheLightTable) {
    const LightCase& c = GetParam();
    LogIn();
    TallyLights({"ON", "", "", ""}); // a different state first: every case changes something
    // Leaves the programme light red and the icon at 137, so a case that expects grey or a preview
    // light passes only if the old light is really cleared.
    TallyLights({"", "", "ON", ""});
    TallyLights(c.status);
    EXPECT_EQ(Light(u"pvwstatuLabel"), *c.preview);
    EXPECT_EQ(Light(u"pgmstateLabel"), *c.programme);
    EXPECT_EQ(TrayIcon(), c.icon);
}

// Audio or video alone lights its side, programme wins over preview, and only the exact text ON
// counts. For example, OFF, ON, OFF, OFF gives a green preview, a grey programme and icon 135.
INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowLights,
    ::testing::Values(
        LightCase{
            "BothLitShowsOnlyTheProgrammeLight", {"ON", "ON", "ON", "ON"}, &kGray, &kRed, 137},
        LightCase{"ProgrammeAudioAloneIsProgramme", {"", "", "", "ON"}, &kGray, &kRed, 137},
        LightCase{"PreviewAudioAloneIsPreview", {"OFF", "ON", "OFF", "OFF"}, &kGreen, &kGray, 135},
        LightCase{"PreviewVideoAloneIsPreview", {"ON", "OFF", "OFF", "OFF"}, &kGreen, &kGray, 135},
        LightCase{"LowerCaseOnIsOff", {"on", "On", "on", "oN"}, &kGray, &kGray, 108},
        LightCase{"NothingLitIsGrey", {"OFF", "OFF", "OFF", "OFF"}, &kGray, &kGray, 108}),
    [](const ::testing::TestParamInfo<LightCase>& param) { return std::string(param.param.name); });

TEST_F(MainWindowTray, LostBrokerConnectionGreysTheLightsUntilTheNextMessage) {
    LogIn();
    TallyLights({"", "", "ON", ""});
    // Without a lit light first, the grey expected after the loss would prove nothing.
    ASSERT_EQ(Light(u"pgmstateLabel"), kRed);
    TallyConnectionLost();
    EXPECT_EQ(Light(u"pgmstateLabel"), kGray);
    EXPECT_EQ(Light(u"pvwstatuLabel"), kGray);
    EXPECT_EQ(TrayIcon(), 108);
    // With the connection lost the lights' real state is unknown, and the note below has to say
    // so.
    const std::u16string note = Text(u"pubmsgLabeldown");
    EXPECT_NE(note.find(u"未知"), std::u16string::npos) << Narrow(note);

    // After the reconnection the next message sets the lights, and the note goes.
    TallyLights({"ON", "", "", ""});
    EXPECT_EQ(Light(u"pvwstatuLabel"), kGreen);
    EXPECT_EQ(TrayIcon(), 135);
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");
}

TEST_F(MainWindowTray, LostConnectionLeavesAnotherNoticeInPlace) {
    LogIn();
    TallyConnectionLost();
    // Replaces the note about the lost connection in the same label. The next tally message may
    // clear only its own note, so this text has to survive it.
    main->ShowNotice(u"音频设备启动错误");
    TallyLights({"ON", "", "", ""});
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"音频设备启动错误");
}

TEST_F(MainWindowTray, AccountSwitchStopsTheClientAndDropsItsLateLights) {
    LogIn();
    EXPECT_TRUE(main->HasTallyClient());
    TallyLights({"", "", "ON", ""});
    // A message of this account's client is still on its way when the presenter switches.
    std::thread([this] { main->OnTallyLightStatus({"", "", "ON", ""}); }).join();
    // SendMessage returns after the switch has been handled, while the late report is still
    // queued. Pump then delivers that report to a window without a client; if it were applied, the
    // light would turn red and the icon 137 again.
    main->SendMessage(UM_SWITCH_ACCOUNT);
    EXPECT_FALSE(main->HasTallyClient());
    Pump();
    EXPECT_EQ(Light(u"pgmstateLabel"), kGray);
    EXPECT_EQ(TrayIcon(), 108);

    LogIn(); // the next login starts a client of its own
    EXPECT_TRUE(main->HasTallyClient());
    TallyLights({"ON", "", "", ""});
    EXPECT_EQ(Light(u"pvwstatuLabel"), kGreen);
}

TEST_F(MainWindowTray, HotKeyTogglesShowLocalRecordOfTheAccountTwiceBackToItsValue) {
    LogIn();
    const std::string file = TheVideoParam().AccountFile();
    ASSERT_FALSE(file.empty());
    // Reads the file afresh at each call. The default of -1 tells a missing key from a stored 0.
    const auto stored = [&file] {
        return GetPrivateProfileInt("UserConfig", "ShowLocalRecord", -1, file);
    };
    ASSERT_EQ(stored(), -1) << "no value before the first toggle";
    // The same name gives the same atom, so the id can be worked out again here. The cast keeps 16
    // bits: an atom of 0xC001 gives 0x10001, which becomes 1.
    EXPECT_EQ(main->HotKeyId(), static_cast<std::uint16_t>(GlobalAddAtom(u"HotKey1") + 0x4000));

    // With no stored value the first press gives 1 and the next of our own gives 0. File and
    // record are both checked because a toggle has to change them together.
    main->SendMessage(WM_HOTKEY, main->HotKeyId());
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(TheVideoParam().ShowLocalRecord, 1);
    main->SendMessage(WM_HOTKEY, main->HotKeyId() + 1); // another hot key: not ours
    EXPECT_EQ(stored(), 1);
    main->SendMessage(WM_HOTKEY, main->HotKeyId());
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(TheVideoParam().ShowLocalRecord, 0);
}

} // namespace
} // namespace zeltest
