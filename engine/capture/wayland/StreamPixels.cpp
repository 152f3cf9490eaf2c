/*
 * Maps a desktop rectangle to buffer pixels of the stream and hands out those pixels as BGRX. The
 * crop is what BgrxPixels expects: it does no bounds check of its own, so the rectangle must
 * already lie inside the picture.
 */
#include "capture/wayland/StreamPixels.h"

#include <algorithm>
#include <cmath>

#include <libyuv/convert_argb.h>

namespace rtmpcastrel {

namespace {

// Desktop coordinate to buffer coordinate, rounded to the nearest pixel.
int32_t ToBuffer(int64_t logical, int32_t buffer, int32_t logicalSize) {
    // For example, logical 101 on a 1920 pixel buffer shown 1536 wide is 126.25, hence 126.
    return int32_t(std::llround(double(logical) * buffer / logicalSize));
}

} // namespace

ScreenRect CropInStream(const ScreenRect& rect, const StreamGeometry& geometry) {
    const ScreenRect whole{0, 0, geometry.width, geometry.height};
    if (rect.width <= 0 || rect.height <= 0 || geometry.width <= 0 || geometry.height <= 0 ||
        !geometry.positionKnown) {
        return whole;
    }
    const int32_t logicalWidth = geometry.logicalWidth > 0 ? geometry.logicalWidth : geometry.width;
    const int32_t logicalHeight =
        geometry.logicalHeight > 0 ? geometry.logicalHeight : geometry.height;
    // Widened to 64 bits before subtracting, so far-apart coordinates cannot overflow.
    const int64_t left = int64_t(rect.left) - geometry.left;
    const int64_t top = int64_t(rect.top) - geometry.top;
    const int32_t x0 = std::clamp(ToBuffer(left, geometry.width, logicalWidth), 0, geometry.width);
    const int32_t y0 = std::clamp(ToBuffer(top, geometry.height, logicalHeight), 0, geometry.height);
    // The right edge is mapped by itself rather than as a scaled width, so neighbouring rectangles
    // share an edge without gap or overlap. With the monitor at 1920, 1440 logical and 2880 buffer
    // pixels wide, a rect at 2020 of width 300 gives edges 200 and 800.
    const int32_t x1 = std::clamp(ToBuffer(left + rect.width, geometry.width, logicalWidth), 0,
                                  geometry.width);
    const int32_t y1 = std::clamp(ToBuffer(top + rect.height, geometry.height, logicalHeight), 0,
                                  geometry.height);
    // Clamping collapses a rectangle beside the monitor to zero width or height.
    if (x1 <= x0 || y1 <= y0) {
        return ScreenRect{};
    }
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

const uint8_t* BgrxPixels(StreamPixelOrder order, const uint8_t* data, int32_t stride,
                          const ScreenRect& crop, std::vector<uint8_t>* scratch,
                          int32_t* outStride) {
    const uint8_t* first = data + int64_t(crop.top) * stride + int64_t(crop.left) * 4;
    if (order == StreamPixelOrder::Bgrx) {
        *outStride = stride;
        // This points into the caller's data and lives only as long as that does; a converted
        // picture lives in scratch until its next resize.
        return first;
    }
    const int32_t rowBytes = crop.width * 4;
    scratch->resize(size_t(rowBytes) * size_t(crop.height));
    uint8_t* out = scratch->data();
    // libyuv names a layout by its 32-bit word, lowest byte last: "ABGR" is R, G, B, A in
    // memory, "BGRA" is A, R, G, B, "RGBA" is A, B, G, R; its "ARGB" is our BGRX.
    int result = -1;
    switch (order) {
    case StreamPixelOrder::Rgbx:
        result = libyuv::ABGRToARGB(first, stride, out, rowBytes, crop.width, crop.height);
        break;
    case StreamPixelOrder::Xrgb:
        result = libyuv::BGRAToARGB(first, stride, out, rowBytes, crop.width, crop.height);
        break;
    case StreamPixelOrder::Xbgr:
        result = libyuv::RGBAToARGB(first, stride, out, rowBytes, crop.width, crop.height);
        break;
    default:
        break;
    }
    // An unsupported order keeps the initial -1 and ends here too; outStride is then left unset.
    if (result != 0) {
        return nullptr;
    }
    *outStride = rowBytes;
    return out;
}

} // namespace rtmpcastrel
