#pragma once

// Scales a captured BGRX picture of any size into the output frame (YUV 4:2:0, BT.601
// limited range), keeping its aspect ratio with black borders. libyuv does the work (SIMD
// conversion, several times cheaper than libswscale for this). The input size may change
// from frame to frame, so the capture rectangle can change while live.

#include <cstdint>
#include <vector>

struct AVFrame;

namespace rtmpcastrel {

struct FitRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A changed part of a captured picture: where it is in the picture and its BGRX pixels.
struct PicturePatch {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* bgrx = nullptr;
    int32_t stride = 0;
};

// The largest even-sized rectangle of the input's aspect that fits the output, centred.
FitRect FitInto(int32_t inWidth, int32_t inHeight, int32_t outWidth, int32_t outHeight);

class CVideoScaler {
public:
    CVideoScaler(int32_t outWidth, int32_t outHeight);
    ~CVideoScaler();
    CVideoScaler(const CVideoScaler&) = delete;
    CVideoScaler& operator=(const CVideoScaler&) = delete;

    // The scaled picture in the scaler's own frame, overwritten by the next call (the
    // encoder copies what it keeps); null when out of memory.
    AVFrame* Scale(const uint8_t* bgrx, int32_t stride, int32_t width, int32_t height);
    // The same for a picture of which only patches changed since the last call, which was for
    // a picture of the same size (patches on even coordinates: a 2x2 block shares its
    // chroma); the rest of the output stays as it was, identical to a whole conversion.
    AVFrame* Update(const std::vector<PicturePatch>& patches, int32_t width, int32_t height);
    // Where the output changed in the last call, in output pixels.
    const std::vector<FitRect>& Changed() const { return m_changed; }

private:
    const int32_t m_outWidth;
    const int32_t m_outHeight;
    AVFrame* m_frame = nullptr;       // reused: a fresh 1.4 MB buffer per frame costs page faults
    FitRect m_lastFit;                // where the picture went last time: outside it, black
    std::vector<uint8_t> m_converted; // input-sized I420 when the picture must be scaled
    std::vector<FitRect> m_changed;
};

} // namespace rtmpcastrel
