// The hot key on a Wayland desktop: through the GlobalShortcuts portal where a backend offers
// it (a real key press from wtype in the headless session), else a hint on standard error.

#include "PeerHarness.h"
#include "WaylandSession.h"
#include "platform/IGlobalHotKey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class WaylandHotKey : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0) {
            GTEST_SKIP() << "sway refuses root: scripts/test_wayland.sh runs this as a user";
        }
    }

    // The session's bus and display for the hot key service made in this process.
    void StartSession(bool shortcuts) {
        if (shortcuts) {
            setenv("ZEL_WL_SHORTCUTS", "1", 1);
        }
        m_session = zeltest::WaylandSession::Start();
        unsetenv("ZEL_WL_SHORTCUTS");
        ASSERT_NE(m_session, nullptr);
        for (const std::string& entry : m_session->Environment()) {
            const size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }

    bool PressShiftF11() {
        const zeltest::RunResult run = zeltest::ChildProcess::Run(
            {"wtype", "-M", "shift", "-k", "F11", "-m", "shift"}, 10s, m_session->Environment());
        return run.exitCode == 0;
    }

    std::unique_ptr<zeltest::WaylandSession> m_session;
};

TEST_F(WaylandHotKey, ShiftF11ArrivesThroughTheShortcutsPortalUntilGivenBack) {
    StartSession(true);
    std::unique_ptr<IGlobalHotKey> hotKey = CreateGlobalHotKey();
    std::atomic<int> presses{0};
    ASSERT_TRUE(hotKey->Register(MOD_SHIFT, VK_F11, [&] { ++presses; }));
    ASSERT_TRUE(PressShiftF11());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return presses == 1; }, 10s)) << m_session->Log();

    hotKey->Unregister();
    ASSERT_TRUE(PressShiftF11());
    // The key's command has run once wtype is back; its signal would be here by now.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(presses, 1);
}

TEST_F(WaylandHotKey, WithoutAShortcutsBackendTheCommandToBindIsToldOnce) {
    StartSession(false);
    testing::internal::CaptureStderr();
    auto first = CreateGlobalHotKey();
    auto second = CreateGlobalHotKey();
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string command = "zelcast --toggle-local-record";
    const size_t at = told.find(command);
    ASSERT_NE(at, std::string::npos) << told;
    EXPECT_EQ(told.find(command, at + 1), std::string::npos) << told;
    ASSERT_NE(first, nullptr);
}

} // namespace
