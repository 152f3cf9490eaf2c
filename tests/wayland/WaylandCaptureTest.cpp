// The engine's screen capture on a Wayland desktop, end to end: a private headless session
// (sway, PipeWire, the screen-cast portal and its test backend) shows a known picture; the
// publish tool broadcasts it to nginx-rtmp through the portal, and the stream is read back.
// Runs as an unprivileged user (scripts/test_wayland.sh).

#include "EngineTestPeers.h"
#include "PeerHarness.h"
#include "RecordingNotify.h"
#include "WaylandSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using enginetest::AverageColour;
using enginetest::Colour;

constexpr const char* kBlue = "color=c=0x3060c0:s=1280x720:rate=30";
// Left half a red, right half a green (unsaturated: H.264 clips the pure ones).
constexpr const char* kHalves = "color=c=0xc04040:s=640x720:rate=30[a];"
                                "color=c=0x40c040:s=640x720:rate=30[b];[a][b]hstack[out0]";

std::string ProgramFolder() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path(self, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// The publish tool beside this program (scripts/test_wayland.sh copies both), with the
// engine in ../lib.
std::string Tool() {
    return ProgramFolder() + "/rtmpcastrel-publish";
}

bool Near(const Colour& c, int r, int g, int b) {
    const int tolerance = 24; // H.264 and 4:2:0 colour
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance &&
           std::abs(c.b - b) <= tolerance;
}

std::string Describe(const Colour& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class WaylandCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0) {
            GTEST_SKIP() << "sway refuses root: scripts/test_wayland.sh runs this as a user";
        }
        m_rtmp = zeltest::RtmpServer::Start();
        ASSERT_NE(m_rtmp, nullptr);
    }

    // windowCast: the screen casts come from the test backend that offers one window.
    void StartSession(const char* picture, const std::string& chooser = "", bool windowCast = false) {
        zeltest::WaylandSession::Options options;
        options.picture = picture;
        options.chooser = chooser;
        if (windowCast) {
            options.windowCast = ProgramFolder() + "/zel-window-cast";
        }
        m_session = zeltest::WaylandSession::Start(options);
        ASSERT_NE(m_session, nullptr);
    }

    // A chooser that grants the output the first time and refuses every later time,
    // counting how often it is asked.
    std::string GrantOnceChooser() {
        const std::string script = m_dir.File("chooser.sh");
        zeltest::WriteTextFile(script, "#!/bin/sh\necho asked >> " + AskedFile() +
                                           "\n[ \"$(wc -l < " + AskedFile() +
                                           ")\" -le 1 ] || exit 1\necho HEADLESS-1\n");
        chmod(script.c_str(), 0700);
        return script;
    }
    std::string RefusingChooser() {
        const std::string script = m_dir.File("refuse.sh");
        zeltest::WriteTextFile(script, "#!/bin/sh\necho asked >> " + AskedFile() + "\nexit 1\n");
        chmod(script.c_str(), 0700);
        return script;
    }
    std::string AskedFile() const { return m_dir.File("asked"); }
    int TimesAsked() const {
        const std::string asked = zeltest::ReadTextFile(AskedFile());
        return int(std::count(asked.begin(), asked.end(), '\n'));
    }
    std::string TokenFile() const { return m_dir.File("screencast_token"); }

    // The session's screen-cast backend (the wlr one, or the window's).
    pid_t Backend() const {
        return std::atoi(zeltest::ReadTextFile(m_session->Dir().File("portal-backend.pid")).c_str());
    }
    static bool Told(const zeltest::ChildProcess& tool, const std::string& status) {
        const std::vector<std::string> statuses = enginetest::StatusLines(tool.Log());
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }

    // The engine in this process, as the program loads it, in the session's environment.
    IRtmpPublishManager* LoadEngine(enginetest::RecordingNotify* notify) {
        for (const std::string& entry : ToolEnvironment()) {
            const size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        void* library = dlopen((ProgramFolder() + "/../lib/libRtmpCastrel.so").c_str(), RTLD_NOW);
        EXPECT_NE(library, nullptr) << dlerror();
        auto create = library ? reinterpret_cast<CreateRtmpPublishManagerFn>(
                                    dlsym(library, kCreateRtmpPublishManagerSymbol))
                              : nullptr;
        return create ? create(notify) : nullptr;
    }
    // How often the window backend logged `what` ("granted a window", ...).
    int BackendTold(const std::string& what) const {
        const std::string log = zeltest::ReadTextFile(m_session->Dir().File("window-cast.log"));
        int count = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            ++count;
        }
        return count;
    }

    std::vector<std::string> ToolEnvironment() const {
        std::vector<std::string> env = m_session->Environment();
        env.push_back("ZEL_SCREENCAST_TOKEN_FILE=" + TokenFile());
        return env;
    }

    // A second of the live stream read back from the server: its average colour.
    Colour LiveColour(const std::string& stream, const std::string& name) {
        const std::string copy = m_dir.File(name + ".flv");
        const zeltest::RunResult read = zeltest::ChildProcess::Run(
            {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", m_rtmp->StreamUrl(stream), "-c",
             "copy", "-t", "2", copy},
            20s);
        EXPECT_EQ(read.exitCode, 0) << read.output;
        return AverageColour(copy, 1.0);
    }

    // Broadcasts `stream` with `options` and reads a second of it back from the server;
    // the average colour of that second (all -1 when nothing came).
    Colour BroadcastColour(const std::string& stream, const std::vector<std::string>& options) {
        std::vector<std::string> argv = {Tool(), "--url", m_rtmp->Url() + "/live", "--stream",
                                         stream, "--mic", "none", "--seconds", "8", "--keyint", "15"};
        argv.insert(argv.end(), options.begin(), options.end());
        auto tool = zeltest::ChildProcess::Start(argv, ToolEnvironment(), m_dir.File(stream + ".log"));
        if (!tool || !zeltest::WaitUntil([&] { return m_rtmp->IsPublishing(stream); }, 10s)) {
            ADD_FAILURE() << "not published\n" << (tool ? tool->Log() : "");
            return {};
        }
        const Colour colour = LiveColour(stream, stream);
        tool->Stop();
        m_lastLog = tool->Log();
        return colour;
    }

    zeltest::TempDir m_dir{"zelwlt"};
    std::unique_ptr<zeltest::RtmpServer> m_rtmp;
    std::unique_ptr<zeltest::WaylandSession> m_session;
    std::string m_lastLog;
};

TEST_F(WaylandCapture, TheMonitorReachesTheStreamAndTheGrantIsKeptPrivately) {
    StartSession(kBlue);
    const Colour seen = BroadcastColour("monitor", {"--size", "640x360"});
    EXPECT_TRUE(Near(seen, 0x30, 0x60, 0xc0)) << Describe(seen) << "\n" << m_lastLog;
    EXPECT_FALSE(zeltest::ReadTextFile(TokenFile()).empty());
    EXPECT_EQ(ModeOf(TokenFile()), mode_t(0600));
}

TEST_F(WaylandCapture, TheRectangleIsCutFromTheMonitor) {
    StartSession(kHalves);
    const Colour left = BroadcastColour("left", {"--rect", "40,40,320,180", "--size", "320x180"});
    EXPECT_TRUE(Near(left, 0xc0, 0x40, 0x40)) << Describe(left) << "\n" << m_lastLog;
    const Colour right = BroadcastColour("right", {"--rect", "900,500,320,180", "--size", "320x180"});
    EXPECT_TRUE(Near(right, 0x40, 0xc0, 0x40)) << Describe(right) << "\n" << m_lastLog;
    const std::vector<std::string> statuses = enginetest::StatusLines(m_lastLog);
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Video.Capture.WholeMonitor"),
              statuses.end())
        << "the monitor's place is known here: no whole-monitor notice";
}

TEST_F(WaylandCapture, TheRegionFollowsTheCaptureFrameWhileLive) {
    StartSession(kHalves);
    enginetest::RecordingNotify notify;
    IRtmpPublishManager* engine = LoadEngine(&notify);
    ASSERT_NE(engine, nullptr);
    engine->SelectAudioDevice(-1);
    engine->SetVideoParams(320, 180, 30, 300000, 0, 15);
    engine->SetCaptureRect(0, 320, 180, 40, 40);
    engine->SetPublishUrl(m_rtmp->Url().c_str(), "live", "moving");
    ASSERT_TRUE(engine->Start());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return m_rtmp->IsPublishing("moving"); }, 10s));
    const Colour before = LiveColour("moving", "before");
    engine->SetCaptureRect(0, 320, 180, 900, 500); // the frame moved onto the green half
    const Colour after = LiveColour("moving", "after");
    engine->Stop();
    engine->Release();
    EXPECT_TRUE(Near(before, 0xc0, 0x40, 0x40)) << Describe(before);
    EXPECT_TRUE(Near(after, 0x40, 0xc0, 0x40)) << Describe(after);
}

TEST_F(WaylandCapture, TheNextBroadcastAndARestartUseTheKeptGrant) {
    StartSession(kBlue, GrantOnceChooser());
    // Each broadcast is a new process: the second is a restart of the program.
    const Colour first = BroadcastColour("first", {"--size", "640x360"});
    EXPECT_TRUE(Near(first, 0x30, 0x60, 0xc0)) << Describe(first) << "\n" << m_lastLog;
    ASSERT_EQ(TimesAsked(), 1);
    const Colour second = BroadcastColour("second", {"--size", "640x360"});
    EXPECT_TRUE(Near(second, 0x30, 0x60, 0xc0)) << Describe(second) << "\n" << m_lastLog;
    EXPECT_EQ(TimesAsked(), 1) << "the chooser (which now refuses) was asked again";
}

TEST_F(WaylandCapture, AShareTheDesktopEndsIsToldAndTheBroadcastGoesOn) {
    StartSession(kBlue);
    auto tool = zeltest::ChildProcess::Start(
        {Tool(), "--url", m_rtmp->Url() + "/live", "--stream", "lost", "--mic", "none",
         "--seconds", "10", "--size", "640x360", "--keyint", "15"},
        ToolEnvironment(), m_dir.File("lost.log"));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return m_rtmp->IsPublishing("lost"); }, 10s));
    // The first pictures have come once the stream carries the monitor's colour.
    EXPECT_TRUE(Near(LiveColour("lost", "lost-before"), 0x30, 0x60, 0xc0));
    // The desktop ends the share (its screen-cast service goes away, taking the stream).
    ASSERT_GT(Backend(), 0);
    ASSERT_EQ(kill(Backend(), SIGTERM), 0);
    const std::optional<int> exit = tool->WaitExit(20s);
    ASSERT_TRUE(exit.has_value()) << tool->Log();
    EXPECT_TRUE(Told(*tool, "Video.Capture.Error")) << tool->Log();
    EXPECT_NE(tool->Log().find("summary: published=yes"), std::string::npos) << tool->Log();
}

// The test backend's one window is orange and its monitor blue, as is the redrawing window
// that covers the whole output: an orange stream is the window's own picture.
TEST_F(WaylandCapture, AWindowChosenThroughThePortalIsSharedAloneAndItsClosingIsTold) {
    StartSession(kBlue, "", true);
    enginetest::RecordingNotify notify;
    IRtmpPublishManager* engine = LoadEngine(&notify);
    ASSERT_NE(engine, nullptr);
    engine->SelectAudioDevice(-1);
    engine->SetVideoParams(320, 180, 30, 300000, 0, 15);
    engine->SetPublishUrl(m_rtmp->Url().c_str(), "live", "window");
    engine->SetCaptureWindow(kDesktopChosenWindow);
    ASSERT_TRUE(engine->Start());
    ASSERT_TRUE(zeltest::WaitUntil([&] { return m_rtmp->IsPublishing("window"); }, 10s));
    const Colour shared = LiveColour("window", "window-shared");
    EXPECT_TRUE(Near(shared, 0xe0, 0x80, 0x20)) << Describe(shared) << "\n" << m_session->Log();
    // The window's grant is kept on its own; the monitor was never asked for.
    EXPECT_EQ(ModeOf(TokenFile() + ".window"), mode_t(0600));

    ASSERT_EQ(kill(Backend(), SIGUSR1), 0); // the window closes
    EXPECT_TRUE(zeltest::WaitUntil([&] { return notify.CountStatus("Video.Capture.Error") == 1; }, 10s));
    // The last picture of the window stays on air: no silent switch to the desktop.
    const Colour closed = LiveColour("window", "window-closed");
    EXPECT_TRUE(Near(closed, 0xe0, 0x80, 0x20)) << Describe(closed);
    EXPECT_TRUE(m_rtmp->IsPublishing("window"));

    // Chosen again, a window is asked for anew, not brought back from the kept grant; the
    // next broadcast keeps that choice through its grant.
    engine->SetCaptureWindow(kDesktopChosenWindow);
    EXPECT_EQ(ModeOf(TokenFile() + ".window"), mode_t(0)) << "the earlier window's grant stayed";
    EXPECT_TRUE(zeltest::WaitUntil([&] { return ModeOf(TokenFile() + ".window") != 0; }, 10s));
    EXPECT_EQ(BackendTold("granted a window"), 2) << m_session->Log();
    engine->Stop();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !m_rtmp->IsPublishing("window"); }, 10s));
    ASSERT_TRUE(engine->Start());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return BackendTold("restored a window") == 1; }, 10s))
        << m_session->Log();
    engine->Stop();
    engine->Release();
    EXPECT_EQ(notify.CountStatus("Video.Capture.Error"), 1u);
    EXPECT_EQ(BackendTold("a monitor"), 0) << "the monitor was asked for";
}

// Debian 12's wlr backend shares whole monitors only: a window asked of it is told at once.
TEST_F(WaylandCapture, AWindowOnADesktopThatSharesMonitorsOnlyIsTold) {
    StartSession(kBlue);
    const zeltest::RunResult run = zeltest::ChildProcess::Run(
        {Tool(), "--url", m_rtmp->Url() + "/live", "--stream", "nowindow", "--mic", "none",
         "--seconds", "2", "--window", "desktop"},
        30s, ToolEnvironment());
    const std::vector<std::string> statuses = enginetest::StatusLines(run.output);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Video.Capture.Error"), statuses.end())
        << run.output;
    EXPECT_NE(run.output.find("the desktop offers no window to share"), std::string::npos)
        << run.output;
}

TEST_F(WaylandCapture, ARefusedGrantIsToldAndNothingHangs) {
    StartSession(kBlue, RefusingChooser());
    const zeltest::RunResult run = zeltest::ChildProcess::Run(
        {Tool(), "--url", m_rtmp->Url() + "/live", "--stream", "refused", "--mic", "none",
         "--seconds", "3"},
        30s, ToolEnvironment());
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_GE(TimesAsked(), 1);
    const std::vector<std::string> statuses = enginetest::StatusLines(run.output);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Video.Capture.Error"), statuses.end())
        << run.output;
    EXPECT_TRUE(zeltest::ReadTextFile(TokenFile()).empty());
}

} // namespace
