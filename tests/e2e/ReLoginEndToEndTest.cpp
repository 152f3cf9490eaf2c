// A switch of account and a login again, as a presenter does it on a real X server, with and
// without openbox: the capture frame stays where and as large as the presenter left it, and the
// new login's broadcast captures what lies under it.

#include "ProgramSession.h"
#include "SkinProbe.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

// Four colours around (400, 540), so that where the captured region lies and how large it is
// both show in the stream.
const Rgb kGreen{0, 192, 0};
// These match the fills that SetUp passes to convert: hex E0 is 224 and C0 is 192.
const Rgb kRed{224, 0, 0};
const Rgb kBlue{0, 0, 224};
const Rgb kYellow{224, 224, 0};

std::string Describe(const std::optional<RECT>& rect) {
    return rect ? "(" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ") to (" +
                      std::to_string(rect->right) + ", " + std::to_string(rect->bottom) + ")"
                : std::string("none");
}

class ReLogin : public ProgramSession, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // LayOutSkin leaves out names it does not find, so the size check catches a control that
        // is gone from the skin. The positions hold for a main window of 990 x 690.
        mainControls = LayOutSkin(u"MainWnd.xml", {990, 690}, {u"startPubBtn", u"alteraccount"});
        ASSERT_EQ(mainControls.size(), 2u);
        ProgramSession::SetUp();
        const std::string quarters = dir.File("quarters.png");
        ASSERT_EQ(
            ChildProcess::Run({"convert", "-size",   "1920x1080", "xc:#808080",
                               "-fill",   "#00C000", "-draw",     "rectangle 0,0 399,539",
                               "-fill",   "#E00000", "-draw",     "rectangle 400,0 929,539",
                               "-fill",   "#0000E0", "-draw",     "rectangle 0,540 399,1079",
                               "-fill",   "#E0E000", "-draw",     "rectangle 400,540 929,1079",
                               quarters})
                .exitCode,
            0);
        // Replaces the two-colour pattern that ProgramSession::SetUp has just set.
        ASSERT_TRUE(desktop->SetRootBackground(quarters));
        const RgbImage screen = desktop->Grab();
        // The sampled square was green in the earlier pattern and is red in this one, so red shows
        // that the new background has taken over.
        ASSERT_TRUE(Near(screen.Mean({500, 100, 520, 120}), kRed, 40))
            << "the colours did not show";
        if (GetParam()) {
            windowManager =
                StartOpenbox({xvfb->Environment()}, dir.File("openbox.log"), {"--sm-disable"});
            ASSERT_TRUE(windowManager) << "openbox did not start";
        }
    }

    // The main window up after a login, its first dialogs answered, moved to the right.
    void MainWindowUp() {
        // Runs after both logins, so the window is looked up again each time and mainId never
        // keeps the id from the first login.
        const auto id = desktop->FindWindow("Zelcast", 30s);
        ASSERT_TRUE(id) << "no main window after the login\n" << ProgramLog();
        mainId = *id;
        ASSERT_TRUE(ConfirmLoginDialogs(*desktop));
        ASSERT_TRUE(desktop->MoveWindow(mainId, mainOrigin));
        // ClickMain adds mainOrigin to the laid-out positions without asking where the window is,
        // so the move must have taken effect before any click.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto rect = desktop->Geometry(mainId);
                return rect && rect->left == mainOrigin.x && rect->top == mainOrigin.y;
            },
            5s));
    }

    // Empty when there is no frame window as well as when its geometry cannot be read.
    std::optional<RECT> FrameRect() const {
        const auto frame = desktop->FindWindow("CaptureDlg", 1s);
        return frame ? desktop->Geometry(*frame) : std::nullopt;
    }

    // Polls because a drag or a login shows on screen only after a while. All four edges must
    // match at once, so a frame of the right size in the wrong place does not pass.
    bool FrameIs(const RECT& expected, std::chrono::milliseconds limit) const {
        return WaitUntil(
            [&] {
                const auto now = FrameRect();
                return now && now->left == expected.left && now->top == expected.top &&
                       now->right == expected.right && now->bottom == expected.bottom;
            },
            limit);
    }

    // Clicks `control` of the window titled `title`, laid out by `skin`.
    void ClickIn(const std::string& title, const std::u16string& skin,
                 const std::u16string& control) {
        const auto id = desktop->FindWindow(title, 10s);
        // Saves a picture of the whole screen before the assertion below leaves the function, to
        // show what was there instead.
        if (!id) {
            ChildProcess::Run(
                {"import", "-window", "root", ArtefactPath("e2e-relogin-no-" + title + ".png")},
                20s, {xvfb->Environment()});
        }
        ASSERT_TRUE(id) << "no window " << title << "\n" << ProgramLog();
        const auto rect = desktop->Geometry(*id);
        ASSERT_TRUE(rect);
        // Lays the skin out at the window's real size, then shifts the control by the window's
        // corner: a centre at (300, 200) in a window at (500, 400) is clicked at (800, 600).
        const auto where =
            LayOutSkin(skin, {rect->right - rect->left, rect->bottom - rect->top}, {control});
        ASSERT_EQ(where.count(control), 1u);
        ASSERT_TRUE(desktop->Click(Centre(Offset(where.at(control), {rect->left, rect->top}))));
    }

    // `control` must be one of the two names laid out in SetUp; operator[] would add an empty
    // rectangle for another.
    void ClickMain(const std::u16string& control) {
        ASSERT_TRUE(desktop->Click(Centre(Offset(mainControls[control], mainOrigin))));
    }

    std::map<std::u16string, RECT> mainControls;
    std::unique_ptr<ChildProcess> windowManager;
    unsigned long mainId = 0;
    // The coloured half ends at column 929 and the window is 990 wide, so it covers 930 to 1919
    // and hides none of the colours.
    const POINT mainOrigin{930, 0};
};

// Remembers the frame's rectangle from before the switch and checks it twice after the new login:
// as window geometry, then through the colours in the stream, since the right geometry alone would
// not prove that the right region is captured.
TEST_P(ReLogin, TheFrameStaysWhereAndAsLargeAsItWasAndTheNewBroadcastCapturesUnderIt) {
    StartProgram();
    MainWindowUp();

    // Moved by its bar, then grown by its corner to a capture area of 704 x 396.
    auto frame = FrameRect();
    ASSERT_TRUE(frame) << "no capture frame after the login";
    // Takes the bar 100 right of and 15 below the frame's corner and drops it at (200, 395), which
    // puts the corner at (100, 380).
    ASSERT_TRUE(desktop->Drag({frame->left + 100, frame->top + 15}, {200, 395}));
    // The frame is 646 x 397 here: a 640 x 360 capture area plus 3 pixels left, right and below,
    // and 34 above.
    ASSERT_TRUE(FrameIs({100, 380, 746, 777}, 5s)) << "the frame did not follow its bar";
    // Grabs 2 pixels inside the bottom right corner and moves it by (64, 36), so 746 becomes 810
    // and 777 becomes 813. The area grows to 704 x 396, still 16:9.
    ASSERT_TRUE(desktop->Drag({744, 775}, {808, 811}));
    const RECT placed{100, 380, 810, 813};
    ASSERT_TRUE(FrameIs(placed, 5s)) << "the frame did not follow its corner";

    ClickMain(u"alteraccount");
    ClickIn("EDLG", u"exitDlg.xml", u"comfirm");
    ASSERT_TRUE(desktop->FindWindow("登录", 10s)) << "no login window after the switch";
    // The old frame has to be gone before the new login, or the later position check could match
    // it instead of a new one.
    ASSERT_TRUE(WaitUntil([&] { return !desktop->FindWindow("CaptureDlg", 100ms); }, 5s))
        << "the frame stayed without a login";

    ClickIn("登录", u"login.xml", u"editUser");
    // Selects whatever the field already holds, so that the typed name replaces it.
    ASSERT_TRUE(desktop->Keys({"ctrl+a"}));
    ASSERT_TRUE(desktop->Type(kDemoAccount));
    ClickIn("登录", u"login.xml", u"editPwd");
    ASSERT_TRUE(desktop->Keys({"ctrl+a"}));
    ASSERT_TRUE(desktop->Type(kDemoAccount)); // the demo account's password is its name
    ASSERT_TRUE(desktop->Keys({"Return"}));
    MainWindowUp();

    // An expectation, not an assertion, so the stream is still examined when the frame has moved.
    EXPECT_TRUE(FrameIs(placed, 5s))
        << "the frame moved or changed its size at the new login: " << Describe(FrameRect());
    ClickMain(u"startPubBtn");
    ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s))
        << "nothing arrived at the RTMP server\n"
        << ProgramLog();
    // The captured area, (103, 414) to (807, 810) on the screen, meets the colours' corner at
    // (400, 540): scaled to 640 x 360 that is (270, 115).
    const std::vector<std::pair<RECT, Rgb>> quarters = {{{20, 20, 250, 95}, kGreen},
                                                        {{290, 20, 620, 95}, kRed},
                                                        {{20, 135, 250, 340}, kBlue},
                                                        {{290, 135, 620, 340}, kYellow}};
    // Lives outside the lambda so that the failure message can describe the last picture grabbed.
    RgbImage picture;
    EXPECT_TRUE(WaitUntil(
        [&] {
            picture = GrabStreamFrame(rtmp->StreamUrl(kDemoAccount), dir);
            if (picture.Empty()) {
                return false;
            }
            // The areas stay 20 pixels clear of the corner at (270, 115), ending at 250 and 95 and
            // starting again at 290 and 135, so a slight blur along the colour borders does not
            // reach them.
            for (const auto& [area, colour] : quarters) {
                if (!Near(picture.Mean(area), colour, 50)) {
                    return false;
                }
            }
            return true;
        },
        30s))
        << "the stream does not show the region under the frame: "
        << Describe(picture.Mean(quarters[0].first)) << " "
        << Describe(picture.Mean(quarters[1].first)) << " "
        << Describe(picture.Mean(quarters[2].first)) << " "
        << Describe(picture.Mean(quarters[3].first));
}

// Runs the test once with false and once with true; SetUp starts openbox only for true.
INSTANTIATE_TEST_SUITE_P(WindowManager, ReLogin, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Openbox")
                                                : std::string("NoWindowManager");
                         });

} // namespace
} // namespace zeltest
