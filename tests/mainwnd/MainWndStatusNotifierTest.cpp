// The main window's tray icon where the tray is a StatusNotifierItem host: on an X display of
// the suite's own with a private session bus and a watcher there (the test plays the host,
// calling the item over D-Bus as a panel does), and the same bus without a watcher.
#include "MainWndTrayHost.h"
#include "PeerHarness.h"
#include "SessionBus.h"
#include "ui/toolkit/shell/ShellNotifyIcon.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WinApi.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace zeltest {
namespace {

std::unique_ptr<XvfbServer> g_display;
std::unique_ptr<SessionBus> g_bus;

// The suite's display and bus exist before the application does: Qt picks its tray once.
void StartDesktop(bool watcher) {
    g_display = XvfbServer::Start(1280, 800);
    g_bus = SessionBus::Start();
    ASSERT_TRUE(g_display && g_bus);
    if (watcher) {
        ASSERT_TRUE(g_bus->StartStatusNotifierWatcher()) << g_bus->Log();
    }
    setenv("DISPLAY", g_display->Display().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", g_bus->Address().c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP"); // Qt's own desktop theme, the one that picks the tray
}

void StopDesktop() {
    g_bus.reset();
    g_display.reset();
}

class MainWindowStatusNotifier : public MainWndTrayHost {
protected:
    static void SetUpTestSuite() {
        StartDesktop(true);
        SetUpTestSuiteOn("xcb");
    }
    static void TearDownTestSuite() {
        MainWndTest::TearDownTestSuite();
        StopDesktop();
    }
};

std::string BusLog() {
    return g_bus ? g_bus->Log() : "";
}

TEST_F(MainWindowStatusNotifier, TheIconItsTipAndItsLeftClickGoThroughTheWatcher) {
    IconTipAndLeftClick(BusLog);
}

TEST_F(MainWindowStatusNotifier, TheHostShowsTheTrayMenuAndItsExitItemAsksTheExitQuestion) {
    MenuExitAndContextMenu(BusLog);
}

// The same bus with no watcher: no tray, so the minimise button minimises, as without a tray.
class MainWindowNoStatusNotifier : public MainWindowStatusNotifier {
protected:
    static void SetUpTestSuite() {
        StartDesktop(false);
        SetUpTestSuiteOn("xcb");
    }
};

TEST_F(MainWindowNoStatusNotifier, WithoutAWatcherTheWindowIsMinimisedNotHidden) {
    LogIn();
    EXPECT_FALSE(::IsNotifyIconShown(main->GetHWND(), 0));
    testing::internal::CaptureStderr();
    Click(u"minbtn");
    Pump();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("the desktop has no system tray"), std::string::npos) << told;
    QWidget* widget = CUiThread::Instance().Find(main->GetHWND())->GetWidget();
    EXPECT_TRUE(widget->isMinimized());
    EXPECT_TRUE(::IsWindowVisible(main->GetHWND())) << "the window must stay reachable";
    EXPECT_FALSE(IsToolWindow()) << "on the taskbar: the only way back";
}

} // namespace
} // namespace zeltest
