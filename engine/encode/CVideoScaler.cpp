/*
 * Converts BGRX pixels to YUV 4:2:0 and places them, scaled if need be, inside one output frame
 * that is kept between calls. Update works out where the picture goes, blackens the borders if
 * that place is new, records the changed output areas, then converts just the patches. When no
 * scaling is needed they go straight into the frame; otherwise they go into an input-sized copy,
 * which is then scaled as a whole. Since both buffers keep their pixels, a call with few patches
 * relies on the calls before it.
 */
#include "encode/CVideoScaler.h"

#include <algorithm>
#include <cstring>
#include <libyuv.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace rtmpcastrel {

FitRect FitInto(int32_t inWidth, int32_t inHeight, int32_t outWidth, int32_t outHeight) {
    FitRect fit{0, 0, outWidth, outHeight};
    // No aspect ratio to keep, and the divisions below would be by zero: the whole output is used.
    if (inWidth <= 0 || inHeight <= 0) {
        return fit;
    }
    // Compare in 64 bits: in * out can pass 2^31 for large screens.
    if (int64_t{inWidth} * outHeight > int64_t{outWidth} * inHeight) {
        fit.height = static_cast<int32_t>(int64_t{outWidth} * inHeight / inWidth);
    } else {
        // For example 1024x768 into 640x360: 368640 is below 491520, so the height stays 360 and
        // the width becomes 360 * 1024 / 768 = 480.
        fit.width = static_cast<int32_t>(int64_t{outHeight} * inWidth / inHeight);
    }
    // Within a rounding step of the output: fill it rather than leave a 2-pixel border.
    fit.width = outWidth - fit.width <= 2 ? outWidth : std::max(2, fit.width & ~1);
    // 1366x768 into 640x360 gives a height of 359, one short, so it becomes 360. Other sizes are
    // rounded down to even, with a floor of 2 for extremely thin pictures.
    fit.height = outHeight - fit.height <= 2 ? outHeight : std::max(2, fit.height & ~1);
    // Even offsets make the halved chroma offsets exact; a 486-pixel width in 640 starts at 76,
    // not 77.
    fit.left = ((outWidth - fit.width) / 2) & ~1;
    fit.top = ((outHeight - fit.height) / 2) & ~1;
    return fit;
}

CVideoScaler::CVideoScaler(int32_t outWidth, int32_t outHeight)
    : m_outWidth(outWidth), m_outHeight(outHeight) {}

CVideoScaler::~CVideoScaler() {
    av_frame_free(&m_frame);
}

namespace {

void FillBlack(AVFrame* frame) {
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        const int columns = plane == 0 ? frame->width : (frame->width + 1) / 2;
        for (int y = 0; y < rows; ++y) {
            // 16 is black for limited-range luma and 128 is neutral chroma. Rows are filled one at
            // a time because linesize can exceed the visible width.
            std::memset(frame->data[plane] + y * frame->linesize[plane], plane == 0 ? 16 : 128,
                        size_t(columns));
        }
    }
}

// libyuv's "ARGB" is B, G, R, A in memory: the X server's BGRX.
void ConvertPatches(const std::vector<PicturePatch>& patches, uint8_t* y, int yStride, uint8_t* u,
                    int uStride, uint8_t* v, int vStride) {
    for (const PicturePatch& p : patches) {
        libyuv::ARGBToI420(p.bgrx, p.stride, y + p.top * yStride + p.left, yStride,
                           u + (p.top / 2) * uStride + p.left / 2, uStride,
                           v + (p.top / 2) * vStride + p.left / 2, vStride, p.width, p.height);
    }
}

// Where a patch of the input lands in the output; a scaled one reaches a pixel further on
// each side, where the filter blends it with its neighbours.
FitRect OutputRect(const PicturePatch& p, int32_t width, int32_t height, const FitRect& fit) {
    if (fit.width == width && fit.height == height) {
        return {fit.left + p.left, fit.top + p.top, p.width, p.height};
    }
    // Rounds down and the other end up before the extra pixel, so no touched pixel is missed. From
    // 1280 to 640 wide, a patch from 100 to 150 becomes 49 to 76. Both ends are held inside the
    // fitted picture, so the borders are not reported.
    const auto low = [](int32_t at, int32_t in, int32_t out) {
        return std::max<int32_t>(0, int32_t(int64_t{at} * out / in) - 1);
    };
    const auto high = [](int32_t at, int32_t in, int32_t out) {
        return std::min<int32_t>(out, int32_t((int64_t{at} * out + in - 1) / in) + 1);
    };
    const int32_t left = low(p.left, width, fit.width);
    const int32_t top = low(p.top, height, fit.height);
    return {fit.left + left, fit.top + top, high(p.left + p.width, width, fit.width) - left,
            high(p.top + p.height, height, fit.height) - top};
}

} // namespace

AVFrame* CVideoScaler::Scale(const uint8_t* bgrx, int32_t stride, int32_t width, int32_t height) {
    // A whole picture is one patch covering everything, which also makes this the call to use
    // after the input size changes.
    return Update({{0, 0, width, height, bgrx, stride}}, width, height);
}

AVFrame* CVideoScaler::Update(const std::vector<PicturePatch>& patches, int32_t width,
                              int32_t height) {
    if (!m_frame) {
        m_frame = av_frame_alloc();
        if (!m_frame) {
            return nullptr;
        }
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_outWidth;
        m_frame->height = m_outHeight;
        // av_frame_free also sets m_frame to null, so the next call tries the allocation again.
        if (av_frame_get_buffer(m_frame, 0) < 0) {
            av_frame_free(&m_frame);
            return nullptr;
        }
    }
    AVFrame* frame = m_frame;
    const FitRect fit = FitInto(width, height, m_outWidth, m_outHeight);
    // The borders stay black from frame to frame; only a new fit (a new input size) can
    // leave old picture where the new borders are.
    const bool sameFit = fit.left == m_lastFit.left && fit.top == m_lastFit.top &&
                         fit.width == m_lastFit.width && fit.height == m_lastFit.height;
    // A picture that fills the output leaves no border, so blackening it first would be wasted
    // work.
    if (!sameFit && (fit.width != m_outWidth || fit.height != m_outHeight)) {
        FillBlack(frame);
    }
    m_lastFit = fit;
    m_changed.clear();
    if (!sameFit) {
        // A moved picture alters borders and content alike. The first call lands here too, since
        // m_lastFit starts with zero size.
        m_changed.push_back({0, 0, m_outWidth, m_outHeight});
    } else {
        for (const PicturePatch& p : patches) {
            m_changed.push_back(OutputRect(p, width, height, fit));
        }
    }
    uint8_t* y = frame->data[0] + fit.top * frame->linesize[0] + fit.left;
    uint8_t* u = frame->data[1] + (fit.top / 2) * frame->linesize[1] + fit.left / 2;
    uint8_t* v = frame->data[2] + (fit.top / 2) * frame->linesize[2] + fit.left / 2;
    if (fit.width == width && fit.height == height) {
        ConvertPatches(patches, y, frame->linesize[0], u, frame->linesize[1], v,
                       frame->linesize[2]);
        return frame;
    }
    const int32_t chromaWidth = (width + 1) / 2;
    const int32_t chromaHeight = (height + 1) / 2;
    const size_t lumaBytes = size_t(width) * size_t(height);
    const size_t chromaBytes = size_t(chromaWidth) * size_t(chromaHeight);
    // Does nothing while the input size is the same, which keeps the unpatched pixels of earlier
    // calls. Another size moves the start of the chroma planes, so that call's patches must cover
    // the whole picture.
    m_converted.resize(lumaBytes + 2 * chromaBytes);
    uint8_t* cy = m_converted.data();
    uint8_t* cu = cy + lumaBytes;
    uint8_t* cv = cu + chromaBytes;
    ConvertPatches(patches, cy, width, cu, chromaWidth, cv, chromaWidth);
    // The whole copy is scaled even for one small patch, so the filter sees the true neighbours at
    // the patch edges.
    libyuv::I420Scale(cy, width, cu, chromaWidth, cv, chromaWidth, width, height, y,
                      frame->linesize[0], u, frame->linesize[1], v, frame->linesize[2], fit.width,
                      fit.height, libyuv::kFilterBilinear);
    return frame;
}

} // namespace rtmpcastrel
