#pragma once

// Pictures from a screen-cast stream: which of the stream's shared-memory layouts the
// scaler's 32-bit BGRX input can take, and where the capture rectangle lies in the stream.

#include "capture/CScreenGrabber.h"

#include <cstdint>
#include <vector>

namespace rtmpcastrel {

// Byte order in memory of one 32-bit pixel, as the stream announces it.
enum class StreamPixelOrder { Bgrx, Rgbx, Xrgb, Xbgr, Unsupported };

// Where the monitor lies on the desktop (logical pixels) and how big its stream is (buffer
// pixels); with an output scale the two sizes differ.
struct StreamGeometry {
    bool positionKnown = false;
    int32_t left = 0;
    int32_t top = 0;
    int32_t logicalWidth = 0; // 0: the stream's own size (scale 1)
    int32_t logicalHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The part of the stream under `rect` (desktop pixels), in buffer pixels, clipped to the
// stream; the whole stream for an empty rect, and when the monitor's position is unknown
// (never a wrong region). Empty when rect lies off this monitor.
ScreenRect CropInStream(const ScreenRect& rect, const StreamGeometry& geometry);

// BGRX pixels of a stream rectangle. Bgrx is read in place (no copy); the other orders are
// converted into `scratch`. Null for an unsupported order.
const uint8_t* BgrxPixels(StreamPixelOrder order, const uint8_t* data, int32_t stride,
                          const ScreenRect& crop, std::vector<uint8_t>* scratch,
                          int32_t* outStride);

} // namespace rtmpcastrel
