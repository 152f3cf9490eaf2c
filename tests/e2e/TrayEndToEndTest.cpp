// The tray icon, its menu, the hot key and the tally lights as a presenter meets them: the
// program started by its launch link on a real X server with a window manager (openbox) and a
// real tray (trayer, an XEmbed tray), its lights sent by a real broker (mosquitto).

#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "RgbImage.h"
#include "SkinProbe.h"
#include "XDesktop.h"
#include "platform/CXcbGlobalHotKey.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

// XvfbServer and XDesktop are given the same size, so screenshots and clicks share the coordinates
// of the whole screen.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kRtmpPort = 1935; // part of the room's topic only: nothing is broadcast here
// The room's topic: PubUrlPub, Domain, application and stream without their dots.
const std::string kTopic = "127001:" + std::to_string(kRtmpPort) + "live" + kDemoAccount;

const Rgb kRed{255, 59, 59};    // images/红灯.png and the dot of tray icon 137
const Rgb kGreen{43, 212, 107}; // images/绿灯.png and the dot of tray icon 135

// The two values go into the JSON unescaped, so pass plain words such as ON and OFF. Both audio
// fields stay OFF: LightMessage("ON", "OFF") changes nothing but PvwVideoStatus to ON.
std::string LightMessage(const char* pvwVideo, const char* pgmVideo) {
    return std::string(R"({"Cmd":"KOVA_LIGHT_STATUS","Data":{"PvwVideoStatus":")") + pvwVideo +
           R"(","PvwAudioStatus":"OFF","PgmVideoStatus":")" + pgmVideo +
           R"(","PgmAudioStatus":"OFF"}})";
}

// SetUp brings up a whole desktop anew for each test and leaves it at the main window with the
// login dialogs answered. There is no TearDown here: the members' destructors do the cleaning up.
class TrayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // These rectangles come from the skin file laid out at 990x690 and count from the window's
        // own corner. OnScreen adds the window's position later.
        mainControls =
            LayOutSkin(u"MainWnd.xml", {990, 690},
                       {u"minbtn", u"pvwstatuLabel", u"pgmstateLabel", u"pubmsgLabeldown"});
        const auto exitDialog = LayOutSkin(u"exitDlg.xml", {380, 190}, {u"cancel"});
        // A control missing from the skin stops the test here; later it would make the map's at()
        // throw in OnScreen.
        ASSERT_EQ(mainControls.size(), 4u);

        xvfb = XvfbServer::Start(kScreenWidth, kScreenHeight);
        mqtt = MqttBroker::Start();
        ASSERT_TRUE(xvfb && mqtt);
        // The account data carries the same RTMP port as kTopic. Change one without the other and
        // the test would publish on a topic that is not the room's.
        room = RoomService::Start(WriteAccounts(dir, kRtmpPort), dir.File("records.jsonl"));
        ASSERT_TRUE(room);
        desktop = std::make_unique<XDesktop>(std::vector<std::string>{xvfb->Environment()},
                                             kScreenWidth, kScreenHeight);
        // The tray before the window manager: trayer started while openbox is still coming up
        // may never map its panel; openbox adopts a panel that is there.
        tray = ChildProcess::Start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                    "pixel", "--width", "120", "--heighttype", "pixel", "--height",
                                    "32", "--SetDockType", "true"},
                                   {xvfb->Environment()}, dir.File("trayer.log"));
        ASSERT_TRUE(tray);
        const auto panel = desktop->FindWindow("panel", 10s);
        ASSERT_TRUE(panel) << "trayer shows no panel\n" << ReadTextFile(dir.File("trayer.log"));
        windowManager = StartOpenbox({xvfb->Environment()}, dir.File("openbox.log"));
        ASSERT_TRUE(windowManager) << "openbox did not start";
        // Only the id is kept. TrayIcon asks for the panel's rectangle afresh at each poll,
        // because the panel may move or grow.
        trayPanel = *panel;

        // The last moment at which a derived fixture can claim something on the display before the
        // program does; the X server, the tray and the window manager are up by now.
        BeforeTheProgramStarts();
        program = StartDemoProgram(dir.File("files"), *room, *mqtt, {xvfb->Environment()},
                                   dir.File("zelcast.log"));
        ASSERT_TRUE(program);
        mainId = desktop->FindWindow("Zelcast", 30s);
        ASSERT_TRUE(mainId) << "no main window after the launch-link login\n" << Log();
        ASSERT_TRUE(ConfirmLoginDialogs(*desktop));
        exitCancel = exitDialog.begin()->second;
    }

    // Runs inside SetUp, when `program` and `mainId` are still unset, so an override must not use
    // them.
    virtual void BeforeTheProgramStarts() {}

    // Empty before the program exists, so failure messages may call it at any point of SetUp.
    std::string Log() const { return program ? program->Log() : std::string(); }

    // The main window's control in screen coordinates, where the window is now.
    RECT OnScreen(const std::u16string& control) const {
        // The position is asked from the server at each call. A window without geometry gives an
        // empty rectangle at 0,0.
        const auto frame = desktop->Geometry(*mainId);
        return frame ? Offset(mainControls.at(control), {frame->left, frame->top}) : RECT{};
    }
    // Goes by the exact title and not by mainId, so it also notices a window that came back under
    // another id. The short limit keeps each poll quick.
    bool MainWindowShown() const { return desktop->FindWindow("Zelcast", 100ms).has_value(); }
    // The icon's window once trayer has docked it in its panel (before that it is a window of
    // its own elsewhere). xdotool finds it by its class, not by its name.
    std::optional<RECT> TrayIcon() const {
        // Holds the last candidate looked at, even one that was rejected, so it counts only when
        // the wait below succeeds.
        std::optional<RECT> docked;
        const auto inPanel = [&] {
            const auto panel = desktop->Geometry(trayPanel);
            const RunResult found =
                ChildProcess::Run({"xdotool", "search", "--onlyvisible", "--class", "zelcast"}, 5s,
                                  {xvfb->Environment()});
            std::istringstream ids(found.output);
            // xdotool prints one window id per line. The loop ends at once when nothing was found
            // or the panel has no geometry, and the next poll tries again.
            for (unsigned long id = 0; panel && ids >> id;) {
                docked = desktop->Geometry(id);
                // The icon must lie wholly inside the panel, and shared edges count as inside. In
                // a panel from 1160,768 to 1280,800, an icon from 1160,768 to 1192,800 is docked;
                // one at 0,0 is not.
                if (docked && docked->left >= panel->left && docked->top >= panel->top &&
                    docked->right <= panel->right && docked->bottom <= panel->bottom) {
                    return true;
                }
            }
            return false;
        };
        return WaitUntil(inPanel, 10s) ? docked : std::nullopt;
    }
    bool Publish(const std::string& payload) const {
        // With QoS 1 mosquitto_pub waits for the broker's acknowledgement. Exit code 0 therefore
        // means that the broker has the message, not that the program has shown it, so callers go
        // on to watch the pixels.
        return ChildProcess::Run({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                  std::to_string(mqtt->Port()), "-q", "1", "-t", kTopic, "-m",
                                  payload},
                                 10s)
                   .exitCode == 0;
    }
    // Takes a new screenshot at each call. A failed one gives -1, so a wait for a light to come on
    // just goes on polling.
    int Pixels(const RECT& area, Rgb colour) const {
        const RgbImage screen = desktop->Grab();
        return screen.Empty() ? -1 : screen.Count(area, colour, 40);
    }
    std::string AccountFile() const {
        return ReadTextFile(dir.File("files") + "/usr/" + kDemoAccount);
    }

    // Declared first and so destroyed last: the programs below keep their files and logs in it.
    TempDir dir{"zeltraye2e"};
    std::map<std::u16string, RECT> mainControls;
    RECT exitCancel{};
    unsigned long trayPanel = 0;
    // The order of these members matters. They are destroyed from the bottom up: the program
    // first, then the tray and the window manager, then the services it talks to, and the X server
    // after all its clients.
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<MqttBroker> mqtt;
    std::unique_ptr<RoomService> room;
    std::unique_ptr<XDesktop> desktop;
    std::unique_ptr<ChildProcess> windowManager;
    std::unique_ptr<ChildProcess> tray;
    std::unique_ptr<ChildProcess> program;
    // OnScreen works by this id, so it has to be looked up again after anything that could give
    // the main window a new one.
    std::optional<unsigned long> mainId;
};

// One run through the icon's uses: hide, show by a left click, menu by a right click, exit item.
// The question is answered with cancel, so the program must outlive the test's last step.
TEST_F(TrayEndToEnd, HidesToTheTrayComesBackOnAClickAndExitsFromTheTrayMenu) {
    // Taken once and used for both clicks below, which relies on the icon keeping its place in the
    // panel.
    const auto icon = TrayIcon();
    ASSERT_TRUE(icon) << "the icon is not in the tray\n" << Log();

    ASSERT_TRUE(desktop->Click(Centre(OnScreen(u"minbtn"))));
    ASSERT_TRUE(WaitUntil([&] { return !MainWindowShown(); }, 5s)) << "minbtn did not hide";
    ASSERT_TRUE(TrayIcon()) << "the icon left the tray";

    ASSERT_TRUE(desktop->Click(Centre(*icon)));
    ASSERT_TRUE(WaitUntil([&] { return MainWindowShown(); }, 5s)) << "a click did not show it";
    // The window may have come back under another id, so the stored one is renewed.
    mainId = desktop->FindWindow("Zelcast", 1s);
    ASSERT_TRUE(mainId);

    // One xdotool run does three things in order: it moves the pointer, waits 0.2 s and presses
    // button 3, the right one.
    ASSERT_TRUE(
        // No --sync: the pointer is there already, and --sync would wait for it to move.
        ChildProcess::Run({"xdotool", "mousemove", std::to_string(Centre(*icon).x),
                           std::to_string(Centre(*icon).y), "sleep", "0.2", "click", "3"},
                          10s, {xvfb->Environment()})
            .exitCode == 0);
    const auto menu = desktop->FindWindow("Menu", 5s);
    ASSERT_TRUE(menu) << "a right click opened no menu";
    const auto menuRect = desktop->Geometry(*menu);
    ASSERT_TRUE(menuRect);
    // Screen y grows downwards, so a smaller bottom is higher up. With the icon ending at 800, a
    // menu ending at 790 passes, while one dropping below the icon would run off the screen.
    EXPECT_LE(menuRect->bottom, icon->bottom) << "the menu opens above the pointer";
    ASSERT_TRUE(desktop->Click(Centre(*menuRect))); // its one item, "menu_exit"
    const auto question = desktop->FindWindow("EDLG", 5s);
    ASSERT_TRUE(question) << "the exit item asked nothing";
    // Saved before the answer, since the dialog is gone afterwards.
    desktop->SavePng(*question, ArtefactPath("e2e-tray-exit.png"));
    const auto questionRect = desktop->Geometry(*question);
    ASSERT_TRUE(questionRect);
    // exitCancel counts from the dialog's corner, so the dialog's place on the screen is added
    // first.
    ASSERT_TRUE(
        desktop->Click(Centre(Offset(exitCancel, {questionRect->left, questionRect->top}))));
    // The question has to be gone before the check below means anything: until then the program
    // has not acted on the answer.
    ASSERT_TRUE(WaitUntil([&] { return !desktop->FindWindow("EDLG", 100ms); }, 5s));
    EXPECT_TRUE(program->Running()) << "cancelled: the program goes on";
}

TEST_F(TrayEndToEnd, HotKeyFlipsShowLocalRecordOfTheAccount) {
    // The first press must switch the setting on, so it may not be on already. A missing entry and
    // a 0 both count as off.
    ASSERT_EQ(AccountFile().find("ShowLocalRecord=1"), std::string::npos);
    const auto pressHotKey = [&] { return desktop->Key("shift+F11"); };
    ASSERT_TRUE(pressHotKey());
    EXPECT_TRUE(
        WaitUntil([&] { return AccountFile().find("ShowLocalRecord=1") != std::string::npos; }, 5s))
        << AccountFile() << Log();
    // Pressed only after the wait for the first change, so that the two presses are seen as two
    // flips. The entry must now be there with a 0, not merely be absent.
    ASSERT_TRUE(pressHotKey());
    EXPECT_TRUE(
        WaitUntil([&] { return AccountFile().find("ShowLocalRecord=0") != std::string::npos; }, 5s))
        << AccountFile();
}

// Four states in a row: preview, programme, broker lost, broker back. Each starts from the lights
// the one before it left, so the steps cannot be reordered.
TEST_F(TrayEndToEnd, ProgrammeLightTurnsRedGreysWithoutTheBrokerAndFollowsItBack) {
    const auto icon = TrayIcon();
    ASSERT_TRUE(icon) << Log();
    // Both rectangles are worked out once; nothing in this test moves the window.
    const RECT preview = OnScreen(u"pvwstatuLabel");
    const RECT programme = OnScreen(u"pgmstateLabel");

    // Preview first, until it shows: then the subscription is in place.
    ASSERT_TRUE(WaitUntil(
        [&] { return Publish(LightMessage("ON", "OFF")) && Pixels(preview, kGreen) > 20; }, 20s))
        << "the preview light never lit\n"
        << Log();
    // Not waited for: by the time the label shows green, the icon must have changed too.
    EXPECT_GT(Pixels(*icon, kGreen), 10) << "tray icon 135";

    // Sent once, not in the polling loop, so the time limit below measures this one message.
    ASSERT_TRUE(Publish(LightMessage("ON", "ON")));
    // The clock starts when mosquitto_pub has exited, so its own start-up is not counted.
    const auto published = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return Pixels(programme, kRed) > 20; }, 1s))
        << "the programme light is not red within a second";
    // The time includes the polling and the screenshots, so the light itself was no slower than
    // this.
    std::printf("e2e: programme light red %lld ms after the message was published\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - published)
                                           .count()));
    // Both videos are ON in the message, yet only programme may be lit. Up to 5 matching pixels
    // are let pass.
    EXPECT_LE(Pixels(preview, kGreen), 5) << "the preview light goes grey under programme";
    EXPECT_GT(Pixels(*icon, kRed), 10) << "tray icon 137";
    desktop->SavePng(*mainId, ArtefactPath("e2e-tally-red.png"));

    mqtt->Stop();
    const auto stopped = std::chrono::steady_clock::now();
    // The label and the icon must both have lost their red in the same screen state, within one
    // shared limit.
    EXPECT_TRUE(
        WaitUntil([&] { return Pixels(programme, kRed) <= 5 && Pixels(*icon, kRed) <= 5; }, 2s))
        << "the lights are not grey within 2 s of losing the broker";
    std::printf("e2e: lights grey %lld ms after the broker stopped\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - stopped)
                                           .count()));
    const RECT notice = OnScreen(u"pubmsgLabeldown");
    EXPECT_GT(Pixels(notice, Rgb{241, 59, 59}), 20) << "no note that the lights are unknown";

    // The broker comes back; the client reconnects by itself and the next message counts.
    ASSERT_TRUE(mqtt->Restart());
    // Published anew at each poll, because a message sent before the client has subscribed again
    // is lost: it is not retained. The red was seen to go out above, so red here comes from a new
    // message.
    EXPECT_TRUE(WaitUntil(
        [&] { return Publish(LightMessage("OFF", "ON")) && Pixels(programme, kRed) > 20; }, 40s))
        << "no light after the broker came back\n"
        << Log();
    EXPECT_LE(Pixels(notice, Rgb{241, 59, 59}), 5) << "the note stays after the lights came back";
}

// Resident memory of a process in KiB, -1 when unknown.
long ResidentKib(pid_t pid) {
    std::istringstream status(ReadTextFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmRSS:   51234 kB". Skipping its 6 characters of label leaves
        // strtol the blanks, which it passes over, and the number, after which it stops.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// A flood of light messages on the room's topic: the window keeps one waiting update, the
// newest, so memory stays, a click still acts and SIGTERM still ends the program soon.
TEST_F(TrayEndToEnd, FloodOfLightMessagesLeavesMemoryClicksAndExitAlone) {
    const RECT preview = OnScreen(u"pvwstatuLabel");
    const RECT programme = OnScreen(u"pgmstateLabel");
    ASSERT_TRUE(WaitUntil(
        [&] { return Publish(LightMessage("ON", "OFF")) && Pixels(preview, kGreen) > 20; }, 20s))
        << Log();
    // Measured after the first light has shown, so that start-up, login and subscription are not
    // counted as growth.
    const long before = ResidentKib(program->Pid());
    ASSERT_GT(before, 0);

    std::string lines;
    // Neighbouring messages differ, so each is a change of the preview light: OFF at 0, ON at 1,
    // and so on to ON at 299999. Programme stays OFF throughout, so red can only come from the
    // message sent after the flood.
    for (int i = 0; i < 300000; ++i) {
        lines += LightMessage(i % 2 == 0 ? "OFF" : "ON", "OFF") + "\n";
    }
    const std::string file = dir.File("flood");
    ASSERT_TRUE(WriteTextFile(file, lines));
    // The -l option sends each line of its input as a message of its own, and the shell is there
    // for the redirection. QoS 0 has no acknowledgements to slow the flood down.
    auto flood = ChildProcess::Start({"sh", "-c",
                                      "mosquitto_pub -h 127.0.0.1 -p " +
                                          std::to_string(mqtt->Port()) + " -q 0 -t '" + kTopic +
                                          "' -l < " + file},
                                     {}, dir.File("flood.log"));
    ASSERT_TRUE(flood);
    ASSERT_TRUE(flood->WaitExit(120s)) << ReadTextFile(dir.File("flood.log"));
    // The broker may drop some of a QoS 0 flood; the message after it is the newest state.
    long peak = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Sampled at each poll, so a rise while the program works off its backlog is caught
            // even if the memory is given back later.
            peak = std::max(peak, ResidentKib(program->Pid()));
            return Publish(LightMessage("OFF", "ON")) && Pixels(programme, kRed) > 20;
        },
        60s))
        << "the newest state never showed";
    const long grown = std::max(peak, ResidentKib(program->Pid())) - before;
    std::printf("e2e: 300000 light messages raised resident memory by %ld KiB at most\n", grown);
    // The limit is 30720 KiB. A message is about 127 bytes, so keeping the text of all 300000
    // would take some 37000 KiB and go over it.
    EXPECT_LE(grown, 30 * 1024) << "resident memory grew by the flood";

    // While a second, longer flood goes on: a click, then SIGTERM.
    auto again = ChildProcess::Start({"sh", "-c",
                                      "for i in 1 2 3 4 5 6 7 8; do cat " + file +
                                          "; done | mosquitto_pub -h 127.0.0.1 -p " +
                                          std::to_string(mqtt->Port()) + " -q 0 -t '" + kTopic +
                                          "' -l"},
                                     {}, dir.File("flood2.log"));
    // Eight passes over the file make 2400000 messages.
    ASSERT_TRUE(again);
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(desktop->Click(Centre(OnScreen(u"minbtn"))));
    EXPECT_TRUE(WaitUntil([&] { return !MainWindowShown(); }, 5s)) << "a click did not act";
    const auto clicked = std::chrono::steady_clock::now() - since;
    // Read before the signal is sent and only printed, so the output tells whether the click was
    // really timed under load.
    const bool floodOn = again->Running();
    since = std::chrono::steady_clock::now();
    // The window is hidden by now, so the program has to end from the tray.
    program->Signal(SIGTERM);
    EXPECT_TRUE(program->WaitExit(10s)) << "still running 10 s after SIGTERM";
    std::printf("e2e: a click acted in %lld ms, SIGTERM ended the program in %lld ms (flood %s)\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(clicked).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - since)
                                           .count()),
                floodOn ? "still going" : "over");
}

// Another program holds Shift+F11 when this one starts.
class TrayEndToEndHotKeyTaken : public TrayEndToEnd {
protected:
    void BeforeTheProgramStarts() override {
        // Register is given no display name, so the test process itself needs DISPLAY. The child
        // programs get theirs through their own environment lists.
        setenv("DISPLAY", xvfb->Display().c_str(), 1);
        // The same combination that the tests press as "shift+F11". X lets one client grab a key
        // combination, so whoever comes second is refused.
        ASSERT_TRUE(otherProgram.Register(MOD_SHIFT, VK_F11, [this] { ++otherPresses; }));
    }
    // The environment belongs to the whole test process, and a leftover DISPLAY would name this
    // server in later tests.
    void TearDown() override { unsetenv("DISPLAY"); }

    CXcbGlobalHotKey otherProgram;
    // Atomic, so that the callback may count on another thread than the one that waits for it.
    std::atomic<int> otherPresses{0};
};

TEST_F(TrayEndToEndHotKeyTaken, ProgramGoesOnWithoutTheHotKeyAndSaysSoOnce) {
    ASSERT_TRUE(desktop->Key("shift+F11"));
    // The press must reach its first holder, which shows that the program's start did not take the
    // key away.
    ASSERT_TRUE(WaitUntil([&] { return otherPresses.load() == 1; }, 5s));
    const std::string log = Log();
    const std::string said = "Shift+F11 is held by another program";
    ASSERT_NE(log.find(said), std::string::npos) << log;
    // The second search starts one character after the first hit, so it finds only a repetition.
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << "said more than once";
    // Neither value may have been written: the press must not have reached the program at all.
    EXPECT_EQ(AccountFile().find("ShowLocalRecord"), std::string::npos);
    EXPECT_TRUE(program->Running());
    EXPECT_TRUE(MainWindowShown());
}

} // namespace
} // namespace zeltest
