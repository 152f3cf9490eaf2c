/*
 * Computes each pixel from its column and the media time alone, so the same time gives the same
 * picture and no state is kept between frames.
 */
#include "capture/CTestPatternCamera.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

namespace rtmpcastrel {

namespace {

// BT.601 limited-range white, yellow, cyan, green, magenta, red, blue, black.
constexpr uint8_t kBars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                 {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

} // namespace

bool CTestPatternCamera::Enabled() {
    const char* value = std::getenv("ZEL_ENGINE_TEST_CAMERA");
    return value && std::strcmp(value, "1") == 0;
}

void CTestPatternCamera::Draw(AVFrame* frame, int64_t ptsMs) {
    const int width = frame->width;
    const int height = frame->height;
    // Widths below 8 get one-pixel bars, so barWidth is never zero as a divisor. At width 1280 a
    // bar is 160 pixels; ptsMs 1500 gives a shift of 240, so column 0 shows bar 1 (yellow) and the
    // bars drift left.
    const int barWidth = width / 8 > 0 ? width / 8 : 1;
    // One bar width a second.
    const int shift = static_cast<int>((ptsMs * barWidth / 1000) % width);
    for (int plane = 0; plane < 3; ++plane) {
        const int step = plane == 0 ? 1 : 2;
        for (int y = 0; y < height / step; ++y) {
            uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
            for (int x = 0; x < width / step; ++x) {
                // Chroma x is doubled back to luma columns, so colour and brightness edges meet.
                const int bar = ((x * step + shift) / barWidth) % 8;
                row[x] = kBars[bar][plane];
            }
        }
    }
}

} // namespace rtmpcastrel
