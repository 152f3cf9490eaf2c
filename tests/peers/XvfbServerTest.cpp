#include "PeerHarness.h"
#include "PeerTestUtil.h"

#include <fstream>
#include <gtest/gtest.h>

using zeltest::ChildProcess;
using zeltest::XvfbServer;

TEST(XvfbServer, TwoServersGetTheirOwnDisplaysSizesAndStopCleanly) {
    auto large = XvfbServer::Start();
    auto small = XvfbServer::Start(640, 480);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(large->Display(), small->Display());

    struct Case {
        const XvfbServer* server;
        const char* dimensions;
    } cases[] = {{large.get(), "1920x1080 pixels"}, {small.get(), "640x480 pixels"}};
    for (const Case& c : cases) {
        const auto info = ChildProcess::Run({"xdpyinfo", "-display", c.server->Display()});
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find(c.dimensions), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("depth of root window:    24 planes"), std::string::npos);
    }

    const pid_t pid = small->Pid();
    const std::string display = small->Display();
    small.reset();
    EXPECT_TRUE(zeltest::ProcessGone(pid));
    // The display is free again: its lock file is gone, or (tests run side by side) it names
    // the server that took the number next, not this one.
    std::ifstream lock("/tmp/.X" + display.substr(display.find(':') + 1) + "-lock");
    long holder = 0;
    EXPECT_TRUE(!lock || !(lock >> holder) || holder != pid) << "display " << display;
}
