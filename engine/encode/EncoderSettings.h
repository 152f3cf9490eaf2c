#pragma once

// What the encoders are opened with, already reduced to the engine's scales
// (ParameterScales.h).

#include <cstdint>

namespace rtmpcastrel {

struct VideoEncoderSettings {
    int32_t width = 640;
    int32_t height = 360;
    int32_t fps = 5;
    int32_t keyFrameInterval = 15;
    int32_t bitRate = 0; // constant rate when > 0
    int32_t crf = 0;     // variable rate when bitRate is 0 and crf > 0
    int32_t qMin = 0;
    int32_t bframes = 0;
};

struct AudioEncoderSettings {
    int32_t sampleRate = 44100;
    int32_t channels = 2;
    int32_t bitRate = 64000;
};

} // namespace rtmpcastrel
