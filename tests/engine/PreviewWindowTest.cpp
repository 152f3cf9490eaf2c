// The preview on a private Xvfb: a new picture is drawn (at most 15 times a second), the
// same picture again is not, and the window's own needs (exposed again, resized) bring the
// picture back without a new one; a window that goes away ends the preview quietly.

#include "PeerUtil.h"
#include "XcbDisplayTest.h"
#include "output/CPreviewWindow.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

extern "C" {
#include <libavutil/frame.h>
}

using namespace rtmpcastrel;
using namespace std::chrono_literals;

namespace {

class PreviewWindowTest : public XcbDisplayTest {
protected:
    void SetUp() override {
        XcbDisplayTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_window = NewWindow(0, 0, 320, 180);
        // A white 320x180 picture.
        m_frame = av_frame_alloc();
        m_frame->format = 0; // AV_PIX_FMT_YUV420P
        m_frame->width = 320;
        m_frame->height = 180;
        ASSERT_EQ(av_frame_get_buffer(m_frame, 0), 0);
        std::memset(m_frame->data[0], 235, size_t(m_frame->linesize[0]) * 180);
        std::memset(m_frame->data[1], 128, size_t(m_frame->linesize[1]) * 90);
        std::memset(m_frame->data[2], 128, size_t(m_frame->linesize[2]) * 90);
    }
    void TearDown() override {
        av_frame_free(&m_frame);
        XcbDisplayTest::TearDown();
    }

    xcb_window_t NewWindow(int16_t x, int16_t y, uint16_t width, uint16_t height) {
        const xcb_window_t window = xcb_generate_id(m_x);
        const uint32_t black = 0;
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, m_root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &black);
        xcb_map_window(m_x, window);
        Sync();
        return window;
    }

    // Whether the pixel of the given window (the preview's own window inside it included)
    // is bright: the white picture, not the black background.
    bool Bright(int16_t x, int16_t y) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            m_x, xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, x, y, 1, 1, ~0u),
            nullptr);
        const bool bright = image != nullptr && xcb_get_image_data_length(image) >= 3 &&
                            xcb_get_image_data(image)[1] > 200;
        free(image);
        return bright;
    }

    // Draws the unchanged picture a second apart (always due) until it is drawn.
    bool RedrawnUnchanged(CPreviewWindow& preview) {
        return zeltest::WaitUntil(
            [&] {
                m_now += 1s;
                return preview.Draw(m_frame, false, m_now);
            },
            5000ms);
    }

    xcb_window_t m_window = 0;
    AVFrame* m_frame = nullptr;
    CPreviewWindow::Clock::time_point m_now = CPreviewWindow::Clock::now();
};

} // namespace

TEST_F(PreviewWindowTest, DrawsNewPicturesAtMost15TimesASecondAndTheSameOneNotAgain) {
    CPreviewWindow preview(m_window);
    EXPECT_FALSE(Bright(160, 90));
    EXPECT_TRUE(preview.Draw(m_frame, false, m_now)) << "the first picture is always drawn";
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Bright(160, 90); }, 5000ms));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(preview.Draw(m_frame, false, m_now += 1s)) << "unchanged, " << i;
    }
    EXPECT_TRUE(preview.Draw(m_frame, true, m_now += 1s));
    EXPECT_FALSE(preview.Draw(m_frame, true, m_now += 30ms)) << "a 30 fps picture between";
    // The changed picture left out waits for its turn, though none changes after it.
    EXPECT_TRUE(preview.Draw(m_frame, false, m_now += 40ms));
    EXPECT_FALSE(preview.Draw(m_frame, false, m_now += 1s));
}

TEST_F(PreviewWindowTest, AnExposedOrResizedWindowGetsTheSamePictureAgain) {
    CPreviewWindow preview(m_window);
    ASSERT_TRUE(preview.Draw(m_frame, true, m_now));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Bright(160, 90); }, 5000ms));

    // Another window over it, then gone: the uncovered part is the background until drawn.
    const xcb_window_t cover = NewWindow(100, 50, 200, 100);
    xcb_destroy_window(m_x, cover);
    Sync();
    EXPECT_FALSE(Bright(160, 90)) << "cleared by the server";
    EXPECT_TRUE(RedrawnUnchanged(preview));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Bright(160, 90); }, 5000ms));
    EXPECT_FALSE(preview.Draw(m_frame, false, m_now += 1s));

    // Wider and lower: the picture fits the new height, centred (213 wide from x = 93).
    const uint32_t size[] = {400, 120};
    xcb_configure_window(m_x, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    Sync();
    EXPECT_TRUE(RedrawnUnchanged(preview));
    // The picture before covered x 0 to 320: black beside the new one.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return Bright(200, 60) && Bright(300, 110) && !Bright(40, 60) && !Bright(360, 60); },
        5000ms));
}

TEST_F(PreviewWindowTest, AWindowThatGoesAwayEndsThePreview) {
    CPreviewWindow preview(m_window);
    ASSERT_TRUE(preview.Draw(m_frame, true, m_now));
    xcb_destroy_window(m_x, m_window);
    Sync();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !preview.Draw(m_frame, true, m_now += 1s); },
                                   5000ms));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(preview.Draw(m_frame, true, m_now += 1s));
    }
    CPreviewWindow none(0x1FFFFFFF); // no such window
    EXPECT_FALSE(none.Draw(m_frame, true, m_now));
}
