#pragma once

// The built-in test camera: colour bars moving across the picture, drawn straight into the
// output frame. Listed only when ZEL_ENGINE_TEST_CAMERA=1 (presenters check a room with it,
// tests switch cameras live on a machine without one).

#include <cstdint>

struct AVFrame;

namespace rtmpcastrel {

class CTestPatternCamera {
public:
    static bool Enabled();
    static const char* Name() { return "Zel Test Pattern Camera"; }
    // Draws the picture at media time ptsMs into a writable YUV 4:2:0 frame.
    static void Draw(AVFrame* frame, int64_t ptsMs);
};

} // namespace rtmpcastrel
