// At start the presenter sees, and types into, the login window alone: the windows the program
// creates hidden (the capture frame, the first run's guidance) are never mapped, not even for a
// moment, so no window manager hands one of them the keyboard on a slow machine.

#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "XDesktop.h"
#include "XMapWatch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

TEST(StartupWindows, OnlyTheLoginWindowIsMappedAtStart) {
    TempDir dir{"zelstartup"};
    auto xvfb = XvfbServer::Start(1600, 1000);
    auto mqtt = MqttBroker::Start();
    ASSERT_TRUE(xvfb && mqtt);
    auto room = RoomService::Start(WriteAccounts(dir, 1935), dir.File("records.jsonl"));
    ASSERT_TRUE(room);
    XMapWatch watch(xvfb->Display());
    ASSERT_TRUE(watch.Watching());
    const XDesktop desktop({xvfb->Environment()}, 1600, 1000);
    auto program = StartProgramAtLogin(dir.File("files"), *room, *mqtt,
                                       {xvfb->Environment(), "XDG_RUNTIME_DIR=" + dir.Path()},
                                       dir.File("zelcast.log"));
    ASSERT_TRUE(program);
    ASSERT_TRUE(desktop.FindWindow("登录", 30s)) << program->Log();
    // The hidden windows are made in the same turn as the login window, before it is shown.
    const std::vector<std::string> mapped = watch.MappedTitles();
    for (const char* hidden : {"CaptureDlg", "GuidanceDlg", "Zelcast"}) {
        EXPECT_EQ(std::count(mapped.begin(), mapped.end(), hidden), 0) << hidden << " was mapped";
    }
    EXPECT_EQ(std::count(mapped.begin(), mapped.end(), "登录"), 1);
}

} // namespace
} // namespace zeltest
