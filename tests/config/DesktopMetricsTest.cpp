/*
 * Starts a virtual X server with a 2560 by 2048 screen, points DISPLAY at it and expects the
 * metrics class to report that size.
 */
#include "PeerHarness.h"
#include "platform/CXcbDesktopMetrics.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(DesktopMetricsTest, TheXServerGivesItsScreenSize) {
    auto xvfb = zeltest::XvfbServer::Start(2560, 2048);
    ASSERT_NE(xvfb, nullptr);
    ::setenv("DISPLAY", xvfb->Display().c_str(), 1);
    DesktopSize size = CXcbDesktopMetrics().VirtualDesktopSize();
    EXPECT_EQ(size.width, 2560);
    EXPECT_EQ(size.height, 2048);
}

} // namespace
