/*
 * Checks the main window from the outside: tests press its controls, send it window messages and
 * let the fake engine report statuses and JSON events, then compare label texts, colours, window
 * visibility, settings and the engine's recorded calls. The usual path is LogIn, then GoLive or a
 * click on the start button followed by single statuses. An engine report changes nothing until it
 * is pumped, so EngineStatus pumps itself, while direct OnEngineEvent calls need a Pump after
 * them. Settings that the login reads must be set before LogIn, and clearing the engine's calls
 * marks the point from which a test counts them.
 */
#include "MainWndFixture.h"
#include "PeerUtil.h"
#include "RoomService.h"
#include "TempDir.h"
#include "config/AppSettings.h"
#include "ui/toolkit/window/CUiThread.h"
#include "account/CLoginWnd.h"
#include "account/VideoParam.h"
#include "config/IniFile.h"
#include "config/UserSettings.h"
#include "crash/CrashHandler.h"
#include "net/TextHelpers.h"
#include "telemetry/CUsageReporter.h"
#include "telemetry/PublishRecord.h"
#include "ui/dialogs/CCameraDevWnd.h"
#include "ui/dialogs/CExitDlg.h"
#include "ui/dialogs/CGuidanceDlg.h"
#include "ui/main/PublishTexts.h"
#include "ui/toolkit/controls/CButtonUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/controls/CSliderUI.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <cstring>
#include <gmock/gmock.h>
#include <json/json.h>
#include <sstream>
#include <ostream>
#include <thread>

using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace zeltest {
namespace {

// Both colours are opaque, so neither can equal the 0 that TextColor returns for a missing label.
constexpr DWORD kGreen = 0xFF00FF00;
constexpr DWORD kRed = 0xFFF13B3B;

// Joins both image names so that one comparison covers them. A null button gives a text that
// matches no expected pair.
std::u16string Images(const CButtonUI* button) {
    return button == nullptr ? u"(no button)"
                             : button->GetNormalImage() + u"|" + button->GetHotImage();
}

// The start button carries its resting picture as the background image, unlike the buttons read by
// Images.
std::u16string StartImages(const CButtonUI* button) {
    return button == nullptr ? u"(no button)" : button->GetBkImage() + u"|" + button->GetHotImage();
}

const std::u16string kIdleImages = u"images/开始直播01.png|images/开始直播02.png";
const std::u16string kLiveImages = u"images/结束直播01.png|images/结束直播02.png";

class MainWindow : public MainWndTest {
protected:
    // Looked up afresh on each call; null when the control is missing or is not a button.
    CButtonUI* StartButton() const { return dynamic_cast<CButtonUI*>(Control(u"startPubBtn")); }
};

TEST_F(MainWindow, StartButtonFollowsTheConnectionNotTheClicks) {
    LogIn();
    Click(u"startPubBtn");
    // The click merely asks the engine to start. The broadcast counts as live, and the button
    // changes, once the engine reports "Success".
    EXPECT_THAT(engine.CallsOf("Start"), ElementsAre("Start()"));
    EXPECT_EQ(StartImages(StartButton()), kIdleImages) << "connecting looks idle";
    EXPECT_FALSE(main->IsBroadcasting());

    EngineStatus("NetConnection.Connect.Success");
    EXPECT_TRUE(main->IsBroadcasting());
    EXPECT_EQ(StartImages(StartButton()), kLiveImages);
    EXPECT_EQ(Text(u"pubmsgLabel"), u"连接成功");
    EXPECT_EQ(TextColor(u"pubmsgLabel"), kGreen);
    EXPECT_FALSE(Control(u"labeContainer")->IsVisible());
    EXPECT_TRUE(Control(u"wndMedia")->IsVisible());

    engine.ClearCalls();
    Click(u"startPubBtn");
    Click(u"startPubBtn"); // a second click before "Closed" stops again
    // The window does not filter the second click: as long as it is live, each click passes
    // another Stop to the engine.
    EXPECT_THAT(engine.CallsOf("Stop"), ElementsAre("Stop()", "Stop()"));
    EXPECT_EQ(StartImages(StartButton()), kLiveImages) << "live until the engine says closed";
    // The container comes back with the stop click itself, although the button still looks live
    // until "Closed".
    EXPECT_TRUE(Control(u"labeContainer")->IsVisible());

    EngineStatus("NetConnection.Connect.Closed");
    EXPECT_FALSE(main->IsBroadcasting());
    EXPECT_EQ(StartImages(StartButton()), kIdleImages);
    EXPECT_EQ(Text(u"pubmsgLabel"), u"连接关闭");
    EXPECT_EQ(Text(u"pubtimeLabel"), u"00:00:00");
}

// One engine status and the line it should write in each of the two message labels.
struct StatusCase {
    const char* status;
    const char16_t* green; // "pubmsgLabel", or null when unchanged
    const char16_t* red;   // "pubmsgLabeldown", or null when unchanged
};

// GoogleTest finds this by argument-dependent lookup and prints the status name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.status;
}

class MainWindowStatus : public MainWindow, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(MainWindowStatus, EachStatusShowsItsLine) {
    LogIn();
    // A known text in both labels shows whether a status left a line alone, which an empty label
    // could not.
    Control(u"pubmsgLabel")->SetText(u"before");
    Control(u"pubmsgLabeldown")->SetText(u"before");
    EngineStatus(GetParam().status);
    if (GetParam().green != nullptr) {
        EXPECT_EQ(Text(u"pubmsgLabel"), GetParam().green);
        EXPECT_EQ(TextColor(u"pubmsgLabel"), kGreen);
    } else {
        EXPECT_EQ(Text(u"pubmsgLabel"), u"before");
    }
    if (GetParam().red != nullptr) {
        EXPECT_EQ(Text(u"pubmsgLabeldown"), GetParam().red);
        EXPECT_EQ(TextColor(u"pubmsgLabeldown"), kRed);
    } else {
        EXPECT_EQ(Text(u"pubmsgLabeldown"), u"before");
    }
    // Holds for each listed status, "NetStream.Publish.Start" included: it writes the green line
    // but does not make the window live without a "Success".
    EXPECT_FALSE(main->IsBroadcasting());
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, MainWindowStatus,
    ::testing::Values(StatusCase{"NetConnection.Connect.Failed", nullptr,
                                 u"连接服务器失败，请检测网络或防火墙设置"},
                      StatusCase{"NetStream.Publish.Start", u"视频发布成功", nullptr},
                      StatusCase{"NetStream.Play.Start", u"视频发布成功", nullptr},
                      StatusCase{"Audio.Capture.Error", nullptr, u"音频设备启动错误"},
                      StatusCase{"Video.Capture.Error", nullptr, u"视频设备启动错误"},
                      StatusCase{"Video.Capture.WholeMonitor", nullptr,
                                 u"无法确定采集框在屏幕上的位置，正在直播整个显示器画面"},
                      StatusCase{"NetStream.Publish.PublisherExists", nullptr, u"发布实例被占用"},
                      StatusCase{"NetStream.Publish.BadName", nullptr, nullptr},
                      StatusCase{"NetConnection.Connect.Closed", u"连接关闭", nullptr}),
    [](const auto& testInfo) {
        // GoogleTest does not accept dots in test names, so "Video.Capture.Error" becomes
        // "Video_Capture_Error".
        std::string name;
        for (const char c : std::string(testInfo.param.status)) {
            // The cast is needed because std::isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(MainWindow, ClockCountsWhileConnectedAndStopsAtClose) {
    LogIn();
    GoLive();
    struct Tick {
        int seconds;
        const char16_t* text;
    };
    // Counts across all cases, so each one sends only the missing ticks: 59, then 1, then 3540,
    // then 61.
    int ticks = 0;
    for (const Tick& tick : {Tick{59, u"00:00:59"}, Tick{60, u"00:01:00"}, Tick{3600, u"01:00:00"},
                             Tick{3661, u"01:01:01"}}) {
        for (; ticks < tick.seconds; ++ticks) {
            // The timer message is sent directly, so an hour on the clock takes no real time.
            main->SendMessage(WM_TIMER, CMainWnd::kClockTimer);
        }
        EXPECT_EQ(Text(u"pubtimeLabel"), tick.text) << tick.seconds;
    }
    main->SendMessage(WM_TIMER, 7); // another timer does not count
    EXPECT_EQ(main->Seconds(), 3661);
    EngineStatus("NetConnection.Connect.Closed");
    // "Closed" resets the counter as well as the text; otherwise the next broadcast would go on
    // from 3661.
    EXPECT_EQ(main->Seconds(), 0);
    EXPECT_EQ(Text(u"pubtimeLabel"), u"00:00:00");
}

TEST(PublishTexts, ClockAndAccountName) {
    EXPECT_EQ(PublishClockText(0), u"00:00:00");
    // 360000 seconds are 100 hours: the hour field grows to three digits and does not wrap at a
    // day.
    EXPECT_EQ(PublishClockText(360000), u"100:00:00");
    EXPECT_EQ(ShortAccountName("abcdefghijklm"), "abcdefghijklm");  // 13 bytes: whole
    EXPECT_EQ(ShortAccountName("abcdefghijklmn"), "abcdefghij..."); // 14: 10 and "..."
    // No character is cut in two: three 3-byte characters fit in 10 bytes, not four.
    ASSERT_TRUE(SetAnsiCodePage("65001"));
    // Six characters of 3 bytes make 18 bytes, over the limit of 13. Three take 9 of the 10 bytes
    // kept, and a fourth would need 12.
    EXPECT_EQ(ShortAccountName("张三李四王五"), "张三李...");
    // Here the cut falls exactly on the limit: 1 + 3 x 3 = 10 bytes.
    EXPECT_EQ(ShortAccountName("a张三李四王五"), "a张三李...");
    ASSERT_TRUE(SetAnsiCodePage("936"));
    // In this code page a Chinese character takes 2 bytes, so the name has 1 + 7 x 2 = 15 bytes.
    // Four characters end at byte 9, and a fifth would end at 11, past the 10 that are kept.
    EXPECT_EQ(ShortAccountName(Utf8ToAnsi("a张三李四王五六")), Utf8ToAnsi("a张三李四") + "...");
    SetAnsiCodePage("");
}

TEST_F(MainWindow, WithoutMicrophoneStartingIsRefusedWithANotice) {
    // Replaces the microphone that SetUp provides, and must come before the login and the click.
    engine.SetMicrophones({});
    LogIn();
    Click(u"startPubBtn");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"没有音频设置,请插入麦克风");
    EXPECT_EQ(TextColor(u"pubmsgLabeldown"), kRed);
    EXPECT_THAT(engine.CallsOf("Start"), IsEmpty());
}

TEST_F(MainWindow, RefusedRoomChangesNothingVisible) {
    TheVideoParam().PublishRoomInfo = "demo";
    TheVideoParam().stream = "108";
    LogIn();
    Click(u"startPubBtn");
    // As Start is not reached, no status will follow, so the button has to be right immediately
    // after the click.
    EXPECT_THAT(engine.CallsOf("Start"), IsEmpty());
    EXPECT_FALSE(main->IsBroadcasting());
    EXPECT_EQ(StartImages(StartButton()), kIdleImages);
}

TEST_F(MainWindow, VolumeSliderMutesOnlyAtZero) {
    LogIn();
    auto* slider = dynamic_cast<CSliderUI*>(Control(u"slidervolume"));
    ASSERT_NE(slider, nullptr);
    for (const int value : {0, 100, 35}) {
        slider->SetValue(value);
        // SetValue moves the thumb without notifying the window, so the test sends the
        // notification that a drag would cause.
        main->GetPaintManager().SendNotify(slider, u"valuechanged");
    }
    // The second argument is the mute flag, true for 0 alone. The list is in call order, so 100
    // and 35 also show that the mute is lifted again.
    EXPECT_THAT(engine.CallsOf("SetVolume("),
                ElementsAre("SetVolume(0,true)", "SetVolume(100,false)", "SetVolume(35,false)"));
    EXPECT_EQ(TheUserSettings().VOLUME, 35);
    EXPECT_EQ(Text(u"labelvolume"), u"35");
}

// The stored volume moves the thumb without a notification; the number beside it follows.
TEST_F(MainWindow, TheStoredVolumeShowsItsNumber) {
    // Set after SetUp has stored 80 and before the login, which is when the window takes the value
    // over.
    TheUserSettings().VOLUME = 84;
    LogIn();
    EXPECT_EQ(Text(u"labelvolume"), u"84");
}

TEST_F(MainWindow, AudioOptionsReachTheEngineAndTheSettings) {
    LogIn();
    // The assertion inside the lambda leaves just the lambda, so a missing option is reported and
    // the next selection is still tried.
    const auto select = [this](const char16_t* name) {
        auto* option = dynamic_cast<COptionUI*>(Control(name));
        ASSERT_NE(option, nullptr);
        option->Selected(true); // raises "selectchanged" as a click does
    };
    select(u"nsopen");
    EXPECT_EQ(TheUserSettings().ANTINOISE, 1);
    select(u"mixopen");
    EXPECT_EQ(TheUserSettings().AUDIOMIX, 1);
    select(u"nsclose");
    select(u"mixclose");
    EXPECT_EQ(TheUserSettings().ANTINOISE, 0);
    EXPECT_EQ(TheUserSettings().AUDIOMIX, 0);
    // "Enable" matches the calls of both options, so this also checks their order and that no
    // option was sent twice.
    EXPECT_THAT(engine.CallsOf("Enable"),
                ElementsAre("EnableNoiseSuppression(true)", "EnableAudioMix(true)",
                            "EnableNoiseSuppression(false)", "EnableAudioMix(false)"));
}

TEST_F(MainWindow, StoredAudioOptionsShowAtLoginAndReachTheEngineOncePublished) {
    // Each value differs from the one SetUp stores, so the controls cannot pass by showing
    // defaults.
    TheUserSettings().VOLUME = 42;
    TheUserSettings().AUDIOMIX = 1;
    TheUserSettings().ANTINOISE = 1;
    LogIn();
    EXPECT_EQ(dynamic_cast<CSliderUI*>(Control(u"slidervolume"))->GetValue(), 42);
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Control(u"mixopen"))->IsSelected());
    EXPECT_FALSE(dynamic_cast<COptionUI*>(Control(u"mixclose"))->IsSelected());
    EXPECT_TRUE(dynamic_cast<COptionUI*>(Control(u"nsopen"))->IsSelected());
    EXPECT_EQ(Text(u"usernameLabel"), u"tester");

    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Success");
    // Drops whatever "Success" caused, so the two calls below must come from
    // "NetStream.Publish.Start".
    engine.ClearCalls();
    EngineStatus("NetStream.Publish.Start");
    EXPECT_THAT(engine.CallsOf("Enable"),
                ElementsAre("EnableAudioMix(true)", "EnableNoiseSuppression(true)"));
}

TEST_F(MainWindow, SettingWhileLiveShowsOnlyTheMessageBox) {
    LogIn();
    GoLive();
    // A copy rather than a reference, so that a change made by the click would show in the
    // comparison.
    const UserSettings before = TheUserSettings();
    // The message box is modal, so the click has to run inside AnswerModal, which closes it
    // through its own button.
    AnswerModal([this] { Click(u"setting"); }, u"Messagebox", u"comfirm");
    EXPECT_EQ(TheUserSettings().OUTRESOLUTION, before.OUTRESOLUTION);
    EXPECT_TRUE(main->IsBroadcasting());
    EXPECT_THAT(engine.Calls(), IsEmpty());
}

TEST_F(MainWindow, CameraChosenBeforeConnectingIsAppliedOnSuccess) {
    engine.SetCameras({u"Cam A", u"Cam B"});
    // Index 1 is the second camera, "Cam B"; it comes back as the first argument of SwitchToCamera
    // below.
    TheUserSettings().CamIndex = 1;
    LogIn();
    main->SendMessage(UM_SWITCH_SOURCE, 7); // no such source: ignored
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    main->SendMessage(UM_SWITCH_SOURCE, 3);
    EXPECT_EQ(main->CurrentSource(), SourceKind::Camera);
    Click(u"startPubBtn");
    // The camera was chosen while there was no connection. Clearing here proves that the switch is
    // made when "Success" arrives.
    engine.ClearCalls();
    EngineStatus("NetConnection.Connect.Success");
    EXPECT_THAT(engine.CallsOf("SwitchToCamera"), ElementsAre("SwitchToCamera(1,15,45)"));
}

// The engine keeps the picture of an earlier broadcast until told otherwise: whatever was
// chosen last, by a dialog or the sidebar, is what goes on air.
TEST_F(MainWindow, TheSourceChosenLastIsOnAir) {
    GoLiveOnTheCamera();
    // Closing the connection leaves the camera as the chosen source, so the next line is a real
    // change made between two broadcasts.
    EngineStatus("NetConnection.Connect.Closed");
    main->SwitchSource(SourceKind::Desktop); // the screen share dialog's confirm
    Click(u"startPubBtn");
    engine.ClearCalls();
    EngineStatus("NetConnection.Connect.Success");
    // SetDesktopRate is the call by which these tests recognise that the desktop was put on air.
    EXPECT_THAT(engine.CallsOf("SetDesktopRate"), SizeIs(1)) << "the desktop is put back on air";
    EXPECT_THAT(engine.CallsOf("SwitchToCamera"), IsEmpty());

    const auto choose = [this](const char16_t* tab) {
        auto* option = dynamic_cast<COptionUI*>(Control(tab));
        ASSERT_NE(option, nullptr);
        // Selecting the option raises its change notification, so the window's own handler does
        // the switching.
        option->Selected(true);
    };
    engine.ClearCalls();
    choose(u"camera_tab");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Camera);
    EXPECT_THAT(engine.CallsOf("SwitchToCamera"), SizeIs(1));
    choose(u"file_tab"); // no file chosen yet: the camera stays
    EXPECT_EQ(main->CurrentSource(), SourceKind::Camera);
    engine.ClearCalls();
    choose(u"desk_tab");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_THAT(engine.CallsOf("SetDesktopRate"), SizeIs(1));
}

// A red notice leaves when what it reports is over, and only then.
TEST_F(MainWindow, ANoticeLeavesWhenWhatItReportsIsOver) {
    const std::u16string failed = u"连接服务器失败，请检测网络或防火墙设置";
    LogIn();
    GoLive();
    // The broadcast is already live here, so this stands for a connection lost midway.
    EngineStatus("NetConnection.Connect.Failed");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), failed);
    EngineStatus("NetStream.Publish.Start");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), failed) << "not yet connected again";
    EngineStatus("NetConnection.Connect.Success"); // reconnected
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");

    EngineStatus("Audio.Capture.Error");
    // "Success" clears a notice about the connection but must not clear one about the microphone,
    // which a new connection does not cure.
    EngineStatus("NetConnection.Connect.Success");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"音频设备启动错误") << "another notice stays";
    // The connection notice replaces the audio one, so the label is empty after the stop click
    // because that click removed the connection notice.
    EngineStatus("NetConnection.Connect.Failed");
    Click(u"startPubBtn"); // the presenter stops
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");
}

// The engine goes on with what it showed when the camera fails: the window shows the same and
// says why; the notice goes with the session.
TEST_F(MainWindow, AFailedCameraIsSaidAndTheWindowShowsWhatIsOnAir) {
    GoLiveOnTheCamera();
    EngineStatus("Video.Capture.Error");
    // The window and the proxy each keep a current source, and both must fall back to the desktop
    // or they would disagree on what is on air.
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_EQ(main->Proxy()->CurrentSource(), SourceKind::Desktop);
    // With the desktop as the source again, the capture frame has to be visible.
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"视频设备启动错误");
    main->SendMessage(UM_SWITCH_ACCOUNT);
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");
}

// A shared window that closes keeps its last picture in the engine; the window says so until
// the presenter chooses again.
TEST_F(MainWindow, ALostSharedWindowIsSaidUntilTheNextChoice) {
    LogIn();
    GoLive();
    EngineStatus("Video.Capture.Error");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"视频设备启动错误");
    EXPECT_THAT(engine.CallsOf("SetDesktopRate"), IsEmpty()) << "nothing switched unasked";
    // The desktop is already the current source, yet choosing it again counts as a choice and
    // removes the notice.
    main->SwitchSource(SourceKind::Desktop); // the share dialog's confirm
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");
}

TEST_F(MainWindow, AnAccountSwitchReleasesTheOldEngineWhateverDialogsAreLeft) {
    engine.SetCameras({u"Cam A"});
    LogIn();
    Click(u"camedevBtn");
    // Leaves one dialog closed but not destroyed. The click further down opens the dialog again,
    // so the switch is made with one still open.
    main->CameraDialog()->Close(1); // closed, still owned until the next opening
    Pump();
    Click(u"camedevBtn"); // left open
    // A weak pointer, so that the test does not itself keep the proxy alive. It expires once the
    // last owner, any dialog included, has let go.
    const std::weak_ptr<CScreenCaptureProxy> first = main->Proxy();
    engine.ClearCalls();
    main->SendMessage(UM_SWITCH_ACCOUNT);
    EXPECT_TRUE(first.expired());
    EXPECT_THAT(engine.CallsOf("Release"), SizeIs(1)) << "nothing of the old session runs";
}

TEST_F(MainWindow, SwitchingAccountWhileLiveStopsThenTheNextLoginMakesANewProxy) {
    LogIn();
    main->SendMessage(UM_SWITCH_SOURCE, 3);
    GoLive();
    // Gives the reporter an id from the old account, so that the check below can show the switch
    // clearing it.
    reporter->SetADUin("10001");
    const std::weak_ptr<CScreenCaptureProxy> first = main->Proxy();

    // Posted and not sent, so the switch runs from the message queue during Pump.
    main->PostMessage(UM_SWITCH_ACCOUNT);
    Pump();
    EXPECT_THAT(engine.CallsOf("Stop"), Contains("Stop()"));
    EXPECT_THAT(engine.CallsOf("Release"), SizeIs(1));
    EXPECT_TRUE(first.expired()) << "the old engine goes with the switch";
    EXPECT_EQ(reporter->ADUin(), "");
    EXPECT_EQ(main->Proxy(), nullptr);
    EXPECT_FALSE(::IsWindowVisible(main->GetHWND()));
    EXPECT_FALSE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    EXPECT_TRUE(::IsWindowVisible(main->LoginWnd()->GetHWND()));

    // Logs in on the same window, which has no proxy at this point, so a second engine must be
    // created.
    LogIn();
    ASSERT_NE(main->Proxy(), nullptr);
    EXPECT_EQ(engine.CreateCount(), 2);
    // The new proxy starts on the desktop while the window still remembers the camera. The two
    // agree again when "Success" applies the remembered choice.
    EXPECT_EQ(main->Proxy()->CurrentSource(), SourceKind::Desktop);
    EXPECT_EQ(main->CurrentSource(), SourceKind::Camera);
    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Success");
    EXPECT_EQ(main->Proxy()->CurrentSource(), SourceKind::Camera);
    EXPECT_THAT(engine.CallsOf("SwitchToCamera"), ElementsAre("SwitchToCamera(0,15,45)"));
}

TEST_F(MainWindow, ExitQuestionWhileLiveAndItsAnswers) {
    LogIn();
    // Cancelling changes nothing; the program's loop is still to run.
    const std::u16string idleQuestion =
        AnswerModal([this] { Click(u"closebtn"); }, u"EDLG", u"cancel");
    // Compares for inequality: what matters is that an idle window does not claim a broadcast is
    // running.
    EXPECT_NE(idleQuestion, u"正在直播中，确定退出程序结束直播？");
    GoLive();
    // The same button and answer as before, so the different question comes from the live state
    // alone.
    EXPECT_EQ(AnswerModal([this] { Click(u"closebtn"); }, u"EDLG", u"cancel"),
              u"正在直播中，确定退出程序结束直播？");
    EXPECT_TRUE(main->IsBroadcasting());
    // A cancel that also asked to quit would end this loop with its own code first.
    CUiThread::Instance().Post([] { ::PostQuitMessage(99); });
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 99) << "the cancels asked for no quit";

    // Confirming ends the program's loop with 18, the broadcast still running.
    AnswerModal([this] { Click(u"closebtn"); }, u"EDLG", u"comfirm");
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), CExitDlg::kExitCode);
    EXPECT_TRUE(main->IsBroadcasting());
    EXPECT_THAT(engine.CallsOf("Stop"), IsEmpty());
}

TEST_F(MainWindow, SwitchAccountQuestionAndItsAnswers) {
    LogIn();
    EXPECT_EQ(AnswerModal([this] { Click(u"alteraccount"); }, u"EDLG", u"cancel"),
              u"确定继续切换用户？");
    EXPECT_TRUE(::IsWindowVisible(main->GetHWND()));
    GoLive();
    // The dialog's own close button must count as a refusal, just like "cancel".
    EXPECT_EQ(AnswerModal([this] { Click(u"alteraccount"); }, u"EDLG", u"closebtn"),
              u"正在直播中，确定继续切换用户？");
    EXPECT_TRUE(::IsWindowVisible(main->GetHWND()));
    AnswerModal([this] { Click(u"alteraccount"); }, u"EDLG", u"comfirm");
    // The window may be hidden some message rounds after the dialog has closed, so the test waits
    // for it instead of checking at once.
    ASSERT_TRUE(PumpUntil([this] { return !::IsWindowVisible(main->GetHWND()); }));
    EXPECT_EQ(main->Proxy(), nullptr);
}

TEST_F(MainWindow, GuidanceShowsUntilNoTipIsChosen) {
    LogIn();
    CGuidanceDlg* guidance = main->GuidanceDlg();
    ASSERT_TRUE(guidance->IsShown());
    EXPECT_TRUE(::IsWindowVisible(guidance->GetHWND()));
    RECT overlay;
    RECT window;
    ::GetWindowRect(guidance->GetHWND(), &overlay);
    ::GetWindowRect(main->GetHWND(), &window);
    // The overlay must cover the main window exactly, in position as well as size.
    EXPECT_EQ(overlay, window);

    // Caption and border presses do nothing: the drag that follows them neither moves nor
    // sizes the overlay.
    for (const WPARAM hit : {WPARAM{2}, WPARAM{10}, WPARAM{17}}) {
        // Each hit code gets a whole press, move and release, so no drag is left pending for the
        // next one.
        guidance->SendMessage(WM_NCLBUTTONDOWN, hit, MAKELPARAM(overlay.left + 5, overlay.top + 5));
        guidance->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 45));
        guidance->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 45));
    }
    RECT after;
    ::GetWindowRect(guidance->GetHWND(), &after);
    EXPECT_EQ(after, overlay);

    // The overlay follows the main window when it gains the focus.
    ::MoveWindow(main->GetHWND(), window.left + 40, window.top + 30, 990, 690, false);
    // Moving the main window is not what the test relies on to bring the overlay along; the focus
    // message makes it take the new rectangle.
    main->SendMessage(WM_SETFOCUS);
    ::GetWindowRect(guidance->GetHWND(), &after);
    ::GetWindowRect(main->GetHWND(), &window);
    EXPECT_EQ(after, window);
    EXPECT_EQ(::GetWindowLong(guidance->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0)
        << "raised, not kept topmost";

    guidance->GetPaintManager().SendNotify(guidance->GetPaintManager().FindControl(u"notip"),
                                           u"click");
    // The dialog closes through the message queue. After this its window no longer exists, so
    // nothing below may use its handle.
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(guidance->GetHWND()); }));
    EXPECT_EQ(TheVideoParam().Untip, 1);
    // The default is 0, so reading 1 proves that the choice was written to the account's file and
    // not merely kept in memory.
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "Untip", 0, FilesDir() + "/tester"), 1);

    // The next run of the program, same account: no overlay.
    main.reset();
    // This writes the account file again from the global parameters, where Untip is still 1, so
    // the stored choice survives into the second run.
    CreateMainWindow();
    LogIn();
    EXPECT_FALSE(main->GuidanceDlg()->IsShown());
    EXPECT_FALSE(::IsWindowVisible(main->GuidanceDlg()->GetHWND()));
}

TEST_F(MainWindow, GuidanceConfirmClosesOnlyForThisRun) {
    LogIn();
    CGuidanceDlg* guidance = main->GuidanceDlg();
    ASSERT_TRUE(guidance->IsShown());
    guidance->GetPaintManager().SendNotify(guidance->GetPaintManager().FindControl(u"comfirm"),
                                           u"click");
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(guidance->GetHWND()); }));
    // Reads 0 for a stored 0 and for a missing key alike; either way the overlay would be shown
    // again on the next run.
    EXPECT_EQ(GetPrivateProfileInt("UserConfig", "Untip", 0, FilesDir() + "/tester"), 0);
    main->SendMessage(WM_SETFOCUS); // Follow() finds no window and does nothing
}

TEST_F(MainWindow, HeadmostTogglesTopmostWithItsTooltipAndImages) {
    LogIn();
    auto* button = dynamic_cast<CButtonUI*>(Control(u"headmost"));
    ASSERT_NE(button, nullptr);
    Click(u"headmost");
    EXPECT_TRUE(main->IsTopmost());
    // Looks at the style of the real window, since the flag behind IsTopmost could change without
    // it.
    EXPECT_NE(::GetWindowLong(main->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(button->GetToolTip(), u"取消置顶");
    EXPECT_EQ(Images(button), u"images/取消置顶.png|images/取消置顶02.png");
    main->SendMessage(WM_SETFOCUS); // re-asserting keeps it topmost
    EXPECT_NE(::GetWindowLong(main->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    Click(u"headmost");
    EXPECT_FALSE(main->IsTopmost());
    EXPECT_EQ(::GetWindowLong(main->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(button->GetToolTip(), u"置顶");
    EXPECT_EQ(Images(button), u"images/置顶.png|images/置顶02.png");
}

TEST_F(MainWindow, TabsFollowTheirOptions) {
    LogIn();
    auto* tabs = main->GetPaintManager().FindControlAs<CTabLayoutUI>(u"tab_switch");
    ASSERT_NE(tabs, nullptr);
    // The desktop page comes last so that selecting page 0 is a real change, from page 3, and not
    // the state the tabs may have started in.
    for (const auto& [name, page] : {std::pair{u"camera_tab", 1}, std::pair{u"file_tab", 2},
                                     std::pair{u"set_tab", 3}, std::pair{u"desk_tab", 0}}) {
        CControlUI* option = Control(name);
        ASSERT_NE(option, nullptr);
        main->GetPaintManager().SendNotify(option, u"selectchanged");
        EXPECT_EQ(tabs->GetCurSel(), page);
    }
}

TEST_F(MainWindow, EngineFiguresFillThePublishRecordUntilTheConnectionCloses) {
    // The record goes to a real collection service, and is checked as it arrived there.
    TempDir peerDir("zel-mainwnd-records");
    ASSERT_TRUE(WriteTextFile(peerDir.File("accounts.json"), "{}"));
    const std::string recordsFile = peerDir.File("records.jsonl");
    auto service = RoomService::Start(peerDir.File("accounts.json"), recordsFile);
    ASSERT_NE(service, nullptr);
    const std::string ini = FilesDir() + "/zelcast.ini";
    const std::string endpoints = ReadTextFile(ini);
    // The broker address stays on a port where nothing listens; the collection address alone is
    // replaced by the test's service.
    ASSERT_TRUE(WriteTextFile(ini, "[Endpoints]\nCollectionBaseUrl=" + service->BaseUrl() +
                                       "\nMqttBrokerUrl=tcp://127.0.0.1:9\n"));
    AppSettings::Instance().Reload();
    // Restores the ini in a destructor, so it also happens when an assertion leaves the test
    // early. The file is shared by the suite, and later tests would otherwise post to a service
    // that is gone.
    struct RestoreEndpoints {
        std::string ini, text;
        ~RestoreEndpoints() {
            WriteTextFile(ini, text);
            AppSettings::Instance().Reload();
        }
    } restore{ini, endpoints};
    LogIn();
    GoLive();
    IRtmpPublishManagerNotify* notify = engine.Notify();
    // The events cover each way of filling the record: the last value wins for the DNS time (3,
    // then 9), reconnects are counted, and the buffer size keeps its maximum. Unknown members and
    // text that is not JSON change nothing.
    for (const char* event :
         {"{\"RtmpSerIP\":\"127.0.0.1\"}", "{\"DNSAnylzeTime\":3}", "{\"ConnUntilSuccessTime\":45}",
          "{\"ReconnTimes\":7}", "{\"ReconnTimes\":1}", "{\"ReconnTimes\":1}",
          "{\"MaxSendBuffSize\":10}", "{\"MaxSendBuffSize\":50}", "{\"MaxSendBuffSize\":20}",
          "{\"other\":1}", "not json", "{\"RtmpSerIP\":null,\"DNSAnylzeTime\":9}"}) {
        notify->OnEngineEvent(event);
    }
    Pump();
    PublishRecord& record = ThePublishRecord();
    EXPECT_EQ(record.RtmpSerIP, "127.0.0.1");
    EXPECT_EQ(record.DNSAnylzeTime, 9) << "a null member is passed over";
    EXPECT_EQ(record.ConnUntilSuccessTime, 45);
    // Three reports arrived, with the values 7, 1 and 1. The record counts reports and does not
    // add their values, which would give 9.
    EXPECT_EQ(record.ReconnTimes, 3);
    EXPECT_EQ(record.MaxSendBuffSize, 50);
    EXPECT_GT(record.StartPubTime, 0);

    // Changed after the broadcast began, so finding it in the record shows that the resolution is
    // taken at the end and not at the start.
    TheUserSettings().OUTRESOLUTION = "1280*720";
    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Closed");
    EXPECT_GE(record.FinishPubTime, record.StartPubTime);
    EXPECT_EQ(record.OutResolution, "1280*720");
    // The per-broadcast figures start again from zero. `record` refers to the global, so it shows
    // the reset without being fetched again.
    EXPECT_EQ(record.ReconnTimes, 0);
    EXPECT_EQ(record.MaxSendBuffSize, 0);
    EXPECT_EQ(record.RtmpSerIP, "127.0.0.1") << "kept for the next broadcast";

    ASSERT_TRUE(reporter->WaitForPosts(std::chrono::seconds(10)));
    Json::Value posted;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The service writes the file in its own time, so each attempt reads it from the
            // beginning.
            std::istringstream lines(ReadTextFile(recordsFile));
            for (std::string line; std::getline(lines, line);) {
                Json::Value entry;
                std::istringstream(line) >> entry;
                // Records of other kinds may be in the same file, so the right one is picked by
                // its path.
                if (entry["path"].asString() == "/v1/collect/zel_publish_collect") {
                    posted = entry["body"]["Content"];
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(5)))
        << service->Log();
    // The record in memory already holds 0, so the posted copy must have been made before the
    // reset.
    EXPECT_EQ(posted["ReconnTimes"].asInt(), 3) << "the figures as they were, before the reset";
    EXPECT_EQ(posted["MaxSendBuffSize"].asInt(), 50);
    EXPECT_EQ(posted["OutResolution"].asString(), "1280*720");
}

TEST_F(MainWindow, ARecordingErrorIsARedNoticeAndTheBroadcastStaysLive) {
    LogIn();
    GoLive();
    engine.Notify()->OnEngineEvent("{\"cmd\":\"OnRecordError\"}");
    Pump();
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"录制失败，本地录像已停止");
    EXPECT_EQ(TextColor(u"pubmsgLabeldown"), kRed);
    // GoLive emptied the call list, so a Stop found here would be the window's answer to the
    // recording error.
    EXPECT_TRUE(engine.CallsOf("Stop").empty()) << "the broadcast goes on";
}

// The failure notice names why the server's certificate was refused, for that failure only.
TEST_F(MainWindow, ARefusedCertificateIsNamedInTheFailureNotice) {
    LogIn();
    Click(u"startPubBtn");
    // The reason arrives before the failure it explains, so the window has to keep it until
    // "Failed" comes.
    engine.Notify()->OnEngineEvent("{\"TlsRefused\":\"certificate has expired\"}");
    Pump();
    EngineStatus("NetConnection.Connect.Failed");
    const std::u16string refused = u"连接服务器失败，服务器证书未通过验证：certificate has expired";
    EXPECT_EQ(Text(u"pubmsgLabeldown"), refused);
    EXPECT_EQ(TextColor(u"pubmsgLabeldown"), kRed);
    // The same status without a new reason gives the general text: the kept reason is used once
    // and then dropped.
    EngineStatus("NetConnection.Connect.Failed");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"连接服务器失败，请检测网络或防火墙设置");
}

// A further destination's failure and return are named; the broadcast's own state stays.
TEST_F(MainWindow, AFurtherDestinationsFailureAndReturnAreNamed) {
    LogIn();
    GoLive();
    engine.Notify()->OnEngineEvent("{\"DestinationDown\":\"rtmp://b.example:1935\"}");
    Pump();
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"附加推流地址连接失败：rtmp://b.example:1935");
    EXPECT_EQ(TextColor(u"pubmsgLabeldown"), kRed);
    // The failure of a further destination must not be taken for the loss of the main connection.
    EXPECT_TRUE(main->IsBroadcasting());
    engine.Notify()->OnEngineEvent("{\"DestinationUp\":\"rtmp://b.example:1935\"}");
    Pump();
    // The message about the return replaces the failure in the same label, so the old failure does
    // not stay on screen.
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"附加推流地址已恢复：rtmp://b.example:1935");
    EXPECT_TRUE(engine.CallsOf("Stop").empty());
}

TEST_F(MainWindow, AnOutageShowsItsOwnNoticeWithItsLengthUntilMediaFlowsAgain) {
    LogIn();
    GoLive();
    const auto event = [this](const char* text) {
        engine.Notify()->OnEngineEvent(text);
        Pump();
    };
    // Sends clock ticks directly; each one stands for a second.
    const auto tick = [this](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            main->SendMessage(WM_TIMER, CMainWnd::kClockTimer);
        }
    };
    // Puts 5 seconds on the clock before the outage, so that its length and the broadcast's time
    // differ: after 75 more ticks the outage reads 1:15 and the clock, at 80, reads 1:20.
    tick(5);
    event("{\"cmd\":\"OnReconnecting\"}");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"网络中断，正在重新连接… 已中断 00:00:00");
    EXPECT_EQ(Text(u"pubmsgLabel"), u"正在重新连接");
    tick(75);
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"网络中断，正在重新连接… 已中断 00:01:15");
    EXPECT_EQ(Text(u"pubtimeLabel"), u"00:01:20") << "the clock keeps the broadcast's time";
    event("{\"ReconnTimes\":1}");
    event("{\"cmd\":\"OnReconnected\"}");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");
    EXPECT_EQ(Text(u"pubmsgLabel"), u"视频发布成功");
    EXPECT_EQ(TextColor(u"pubmsgLabel"), kGreen);
    // An outage that was still being counted would write its notice again on this tick.
    tick(1);
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"") << "gone for good";
    EXPECT_TRUE(main->IsBroadcasting());
    EXPECT_TRUE(engine.CallsOf("Stop").empty());

    // Another notice that came during an outage stays when it ends; Closed ends an outage.
    event("{\"cmd\":\"OnReconnecting\"}");
    // This replaces the outage notice in the shared label. The reconnect may remove its own notice
    // but not this one.
    EngineStatus("Video.Capture.Error");
    event("{\"cmd\":\"OnReconnected\"}");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"视频设备启动错误");
    event("{\"cmd\":\"OnReconnecting\"}");
    EngineStatus("NetConnection.Connect.Closed");
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");
    // As above, further ticks show that the outage itself has ended and not just its text.
    tick(2);
    EXPECT_EQ(Text(u"pubmsgLabeldown"), u"");
}

TEST_F(MainWindow, SamplingStartsWithTheConnection) {
    LogIn();
    Click(u"startPubBtn");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // connecting: no samples
    // An average of 0 means that no sample was taken while the window was still connecting.
    EXPECT_EQ(monitor->TakeAverages().AverageMemory, 0);
    EngineStatus("NetConnection.Connect.Success");
    // Sampling needs some time to deliver its first value, so the test polls up to the default
    // limit of PumpUntil.
    EXPECT_TRUE(PumpUntil([this] { return monitor->TakeAverages().AverageMemory > 0; }))
        << "the sampler was not started by \"Success\"";
}

TEST_F(MainWindow, StatusesStillQueuedWhenTheWindowGoesAreFreed) {
    LogIn();
    IRtmpPublishManagerNotify* notify = engine.Notify();
    // The reports come from another thread, as the engine's do, and are joined but not pumped, so
    // they are still queued when the window is destroyed.
    std::thread([notify] {
        notify->OnStatus(0, "NetConnection.Connect.Success");
        notify->OnEngineEvent("{\"RtmpSerIP\":\"127.0.0.1\"}");
    }).join();
    main->OnTallyStatusText(u"已连接", kGreen);
    main.reset(); // before any of them arrives; the sanitizer build checks nothing leaks
    Pump();
    // The address is still empty, which shows that the queued event was discarded and not handled
    // after the window had gone.
    EXPECT_EQ(ThePublishRecord().RtmpSerIP, "");
}

TEST_F(MainWindow, CloseRequestOfTheDesktopAsksFirst) {
    LogIn();
    AnswerModal([this] { main->SendMessage(WM_CLOSE); }, u"EDLG", u"cancel");
    EXPECT_TRUE(::IsWindow(main->GetHWND()));
    // The second way to ask for closing, a command message, must lead to the same question, and
    // the refusal must leave the window in place.
    AnswerModal([this] { main->SendMessage(WM_COMMAND, 4); }, u"EDLG", u"cancel");
    EXPECT_TRUE(::IsWindow(main->GetHWND()));
}

TEST_F(MainWindow, CaptureResolutionSizesTheFrameOrTakesTheWholeScreen) {
    LogIn();
    const HWND frame = main->CaptureDlg()->GetHWND();
    RECT before;
    ::GetWindowRect(frame, &before);
    main->SetCaptureResolution(u"1280x720");
    RECT after;
    ::GetWindowRect(frame, &after);
    // The frame is larger than the area it captures, by 6 pixels in width and 37 in height: 1280 +
    // 6 = 1286 and 720 + 37 = 757.
    EXPECT_EQ(after.right - after.left, 1286);
    EXPECT_EQ(after.bottom - after.top, 757);
    // The new size is applied from the top left corner, so the frame does not jump when the
    // resolution changes.
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_TRUE(::IsWindowVisible(frame));
    EXPECT_FALSE(main->IsWholeScreen());

    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Success");
    engine.ClearCalls();
    main->SetCaptureResolution(u"全屏");
    // The whole screen is taken with a margin of 3 pixels on each side: 1920 - 6 = 1914, 1080 - 6
    // = 1074, starting at 3,3.
    EXPECT_THAT(engine.CallsOf("SetCaptureRect"), ElementsAre("SetCaptureRect(0,1914,1074,3,3)"));
    EXPECT_FALSE(::IsWindowVisible(frame));
    EXPECT_TRUE(main->IsWholeScreen());
    main->SwitchSource(SourceKind::Desktop); // the frame stays hidden for whole-screen capture
    EXPECT_FALSE(::IsWindowVisible(frame));

    main->SetCaptureResolution(u"640x360");
    EXPECT_TRUE(::IsWindowVisible(frame));
    EXPECT_FALSE(main->IsWholeScreen());
    main->SetCaptureResolution(u"bogus"); // not a size: nothing changes
    ::GetWindowRect(frame, &after);
    // Still 640 + 6 from the last valid size, so the unreadable text left the frame alone.
    EXPECT_EQ(after.right - after.left, 646);

    // "全屏" takes the monitor that holds most of the frame, not the whole desktop.
    ::MoveWindow(frame, 1700, 100, 646, 397, true); // 220 pixels left, 426 right
    engine.ClearCalls();
    main->SetCaptureResolution(u"全屏");
    // The right monitor with the same margin: 1280 - 6 = 1274 and 720 - 6 = 714, starting at 1920
    // + 3 = 1923.
    EXPECT_THAT(engine.CallsOf("SetCaptureRect"), ElementsAre("SetCaptureRect(0,1274,714,1923,3)"));
}

TEST_F(MainWindow, CrashContextFollowsLoginAndBroadcast) {
    // These values are set before LogIn because the login writes them into the crash context.
    TheUserSettings().OUTRESOLUTION = "1280*720";
    TheUserSettings().Uin = "10001";
    LogIn();
    const auto dump = [](const char* key) {
        // The default "(none)" keeps a key that was never written apart from one stored empty.
        return GetPrivateProfileString("DUMP", key, "(none)", DumpIniPath());
    };
    EXPECT_EQ(dump("UserID"), "tester");
    EXPECT_EQ(dump("Resolution"), "1280*720");
    EXPECT_EQ(dump("ADUin"), "10001");
    EXPECT_EQ(dump("DumpStatus"), "NoPub");
    GoLive();
    EXPECT_EQ(dump("DumpStatus"), "OnPub");
    Click(u"startPubBtn");
    // The stop click alone is not the end: the status is checked after "Closed", when the
    // broadcast is over for the window too.
    EngineStatus("NetConnection.Connect.Closed");
    EXPECT_EQ(dump("DumpStatus"), "NoPub");
}

} // namespace
} // namespace zeltest
