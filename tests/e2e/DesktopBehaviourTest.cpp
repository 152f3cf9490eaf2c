// The program as a Linux desktop expects it, with and without a window manager: its questions
// open above the main window and Escape answers them as "cancel", the capture frame stays
// above the main window, Enter logs in from the login window, and a SIGTERM while live leaves
// through the exit path (broadcast recorded, settings saved, crash reporter told).

#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "ProgramPeers.h"
#include "SkinProbe.h"
#include "XDesktop.h"
#include "XStacking.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iterator>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

POINT Centre(const RECT& rect, POINT origin) {
    return POINT{origin.x + (rect.left + rect.right) / 2, origin.y + (rect.top + rect.bottom) / 2};
}

std::string Describe(const std::vector<std::string>& titles) {
    std::string text;
    for (const std::string& title : titles) {
        text += "[" + title + "] ";
    }
    return text + "(bottom to top)";
}

struct DesktopCase {
    const char* name;
    bool windowManager;
};

class DesktopBehaviour : public ::testing::TestWithParam<DesktopCase>, protected ProgramPeers {
protected:
    DesktopBehaviour() : ProgramPeers("zeldesk") {}

    void SetUp() override {
        mainControls = LayOutSkin(
            u"MainWnd.xml", {990, 690},
            {u"closebtn", u"alteraccount", u"startPubBtn", u"slidervolume", u"pubtimeLabel"});
        login = LayOutSkin(u"login.xml", {380, 460}, {u"editUser"});
        ASSERT_EQ(mainControls.size(), 5u);
        ASSERT_TRUE(StartPeers(1600, 1000));
        desktop =
            std::make_unique<XDesktop>(std::vector<std::string>{xvfb->Environment()}, 1600, 1000);
        if (GetParam().windowManager) {
            windowManager = StartOpenbox({xvfb->Environment()}, dir.File("openbox.log"));
            ASSERT_TRUE(windowManager);
        }
    }

    void StartProgram(bool launchLink) {
        std::vector<std::string> env = PeerEnvironment();
        env.push_back("XDG_RUNTIME_DIR=" + dir.Path());
        std::vector<std::string> args;
        if (launchLink) {
            args.push_back(DemoLaunchLink());
        }
        program = StartProgramAtLogin(files, *room, *mqtt, env, dir.File("zelcast.log"), args);
        ASSERT_TRUE(program);
    }

    // After a launch-link login: the main window's origin, with the settings dialog and the
    // first-run guidance gone.
    std::optional<POINT> OpenMainWindow() {
        StartProgram(true);
        mainId = desktop->FindWindow("Zelcast", 30s);
        if (!mainId) {
            return std::nullopt;
        }
        const auto rect = desktop->Geometry(*mainId);
        if (!rect) {
            return std::nullopt;
        }
        const POINT origin{rect->left, rect->top};
        const bool dismissed = ConfirmLoginDialogs(*desktop);
        return dismissed ? std::optional<POINT>(origin) : std::nullopt;
    }

    std::string Log() const { return program ? program->Log() : std::string(); }
    std::string Display() const { return xvfb->Display(); }

    const std::string files = dir.File("files");
    std::map<std::u16string, RECT> mainControls;
    std::map<std::u16string, RECT> login;
    std::unique_ptr<ChildProcess> windowManager;
    std::unique_ptr<XDesktop> desktop;
    std::unique_ptr<ChildProcess> program;
    std::optional<unsigned long> mainId;
};

TEST_P(DesktopBehaviour, QuestionsOpenAboveTheMainWindowAndEscapeCancelsThem) {
    const auto origin = OpenMainWindow();
    ASSERT_TRUE(origin) << Log();
    // Ten questions in a row, exit and switch-account by turns: each is the top window, above
    // the main window; Escape answers "cancel" and the program goes on.
    for (int round = 0; round < 10; ++round) {
        const std::u16string button = round % 2 == 0 ? u"closebtn" : u"alteraccount";
        // A click while the last question is still going can be lost: press again.
        ASSERT_TRUE(WaitUntil(
            [&] {
                desktop->Click(Centre(mainControls[button], *origin));
                return desktop->FindWindow("EDLG", 1s).has_value();
            },
            10s))
            << "round " << round << "\n"
            << Log();
        std::vector<std::string> titles;
        EXPECT_TRUE(WaitUntil(
            [&] {
                titles = StackedTitles(Display());
                // A window manager has a window of its own.
                std::vector<std::string> ours;
                std::copy_if(titles.begin(), titles.end(), std::back_inserter(ours),
                             [](const std::string& title) { return title != "Openbox"; });
                const bool onTop = !ours.empty() && ours.back() == "EDLG";
                return onTop && StackedAbove(titles, "EDLG", "Zelcast");
            },
            3s))
            << "round " << round << ": " << Describe(titles);
        if (round == 1) {
            // The question gone from the screen (unmapped behind the program's back): a press
            // on the main window it blocks brings it back.
            const auto question = desktop->FindWindow("EDLG", 1s);
            ASSERT_TRUE(question);
            ASSERT_EQ(
                ChildProcess::Run({"xdotool", "windowunmap", "--sync", std::to_string(*question)},
                                  5s, {xvfb->Environment()})
                    .exitCode,
                0);
            EXPECT_TRUE(WaitUntil(
                [&] {
                    desktop->Click(Centre(mainControls[u"pubtimeLabel"], *origin));
                    return desktop->FindWindow("EDLG", 500ms).has_value();
                },
                10s))
                << "the hidden question did not come back";
        }
        if (round == 0) {
            // A window manager learns the question's owner (transient-for).
            EXPECT_NE(ChildProcess::Run({"xprop", "-name", "EDLG", "WM_TRANSIENT_FOR"}, 5s,
                                        {xvfb->Environment()})
                          .output.find("window id"),
                      std::string::npos);
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                desktop->Key("Escape");
                return !desktop->FindWindow("EDLG", 300ms);
            },
            5s))
            << "round " << round << ": Escape left the question up";
        ASSERT_TRUE(program->Running()) << "Escape ended the program in round " << round;
        ASSERT_TRUE(desktop->FindWindow("Zelcast", 1s)) << "the main window went";
    }

    // The capture frame (topmost) stays above the main window after a click on it.
    ASSERT_TRUE(desktop->FindWindow("CaptureDlg", 5s));
    ASSERT_TRUE(desktop->Click(Centre(mainControls[u"pubtimeLabel"], *origin)));
    std::vector<std::string> titles;
    EXPECT_TRUE(WaitUntil(
        [&] {
            titles = StackedTitles(Display());
            return StackedAbove(titles, "CaptureDlg", "Zelcast");
        },
        3s))
        << Describe(titles);
}

TEST_P(DesktopBehaviour, EnterInTheLoginWindowLogsIn) {
    StartProgram(false);
    const auto loginId = desktop->FindWindow("登录", 30s);
    ASSERT_TRUE(loginId) << Log();
    const auto rect = desktop->Geometry(*loginId);
    ASSERT_TRUE(rect);
    ASSERT_TRUE(desktop->Click(Centre(login[u"editUser"], {rect->left, rect->top})));
    // Tab leads from the account to the password; Enter in the password logs in.
    ASSERT_TRUE(desktop->Type(kDemoAccount));
    ASSERT_TRUE(desktop->Key("Tab"));
    ASSERT_TRUE(desktop->Type("zeldemo"));
    ASSERT_TRUE(desktop->Key("Return"));
    EXPECT_TRUE(desktop->FindWindow("Zelcast", 20s)) << "no login after Enter\n"
                                                     << Log() << ReadTextFile(room->RequestsFile());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopBehaviour,
                         ::testing::Values(DesktopCase{"NoWindowManager", false},
                                           DesktopCase{"Openbox", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A desktop logout or `kill` while live: the exit path runs within two seconds.
class SignalledWhileLive : public DesktopBehaviour {};

TEST_P(SignalledWhileLive, SigtermStopsRecordsSavesAndExitsWithinTwoSeconds) {
    const auto origin = OpenMainWindow();
    ASSERT_TRUE(origin) << Log();
    // The volume set in this session: a click on the slider's left part lowers it from 80.
    const RECT slider = mainControls[u"slidervolume"];
    const POINT quarter{origin->x + slider.left + (slider.right - slider.left) / 4,
                        origin->y + (slider.top + slider.bottom) / 2};
    ASSERT_TRUE(desktop->Click(quarter));
    ASSERT_TRUE(desktop->Click(Centre(mainControls[u"startPubBtn"], *origin)));
    ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s)) << Log();
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadTextFile(files + "/DUMP.ini").find("OnPub") != std::string::npos; }, 10s));

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(program->Signal(SIGTERM));
    const std::optional<int> status = program->WaitExit(5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - signalled);
    ASSERT_TRUE(status.has_value()) << Log();
    std::printf("desktop: exit after SIGTERM while live took %lld ms\n",
                static_cast<long long>(took.count()));
    EXPECT_LT(took, 2s) << Log();
    EXPECT_EQ(*status, 0) << Log();

    EXPECT_TRUE(PublishRecord(room->RecordsFile()).has_value()) << "no publish record\n" << Log();
    EXPECT_NE(ReadTextFile(files + "/DUMP.ini").find("NoPub"), std::string::npos)
        << ReadTextFile(files + "/DUMP.ini");
    const std::string config = ReadTextFile(files + "/user_config.xml");
    const size_t at = config.find("VOLUME");
    ASSERT_NE(at, std::string::npos) << config;
    const int volume = std::atoi(config.c_str() + config.find_first_of("0123456789", at));
    EXPECT_LT(volume, 80) << "the session's volume was not saved\n" << config;
}

INSTANTIATE_TEST_SUITE_P(Desktops, SignalledWhileLive,
                         ::testing::Values(DesktopCase{"NoWindowManager", false}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace zeltest
