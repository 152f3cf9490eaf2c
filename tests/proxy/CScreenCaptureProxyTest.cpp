/*
 * Runs CScreenCaptureProxy against FakeEngine, which logs engine calls as text, so the tests can
 * compare names, arguments and order. ProxyTest resets the shared room record and settings,
 * installs the fake and builds a parent window with a media child; MakeProxy then gives an
 * initialised proxy with an empty log. Commands go from the proxy to the fake. Statuses go back to
 * RecordingNotify during the call, while notices and event texts reach EventWindow only when Pump
 * delivers them. The last test leaves the proxy out and reads the record's account file name while
 * another thread changes it.
 */
#include "publish/CScreenCaptureProxy.h"

#include "FakeEngine.h"
#include "PeerHarness.h"
#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "config/UserSettings.h"
#include "publish/CEngineLoader.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using zeltest::FakeEngine;

namespace {

// `kind` is the message's wParam. These tests meet 2 for a closed connection, 12 for an event
// text, and 13 and 14 for audio and video capture errors; for kinds other than 12 the text stays
// empty.
struct PostedEvent {
    WPARAM kind;
    std::string text; // the copied event text of kind 12
};

// Stands for the main window: the parent of the media display window, which receives the
// proxy's UM_ENGINE_EVENT messages (and frees the texts, as the main window does).
class EventWindow final : public CWindowWnd {
public:
    std::vector<PostedEvent> events;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != UM_ENGINE_EVENT) {
            return CWindowWnd::HandleMessage(msg, wParam, lParam);
        }
        PostedEvent event{wParam, {}};
        // Only kind 12 is read as a pointer. The window owns that buffer once the message arrives,
        // so the text is copied first and then freed with delete[], which must match an array
        // allocation.
        if (wParam == 12) {
            char* text = reinterpret_cast<char*>(lParam);
            event.text = text;
            delete[] text;
        }
        events.push_back(event);
        return 0;
    }

protected:
    std::u16string GetWindowClassName() const override { return u"EventWindow"; }
};

// Receives statuses directly from the proxy, on the thread that calls OnStatus, with no message
// queue in between.
class RecordingNotify final : public CScreenCaptureProxy::ScreenCaptureProxyNotify {
public:
    std::vector<std::string> statuses;
    // Whether the proxy counted as connected when each status reached the receiver.
    std::vector<bool> connectedAtCall;
    // Set only by a test that asks about the connection; while it is null, false is recorded for
    // each status.
    const CScreenCaptureProxy* proxy = nullptr;
    void OnPublishStatus(const char* status) override {
        statuses.emplace_back(status);
        connectedAtCall.push_back(proxy != nullptr && proxy->IsConnected());
    }
};

class ProxyTest : public ::testing::Test {
protected:
    // The order matters: Qt reads the platform name when the application is created, and the
    // settings are to be loaded with the files directory already set. Suites derived from this
    // fixture run this again and get a TempDir of their own.
    static void SetUpTestSuite() {
        s_filesDir = std::make_unique<zeltest::TempDir>("zel-proxy");
        setenv("ZEL_FILES_DIR", s_filesDir->Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        CUiThread::Instance().EnsureApplication();
        AppSettings::Instance().Reload();
    }

    static void TearDownTestSuite() { s_filesDir.reset(); }

    static inline std::unique_ptr<zeltest::TempDir> s_filesDir;

    void SetUp() override {
        // The room record and the user settings are shared by the whole process, so values left by
        // an earlier test would show up in this one's calls.
        TheVideoParam() = VideoParam();
        UserSettings& settings = TheUserSettings();
        // These three values return in the expected calls: 80 in SetAudioParams, 0 as
        // EnableNoiseSuppression(false) and 20 in SetVolumeMagnify.
        settings.VOLUME = 80;
        settings.ANTINOISE = 0;
        settings.VOLMAGNIFY = 20;
        FakeEngine::InstallFactory(engine);
        parent.Create(nullptr, u"parent", WS_POPUP, 0);
        // The proxy is given only this child; its messages arrive at the parent, where `events`
        // collects them.
        media = CreateWindowEx(0, u"#32770", u"WndMediaDisplay", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                               parent.GetHWND());
    }

    void TearDown() override {
        // The proxy goes first because its destructor still calls Stop and Release on the fake
        // engine.
        proxy.reset();
        FakeEngine::RemoveFactory();
    }

    // An initialised proxy with the calls of Init forgotten.
    CScreenCaptureProxy& MakeProxy() {
        proxy = std::make_unique<CScreenCaptureProxy>(&notify);
        proxy->Init(nullptr, media);
        // When a test calls MakeProxy twice, this also forgets the Stop and Release of the proxy
        // that was just replaced.
        engine.ClearCalls();
        return *proxy;
    }

    // Reports success as the engine would, with no network involved. Only the engine's log is
    // cleared; the status stays in `notify.statuses`.
    void Connect() {
        proxy->OnStatus(0, "NetConnection.Connect.Success");
        engine.ClearCalls();
    }

    // Returns all events since the test began, not just those delivered by this call.
    const std::vector<PostedEvent>& Pump() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return parent.events;
    }

    std::string Stream() const { return AppSettings::Instance().PublishStream(); }

    // Members are destroyed in reverse order, so the proxy goes before the window, the receiver
    // and the engine it points to.
    FakeEngine engine;
    RecordingNotify notify;
    EventWindow parent;
    HWND media = nullptr;
    std::unique_ptr<CScreenCaptureProxy> proxy;
};

TEST_F(ProxyTest, InitCopiesTheDeviceListsAndSendsTheFirstThreeCommands) {
    engine.SetMicrophones({u"麦克风 1", u"Zel Test Microphone"});
    engine.SetCameras({u"Cam"});
    proxy = std::make_unique<CScreenCaptureProxy>(&notify);
    proxy->Init(nullptr, media);

    EXPECT_EQ(engine.CreateCount(), 1);
    EXPECT_EQ(engine.Notify(), proxy.get());
    EXPECT_THAT(proxy->MicrophoneNames(), ElementsAre(u"麦克风 1", u"Zel Test Microphone"));
    EXPECT_THAT(proxy->CameraNames(), ElementsAre(u"Cam"));
    // The commands must come in this order. The last is matched in parts because the directory in
    // front of the token file is not fixed here.
    EXPECT_THAT(engine.CallsOf("SendCommand"),
                ElementsAre("SendCommand({\"cmd\":\"ScreenCaptureSettings\",\"params\":"
                            "{\"isFollowCursor\":false,\"isFullScreen\":false}})",
                            "SendCommand({\"cmd\":\"SetBframeCount\",\"params\":"
                            "{\"BframeCount\":0}})",
                            "SendCommand({\"cmd\":\"SetVBRQuality\",\"params\":"
                            "{\"Quality\":0}})",
                            // Where a Wayland desktop's screen-share grant is kept.
                            AllOf(HasSubstr("{\"cmd\":\"ScreenCastSettings\""),
                                  HasSubstr("/screencast_token\"}"))));
}

TEST_F(ProxyTest, DefaultsWithoutRoomParametersReachTheEngineAtStart) {
    // A proxy never given the room: the built-in address, desktop profile and audio format.
    proxy = std::make_unique<CScreenCaptureProxy>(&notify);
    EXPECT_EQ(proxy->Width(), 640);
    EXPECT_EQ(proxy->Height(), 360);
    EXPECT_EQ(proxy->CurrentSource(), SourceKind::Desktop);
    // Init was not called, so the start makes the engine itself, and the log begins with the
    // device lists and the choice of device 0. The closing 15 in SetVideoParams is the frame rate
    // 5 times 3.
    ASSERT_EQ(proxy->StartPublish(), 0);
    EXPECT_THAT(
        engine.Calls(),
        ElementsAre("GetAudioDevices()", "GetVideoDevices()", "SelectVideoDevice(0)",
                    "SelectAudioDevice(0)",
                    "SendCommand({\"cmd\":\"SetAbrQmin\",\"params\":{\"qMin\":0}})",
                    "EnableNoiseSuppression(false)", "SetVolumeMagnify(20,3)",
                    "SetAudioParams(44100,2,16,32,80,false)",
                    // requested size 0 x 0: nothing asked for a size yet
                    "SetVideoParams(0,0,5,0,0,15)",
                    "SendCommand({\"cmd\":\"SetTlsCaFile\",\"params\":{\"path\":\"\"}})",
                    "SendCommand({\"cmd\":\"SetExtraDestinations\",\"params\":"
                    "{\"destinations\":[]}})",
                    "SetPublishUrl(\"rtmp://127.0.0.1:1935\",\"live\",\"" + Stream() + "\")",
                    "SetTextOption(\"1000\")", "Start()"));
}

// One room record and the address it should lead to. The built-in stream name comes from the
// settings, which are loaded only after this table is built, so the table leaves it empty and the
// test looks it up.
struct AddressCase {
    const char* name;
    std::string scheduleSvr, mqPubUrl, domain, application, stream;
    std::string url, expectApplication, expectStream; // "" = the built-in one
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class ProxyAddressTest : public ProxyTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ProxyAddressTest, RoomRecordChoosesThePublishAddress) {
    const AddressCase& c = GetParam();
    VideoParam& room = TheVideoParam();
    room.strScheduleSvr = c.scheduleSvr;
    room.strmqPubUrlPub = c.mqPubUrl;
    room.strDomain = c.domain;
    room.PublishRoomInfo = c.application;
    room.stream = c.stream;
    MakeProxy().StartPublish();
    const std::string application = c.expectApplication.empty() ? "live" : c.expectApplication;
    const std::string stream = c.expectStream.empty() ? Stream() : c.expectStream;
    EXPECT_THAT(
        engine.CallsOf("SetPublishUrl"),
        ElementsAre("SetPublishUrl(\"" + c.url + "\",\"" + application + "\",\"" + stream + "\")"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyAddressTest,
    ::testing::Values(
        AddressCase{"AllEmptyKeepsBuiltIn", "", "", "", "", "", "rtmp://127.0.0.1:1935", "", ""},
        AddressCase{"ScheduleServer", "10.0.0.5:1936", "", "", "app", "s1", "rtmp://10.0.0.5:1936",
                    "app", "s1"},
        AddressCase{"PubUrlAndDomainWin", "10.0.0.5", "a", ".b.c", "", "", "rtmp://a.b.c", "", ""},
        AddressCase{"PubUrlWithoutDomain", "", "127.0.0.1:1935", "", "room", "key",
                    "rtmp://127.0.0.1:1935", "room", "key"},
        AddressCase{"HostNamesItsScheme", "rtmps://live.example:443", "", "", "app", "s2",
                    "rtmps://live.example:443", "app", "s2"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The deployment's TLS and further destination settings reach the engine before the URL.
TEST_F(ProxyTest, DeploymentSettingsMakeTheUrlSecureAndAddDestinations) {
    const std::string ini = s_filesDir->File("zelcast.ini");
    ASSERT_TRUE(zeltest::WriteTextFile(
        ini, "[Endpoints]\nPublishScheme=rtmps\n[Tls]\nCaFile=/etc/zel/ca.pem\n"
             "[Destinations]\nExtra1=rtmp://b.example/live k1\nExtra2=srt://c.example:9000\n"));
    // The settings are held in memory, so the new file counts only after a reload. For the same
    // reason the file is removed and the settings loaded again before the checks, so that later
    // tests do not inherit them.
    AppSettings::Instance().Reload();
    MakeProxy().StartPublish();
    std::remove(ini.c_str());
    AppSettings::Instance().Reload();
    EXPECT_THAT(engine.CallsOf("SendCommand"),
                testing::IsSupersetOf(
                    {"SendCommand({\"cmd\":\"SetTlsCaFile\",\"params\":{\"path\":"
                     "\"/etc/zel/ca.pem\"}})",
                     "SendCommand({\"cmd\":\"SetExtraDestinations\",\"params\":{\"destinations\":"
                     "[{\"stream\":\"k1\",\"url\":\"rtmp://b.example/live\"},"
                     "{\"stream\":\"\",\"url\":\"srt://c.example:9000\"}]}})"}));
    // No host was configured, so the built-in one is used, now with the configured scheme.
    EXPECT_THAT(
        engine.CallsOf("SetPublishUrl"),
        ElementsAre("SetPublishUrl(\"rtmps://127.0.0.1:1935\",\"live\",\"" + Stream() + "\")"));
}

TEST_F(ProxyTest, RoomParametersShapeVideoAudioAndKeyFrames) {
    // The numbers mostly differ from one another, so a value that lands in the wrong argument
    // shows up in the expected calls.
    VideoParam& room = TheVideoParam();
    room.VDWidth = 1280;
    room.VDHeight = 720;
    room.VDFPS = 10;
    room.VFFPS = 24;
    room.VCFPS = 20;
    room.VDBitRate = 800000;
    room.VCBitRate = 600000;
    room.VDIntervalSencond = 2;
    room.ADSampleRate = 48000;
    room.ADChannels = 1;
    room.ADBitperSample = 16;
    room.ADBitRate = 64000;
    TheUserSettings().VOLUME = 55;
    TheUserSettings().ANTINOISE = 1;
    TheUserSettings().VOLMAGNIFY = 40;
    CScreenCaptureProxy& p = MakeProxy();
    p.StartPublish();
    // CallsOf takes part of a call's name, so "Set" picks out all the setters at once. The
    // desktop's key frame distance is 10 x 3 = 30 here, not 10 x 2.
    EXPECT_THAT(
        engine.CallsOf("Set"),
        ElementsAre("SetVolumeMagnify(40,3)", "SetAudioParams(48000,1,16,64000,55,false)",
                    // desktop key frames at start: fps x 3, whatever the room says
                    "SetVideoParams(1280,720,10,800000,0,30)",
                    "SetPublishUrl(\"rtmp://127.0.0.1:1935\",\"live\",\"" + Stream() + "\")",
                    "SetTextOption(\"1000\")"));
    EXPECT_THAT(engine.CallsOf("Enable"), ElementsAre("EnableNoiseSuppression(true)"));

    // Key frames from the room: fps x VDIntervalSencond, for camera and file.
    p.OnStatus(0, "NetConnection.Connect.Success");
    engine.ClearCalls();
    // The camera gets 20 x 2 = 40 and the file 24 x 2 = 48. The camera's bit rate comes from the
    // room; the file's stays at 500000 because the room sets none for it here.
    p.UseCamera(1);
    p.UseFile(u"/media/clip.flv");
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SwitchToCamera(1,20,40)", "SetVideoRate(600000,0)",
                            "PlayFile(\"/media/clip.flv\",24,48)", "SetVideoRate(500000,0)"));
}

// A login reply may give any frame rate and interval (atoi stops them at the int range): the
// key-frame distances stop there too instead of overflowing.
TEST_F(ProxyTest, HugeFrameRatesAndIntervalsGiveTheLargestKeyFrameDistance) {
    VideoParam& room = TheVideoParam();
    room.VDFPS = INT_MAX;
    room.VCFPS = INT_MAX;
    // The negative rate tests the lower end: its product with INT_MAX lies far below the int range
    // and stops at -2147483648, while the positive products stop at 2147483647. The frame rates
    // themselves are passed on unchanged.
    room.VFFPS = -INT_MAX;
    room.VDIntervalSencond = INT_MAX;
    CScreenCaptureProxy& p = MakeProxy();
    p.StartPublish();
    EXPECT_THAT(engine.CallsOf("SetVideoParams"),
                ElementsAre("SetVideoParams(640,360,2147483647,480000,0,2147483647)"));
    p.OnStatus(0, "NetConnection.Connect.Success");
    engine.ClearCalls();
    p.UseCamera(1);
    p.UseFile(u"/media/clip.flv");
    EXPECT_THAT(engine.CallsOf("SwitchToCamera"),
                ElementsAre("SwitchToCamera(1,2147483647,2147483647)"));
    EXPECT_THAT(engine.CallsOf("PlayFile"),
                ElementsAre("PlayFile(\"/media/clip.flv\",-2147483647,-2147483648)"));
}

TEST_F(ProxyTest, DemoRoom108IsRefusedWithoutTouchingTheEngine) {
    TheVideoParam().PublishRoomInfo = "demo";
    TheVideoParam().stream = "108";
    EXPECT_EQ(MakeProxy().StartPublish(), -1);
    EXPECT_THAT(engine.Calls(), IsEmpty());

    // The refusal needs the whole stream name to match. "1080" merely begins with 108, so the same
    // room may start with it.
    TheVideoParam().stream = "1080";
    EXPECT_EQ(MakeProxy().StartPublish(), 0);
    EXPECT_THAT(engine.CallsOf("Start"), ElementsAre("Start()"));
}

TEST_F(ProxyTest, StartReadsTheAccountFileBackIntoTheRecord) {
    const std::string accountFile = std::string(std::getenv("ZEL_FILES_DIR")) + "/acct";
    // Saving through the shared record ties it to this file. The second save comes from a separate
    // record, so the 12 is only in the file while memory holds 99; the start must let the file
    // win.
    TheVideoParam().SaveToIni(accountFile);
    CScreenCaptureProxy& p = MakeProxy();
    VideoParam fromFile;
    fromFile.VDFPS = 12;
    fromFile.SaveToIni(accountFile);
    TheVideoParam().VDFPS = 99;
    p.StartPublish();
    EXPECT_EQ(TheVideoParam().VDFPS, 12);
}

struct QualityCase {
    int quality;
    const char* startVideoParams; // bit rate 0 once quality > 0
    const char* switchRate;       // variable rate only from quality 5
};

void PrintTo(const QualityCase& c, std::ostream* out) {
    *out << "quality " << c.quality;
}

class ProxyQualityTest : public ProxyTest, public ::testing::WithParamInterface<QualityCase> {};

// The two steps switch to variable rate at different levels. With quality 3 the start already
// sends bit rate 0, but the desktop switch still sends 480000; only with 5 does the switch send 0
// and the quality.
TEST_P(ProxyQualityTest, StartAndDesktopSwitchUseTheirOwnThresholds) {
    TheVideoParam().Quality = GetParam().quality;
    CScreenCaptureProxy& p = MakeProxy();
    p.StartPublish();
    EXPECT_THAT(engine.CallsOf("SetVideoParams"), ElementsAre(GetParam().startVideoParams));
    engine.ClearCalls();
    // The desktop is the current source already, yet its rate is sent again. No SetDesktopRate
    // appears because the proxy is not connected.
    EXPECT_EQ(p.UseDesktop(), 1);
    EXPECT_THAT(engine.Calls(), ElementsAre(GetParam().switchRate));
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, ProxyQualityTest,
    ::testing::Values(QualityCase{0, "SetVideoParams(640,360,5,480000,0,15)",
                                  "SetVideoRate(480000,0)"},
                      QualityCase{3, "SetVideoParams(640,360,5,0,0,15)", "SetVideoRate(480000,0)"},
                      QualityCase{5, "SetVideoParams(640,360,5,0,0,15)", "SetVideoRate(0,5)"}),
    [](const auto& testInfo) { return "Quality" + std::to_string(testInfo.param.quality); });

TEST_F(ProxyTest, SourceSwitchesWhileIdleOnlySetTheRateAndTheSource) {
    // 7 is above the variable rate threshold, so the camera's call becomes (0,7). The file and the
    // desktop do not use this setting and keep their fixed rates.
    TheVideoParam().CQuality = 7;
    CScreenCaptureProxy& p = MakeProxy();
    EXPECT_EQ(p.UseCamera(2), 1);
    EXPECT_EQ(p.CurrentSource(), SourceKind::Camera);
    EXPECT_EQ(p.UseFile(u"/videos/片头.mp4"), 1);
    EXPECT_EQ(p.CurrentSource(), SourceKind::File);
    // The UTF-16 path is kept as UTF-8, so the Chinese file name must come back unchanged.
    EXPECT_EQ(p.MediaFilePath(), "/videos/片头.mp4");
    EXPECT_EQ(p.UseDesktop(), 1);
    EXPECT_EQ(p.CurrentSource(), SourceKind::Desktop);
    EXPECT_THAT(engine.Calls(), ElementsAre("SetVideoRate(0,7)", "SetVideoRate(500000,0)",
                                            "SetVideoRate(480000,0)"));
}

TEST_F(ProxyTest, SourceSwitchesWhileConnectedMoveTheEngine) {
    CScreenCaptureProxy& p = MakeProxy();
    Connect();
    p.UseCamera(1);
    p.UseDesktop();
    // The source is moved first and its bit rate follows. Without a room interval the distance is
    // three times the frame rate: 15 x 3 = 45 for the camera and 5 x 3 = 15 for the desktop.
    EXPECT_THAT(engine.Calls(), ElementsAre("SwitchToCamera(1,15,45)", "SetVideoRate(500000,0)",
                                            "SetDesktopRate(5,15)", "SetVideoRate(480000,0)"));
}

TEST_F(ProxyTest, WithoutAnEngineNothingIsSentAndSwitchesAnswerZero) {
    // Replaces the factory from SetUp with one that makes no engine; TearDown removes it again.
    CEngineLoader::SetFactory([](IRtmpPublishManagerNotify*) { return nullptr; });
    CScreenCaptureProxy& p = MakeProxy();
    EXPECT_EQ(p.Engine(), nullptr);
    // The start still answers 0 here, so its result does not tell whether an engine exists. The
    // switches answer 0 where a successful one gives 1, and leave the source as it was.
    EXPECT_EQ(p.StartPublish(), 0);
    EXPECT_EQ(p.UseCamera(0), 0);
    EXPECT_EQ(p.UseFile(u"/a.mp4"), 0);
    EXPECT_EQ(p.UseDesktop(), 0);
    EXPECT_EQ(p.CurrentSource(), SourceKind::Desktop);
    p.UpdateCaptureRect(0, 0, 100, 100);
    EXPECT_FALSE(p.StartRecord(u"/tmp/x.flv"));
    EXPECT_THAT(engine.Calls(), IsEmpty());
}

TEST_F(ProxyTest, CaptureRectangleIsInsetAndSentWhenChanged) {
    CScreenCaptureProxy& p = MakeProxy();
    p.UpdateCaptureRect(100, 100, 740, 460);        // before any broadcast: the engine keeps it
    // Each side moves in by 3 pixels: 100 becomes 103, 740 becomes 737 and 460 becomes 457. That
    // leaves the 634 x 354 sent below, together with the corner 103,103.
    EXPECT_EQ(p.CaptureRect(), (RECT{103, 103, 737, 457}));
    p.OnStatus(0, "NetConnection.Connect.Success"); // sends the stored rectangle again
    p.UpdateCaptureRect(100, 100, 740, 460);        // unchanged: nothing
    p.UpdateCaptureRect(101, 100, 741, 460);        // moved one pixel
    // Moving 3 pixels in from both sides of a width of 6 leaves 0, so no rectangle is sent and the
    // list below ends with the third call.
    p.UpdateCaptureRect(0, 0, 6, 6);                // nothing left inside the border
    EXPECT_THAT(engine.CallsOf("SetCaptureRect"), ElementsAre("SetCaptureRect(0,634,354,103,103)",
                                                              "SetCaptureRect(0,634,354,103,103)",
                                                              "SetCaptureRect(0,634,354,104,103)"));
}

// The engine captures from Start on, and previews and records what it captures while the
// connection is still being made: the region must be in place before Start, or the first
// pictures are the whole screen. Also when the engine is only made by the start itself.
TEST_F(ProxyTest, CaptureRectangleReachesTheEngineBeforeItStarts) {
    for (const bool engineAtInit : {true, false}) {
        SCOPED_TRACE(engineAtInit ? "engine made at Init" : "engine made at the start");
        if (!engineAtInit) {
            CEngineLoader::SetFactory([](IRtmpPublishManagerNotify*) { return nullptr; });
        }
        CScreenCaptureProxy& p = MakeProxy();
        p.UpdateCaptureRect(100, 100, 740, 460);
        // In the second round Init found no engine. Putting the fake's factory back only now makes
        // StartPublish create the engine, and the stored rectangle must still come before Start.
        FakeEngine::InstallFactory(engine);
        engine.ClearCalls();
        ASSERT_EQ(p.StartPublish(), 0);
        const std::vector<std::string> calls = engine.Calls();
        const auto rect = std::find(calls.begin(), calls.end(), "SetCaptureRect(0,634,354,103,103)");
        const auto start = std::find(calls.begin(), calls.end(), "Start()");
        ASSERT_NE(start, calls.end());
        // If the rectangle was not sent at all, `rect` is the end of the list and not less than
        // `start`, so that fails here too.
        EXPECT_LT(rect, start) << ::testing::PrintToString(calls);
    }
}

// A drag (UI thread) at the moment the connection succeeds (engine thread) must leave the
// engine on the dragged rectangle: the drag's rectangle arrives while the engine is still
// taking the older one from the success, and must not be overtaken by it.
TEST_F(ProxyTest, ADragAsTheConnectionSucceedsLeavesTheEngineOnTheNewRectangle) {
    CScreenCaptureProxy& p = MakeProxy();
    p.UpdateCaptureRect(100, 100, 740, 460);
    std::thread drag;
    engine.SetCaptureRectInterlude([&] {
        // Shared with the drag thread, which may set the value only after the wait below has given
        // up and this function has returned.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> dragged = done->get_future();
        drag = std::thread([&p, done] {
            p.UpdateCaptureRect(200, 200, 840, 560);
            done->set_value();
        });
        // The wait must have a limit: if the proxy lets only one send through at a time, the drag
        // cannot finish until this call returns, and an endless wait would block both threads.
        dragged.wait_for(std::chrono::milliseconds(300)); // it may wait for the success's send
    });
    p.OnStatus(0, "NetConnection.Connect.Success");
    // Also shows that the interlude ran at all; without it no drag would have taken place.
    ASSERT_TRUE(drag.joinable());
    drag.join();
    const std::vector<std::string> sent = engine.CallsOf("SetCaptureRect");
    ASSERT_FALSE(sent.empty());
    // Only the last call counts, since the success may send the older rectangle first. The dragged
    // corner 200,200 becomes 203,203 after the inset.
    EXPECT_EQ(sent.back(), "SetCaptureRect(0,634,354,203,203)");
}

TEST_F(ProxyTest, CaptureRectangleEndsFullScreenCapture) {
    CScreenCaptureProxy& p = MakeProxy();
    // The engine reports full screen, so that mode must be switched off before the rectangle is
    // sent. The size is 100 - 2 x 3 = 94 each way.
    engine.SetFullScreenAnswer(true);
    p.UpdateCaptureRect(0, 0, 100, 100);
    EXPECT_THAT(engine.Calls(), ElementsAre("IsFullScreen()", "SetFullScreen(false)",
                                            "SetCaptureRect(0,94,94,3,3)"));
}

TEST_F(ProxyTest, OutputSizeWaitsForTheNextStartWhileConnected) {
    CScreenCaptureProxy& p = MakeProxy();
    p.SetOutputSize(854, 480);
    EXPECT_EQ(p.Width(), 854);
    Connect();
    // During a connection the new size is only remembered, and Width and Height go on giving the
    // size in use.
    p.SetOutputSize(1280, 720);
    EXPECT_EQ(p.Width(), 854);
    EXPECT_EQ(p.Height(), 480);
    p.OnStatus(0, "NetConnection.Connect.Closed");
    p.StartPublish();
    // Connect cleared the log, so this lists the second start alone, which takes over the
    // remembered 1280 x 720.
    EXPECT_THAT(engine.CallsOf("SetVideoParams"),
                ElementsAre("SetVideoParams(1280,720,5,480000,0,15)"));
    EXPECT_EQ(p.Width(), 1280);
}

TEST_F(ProxyTest, StartRecordNamesTheFileAndSwitchesRecordingOn) {
    CScreenCaptureProxy& p = MakeProxy();
    EXPECT_TRUE(p.StartRecord(u"/home/u/video/3.flv"));
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SetRecordFile(\"/home/u/video/3.flv\")", "EnableRecord(true)"));
    EXPECT_TRUE(p.IsRecording());
    engine.ClearCalls();
    // Answers true because a recording is running, but the new name is dropped and the first file
    // goes on.
    EXPECT_TRUE(p.StartRecord(u"/home/u/video/4.flv"));
    EXPECT_THAT(engine.Calls(), IsEmpty()) << "one broadcast writes one file";
    p.StopRecord();
    // The second stop finds no recording, so the engine is told only once.
    p.StopRecord();
    EXPECT_THAT(engine.Calls(), ElementsAre("EnableRecord(false)"));
    EXPECT_FALSE(p.IsRecording());
    // A refused start must not leave the proxy believing that it records, or the next StartRecord
    // would send nothing.
    engine.SetRecordAnswer(false);
    EXPECT_FALSE(p.StartRecord(u"/readonly/4.flv")) << "the engine's refusal is passed on";
    EXPECT_FALSE(p.IsRecording());
}

// `posted` lists the kinds of message the window should get, in order; empty means that the status
// goes to the receiver only.
struct StatusCase {
    const char* status;
    std::vector<WPARAM> posted;
    bool connectedAfter;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.status;
}

class ProxyStatusTest : public ProxyTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ProxyStatusTest, StatusIsForwardedThenPostedAndTracked) {
    CScreenCaptureProxy& p = MakeProxy();
    Connect();
    // Connect has already delivered a success status, which would otherwise stand in front of the
    // one under test.
    notify.statuses.clear();
    EXPECT_TRUE(p.OnStatus(0, GetParam().status));
    EXPECT_THAT(notify.statuses, ElementsAre(GetParam().status));
    EXPECT_EQ(p.IsConnected(), GetParam().connectedAfter);
    std::vector<WPARAM> kinds;
    for (const PostedEvent& event : Pump()) {
        kinds.push_back(event.kind);
    }
    EXPECT_EQ(kinds, GetParam().posted);
}

// Only "Closed" ends the connection; the capture errors are posted but leave it up. The comparison
// minds upper and lower case, so the lower case "closed" is forwarded and has no other effect.
INSTANTIATE_TEST_SUITE_P(Statuses, ProxyStatusTest,
                         ::testing::Values(StatusCase{"NetConnection.Connect.Closed", {2}, false},
                                           StatusCase{"NetConnection.Connect.Success", {}, true},
                                           StatusCase{"Audio.Capture.Error", {13}, true},
                                           StatusCase{"Video.Capture.Error", {14}, true},
                                           StatusCase{"NetStream.Publish.Start", {}, true},
                                           StatusCase{"netconnection.connect.closed", {}, true}),
                         [](const auto& testInfo) {
                             std::string name;
                             for (const char c : std::string(testInfo.param.status)) {
                                 // GoogleTest accepts only letters, digits and underscores in a
                                 // name, so the dots are replaced. The cast is needed because
                                 // isalnum is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             // The index keeps names distinct even when two statuses turn into the
                             // same letters.
                             return name + "_" + std::to_string(testInfo.index);
                         });

TEST_F(ProxyTest, ReceiverOfSuccessAlreadySeesTheProxyConnected) {
    // The main window handles "Success" later, on its own thread, by re-applying a camera or
    // file source; that switch reaches the engine only once the proxy counts as connected.
    CScreenCaptureProxy& p = MakeProxy();
    // Lets the receiver ask for the connection state from inside the callback, the only moment at
    // which the order of the proxy's steps can be seen.
    notify.proxy = &p;
    p.OnStatus(0, "NetConnection.Connect.Success");
    p.OnStatus(0, "NetConnection.Connect.Closed");
    // "Closed" is forwarded first and counts once the window's closing notice is posted.
    EXPECT_THAT(notify.connectedAtCall, ElementsAre(true, true));
    EXPECT_FALSE(p.IsConnected());
}

TEST_F(ProxyTest, EmptyStatusOrEventIsRefused) {
    CScreenCaptureProxy& p = MakeProxy();
    // Null and empty text are both turned away before anything is forwarded or posted, so neither
    // the receiver nor the window sees them.
    EXPECT_FALSE(p.OnStatus(0, nullptr));
    EXPECT_FALSE(p.OnStatus(0, ""));
    EXPECT_FALSE(p.OnEngineEvent(nullptr));
    EXPECT_FALSE(p.OnEngineEvent(""));
    EXPECT_THAT(notify.statuses, IsEmpty());
    EXPECT_THAT(Pump(), IsEmpty());
}

TEST_F(ProxyTest, EventTextsCrossToTheWindowAsCopiesFromTheEngineThread) {
    CScreenCaptureProxy& p = MakeProxy();
    std::thread engineThread([&p] {
        std::string text = "{\"RtmpSerIP\":\"127.0.0.1\"}";
        EXPECT_TRUE(p.OnEngineEvent(text.c_str()));
        // Overwrites the source after the call. If the proxy had kept the pointer instead of a
        // copy, the window would read x's.
        text.assign(text.size(), 'x'); // the engine's text is only valid during the call
        EXPECT_TRUE(p.OnEngineEvent("{\"ReconnTimes\":1}"));
        p.OnStatus(0, "NetConnection.Connect.Closed");
    });
    engineThread.join();
    const auto& events = Pump();
    // Both texts and the closing notice arrive in the order in which the engine thread sent them:
    // 12, 12, 2.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, 12u);
    EXPECT_EQ(events[0].text, "{\"RtmpSerIP\":\"127.0.0.1\"}");
    EXPECT_EQ(events[1].text, "{\"ReconnTimes\":1}");
    EXPECT_EQ(events[2].kind, 2u);
}

TEST_F(ProxyTest, EventForAGoneWindowIsFreedByTheProxy) {
    CScreenCaptureProxy& p = MakeProxy();
    EXPECT_TRUE(p.OnEngineEvent("{\"ReconnTimes\":1}"));
    // The media window is a child of this one and goes with it, so the queued text loses its
    // receiver and cannot be freed there.
    DestroyWindow(parent.GetHWND()); // goes before the queued event arrives
    Pump();
    // Nothing to post to: the copy must not leak (the sanitizer build checks).
    EXPECT_TRUE(p.OnEngineEvent("{\"DNSAnylzeTime\":3}"));
    EXPECT_THAT(Pump(), IsEmpty());
}

TEST_F(ProxyTest, DestructionStopsAndReleasesTheEngine) {
    MakeProxy();
    proxy.reset();
    // Stop comes before Release, and it is sent even though nothing was ever started.
    EXPECT_THAT(engine.Calls(), ElementsAre("Stop()", "Release()"));
}

} // namespace

namespace zeltest {
namespace {

// A login worker names the account file while the window reads it (a start, Shift+F11): the
// thread sanitizer build catches an unguarded name.
TEST(AccountFileName, IsReadWhileALoginWorkerNamesIt) {
    VideoParam room;
    // The two names differ in length, so a read that caught a half-finished change could give a
    // text equal to neither.
    const std::string a = "/home/u/.zel/accounts/a.ini";
    const std::string b = "/home/u/.zel/accounts/bb.ini";
    std::thread worker([&room, &a, &b] {
        for (int i = 0; i < 2000; ++i) {
            room.UseAccountFile(i % 2 == 0 ? a : b);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string name = room.AccountFile();
        // Empty is allowed because the first reads may come before the worker has set any name.
        EXPECT_TRUE(name.empty() || name == a || name == b) << name;
    }
    worker.join();
    // The last round has i = 1999, which is odd, so the name must end as `b`. The join before it
    // makes sure that round is over.
    EXPECT_EQ(room.AccountFile(), b);
}

} // namespace
} // namespace zeltest
