// The toolkit's own tests once more on a real X server (the xcb platform): native child
// windows with ids, window shapes, activation and focus, as the program meets them.

#include "PeerHarness.h"

#include <gtest/gtest.h>

using namespace zeltest;

TEST(ToolkitOnX11, ToolkitTestsPassOnTheXcbPlatform) {
    auto xvfb = XvfbServer::Start();
    ASSERT_NE(xvfb, nullptr);
    TempDir runtime("zeltkx");
    const RunResult run = ChildProcess::Run(
        {ZEL_BINARY_DIR "/bin/zel_toolkit_tests"}, std::chrono::seconds(90),
        {xvfb->Environment(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime.Path()});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}
