/*
 * Scales a YUV frame, converts it to 32-bit pixels and sends it to an X11 window over a connection
 * of its own. Draw asks for the window's geometry each time it draws, so a resize is followed, and
 * reuses its two buffers between frames. Once m_broken is set, by a failed connection or a window
 * that cannot be queried, Draw does nothing more.
 */
#include "output/CPreviewWindow.h"

#include "encode/CVideoScaler.h"

#include <algorithm>
#include <cstdlib>
#include <libyuv.h>
#include <xcb/xcb.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace rtmpcastrel {

namespace {

// Integer division makes this 66 ms.
constexpr auto kInterval = std::chrono::milliseconds(1000 / 15);

} // namespace

CPreviewWindow::CPreviewWindow(uint32_t window) : m_window(window) {
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        // xcb_connect returns an object even when it fails, so the destructor still has to
        // disconnect it.
        m_broken = true;
        return;
    }
    m_gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
}

CPreviewWindow::~CPreviewWindow() {
    if (m_connection) {
        if (!m_broken && m_gc) {
            xcb_free_gc(m_connection, m_gc);
            xcb_flush(m_connection);
        }
        xcb_disconnect(m_connection);
    }
}

bool CPreviewWindow::Due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last < kInterval) {
        return false;
    }
    // Counted from the frame accepted, not in fixed steps, so a late frame is not followed by a
    // burst.
    m_last = now;
    return true;
}

void CPreviewWindow::Draw(const AVFrame* frame) {
    // Due comes last because it starts a new interval when it returns true; a null frame must not
    // use one up.
    if (m_broken || !frame || !Due()) {
        return;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
    if (!geometry) {
        m_broken = true; // the window is gone: no more previews
        return;
    }
    const int32_t windowWidth = geometry->width;
    const int32_t windowHeight = geometry->height;
    m_depth = geometry->depth;
    free(geometry);
    if (windowWidth < 2 || windowHeight < 2 || (m_depth != 24 && m_depth != 32)) {
        return;
    }
    const FitRect fit = FitInto(frame->width, frame->height, windowWidth, windowHeight);
    const size_t luma = size_t(fit.width) * size_t(fit.height);
    // The even sizes from FitInto make the halves exact: 320 x 180 takes 57600 luma bytes and
    // 14400 for each chroma plane, 86400 in all.
    const size_t chroma = size_t(fit.width / 2) * size_t(fit.height / 2);
    m_yuv.resize(luma + 2 * chroma);
    uint8_t* y = m_yuv.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    libyuv::I420Scale(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                      frame->data[2], frame->linesize[2], frame->width, frame->height, y, fit.width,
                      u, fit.width / 2, v, fit.width / 2, fit.width, fit.height,
                      libyuv::kFilterBilinear);
    m_pixels.resize(luma * 4);
    libyuv::I420ToARGB(y, fit.width, u, fit.width / 2, v, fit.width / 2, m_pixels.data(),
                       fit.width * 4, fit.width, fit.height);
    // Requests are limited in size: send the picture in bands that fit.
    const uint32_t maxBytes =
        std::max<uint32_t>(xcb_get_maximum_request_length(m_connection) * 4, 65536) - 64;
    // The request length is counted in units of four bytes, and 64 bytes are left for the header.
    // With maxBytes at 65472 and a width of 640, a row takes 2560 bytes and a band holds 25 rows;
    // a height of 360 then needs 15 bands, the last with 10 rows.
    const int32_t rowsPerBand = std::max<int32_t>(1, int32_t(maxBytes / uint32_t(fit.width * 4)));
    for (int32_t row = 0; row < fit.height; row += rowsPerBand) {
        const int32_t rows = std::min(rowsPerBand, fit.height - row);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(fit.width),
                      uint16_t(rows), int16_t(fit.left), int16_t(fit.top + row), 0, m_depth,
                      uint32_t(rows * fit.width * 4),
                      m_pixels.data() + size_t(row) * size_t(fit.width) * 4);
    }
    xcb_flush(m_connection);
}

} // namespace rtmpcastrel
