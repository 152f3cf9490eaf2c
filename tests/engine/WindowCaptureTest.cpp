// One shared window as the video thread sees it on a private Xvfb (which has the Composite
// extension): its own pixels, whatever lies over it and however much of it is off the screen;
// its resizing, minimising and closing; and what stays on air once it has closed.

#include "XcbDisplayTest.h"
#include "capture/CScreenGrabber.h"
#include "capture/CVideoSourceSelector.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <xcb/xcb.h>

extern "C" {
#include <libavutil/frame.h>
}

using namespace rtmpcastrel;

namespace {

constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kBlue = 0x0000ff;
constexpr uint32_t kWhite = 0xffffff;

using Counts = std::map<uint32_t, int>; // colour -> pixels

Counts Count(const uint8_t* bgrx, int32_t stride, int32_t width, int32_t height) {
    Counts counts;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = bgrx + y * stride + x * 4;
            ++counts[uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]];
        }
    }
    return counts;
}

class WindowCaptureTest : public XcbDisplayTest {
protected:
    void SetUp() override {
        XcbDisplayTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_gc = xcb_generate_id(m_x);
        xcb_create_gc(m_x, m_gc, m_root, 0, nullptr);
    }
    // A window filled by the server with its background (no drawing of its own, so nothing
    // depends on exposures), shown.
    xcb_window_t Window(xcb_window_t parent, const ScreenRect& r, uint32_t rgb,
                        uint16_t border = 0) {
        const xcb_window_t window = xcb_generate_id(m_x);
        const uint32_t values[] = {rgb, kWhite};
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, parent, int16_t(r.left),
                          int16_t(r.top), uint16_t(r.width), uint16_t(r.height), border,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, values);
        xcb_map_window(m_x, window);
        Sync();
        return window;
    }
    void Configure(xcb_window_t window, uint16_t mask, std::vector<uint32_t> values) {
        xcb_configure_window(m_x, window, mask, values.data());
        Sync();
    }
    void Fill(xcb_window_t window, const ScreenRect& r, uint32_t rgb) {
        xcb_change_gc(m_x, m_gc, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t rect{int16_t(r.left), int16_t(r.top), uint16_t(r.width),
                                   uint16_t(r.height)};
        xcb_poly_fill_rectangle(m_x, window, m_gc, 1, &rect);
        Sync();
    }

    // The whole of what grabber is aimed at, by colour.
    static Counts GrabWhole(CScreenGrabber& grabber) {
        grabber.Forget();
        std::vector<PicturePatch> patches;
        if (!grabber.GrabPatches(grabber.Changes(), &patches) || patches.size() != 1) {
            return {};
        }
        const PicturePatch& p = patches[0];
        return Count(p.bgrx, p.stride, p.width, p.height);
    }
    // What the screen itself shows there.
    static Counts OnScreen(const ScreenRect& area) {
        CScreenGrabber screen;
        int32_t stride = 0;
        const uint8_t* pixels = screen.Open() ? screen.Grab(area, &stride) : nullptr;
        return pixels ? Count(pixels, stride, area.width, area.height) : Counts{};
    }

    xcb_gcontext_t m_gc = 0;
};

// Luma of the middle of a picture.
int MiddleLuma(const AVFrame* frame) {
    return frame->data[0][(frame->height / 2) * frame->linesize[0] + frame->width / 2];
}

} // namespace

TEST_F(WindowCaptureTest, TheWindowsOwnPixelsShowWhateverCoversItAndWhereverItLies) {
    // Red with a green right half (a child window), in a white border; a blue window over its
    // left part.
    const xcb_window_t shared = Window(m_root, {100, 100, 200, 100}, kRed, 4);
    Window(shared, {100, 0, 100, 100}, kGreen);
    const xcb_window_t cover = Window(m_root, {50, 50, 150, 150}, kBlue);
    ASSERT_GT(OnScreen({104, 104, 200, 100})[kBlue], 0) << "the cover lies over it";

    CScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open()) << grabber.Error();
    ASSERT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Ready);
    EXPECT_EQ(grabber.Width(), 200);
    EXPECT_EQ(grabber.Height(), 100);
    const Counts own = {{kRed, 100 * 100}, {kGreen, 100 * 100}};
    EXPECT_EQ(GrabWhole(grabber), own) << "the inside only, the cover left out";
    EXPECT_EQ(OnScreen({204, 104, 100, 100}), (Counts{{kGreen, 100 * 100}}))
        << "the screen still shows the window";

    // Moved partly off the screen (right and bottom): all of it is still there.
    Configure(shared, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {540, 430});
    ASSERT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Ready);
    EXPECT_EQ(GrabWhole(grabber), own);

    // Its own damage says what changed; drawing over it elsewhere is no change of it. (What
    // the server painted of it when it was redirected may come late: taken first.)
    grabber.Changes();
    Fill(cover, {0, 0, 150, 150}, kWhite);
    Fill(m_root, {0, 0, 640, 480}, kBlue);
    ASSERT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Ready);
    EXPECT_TRUE(grabber.Changes().empty());
    Fill(shared, {20, 30, 10, 10}, kWhite);
    ASSERT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Ready);
    const std::vector<ScreenRect> drawn = grabber.Changes();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].left, 20);
    EXPECT_EQ(drawn[0].top, 30);
    EXPECT_EQ(drawn[0].width, 10);
    EXPECT_EQ(drawn[0].height, 10);

    // Back to a rectangle of the screen: the screen's pixels there, cover included.
    ASSERT_EQ(grabber.AimAt({50, 50, 150, 150}, 0), CScreenGrabber::Aim::Ready);
    EXPECT_EQ(GrabWhole(grabber), (Counts{{kWhite, 150 * 150}}));
}

TEST_F(WindowCaptureTest, AResizedWindowIsTakenWholeAtItsNewSizeAndAMinimisedOneIsHidden) {
    const xcb_window_t shared = Window(m_root, {10, 10, 100, 80}, kRed);
    CScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open()) << grabber.Error();
    ASSERT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Ready);
    EXPECT_EQ(GrabWhole(grabber), (Counts{{kRed, 100 * 80}}));

    Configure(shared, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, {160, 120});
    ASSERT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Ready);
    EXPECT_EQ(grabber.Width(), 160);
    const std::vector<ScreenRect> changed = grabber.Changes();
    ASSERT_EQ(changed.size(), 1u) << "a new size is new everywhere";
    EXPECT_EQ(changed[0].width, 160);
    EXPECT_EQ(changed[0].height, 120);
    EXPECT_EQ(GrabWhole(grabber), (Counts{{kRed, 160 * 120}}));

    xcb_unmap_window(m_x, shared);
    Sync();
    EXPECT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Hidden);
    // Shown again with other pixels: read from its new storage, not the old one.
    const uint32_t green = kGreen;
    xcb_change_window_attributes(m_x, shared, XCB_CW_BACK_PIXEL, &green);
    xcb_map_window(m_x, shared);
    Sync();
    ASSERT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Ready);
    EXPECT_EQ(GrabWhole(grabber), (Counts{{kGreen, 160 * 120}}));

    xcb_destroy_window(m_x, shared);
    Sync();
    EXPECT_EQ(grabber.AimAt({}, shared), CScreenGrabber::Aim::Gone);
}

// A minimised window keeps its last picture silently; a closed one is told once and leaves its
// last picture or black, as chosen.
TEST_F(WindowCaptureTest, TheStreamKeepsTheLastPictureOrBlackOnceTheWindowCloses) {
    struct Case {
        LostWindowPicture choice;
        bool black;
    };
    Fill(m_root, {0, 0, 640, 480}, kBlue);
    for (const Case c :
         {Case{LostWindowPicture::Last, false}, Case{LostWindowPicture::Black, true}}) {
        const xcb_window_t shared = Window(m_root, {10, 10, 64, 48}, kRed);
        int errors = 0;
        CVideoSourceSelector sources(64, 48, [&] { ++errors; });
        ASSERT_TRUE(sources.OpenScreen());
        sources.SetWindow(shared);
        sources.SetLostWindowPicture(c.choice);
        AVFrame* red = sources.NextPicture(0);
        ASSERT_NE(red, nullptr);
        const int redLuma = MiddleLuma(red);
        EXPECT_GT(redLuma, 60) << "red, not black";

        xcb_unmap_window(m_x, shared);
        Sync();
        EXPECT_EQ(MiddleLuma(sources.NextPicture(100)), redLuma);
        EXPECT_EQ(errors, 0) << "minimised is not lost";
        xcb_map_window(m_x, shared);
        xcb_destroy_window(m_x, shared);
        Sync();
        sources.NextPicture(200);
        const int after = MiddleLuma(sources.NextPicture(300));
        EXPECT_EQ(errors, 1);
        if (c.black) {
            EXPECT_EQ(after, 16);
        } else {
            EXPECT_EQ(after, redLuma);
        }
        // Choosing the rectangle again ends the loss: the screen is on air.
        sources.SetCaptureRect({0, 0, 64, 48}, false);
        EXPECT_LT(MiddleLuma(sources.NextPicture(400)), 60) << "the blue screen";
        EXPECT_EQ(errors, 1);
    }
}
