// The program live through a pulled cable, in a network namespace of the test's own: the main
// window shows the outage with a notice of its own while the engine reconnects, the clock
// goes on, and the notice leaves once the broadcast is live again.

#include "NetNamespace.h"
#include "ProgramSession.h"
#include "SkinProbe.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

const Rgb kNoticeRed{241, 59, 59};

class OutageEndToEnd : public ProgramSession {
protected:
    void SetUp() override {
        if (!NetNamespace::Entered()) {
            GTEST_SKIP() << "no network namespace: " << NetNamespace::Error();
        }
        mainControls = LayOutSkin(u"MainWnd.xml", {990, 690},
                                  {u"startPubBtn", u"pubtimeLabel", u"pubmsgLabeldown"});
        ASSERT_EQ(mainControls.size(), 3u);
        ProgramSession::SetUp();
    }
    void TearDown() override { NetNamespace::PlugCable(); }
    // Red notice pixels on the screen right now.
    int NoticePixels() const {
        const RgbImage shot = desktop->Grab();
        return shot.Empty() ? -1 : shot.Count(notice, kNoticeRed, 60);
    }

    std::map<std::u16string, RECT> mainControls;
    RECT notice{};
};

TEST_F(OutageEndToEnd, APulledCableShowsTheReconnectingNoticeUntilLiveAgain) {
    StartProgram();
    const auto mainId = desktop->FindWindow("Zelcast", 30s);
    ASSERT_TRUE(mainId) << "no main window after the launch-link login\n" << ProgramLog();
    ASSERT_TRUE(ConfirmLoginDialogs(*desktop));
    ASSERT_TRUE(desktop->MoveWindow(*mainId, {930, 0}));
    const auto mainRect = desktop->Geometry(*mainId);
    ASSERT_TRUE(mainRect);
    const POINT origin{mainRect->left, mainRect->top};
    notice = Offset(mainControls[u"pubmsgLabeldown"], origin);
    const RECT clock = Offset(mainControls[u"pubtimeLabel"], origin);

    ASSERT_TRUE(desktop->Click(Centre(Offset(mainControls[u"startPubBtn"], origin))));
    ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s)) << ProgramLog();
    EXPECT_LT(NoticePixels(), 5) << "a notice before any outage";

    ASSERT_TRUE(NetNamespace::PullCable(rtmp->Port())) << NetNamespace::Error();
    EXPECT_TRUE(WaitUntil([&] { return NoticePixels() > 20; }, 20s)) << "no reconnecting notice";
    const RgbImage first = desktop->Grab();
    EXPECT_TRUE(desktop->SavePng(*mainId, ArtefactPath("e2e-outage-main-window.png")));
    // The notice counts the outage, and the clock the broadcast, both every second.
    RgbImage later;
    EXPECT_TRUE(WaitUntil(
        [&] {
            later = desktop->Grab();
            return !later.Empty() &&
                   later.Differences(notice, first, {notice.left, notice.top}, 40) > 5 &&
                   later.Differences(clock, first, {clock.left, clock.top}, 40) > 5;
        },
        10s))
        << "the notice or the clock stood still";

    const auto plugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(NetNamespace::PlugCable()) << NetNamespace::Error();
    EXPECT_TRUE(WaitUntil([&] { return NoticePixels() < 5; }, 30s))
        << "the notice stayed after the outage\n"
        << ProgramLog();
    std::printf("outage notice gone %.2f s after the cable's return\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - plugged).count());
    EXPECT_TRUE(rtmp->IsPublishing(kDemoAccount));

    ASSERT_TRUE(desktop->Click(Centre(Offset(mainControls[u"startPubBtn"], origin))));
    EXPECT_TRUE(WaitUntil([&] { return !rtmp->IsPublishing(kDemoAccount); }, 10s));
}

} // namespace
} // namespace zeltest

// Entered while the process is single-threaded, before any peer starts; each case runs in a
// process of its own.
int main(int argc, char** argv) {
    if (!zeltest::NetNamespace::Enter()) {
        std::fprintf(stderr, "network namespace: %s\n", zeltest::NetNamespace::Error().c_str());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
