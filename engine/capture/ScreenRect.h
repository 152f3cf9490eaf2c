#pragma once

#include <cstdint>

namespace rtmpcastrel {

// A rectangle of the screen in pixels (or of a picture, relative to its top-left corner).
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace rtmpcastrel
