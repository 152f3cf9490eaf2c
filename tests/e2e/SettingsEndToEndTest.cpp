// The settings dialog as a presenter uses it, on a real X server with a window manager
// (openbox), the real engine, nginx-rtmp and the program logged in by its launch link: the
// output resolution and the frame's lock chosen in the dialog, what the server receives, the
// choices after a restart of the program, and a local recording switched on while live that
// goes on across a restart of the RTMP server and survives the program being killed.

#include "EngineTestPeers.h"
#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "SkinProbe.h"
#include "XDesktop.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

// Room for the capture frame locked at 1280 x 720 on the left and the program's windows on
// the right, none over another.
constexpr int kScreenWidth = 2560;
constexpr int kScreenHeight = 1440;
constexpr POINT kMainAt{1300, 0};
constexpr POINT kSettingsAt{1300, 720};
constexpr SIZE kSettingsSize{580, 430}; // setting.xml
constexpr SIZE kMainSize{990, 690};     // MainWnd.xml

class SettingsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        settingControls = LayOutSkin(
            u"setting.xml", kSettingsSize,
            {u"resolutionList", u"lockResolution", u"recoder_tab", u"sysetting", u"closebtn"});
        mainControls = LayOutSkin(u"MainWnd.xml", kMainSize, {u"startPubBtn", u"closebtn"});
        ASSERT_EQ(settingControls.size(), 5u);
        ASSERT_EQ(mainControls.size(), 2u);

        xvfb = XvfbServer::Start(kScreenWidth, kScreenHeight);
        ASSERT_TRUE(xvfb);
        StartWindowManager();
        rtmp = RtmpServer::Start();
        mqtt = MqttBroker::Start();
        pulse = PulseServer::Start();
        ASSERT_TRUE(rtmp && mqtt && pulse);
        room = RoomService::Start(WriteAccounts(dir, rtmp->Port()), dir.File("records.jsonl"));
        ASSERT_TRUE(room);
        desktop = std::make_unique<XDesktop>(std::vector<std::string>{xvfb->Environment()},
                                             kScreenWidth, kScreenHeight);

        // The account shows its recording page, records into rec/ and skips the guidance.
        std::filesystem::create_directories(files + "/usr");
        std::filesystem::create_directories(records);
        std::ofstream(files + "/usr/" + kDemoAccount)
            << "[UserConfig]\nUntip=1\nShowLocalRecord=1\nLocalRecordFileName=" << records << "\n";
        std::ofstream(files + "/zelcast.ini") << "[Endpoints]\nLoginHost=" << room->Host()
                                              << "\nCollectionBaseUrl=" << room->BaseUrl()
                                              << "\nMqttBrokerUrl=" << mqtt->Url() << "\n";
    }

    void StartWindowManager() {
        openbox = StartOpenbox({xvfb->Environment(), "HOME=" + dir.Path()}, dir.File("openbox.log"),
                               {"--sm-disable"});
        ASSERT_TRUE(openbox) << ReadTextFile(dir.File("openbox.log"));
    }

    // Starts the program by its launch link; true once its main window, its settings dialog
    // and its capture frame are on screen, moved out of each other's way.
    void StartProgram() {
        std::vector<std::string> env = pulse->Environment();
        env.insert(env.end(),
                   {xvfb->Environment(), "ZEL_FILES_DIR=" + files, "QT_QPA_PLATFORM=xcb"});
        program =
            ChildProcess::Start({std::string(ZEL_BINARY_DIR) + "/bin/zelcast", DemoLaunchLink()},
                                env, dir.File("zelcast-" + std::to_string(++runs) + ".log"));
        ASSERT_TRUE(program);
        mainId = desktop->FindWindow("Zelcast", 30s);
        ASSERT_TRUE(mainId) << "no main window after the launch-link login\n" << program->Log();
        settingsId = desktop->FindWindow("CSettingDlg", 10s);
        ASSERT_TRUE(settingsId) << "no settings dialog after login";
        frameId = desktop->FindWindow("CaptureDlg", 10s);
        ASSERT_TRUE(frameId);
        ASSERT_TRUE(desktop->MoveWindow(*mainId, kMainAt));
        ASSERT_TRUE(desktop->MoveWindow(*settingsId, kSettingsAt));
        ASSERT_TRUE(desktop->MoveWindow(*frameId, {0, 0}));
        ASSERT_TRUE(
            WaitUntil([&] { return At(*settingsId, kSettingsAt) && At(*mainId, kMainAt); }, 5s));
    }

    bool At(unsigned long window, POINT topLeft) const {
        const auto rect = desktop->Geometry(window);
        return rect && rect->left == topLeft.x && rect->top == topLeft.y;
    }

    std::optional<SIZE> SizeOf(unsigned long window) const {
        const auto rect = desktop->Geometry(window);
        if (!rect) {
            return std::nullopt;
        }
        return SIZE{rect->right - rect->left, rect->bottom - rect->top};
    }

    bool FrameIs(SIZE size) const {
        const auto now = SizeOf(*frameId);
        return now && now->cx == size.cx && now->cy == size.cy;
    }

    void ClickSetting(const std::u16string& name) {
        ASSERT_TRUE(desktop->Click(Centre(Offset(settingControls[name], kSettingsAt))));
    }

    void ClickMain(const std::u16string& name) {
        ASSERT_TRUE(desktop->Click(Centre(Offset(mainControls[name], kMainAt))));
    }

    // Turns the mouse wheel over the point: a drop-down list under it moves one entry down
    // per step, without opening (no pop-up to wait for).
    bool ScrollDown(POINT at, int steps) const {
        return ChildProcess::Run({"xdotool", "mousemove", "--sync", std::to_string(at.x),
                                  std::to_string(at.y), "click", "--repeat", std::to_string(steps),
                                  "--delay", "100", "5"},
                                 20s, {xvfb->Environment()})
                   .exitCode == 0;
    }

    std::vector<std::string> Recordings() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(records)) {
            found.push_back(entry.path().string());
        }
        return found;
    }

    void GoLive() {
        ClickMain(u"startPubBtn");
        ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s))
            << "nothing arrived at the RTMP server\n"
            << program->Log();
    }

    // The presenter quits through the close button and the exit question.
    void QuitProgram() {
        ClickMain(u"closebtn");
        const auto question = desktop->FindWindow("EDLG", 20s);
        ASSERT_TRUE(question) << "no exit question";
        const auto rect = desktop->Geometry(*question);
        ASSERT_TRUE(rect);
        const auto confirm = LayOutSkin(
            u"exitDlg.xml", {rect->right - rect->left, rect->bottom - rect->top}, {u"comfirm"});
        ASSERT_EQ(confirm.size(), 1u);
        ASSERT_TRUE(
            desktop->Click(Centre(Offset(confirm.at(u"comfirm"), {rect->left, rect->top}))));
        EXPECT_EQ(program->WaitExit(15s), 0) << program->Log();
    }

    TempDir dir{"zelsete2e"};
    const std::string files = dir.File("files");
    const std::string records = dir.File("rec");
    std::map<std::u16string, RECT> settingControls;
    std::map<std::u16string, RECT> mainControls;
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<ChildProcess> openbox;
    std::unique_ptr<RtmpServer> rtmp;
    std::unique_ptr<MqttBroker> mqtt;
    std::unique_ptr<PulseServer> pulse;
    std::unique_ptr<RoomService> room;
    std::unique_ptr<XDesktop> desktop;
    std::unique_ptr<ChildProcess> program;
    std::optional<unsigned long> mainId;
    std::optional<unsigned long> settingsId;
    std::optional<unsigned long> frameId;
    int runs = 0;
};

TEST_F(SettingsEndToEnd, ChosenResolutionAndLockReachTheServerSurviveARestartAndRecordingGoesOn) {
    // First run: 1280*720 from the list (six entries below the stored 640*360), then the
    // frame locked to it.
    StartProgram();
    ASSERT_TRUE(ScrollDown(Centre(Offset(settingControls[u"resolutionList"], kSettingsAt)), 6));
    ClickSetting(u"lockResolution");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return FrameIs({1286, 757});
        },
        5s))
        << "the locked frame does not have the output size";
    EXPECT_TRUE(desktop->SavePng(*settingsId, ArtefactPath("e2e-settings-chosen.png")));

    GoLive();
    EXPECT_EQ(StreamSize(rtmp->StreamUrl(kDemoAccount)), "1280,720");
    ClickMain(u"startPubBtn");
    ASSERT_TRUE(WaitUntil([&] { return !rtmp->IsPublishing(kDemoAccount); }, 10s));
    // The server sees the stream end as soon as the connection closes; the window is busy
    // stopping the encoders until the engine's "Closed" is handled, which posts the record.
    ASSERT_TRUE(WaitUntil([&] { return PublishRecord(room->RecordsFile()).has_value(); }, 30s))
        << "the stop was never handled\n"
        << program->Log();
    QuitProgram();
    const std::string saved = ReadTextFile(files + "/user_config.xml");
    EXPECT_NE(saved.find("<OUTRESOLUTION>1280*720</OUTRESOLUTION>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<m_lockMode>1</m_lockMode>"), std::string::npos) << saved;

    // Second run: the dialog built at login applies both again, untouched.
    StartProgram();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return FrameIs({1286, 757});
        },
        5s))
        << "the stored lock did not reach the frame";
    EXPECT_TRUE(desktop->SavePng(*settingsId, ArtefactPath("e2e-settings-after-restart.png")));
    GoLive();
    EXPECT_EQ(StreamSize(rtmp->StreamUrl(kDemoAccount)), "1280,720")
        << "the stored resolution did not reach the engine";

    // Recording on while live: its page, then its option (on that page the option lies where
    // the video page's "sysetting" row lies: both follow a 24-pixel heading).
    ClickSetting(u"recoder_tab");
    std::this_thread::sleep_for(300ms);
    const RECT row = Offset(settingControls[u"sysetting"], kSettingsAt);
    const auto recordingSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(desktop->Click({row.left + 9, (row.top + row.bottom) / 2}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto found = Recordings();
            return found.size() == 1 && std::filesystem::file_size(found[0]) > 0;
        },
        10s))
        << "no recording in " << records;
    EXPECT_TRUE(desktop->SavePng(*settingsId, ArtefactPath("e2e-settings-recording.png")));

    // The RTMP server goes away and comes back in the middle; the broadcast reconnects.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(rtmp->Restart());
    EXPECT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 30s))
        << "the broadcast did not come back\n"
        << program->Log();
    std::this_thread::sleep_for(2s);

    // Killed: the recording plays up to the kill, at the output size, in one file.
    const double recordedFor =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingSince).count();
    program->Signal(SIGKILL);
    program->WaitExit(10s);
    const std::vector<std::string> found = Recordings();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::filesystem::path(found[0]).extension(), ".flv");
    const enginetest::Probe probe = enginetest::ProbeMedia(found[0]);
    ASSERT_TRUE(probe.ok) << found[0];
    std::printf("e2e: recording %.2f s for %.2f s recorded\n", probe.duration, recordedFor);
    EXPECT_EQ(probe.width, 1280);
    EXPECT_EQ(probe.height, 720);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_GE(probe.duration, recordedFor - 1.0);
    EXPECT_LE(probe.duration, recordedFor + 0.5);
}

} // namespace
} // namespace zeltest
