// The X11 hot key service on a private X server, pressed with xdotool as a keyboard would.
#include "PeerHarness.h"
#include "platform/CXcbGlobalHotKey.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zeltest {
namespace {

class GlobalHotKey : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb = XvfbServer::Start(640, 480);
        ASSERT_TRUE(xvfb);
        setenv("DISPLAY", xvfb->Display().c_str(), 1);
    }
    void TearDown() override { unsetenv("DISPLAY"); }

    bool Keys(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProcess::Run(argv, 10s, {xvfb->Environment()}).exitCode == 0;
    }
    // Registers Shift+F11 and counts its presses.
    bool Register(CXcbGlobalHotKey& hotKey) {
        return hotKey.Register(MOD_SHIFT, VK_F11, [this] { ++presses; });
    }
    // A press of another key that the service does not see shows when xdotool's earlier
    // presses have been handled: the X server delivers in order, and a grab of the marker
    // combination counts it.
    bool PressesSettle(int expectedMarks) {
        return Keys({"key", "ctrl+F12"}) &&
               WaitUntil([&] { return marks.load() == expectedMarks; }, 5s);
    }

    std::unique_ptr<XvfbServer> xvfb;
    std::atomic<int> presses{0};
    std::atomic<int> marks{0};
};

TEST_F(GlobalHotKey, ShiftF11ArrivesWhateverTheLockKeysAre) {
    CXcbGlobalHotKey hotKey;
    ASSERT_TRUE(Register(hotKey));
    CXcbGlobalHotKey marker;
    ASSERT_TRUE(marker.Register(MOD_CONTROL, VK_F1 + 11, [this] { ++marks; }));

    ASSERT_TRUE(Keys({"key", "shift+F11"}));
    ASSERT_TRUE(WaitUntil([&] { return presses.load() == 1; }, 5s));
    ASSERT_TRUE(Keys({"key", "F11", "key", "ctrl+F11"})); // other combinations are not ours
    ASSERT_TRUE(PressesSettle(1));
    EXPECT_EQ(presses.load(), 1);

    ASSERT_TRUE(Keys({"key", "Num_Lock", "key", "shift+F11"}));
    ASSERT_TRUE(WaitUntil([&] { return presses.load() == 2; }, 5s)) << "with Num Lock on";
    ASSERT_TRUE(Keys({"key", "Caps_Lock", "key", "shift+F11"}));
    ASSERT_TRUE(WaitUntil([&] { return presses.load() == 3; }, 5s)) << "with both locks on";
    ASSERT_TRUE(Keys({"key", "Num_Lock", "key", "shift+F11"}));
    ASSERT_TRUE(WaitUntil([&] { return presses.load() == 4; }, 5s)) << "with Caps Lock on";
}

TEST_F(GlobalHotKey, KeyHeldDownCountsOnce) {
    CXcbGlobalHotKey hotKey;
    ASSERT_TRUE(Register(hotKey));
    CXcbGlobalHotKey marker;
    ASSERT_TRUE(marker.Register(MOD_CONTROL, VK_F1 + 11, [this] { ++marks; }));
    // Longer than the server's auto-repeat delay (660 ms), which sends release-press pairs.
    ASSERT_TRUE(Keys({"keydown", "shift+F11", "sleep", "1.5", "keyup", "shift+F11"}));
    ASSERT_TRUE(PressesSettle(1));
    EXPECT_EQ(presses.load(), 1);
}

TEST_F(GlobalHotKey, CombinationHeldByAnotherClientIsRefusedAndFreedOnUnregister) {
    CXcbGlobalHotKey first;
    ASSERT_TRUE(Register(first));
    CXcbGlobalHotKey second;
    EXPECT_FALSE(Register(second));

    first.Unregister();
    ASSERT_TRUE(Register(second)) << "the grab was not released";
    ASSERT_TRUE(Keys({"key", "shift+F11"}));
    EXPECT_TRUE(WaitUntil([&] { return presses.load() == 1; }, 5s));
}

TEST_F(GlobalHotKey, NoDisplayIsARefusal) {
    setenv("DISPLAY", ":65000", 1);
    CXcbGlobalHotKey hotKey;
    EXPECT_FALSE(Register(hotKey));
}

} // namespace
} // namespace zeltest
