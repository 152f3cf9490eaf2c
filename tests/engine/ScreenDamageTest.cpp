// The screen as the video thread sees it on a private Xvfb: a still screen gives the same
// picture again without a grab, a change (right after a still period too) is in the very next
// picture and converts to exactly what a whole grab would, and every still picture still goes
// to the encoder at its own time.

#include "XvfbServer.h"
#include "capture/CScreenGrabber.h"
#include "capture/CVideoSourceSelector.h"
#include "encode/CVideoEncoder.h"
#include "encode/CVideoScaler.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

extern "C" {
#include <libavutil/frame.h>
}

using namespace rtmpcastrel;

namespace {

using Planes = std::vector<uint8_t>;

// Packs the visible samples of the three planes one after another, without the padding that
// linesize may add to a row, so two pictures compare with a plain ==. The chroma planes have half
// the rows and columns, rounded up: a 160x90 frame gives 160x90 + 2 x 80x45 = 21600 bytes.
Planes Copy(const AVFrame* frame) {
    Planes planes;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        const int columns = plane == 0 ? frame->width : (frame->width + 1) / 2;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
            planes.insert(planes.end(), row, row + columns);
        }
    }
    return planes;
}

// What changed in area since the grabber last looked there.
std::vector<ScreenRect> ChangesIn(CScreenGrabber& grabber, const ScreenRect& area) {
    // Aiming comes first, as Changes answers for whatever the grabber is aimed at. The 0 stands
    // for no window, so area is a rectangle of the screen.
    EXPECT_EQ(grabber.AimAt(area, 0), CScreenGrabber::Aim::Ready);
    return grabber.Changes();
}

// Each test gets a server of its own, painted in one known colour, and draws through a connection
// separate from the grabbers', as another program would.
class ScreenDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_xvfb = zeltest::XvfbServer::Start(640, 480);
        ASSERT_NE(m_xvfb, nullptr);
        setenv("DISPLAY", m_xvfb->Display().c_str(), 1);
        m_painter = xcb_connect(m_xvfb->Display().c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so the failure shows only in its error
        // state; that object has to be disconnected too, which TearDown does.
        ASSERT_EQ(xcb_connection_has_error(m_painter), 0);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_painter)).data->root;
        m_gc = xcb_generate_id(m_painter);
        xcb_create_gc(m_painter, m_gc, m_root, 0, nullptr);
        Fill({0, 0, 640, 480}, 0x2040a0);
    }
    void TearDown() override {
        if (m_painter) {
            xcb_disconnect(m_painter);
        }
    }

    // Paints on the root window; back once the server has drawn it.
    void Fill(const ScreenRect& r, uint32_t rgb) {
        xcb_change_gc(m_painter, m_gc, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t rect{int16_t(r.left), int16_t(r.top), uint16_t(r.width),
                                   uint16_t(r.height)};
        xcb_poly_fill_rectangle(m_painter, m_root, m_gc, 1, &rect);
        // The server handles one connection's requests in order, so the reply to this query proves
        // that the fill is done. Without the wait a grabber on another connection could look too
        // early. The reply is allocated by xcb and must be freed.
        free(xcb_get_input_focus_reply(m_painter, xcb_get_input_focus(m_painter), nullptr));
    }

    // The area grabbed whole by a grabber of its own, at the output size.
    Planes Whole(const ScreenRect& area, int32_t outWidth, int32_t outHeight) {
        // Grabber and scaler are new on each call, so nothing of an earlier picture can slip into
        // this reference.
        CScreenGrabber grabber;
        CVideoScaler scaler(outWidth, outHeight);
        int32_t stride = 0;
        const uint8_t* pixels = grabber.Open() ? grabber.Grab(area, &stride) : nullptr;
        AVFrame* frame = pixels ? scaler.Scale(pixels, stride, area.width, area.height) : nullptr;
        // The samples are copied while the scaler is still alive. A failure gives an empty result,
        // which cannot equal a real picture, so the comparing test fails.
        return frame ? Copy(frame) : Planes{};
    }

    std::unique_ptr<zeltest::XvfbServer> m_xvfb;
    xcb_connection_t* m_painter = nullptr;
    xcb_window_t m_root = 0;
    xcb_gcontext_t m_gc = 0;
};

} // namespace

TEST_F(ScreenDamageTest, TheGrabberReportsWhatWasDrawnInsideTheArea) {
    CScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open()) << grabber.Error();
    const ScreenRect area{20, 30, 320, 180};
    ASSERT_EQ(ChangesIn(grabber, area).size(), 1u) << "the first picture is whole";
    EXPECT_TRUE(ChangesIn(grabber, area).empty()) << "a still screen";
    Fill({53, 77, 21, 13}, 0xff0000);
    Fill({400, 300, 50, 50}, 0x00ff00); // outside the area
    const std::vector<ScreenRect> changed = ChangesIn(grabber, area);
    ASSERT_EQ(changed.size(), 1u);
    // Seen from the area's corner at (20, 30), the red fill spans 33 to 54 across and 47 to 60
    // down. Its edges move outwards to even numbers: 33 becomes 32 and 47 becomes 46, while 54 and
    // 60 stay, giving 22 x 14.
    EXPECT_EQ(changed[0].left, 32);
    EXPECT_EQ(changed[0].top, 46);
    EXPECT_EQ(changed[0].width, 22);
    EXPECT_EQ(changed[0].height, 14);
    EXPECT_TRUE(ChangesIn(grabber, area).empty()) << "reported once";

    // What a program draws into its own window counts too, as does mapping it.
    const xcb_window_t window = xcb_generate_id(m_painter);
    const uint32_t background = 0x808080;
    xcb_create_window(m_painter, XCB_COPY_FROM_PARENT, window, m_root, 100, 100, 40, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      &background);
    xcb_map_window(m_painter, window);
    free(xcb_get_input_focus_reply(m_painter, xcb_get_input_focus(m_painter), nullptr));
    EXPECT_FALSE(ChangesIn(grabber, area).empty()) << "a window mapped";
    const uint32_t white = 0xffffff;
    xcb_change_gc(m_painter, m_gc, XCB_GC_FOREGROUND, &white);
    const xcb_rectangle_t inside{10, 10, 4, 4};
    xcb_poly_fill_rectangle(m_painter, window, m_gc, 1, &inside);
    free(xcb_get_input_focus_reply(m_painter, xcb_get_input_focus(m_painter), nullptr));
    const std::vector<ScreenRect> drawn = ChangesIn(grabber, area);
    ASSERT_EQ(drawn.size(), 1u) << "drawn into the window";
    // The window has no border and sits at (100, 100), so its inner (10, 10) is (110, 110) on the
    // screen and (90, 80) in the area; these edges are even and need no widening.
    EXPECT_EQ(drawn[0].left, 110 - area.left);
    EXPECT_EQ(drawn[0].top, 110 - area.top);
    EXPECT_EQ(drawn[0].width, 4);
}

// The shared memory follows the grabbed area's size, larger or smaller, with every pixel of
// each picture right.
TEST_F(ScreenDamageTest, AGrabLargerThanTheLastOneIsWholeAndRight) {
    Fill({600, 440, 40, 40}, 0xff0000);
    CScreenGrabber grabber;
    ASSERT_TRUE(grabber.Open()) << grabber.Error();
    const auto pixelAt = [](const uint8_t* pixels, int32_t stride, int x, int y) {
        const uint8_t* p = pixels + y * stride + x * 4; // BGRX
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    int32_t stride = 0;
    // The small grab comes first so that the whole screen needs more memory than there was. Each
    // picture is read before the next Grab, which may replace the memory behind the pointer.
    const uint8_t* small = grabber.Grab({0, 0, 64, 64}, &stride);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(pixelAt(small, stride, 10, 10), 0x2040a0u);
    const uint8_t* whole = grabber.Grab({0, 0, 640, 480}, &stride);
    ASSERT_NE(whole, nullptr) << grabber.Error();
    EXPECT_EQ(stride, 640 * 4);
    EXPECT_EQ(pixelAt(whole, stride, 10, 10), 0x2040a0u);
    EXPECT_EQ(pixelAt(whole, stride, 639, 479), 0xff0000u) << "the segment's far end";
    const uint8_t* corner = grabber.Grab({590, 430, 50, 50}, &stride);
    ASSERT_NE(corner, nullptr) << "a smaller segment again";
    // (5, 5) here is (595, 435) on the screen, just outside the red square that starts at (600,
    // 440); (15, 15) is (605, 445), inside it.
    EXPECT_EQ(pixelAt(corner, stride, 5, 5), 0x2040a0u);
    EXPECT_EQ(pixelAt(corner, stride, 15, 15), 0xff0000u);

    CScreenGrabber patcher;
    ASSERT_TRUE(patcher.Open());
    std::vector<PicturePatch> patches;
    // Two bands that together cover the screen. Both patches are read after the one call, so their
    // pixels must exist side by side.
    const std::vector<ScreenRect> rects = {{0, 0, 640, 400}, {0, 400, 640, 80}};
    ASSERT_EQ(patcher.AimAt({0, 0, 640, 480}, 0), CScreenGrabber::Aim::Ready);
    ASSERT_TRUE(patcher.GrabPatches(rects, &patches));
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(pixelAt(patches[0].bgrx, patches[0].stride, 5, 5), 0x2040a0u);
    EXPECT_EQ(pixelAt(patches[1].bgrx, patches[1].stride, 639, 79), 0xff0000u);
}

TEST_F(ScreenDamageTest, AStillScreenGivesTheSamePictureAndAChangeIsInTheNextOneExactly) {
    const ScreenRect area{0, 0, 320, 180};
    struct Case {
        const char* what;
        int32_t outWidth, outHeight;
    };
    const Case cases[] = {{"at its own size", 320, 180}, {"scaled down", 160, 90}};
    for (const Case& c : cases) {
        Fill({0, 0, 640, 480}, 0x2040a0);
        CVideoSourceSelector sources(c.outWidth, c.outHeight, [] {});
        ASSERT_TRUE(sources.OpenScreen());
        sources.SetCaptureRect(area, false);
        AVFrame* first = sources.NextPicture(0);
        ASSERT_NE(first, nullptr) << c.what;
        // A copy is kept because the selector hands back the same frame each time; the pointer
        // check below would not notice samples altered in place.
        const Planes still = Copy(first);
        for (int slot = 1; slot <= 5; ++slot) {
            AVFrame* again = sources.NextPicture(slot * 33);
            ASSERT_EQ(again, first) << c.what;
            EXPECT_EQ(Copy(again), still) << c.what << ": slot " << slot;
        }
        Fill({33, 47, 21, 13}, 0xff0000); // odd edges: the chroma blocks around them change too
        Fill({250, 150, 100, 100}, 0xffffff); // across the area's corner
        Fill({400, 300, 50, 50}, 0x00ff00);   // outside the area
        const Planes changed = Copy(sources.NextPicture(6 * 33));
        EXPECT_NE(changed, still) << c.what;
        // In the scaled case the red fill's left edge at 33 lands at 16.5, between output pixels,
        // yet every sample must match that of a full grab.
        EXPECT_EQ(changed, Whole(area, c.outWidth, c.outHeight)) << c.what;
        Fill({400, 300, 50, 50}, 0x0000ff); // only outside again
        EXPECT_EQ(Copy(sources.NextPicture(7 * 33)), changed) << c.what;
    }
}

TEST_F(ScreenDamageTest, AnotherSourceInBetweenMakesTheScreenWholeAgain) {
    const ScreenRect area{0, 0, 320, 180};
    CVideoSourceSelector sources(320, 180, [] {});
    ASSERT_TRUE(sources.OpenScreen());
    sources.SetCaptureRect(area, false);
    // Uses up the screen's first picture, which is whole anyway, so that the later one has to
    // become whole because of the switch.
    sources.NextPicture(0);
    sources.UseTestPattern();
    // The pattern is drawn into a frame of its own, made when it is first chosen.
    const AVFrame* pattern = sources.NextPicture(33);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->width, 320);
    EXPECT_EQ(pattern->data[0][0], 235); // its first bar is white
    Fill({0, 0, 320, 180}, 0xffffff);
    sources.UseScreen();
    EXPECT_EQ(Copy(sources.NextPicture(66)), Whole(area, 320, 180));
}

TEST_F(ScreenDamageTest, EveryStillPictureIsEncodedAtItsSlotsTime) {
    VideoEncoderSettings settings;
    settings.width = 320;
    settings.height = 180;
    settings.fps = 15;
    settings.bitRate = 300000;
    CVideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(settings)) << encoder.Error();
    CVideoSourceSelector sources(320, 180, [] {});
    ASSERT_TRUE(sources.OpenScreen());
    sources.SetCaptureRect({0, 0, 320, 180}, false);
    std::vector<int64_t> stamps;
    for (int slot = 0; slot < 30; ++slot) {
        if (slot == 20) {
            Fill({100, 100, 40, 40}, 0xffff00); // one change among still pictures
        }
        // Milliseconds, worked out from the slot number each time so that rounding down does not
        // add up: slots 1, 2 and 3 are due at 66, 133 and 200.
        const int64_t due = slot * 1000 / 15;
        for (const MediaPacket& packet : encoder.Encode(sources.NextPicture(due), due, slot == 0)) {
            EXPECT_TRUE(packet.video);
            stamps.push_back(packet.ptsMs);
        }
        // One packet per slot means the encoder may not hold a picture back; being an ASSERT, it
        // also keeps back() off an empty vector.
        ASSERT_EQ(stamps.size(), size_t(slot + 1)) << "the picture of slot " << slot << " is out";
        EXPECT_EQ(stamps.back(), due) << "slot " << slot;
    }
}
