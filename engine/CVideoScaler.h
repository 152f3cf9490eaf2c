#pragma once

// Scales a captured BGRX picture of any size into the output frame (YUV 4:2:0), keeping its
// aspect ratio with black borders. The conversion context is rebuilt when the input size
// changes, so the capture rectangle may change while live.

#include <cstdint>

struct AVFrame;
struct SwsContext;

namespace rtmpcastrel {

struct FitRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The largest even-sized rectangle of the input's aspect that fits the output, centred.
FitRect FitInto(int32_t inWidth, int32_t inHeight, int32_t outWidth, int32_t outHeight);

class CVideoScaler {
public:
    CVideoScaler(int32_t outWidth, int32_t outHeight);
    ~CVideoScaler();
    CVideoScaler(const CVideoScaler&) = delete;
    CVideoScaler& operator=(const CVideoScaler&) = delete;

    // A new frame owned by the caller (av_frame_free), or null when out of memory.
    AVFrame* Scale(const uint8_t* bgrx, int32_t stride, int32_t width, int32_t height);

private:
    bool Prepare(int32_t width, int32_t height);

    const int32_t m_outWidth;
    const int32_t m_outHeight;
    int32_t m_inWidth = 0;
    int32_t m_inHeight = 0;
    FitRect m_fit;
    SwsContext* m_sws = nullptr;
};

} // namespace rtmpcastrel
