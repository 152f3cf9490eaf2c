// The main window minimised and restored while live, with and without a window manager and
// without a tray: it keeps its X window and its preview goes on showing the broadcast.

#include "ProgramSession.h"
#include "SkinProbe.h"

#include <gtest/gtest.h>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

// Judges the average, so a few bright pixels do not count as a picture. A mean of 15,15,15 is
// black; 16,0,0 is not, because each channel must be below 16.
bool Black(const RgbImage& shot, const RECT& area) {
    const Rgb mean = shot.Mean(area);
    return mean.r < 16 && mean.g < 16 && mean.b < 16;
}

// The parameter says whether openbox runs. ProgramSession is the fixture already, so only the
// parameter interface is added to it.
class WindowIdentity : public ProgramSession, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowIdentity, ThePreviewIsStillDrawnAfterMinimiseAndRestore) {
    const auto controls =
        LayOutSkin(u"MainWnd.xml", {990, 690}, {u"minbtn", u"startPubBtn", u"wndMedia"});
    ASSERT_EQ(controls.size(), 3u);
    std::unique_ptr<ChildProcess> windowManager;
    // Started before the program, so that the window is managed from its first appearance.
    if (GetParam()) {
        windowManager =
            StartOpenbox({xvfb->Environment()}, dir.File("openbox.log"), {"--sm-disable"});
        ASSERT_TRUE(windowManager);
    }
    StartProgram();
    const auto id = desktop->FindWindow("Zelcast", 30s);
    ASSERT_TRUE(id) << ProgramLog();
    ASSERT_TRUE(ConfirmLoginDialogs(*desktop));
    // The 990 wide window then spans 930 to 1920. The move takes effect some time after the
    // request, hence the wait for the new position.
    ASSERT_TRUE(desktop->MoveWindow(*id, {930, 0}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto rect = desktop->Geometry(*id);
            return rect && rect->left == 930 && rect->top == 0;
        },
        5s));
    // All click and picture areas below are worked out from this corner, also after the restore,
    // so the window has to come back to the same place.
    const POINT origin{930, 0};
    const RECT media = Offset(controls.at(u"wndMedia"), origin);
    const LONG w = media.right - media.left;
    const LONG h = media.bottom - media.top;
    // The middle third each way: in an area 600 wide, 200 are cut off at either side. Borders
    // around the picture cannot pass for a preview.
    const RECT preview{media.left + w / 3, media.top + h / 3, media.right - w / 3,
                       media.bottom - h / 3};
    ASSERT_TRUE(desktop->Click(Centre(Offset(controls.at(u"startPubBtn"), origin))));
    ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s)) << ProgramLog();
    // A failed screenshot counts as not drawn, so the wait simply tries again.
    const auto drawn = [&] {
        const RgbImage shot = desktop->Grab();
        return !shot.Empty() && !Black(shot, preview);
    };
    ASSERT_TRUE(WaitUntil(drawn, 10s)) << "no preview while live";

    // Without a tray the minimise button minimises (hidden first, as into a tray). Without a
    // window manager nobody iconifies it: it is shown again at once.
    ASSERT_TRUE(desktop->Click(Centre(Offset(controls.at(u"minbtn"), origin))));
    // The log line proves that the program took the path without a tray before the window's state
    // is judged.
    ASSERT_TRUE(
        WaitUntil([&] { return ProgramLog().find("has no system tray") != std::string::npos; }, 5s))
        << ProgramLog();
    if (GetParam()) {
        // The window must be seen to go first, or the checks below would pass without any
        // minimising.
        ASSERT_TRUE(WaitUntil([&] { return !desktop->FindWindow("Zelcast", 100ms); }, 5s))
            << "the window was not minimised";
        ASSERT_EQ(ChildProcess::Run({"xdotool", "windowactivate", std::to_string(*id)}, 5s,
                                    {xvfb->Environment()})
                      .exitCode,
                  0);
    }
    const auto again = desktop->FindWindow("Zelcast", 10s);
    ASSERT_TRUE(again) << "the window did not come back";
    // The same id means that the window was kept and not made anew.
    EXPECT_EQ(*again, *id) << "the window came back as another X window";
    EXPECT_TRUE(WaitUntil(drawn, 10s)) << "the preview stayed black after the restore";
    EXPECT_TRUE(desktop->SavePng(*id, ArtefactPath("e2e-preview-after-restore.png")));
    EXPECT_TRUE(rtmp->IsPublishing(kDemoAccount));
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowIdentity, ::testing::Values(false, true),
                         [](const auto& param) {
                             // Turns the parameter into the test's suffix, so that results read
                             // Openbox or NoWindowManager instead of 0 or 1.
                             return std::string(param.param ? "Openbox" : "NoWindowManager");
                         });

} // namespace
} // namespace zeltest
