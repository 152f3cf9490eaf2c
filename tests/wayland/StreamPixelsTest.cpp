/*
 * Checks the two steps that turn a monitor's stream into the captured picture. CropInStream maps a
 * desktop rectangle to stream pixels, using the monitor's position and the ratio of stream size to
 * logical size; BgrxPixels then delivers that crop in B, G, R order whatever the stream's layout.
 */
#include "capture/wayland/StreamPixels.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using rtmpcastrel::BgrxPixels;
using rtmpcastrel::CropInStream;
using rtmpcastrel::ScreenRect;
using rtmpcastrel::StreamGeometry;
using rtmpcastrel::StreamPixelOrder;

namespace {

struct CropCase {
    const char* name;
    ScreenRect rect;
    StreamGeometry geometry;
    // All zeros here means that nothing of the rectangle lies on the monitor, while all zeros in
    // rect asks for the whole stream.
    ScreenRect expected;
};

bool Same(const ScreenRect& a, const ScreenRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

} // namespace

TEST(StreamCrop, CutsTheRectangleOutOfTheMonitorsStream) {
    // Monitors: 1280x720 at 0,0 (scale 1), 1920x1080 logical at 1280,0 streamed at 2x
    // (3840x2160), 1280x720 logical streamed at 1.5x (1920x1080).
    const StreamGeometry plain{true, 0, 0, 1280, 720, 1280, 720};
    const StreamGeometry second{true, 1280, 0, 1920, 1080, 3840, 2160};
    const StreamGeometry fractional{true, 0, 0, 1280, 720, 1920, 1080};
    const StreamGeometry unsized{true, 0, 0, 0, 0, 1280, 720};
    const StreamGeometry unplaced{false, 0, 0, 1280, 720, 1280, 720};
    // On the second monitor, left 1380 becomes (1380 - 1280) x 2 = 200. At 1.5x, a width of 101
    // gives 151.5 and comes out as 152. Overhang is cut off: 1200 + 200 passes 1280, so 80 remain.
    const CropCase cases[] = {
        {"inside", {100, 50, 320, 240}, plain, {100, 50, 320, 240}},
        {"empty rect: whole stream", {0, 0, 0, 0}, plain, {0, 0, 1280, 720}},
        {"hangs over the right edge", {1200, 700, 200, 100}, plain, {1200, 700, 80, 20}},
        {"starts left of the monitor", {-50, -10, 100, 100}, plain, {0, 0, 50, 90}},
        {"off the monitor", {1300, 0, 100, 100}, plain, {0, 0, 0, 0}},
        {"second monitor, integer scale", {1380, 20, 100, 50}, second, {200, 40, 200, 100}},
        {"fractional scale", {10, 10, 101, 101}, fractional, {15, 15, 152, 152}},
        {"no logical size: scale 1", {10, 20, 30, 40}, unsized, {10, 20, 30, 40}},
        {"position unknown: the whole monitor", {10, 20, 30, 40}, unplaced, {0, 0, 1280, 720}},
    };
    for (const CropCase& c : cases) {
        const ScreenRect got = CropInStream(c.rect, c.geometry);
        EXPECT_TRUE(Same(got, c.expected))
            << c.name << ": got " << got.left << "," << got.top << " " << got.width << "x"
            << got.height;
    }
}

TEST(StreamPixels, EveryLayoutBecomesBgrxOfTheCrop) {
    // A 3x2 picture whose pixel (1,1) holds B=10 G=20 R=30 in each layout; the crop is that
    // one pixel, so a wrong offset or stride shows too.
    struct LayoutCase {
        StreamPixelOrder order;
        std::array<uint8_t, 4> pixel;
    };
    const LayoutCase cases[] = {
        {StreamPixelOrder::Bgrx, {10, 20, 30, 255}},
        {StreamPixelOrder::Rgbx, {30, 20, 10, 255}},
        {StreamPixelOrder::Xrgb, {255, 30, 20, 10}},
        {StreamPixelOrder::Xbgr, {255, 10, 20, 30}},
    };
    const int32_t stride = 3 * 4 + 4; // rows padded, as a compositor may
    for (const LayoutCase& c : cases) {
        // The filler 0x77 is 119, unlike any expected colour byte, so a read from the wrong place
        // fails.
        std::vector<uint8_t> picture(size_t(stride) * 2, 0x77);
        // One row of 16 bytes plus one pixel of 4 puts pixel (1,1) at byte 20.
        std::copy(c.pixel.begin(), c.pixel.end(), picture.begin() + stride + 4);
        // Declared outside the call because the returned pointer may lead into it, so it has to
        // live until the checks are done.
        std::vector<uint8_t> scratch;
        int32_t outStride = 0;
        const uint8_t* out =
            BgrxPixels(c.order, picture.data(), stride, {1, 1, 1, 1}, &scratch, &outStride);
        ASSERT_NE(out, nullptr) << int(c.order);
        EXPECT_EQ(out[0], 10) << int(c.order);
        EXPECT_EQ(out[1], 20) << int(c.order);
        // The fourth byte is left unchecked, as it carries no colour.
        EXPECT_EQ(out[2], 30) << int(c.order);
        if (c.order == StreamPixelOrder::Bgrx) {
            // Read in place: no copy.
            EXPECT_EQ(out, picture.data() + stride + 4);
            EXPECT_EQ(outStride, stride);
        }
    }
}

TEST(StreamPixels, AnUnsupportedLayoutGivesNoPicture) {
    // 16 bytes hold 2x2 pixels at a stride of 8, so the crop fits and only the layout can be the
    // reason for the null result.
    std::vector<uint8_t> picture(16, 0);
    std::vector<uint8_t> scratch;
    int32_t outStride = 0;
    EXPECT_EQ(BgrxPixels(StreamPixelOrder::Unsupported, picture.data(), 8, {0, 0, 2, 2}, &scratch,
                         &outStride),
              nullptr);
}
