/*
 * Converts BGRX pictures of varying size into freshly allocated YUV 4:2:0 frames of one fixed
 * size. Each Scale call first has Prepare reuse or rebuild the conversion context and the fitted
 * rectangle, then paints black where borders are needed and scales the picture into its place.
 * Both are kept between calls without a lock, so calls on one object must not overlap.
 */
#include "CVideoScaler.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace rtmpcastrel {

FitRect FitInto(int32_t inWidth, int32_t inHeight, int32_t outWidth, int32_t outHeight) {
    FitRect fit{0, 0, outWidth, outHeight};
    if (inWidth <= 0 || inHeight <= 0) {
        return fit;
    }
    // Compare in 64 bits: in * out can pass 2^31 for large screens.
    if (int64_t{inWidth} * outHeight > int64_t{outWidth} * inHeight) {
        // A wider input is limited by width: 1920x1080 into 640x480 gives height 640 * 1080 / 1920
        // = 360, and top becomes 60.
        fit.height = static_cast<int32_t>(int64_t{outWidth} * inHeight / inWidth);
    } else {
        fit.width = static_cast<int32_t>(int64_t{outHeight} * inWidth / inHeight);
    }
    // Within a rounding step of the output: fill it rather than leave a 2-pixel border.
    fit.width = outWidth - fit.width <= 2 ? outWidth : std::max(2, fit.width & ~1);
    // Sizes and offsets stay even because each chroma sample covers 2x2 pixels; an odd offset
    // would shift colour against brightness.
    fit.height = outHeight - fit.height <= 2 ? outHeight : std::max(2, fit.height & ~1);
    fit.left = ((outWidth - fit.width) / 2) & ~1;
    fit.top = ((outHeight - fit.height) / 2) & ~1;
    return fit;
}

CVideoScaler::CVideoScaler(int32_t outWidth, int32_t outHeight)
    : m_outWidth(outWidth), m_outHeight(outHeight) {}

CVideoScaler::~CVideoScaler() { sws_freeContext(m_sws); }

bool CVideoScaler::Prepare(int32_t width, int32_t height) {
    if (m_sws && width == m_inWidth && height == m_inHeight) {
        return true;
    }
    sws_freeContext(m_sws);
    m_fit = FitInto(width, height, m_outWidth, m_outHeight);
    // Same size: a plain colour conversion; otherwise bilinear, the cheap filter that keeps
    // screen text legible.
    const int flags = (m_fit.width == width && m_fit.height == height) ? SWS_POINT : SWS_BILINEAR;
    m_sws = sws_getContext(width, height, AV_PIX_FMT_BGR0, m_fit.width, m_fit.height,
                           AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    // Stored even if the context could not be made; the null m_sws still forces another attempt
    // next time.
    m_inWidth = width;
    m_inHeight = height;
    return m_sws != nullptr;
}

AVFrame* CVideoScaler::Scale(const uint8_t* bgrx, int32_t stride, int32_t width, int32_t height) {
    if (!Prepare(width, height)) {
        return nullptr;
    }
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        return nullptr;
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_outWidth;
    frame->height = m_outHeight;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    const bool letterboxed = m_fit.width != m_outWidth || m_fit.height != m_outHeight;
    if (letterboxed) {
        // Video-range black.
        for (int y = 0; y < m_outHeight; ++y) {
            // Row by row, since linesize may exceed the visible width through padding.
            std::memset(frame->data[0] + y * frame->linesize[0], 16, size_t(m_outWidth));
        }
        for (int plane = 1; plane < 3; ++plane) {
            for (int y = 0; y < m_outHeight / 2; ++y) {
                std::memset(frame->data[plane] + y * frame->linesize[plane], 128,
                            size_t(m_outWidth / 2));
            }
        }
    }
    // Start each plane at the picture's corner. With top 60, luma skips 60 rows and chroma 30,
    // being half size both ways.
    uint8_t* dst[4] = {
        frame->data[0] + m_fit.top * frame->linesize[0] + m_fit.left,
        frame->data[1] + (m_fit.top / 2) * frame->linesize[1] + m_fit.left / 2,
        frame->data[2] + (m_fit.top / 2) * frame->linesize[2] + m_fit.left / 2, nullptr};
    const uint8_t* src[4] = {bgrx, nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    // The strides are those of the whole frame, so each scaled row steps over the side borders.
    sws_scale(m_sws, src, srcStride, 0, height, dst, frame->linesize);
    return frame;
}

} // namespace rtmpcastrel
