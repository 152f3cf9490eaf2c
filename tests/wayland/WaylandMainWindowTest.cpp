// The main window natively on a Wayland desktop (Qt's wayland platform in the headless
// session): the program cannot know where its capture frame is on the screen, so the whole
// monitor goes out and the window says so; its tray icon goes through the session's
// StatusNotifierWatcher (the test plays the panel). Runs as an unprivileged user
// (scripts/test_wayland.sh), with the recording fake engine behind the proxy.

#include "MainWndTrayHost.h"
#include "WaylandSession.h"
#include "publish/CScreenCaptureProxy.h"
#include "ui/toolkit/window/WinApi.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zeltest {
namespace {

const std::u16string kWholeMonitor = u"无法确定采集框在屏幕上的位置，正在直播整个显示器画面";

// One session for the suite: Qt keeps its display connection for the process's life.
std::unique_ptr<WaylandSession> g_session;

class WaylandMainWindow : public MainWndTrayHost {
protected:
    static void SetUpTestSuite() {
        if (geteuid() == 0) {
            return; // sway refuses root: SetUp skips
        }
        WaylandSession::Options options;
        options.trayWatcher = true;
        g_session = WaylandSession::Start(options);
        ASSERT_NE(g_session, nullptr);
        for (const std::string& entry : g_session->Environment()) {
            const size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        SetUpTestSuiteOn("wayland");
    }
    // The session ends with the process (main), not before: Qt ends a program whose
    // compositor goes away under it.
    static void TearDownTestSuite() {}

    void SetUp() override {
        if (geteuid() == 0) {
            GTEST_SKIP() << "sway refuses root: scripts/test_wayland.sh runs this as a user";
        }
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        MainWndTest::SetUp();
    }
};

TEST_F(WaylandMainWindow, TheFramesPlaceIsUnknownSoTheWholeMonitorGoesOutAndIsSaid) {
    EXPECT_FALSE(::AreWindowPositionsKnown());
    LogIn();
    main->Proxy()->UpdateCaptureRect(100, 100, 740, 460); // wherever the frame seems to be
    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Success");
    const std::vector<std::string> rects = engine.CallsOf("SetCaptureRect");
    ASSERT_FALSE(rects.empty());
    for (const std::string& rect : rects) {
        EXPECT_EQ(rect, "SetCaptureRect(0,0,0,0,0)") << "a region at a place that is not known";
    }
    EXPECT_NE(Text(u"pubmsgLabeldown"), kWholeMonitor) << "said once on air, not before";
    EngineStatus("NetStream.Publish.Start");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), kWholeMonitor);

    // The frame moves while live: still the whole monitor.
    engine.ClearCalls();
    main->Proxy()->UpdateCaptureRect(300, 200, 940, 560);
    for (const std::string& rect : engine.CallsOf("SetCaptureRect")) {
        EXPECT_EQ(rect, "SetCaptureRect(0,0,0,0,0)");
    }
}

TEST_F(WaylandMainWindow, ACameraOnAirIsNoRegionAndNothingIsSaid) {
    engine.SetCameras({u"Cam A"});
    LogIn();
    main->SendMessage(UM_SWITCH_SOURCE, static_cast<WPARAM>(SourceKind::Camera));
    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Success");
    EngineStatus("NetStream.Publish.Start");
    EXPECT_NE(Text(u"pubmsgLabeldown"), kWholeMonitor);
}

std::string SessionLog() {
    return g_session ? g_session->Log() : "";
}

TEST_F(WaylandMainWindow, TheTrayIconItsTipAndItsLeftClickGoThroughTheWatcher) {
    IconTipAndLeftClick(SessionLog);
}

TEST_F(WaylandMainWindow, TheHostShowsTheTrayMenuAndItsExitItemAsksTheExitQuestion) {
    MenuExitAndContextMenu(SessionLog);
}

} // namespace
} // namespace zeltest

// The application's display connection lives as long as the process, so the process ends
// with the tests' result at once; the session, a child of this process, is told to stop when
// it goes (the harness's children get SIGTERM when their parent dies).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
