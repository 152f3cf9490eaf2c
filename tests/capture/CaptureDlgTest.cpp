/*
 * Drives a CCaptureDlg frame on Qt's offscreen platform and checks its labels, shape, reports and
 * ratio-bound resizing. The suite's set-up selects the skin folder once; each test then gets a
 * fresh 646 x 397 frame at (100, 100), wired to a recording receiver and a desktop of settable
 * size. Tests move the window or hand it mouse messages, pump Qt's events so that the effects
 * arrive, and read the results back. Ratio drags need GiveProxy first, because the proxy's output
 * size supplies the ratio.
 */
#include "FakeEngine.h"
#include "config/AppSettings.h"
#include "config/IDesktopMetrics.h"
#include "publish/CScreenCaptureProxy.h"
#include "ui/dialogs/CCaptureDlg.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QCoreApplication>
#include <QRegion>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using zeltest::FakeEngine;

class FixedDesktop final : public IDesktopMetrics {
public:
    DesktopSize size{1920, 1080};
    // Counts the queries; mutable because the interface's method is const.
    mutable int asked = 0;
    DesktopSize VirtualDesktopSize() const override {
        ++asked;
        return size;
    }
};

class RecordingNotify final : public CCaptureDlg::CCaptureNotify {
public:
    std::vector<RECT> rects;
    // Stores a copy, so the list does not depend on how long the caller's rectangle lives.
    void OnCaptureRectChanged(const RECT* rect) override { rects.push_back(*rect); }
};

class CaptureFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must precede EnsureApplication: Qt picks its platform when the application object is
        // created.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        CUiThread::Instance().EnsureApplication();
        CPaintManagerUI::SetResourceZip(nullptr, 0);
        CPaintManagerUI::SetResourceType(UILIB_FILE);
        std::string skins = std::string(ZEL_BINARY_DIR) + "/bin/zel2.0skin/";
        // Falls back to the skins in the source tree when the built folder has no capture.xml.
        if (!std::filesystem::exists(skins + "capture.xml")) {
            skins = std::string(ZEL_SOURCE_DIR) + "/skins/xml/";
        }
        // Widens byte by byte, which suits ASCII paths only.
        CPaintManagerUI::SetResourcePath(std::u16string(skins.begin(), skins.end()));
    }

    void SetUp() override {
        frame = std::make_unique<CCaptureDlg>(&notify);
        frame->SetDesktopMetrics(&desktop);
        frame->Create(nullptr, u"CaptureDlg", UI_WNDSTYLE_FRAME, 0, 100, 100, 646, 397);
        Pump();
        // Drops the reports made while the frame was created, so that tests count only what they
        // cause.
        notify.rects.clear();
    }

    void TearDown() override {
        // The frame goes first, while the receiver and the desktop it was given still exist; the
        // pump at the end handles events it left behind.
        frame.reset();
        FakeEngine::RemoveFactory();
        Pump();
    }

    static void Pump() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // A missing control gives a text that no test expects, so the comparison fails readably
    // instead of crashing.
    std::u16string Label(const char16_t* name) const {
        CControlUI* label = frame->GetPaintManager().FindControl(name);
        return label != nullptr ? label->GetText() : u"(missing)";
    }

    RECT Window() const {
        RECT rect;
        ::GetWindowRect(frame->GetHWND(), &rect);
        return rect;
    }

    // A proxy whose output size gives the ratio (640 x 360 unless told otherwise).
    void GiveProxy() {
        // Installed before the proxy is made, so that a proxy asking for an engine finds the fake
        // one.
        FakeEngine::InstallFactory(engine);
        proxy = std::make_shared<CScreenCaptureProxy>(nullptr);
        frame->SetProxy(proxy);
    }

    // Plays a whole drag of the right edge in ratio mode. The press is in screen coordinates, as
    // non-client messages carry them: x = 745 is the last column of a frame spanning 100 to 746.
    // The moves are in client coordinates, and there must be at least one, because the release
    // reuses the last.
    void RatioDrag(POINT press, std::vector<POINT> moves) {
        frame->m_sizeMode = CCaptureDlg::kSizeRatio;
        frame->HandleMessage(WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(press.x, press.y));
        for (const POINT& move : moves) {
            frame->HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(move.x, move.y));
        }
        frame->HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(moves.back().x, moves.back().y));
        Pump();
    }

    FixedDesktop desktop;
    RecordingNotify notify;
    FakeEngine engine;
    std::shared_ptr<CScreenCaptureProxy> proxy;
    // Declared last and so destroyed first, since it was given the addresses of notify and
    // desktop.
    std::unique_ptr<CCaptureDlg> frame;
};

// The caption takes 31 pixels of height and the border 3 on each side: 646 - 6 = 640 and 397 - 31
// - 6 = 360. After the resize, 806 and 487 give 800 and 450.
TEST_F(CaptureFrame, LabelsShowTheCaptureAreaWithoutItsBorder) {
    CControlUI* capture = frame->GetPaintManager().FindControl(u"capture");
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetWidth(), 646);
    EXPECT_EQ(capture->GetHeight(), 366);
    EXPECT_EQ(Label(u"widthLabel"), u"640");
    EXPECT_EQ(Label(u"heightLabel"), u"360");

    ::MoveWindow(frame->GetHWND(), 100, 100, 806, 487, true);
    Pump();
    EXPECT_EQ(Label(u"widthLabel"), u"800");
    EXPECT_EQ(Label(u"heightLabel"), u"450");
}

TEST_F(CaptureFrame, EveryMoveReportsTheCaptureAreaOnTheScreen) {
    ::MoveWindow(frame->GetHWND(), 101, 100, 646, 397, true);
    Pump();
    ::MoveWindow(frame->GetHWND(), 102, 100, 646, 397, true);
    Pump();
    ASSERT_GE(notify.rects.size(), 2u);
    // Below the 31-pixel caption bar, the whole capture control.
    EXPECT_EQ(notify.rects.back(), (RECT{102, 131, 748, 497}));
    // The two last entries must come from different moves, so a move reported twice would fail
    // here.
    EXPECT_EQ(notify.rects[notify.rects.size() - 2], (RECT{101, 131, 747, 497}));
    EXPECT_EQ(frame->LastRect(), notify.rects.back());
}

TEST_F(CaptureFrame, ShowAndNotifyReportsBeforeShowing) {
    // The frame has not moved since SetUp emptied the list, so the call itself has to cause the
    // report.
    frame->ShowAndNotify();
    ASSERT_FALSE(notify.rects.empty());
    EXPECT_EQ(notify.rects.front(), (RECT{100, 131, 746, 497}));
    EXPECT_TRUE(::IsWindowVisible(frame->GetHWND()));
}

// In window coordinates the hole spans x 3 to 642 and y 34 to 393: the capture control starts
// below the 31-pixel caption, and its 3-pixel border stays solid.
TEST_F(CaptureFrame, CaptureAreaIsCutOutOfTheWindowButTheBorderStays) {
    const QRegion shape = frame->GetWidget()->mask();
    ASSERT_FALSE(shape.isEmpty()) << "the window is not shaped";
    EXPECT_TRUE(shape.contains(QPoint(10, 10))) << "caption bar";
    EXPECT_TRUE(shape.contains(QPoint(1, 200))) << "left border";
    EXPECT_TRUE(shape.contains(QPoint(644, 395))) << "bottom right border";
    EXPECT_FALSE(shape.contains(QPoint(3, 34))) << "first pixel inside the border";
    EXPECT_FALSE(shape.contains(QPoint(323, 214))) << "middle of the capture area";
    EXPECT_FALSE(shape.contains(QPoint(642, 393))) << "last pixel inside the border";

    // The hole follows a resize, or the frame's old edges would show in the broadcast.
    ::MoveWindow(frame->GetHWND(), 100, 100, 806, 487, true);
    Pump();
    // mask() returns a value, so the region taken before the resize would still have the old hole.
    const QRegion resized = frame->GetWidget()->mask();
    EXPECT_TRUE(resized.contains(QPoint(804, 485))) << "new bottom right border";
    EXPECT_FALSE(resized.contains(QPoint(644, 395))) << "old border, now inside the area";
    EXPECT_FALSE(resized.contains(QPoint(802, 483))) << "new last pixel inside the border";
}

TEST_F(CaptureFrame, FrameWindowHasOnlyItsSizingBorderAndNoTaskbarEntry) {
    // Visibility is masked out; every other style bit has to be clear except the sizing border.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLong(frame->GetHWND(), GWL_STYLE)) & ~WS_VISIBLE,
              WS_THICKFRAME);
    EXPECT_NE(static_cast<DWORD>(::GetWindowLong(frame->GetHWND(), GWL_EXSTYLE)) & WS_EX_TOOLWINDOW,
              0u);
}

struct RatioCase {
    const char* name;
    DesktopSize desktop;
    POINT cursor; // client coordinates of the mouse move
    int width, height;
};

void PrintTo(const RatioCase& c, std::ostream* out) {
    *out << c.name;
}

class CaptureFrameRatio : public CaptureFrame, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(CaptureFrameRatio, DragKeepsTheProxyAspect) {
    // Set before the drag, because the frame asks for the desktop size once in each drag.
    desktop.size = GetParam().desktop;
    GiveProxy();
    RatioDrag({745, 300}, {GetParam().cursor});
    const RECT window = Window();
    EXPECT_EQ(window.left, 100);
    EXPECT_EQ(window.top, 100);
    EXPECT_EQ(window.right - window.left, GetParam().width);
    EXPECT_EQ(window.bottom - window.top, GetParam().height);
}

// The other two cases are limited by the desktop, counted from the frame's corner at (100, 100).
// 700 - 100 leaves a width of 600: 594 x 9 / 16 gives 334, plus 37 is 371. 400 - 100 leaves a
// height of 300: 263 x 16 / 9 gives 467, plus 6 is 473.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureFrameRatio,
    // The captured area (the frame less 6 x 37) keeps 16:9: 794 x 446 in an 800 x 483 frame.
    ::testing::Values(RatioCase{"WiderFollowsX", {1920, 1080}, {800, 120}, 800, 483},
                      RatioCase{"RightEdgeCuts", {700, 1080}, {800, 120}, 600, 371},
                      RatioCase{"BottomEdgeCuts", {1920, 400}, {800, 120}, 473, 300}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CaptureFrame, RatioDragIgnoresCursorsLeftOrAboveAndCaptionPresses) {
    GiveProxy();
    const RECT before = Window();
    RatioDrag({745, 300}, {{-5, 100}, {100, -5}, {400, 10}}); // the last into the caption
    EXPECT_EQ(Window(), before);

    // A press on the caption bar is a move, not our resize: mouse moves then do nothing here.
    frame->HandleMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(200, 110));
    // Ratio mode is still on from the drag above, so it is the caption hit code that keeps the
    // width from following the cursor to 400.
    frame->HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 200));
    frame->HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(400, 200));
    Pump();
    EXPECT_EQ(Window().right - Window().left, 646);
}

TEST_F(CaptureFrame, RatioDragWithoutAnOutputSizeChangesNothing) {
    GiveProxy();
    // Replaces the default 640 x 360; with a width of 0 there is no ratio to keep.
    proxy->SetOutputSize(0, 360); // the manual edit once allowed a width of 0
    const RECT before = Window();
    RatioDrag({745, 300}, {{800, 120}});
    EXPECT_EQ(Window(), before);
}

TEST_F(CaptureFrame, ItsWindowGoneEndsTheMessageLoop) {
    // Posted so that the window is destroyed while the loop below is running. Without the quit
    // request this test would hang, not fail.
    CUiThread::Instance().Post([this] { ::DestroyWindow(frame->GetHWND()); });
    CPaintManagerUI::MessageLoop(); // returns only through the frame's quit request
    EXPECT_FALSE(::IsWindow(frame->GetHWND()));
}

TEST_F(CaptureFrame, RatioDragAsksTheDesktopOncePerDrag) {
    GiveProxy();
    // Reset after the set-up, so that only queries made during the drags count.
    desktop.asked = 0;
    RatioDrag({745, 300}, {{700, 120}, {750, 120}, {800, 120}, {820, 120}});
    EXPECT_EQ(desktop.asked, 1);
    EXPECT_EQ(Window().right - Window().left, 820);
    // A second drag has to ask again, so a desktop size changed between drags is noticed. The
    // frame is now 820 wide and 745 no longer lies on its edge: the hit code starts the drag.
    RatioDrag({745, 300}, {{700, 120}});
    EXPECT_EQ(desktop.asked, 2);
}

TEST_F(CaptureFrame, NotifyCaptureRectReportsAnUnchangedFrameToo) {
    frame->NotifyCaptureRect();
    frame->NotifyCaptureRect();
    // Exactly two: a repeated rectangle must not be filtered out when the report is asked for.
    EXPECT_EQ(notify.rects.size(), 2u);
    EXPECT_EQ(notify.rects.back(), (RECT{100, 131, 746, 497}));
}

TEST_F(CaptureFrame, OtherModesLeaveResizingToTheToolkit) {
    GiveProxy();
    frame->m_sizeMode = CCaptureDlg::kSizeFree;
    frame->HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(800, 120));
    Pump();
    // The same cursor position gives a width of 800 in a ratio drag.
    EXPECT_EQ(Window().right - Window().left, 646);
}

TEST_F(CaptureFrame, WithoutReceiverTheRectangleIsOnlyStored) {
    CCaptureDlg lonely(nullptr);
    lonely.Create(nullptr, u"CaptureDlg", UI_WNDSTYLE_FRAME, 0, 10, 10, 646, 397);
    Pump();
    // The stored rectangle is again the area below the caption: top 10 + 31 = 41, right 10 + 646 =
    // 656, bottom 10 + 397 = 407.
    EXPECT_EQ(lonely.LastRect(), (RECT{10, 41, 656, 407}));
}

} // namespace
