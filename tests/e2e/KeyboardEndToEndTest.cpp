// The keyboard alone, with a window manager: a login through a refused password (the password
// is focused and selected after the box), the first run's guidance and settings with 1280*720
// chosen in the list, live by Tab and Space, the question of the settings button answered by
// Enter, the broadcast stopped and the settings opened from the main window.

#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "XDesktop.h"

#include <gtest/gtest.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

TEST(KeyboardAlone, LogsInChoosesTheResolutionGoesLiveAndOpensTheSettings) {
    TempDir dir{"zelkeys"};
    auto xvfb = XvfbServer::Start(1600, 1000);
    auto rtmp = RtmpServer::Start();
    auto mqtt = MqttBroker::Start();
    auto pulse = PulseServer::Start();
    ASSERT_TRUE(xvfb && rtmp && mqtt && pulse);
    auto room = RoomService::Start(WriteAccounts(dir, rtmp->Port()), dir.File("records.jsonl"));
    ASSERT_TRUE(room);
    auto windowManager = StartOpenbox({xvfb->Environment()}, dir.File("openbox.log"));
    ASSERT_TRUE(windowManager);
    const XDesktop desktop({xvfb->Environment()}, 1600, 1000);
    std::vector<std::string> env = pulse->Environment();
    env.insert(env.end(), {xvfb->Environment(), "XDG_RUNTIME_DIR=" + dir.Path()});
    auto program =
        StartProgramAtLogin(dir.File("files"), *room, *mqtt, env, dir.File("zelcast.log"));
    ASSERT_TRUE(program);
    const auto focusedIs = [&](const std::string& title) {
        return WaitUntil([&] { return desktop.FocusedWindowName() == title; }, 15s);
    };

    // The account box has the focus when the login window opens.
    ASSERT_TRUE(focusedIs("登录")) << program->Log();
    ASSERT_TRUE(desktop.Type(kDemoAccount));
    ASSERT_TRUE(desktop.Key("Tab"));
    ASSERT_TRUE(desktop.Type("wrong"));
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(focusedIs("提示")) << "no box for the refused login\n" << program->Log();
    ASSERT_TRUE(desktop.Key("Return"));
    // Back in the password box with "wrong" selected: typing replaces it.
    ASSERT_TRUE(focusedIs("登录"));
    ASSERT_TRUE(desktop.Type(kDemoAccount));
    ASSERT_TRUE(desktop.Key("Return"));

    // The first run's guidance comes up in front: Enter says "我知道了". Then the settings: its
    // list has the focus; the first characters find 1280*720 and Enter confirms the dialog.
    ASSERT_TRUE(focusedIs("GuidanceDlg")) << "no guidance after the login\n" << program->Log();
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(WaitUntil([&] { return !desktop.FindWindow("GuidanceDlg", 300ms); }, 10s));
    ASSERT_TRUE(focusedIs("CSettingDlg")) << desktop.FocusedWindowName();
    ASSERT_TRUE(desktop.Type("1280"));
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(WaitUntil([&] { return !desktop.FindWindow("CSettingDlg", 300ms); }, 10s))
        << "Enter left the settings up";

    // The main window starts on its volume slider; the start button comes next.
    ASSERT_TRUE(focusedIs("Zelcast"));
    ASSERT_TRUE(desktop.Keys({"Tab", "space"}));
    ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s))
        << "Tab and Space did not go live\n"
        << program->Log();
    EXPECT_EQ(StreamSize(rtmp->StreamUrl(kDemoAccount)), "1280,720");

    // Round to the settings button (past the start button come the switch-account and
    // settings buttons): while live it asks first, and Enter answers the question.
    ASSERT_TRUE(desktop.Keys({"Tab", "Tab", "Return"}));
    ASSERT_TRUE(focusedIs("Messagebox")) << "no question from the settings button while live";
    ASSERT_TRUE(desktop.Key("Return"));
    ASSERT_TRUE(WaitUntil([&] { return !desktop.FindWindow("Messagebox", 300ms); }, 10s))
        << "Enter did not answer the question";
    // Back to the start button to stop, then the settings open.
    ASSERT_TRUE(focusedIs("Zelcast"));
    ASSERT_TRUE(desktop.Keys({"shift+Tab", "shift+Tab", "space"}));
    ASSERT_TRUE(WaitUntil([&] { return !rtmp->IsPublishing(kDemoAccount); }, 20s))
        << "Shift+Tab and Space did not stop";
    ASSERT_TRUE(desktop.Keys({"Tab", "Tab", "Return"}));
    EXPECT_TRUE(focusedIs("CSettingDlg")) << "the settings did not open from the keyboard";
    EXPECT_TRUE(desktop.Key("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return !desktop.FindWindow("CSettingDlg", 300ms); }, 10s))
        << "Escape left the settings up";
    program->Stop();
}

} // namespace
} // namespace zeltest
