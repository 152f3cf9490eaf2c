/*
 * Shows video frames inside an existing X window by drawing them on a child window of its own,
 * over a separate connection to the X server. Draw is called per frame: it takes in waiting
 * events, decides whether a picture is due, and has Put scale, convert and send it. m_stale
 * remembers that a drawing is owed, and m_broken ends all drawing once the window or connection is
 * lost. No lock is taken, so calls on one object must not overlap.
 */
#include "output/CPreviewWindow.h"

#include <algorithm>
#include <cstdlib>
#include <libyuv.h>
#include <xcb/xcb.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace rtmpcastrel {

namespace {

// Integer division gives 66 ms, the shortest time between two drawings.
constexpr auto kInterval = std::chrono::milliseconds(1000 / 15);

bool SameFit(const FitRect& a, const FitRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

} // namespace

CPreviewWindow::CPreviewWindow(uint32_t window) : m_window(window) {
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the destructor still has to disconnect
    // it.
    if (xcb_connection_has_error(m_connection)) {
        m_broken = true;
        return;
    }
    Open();
}

CPreviewWindow::~CPreviewWindow() {
    if (m_connection) {
        // Once the window or connection is lost there is nothing to tidy up by request;
        // disconnecting releases what is left.
        if (!m_broken && m_canvas) {
            xcb_free_gc(m_connection, m_gc);
            xcb_destroy_window(m_connection, m_canvas);
            xcb_flush(m_connection);
        }
        xcb_disconnect(m_connection);
    }
}

void CPreviewWindow::Open() {
    // Asking for the geometry also tests that the window exists, and the reply supplies the depth
    // that Draw checks and Put sends.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
    if (!geometry) {
        m_broken = true; // no such window: no previews
        return;
    }
    m_width = geometry->width;
    m_height = geometry->height;
    m_depth = geometry->depth;
    free(geometry);
    // Its size changes and its end, told to this connection alongside the program's own.
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_window, XCB_CW_EVENT_MASK, &structure);
    // Black where the picture does not reach; the server clears exposed parts to it.
    const uint32_t canvas[] = {m_depth == 32 ? 0xFF000000u : 0u, XCB_EVENT_MASK_EXPOSURE};
    m_canvas = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_canvas, m_window, 0, 0,
                      uint16_t(std::max(1, m_width)), uint16_t(std::max(1, m_height)), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, canvas);
    xcb_map_window(m_connection, m_canvas);
    m_gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, m_gc, m_canvas, 0, nullptr);
    // A round trip: the exposure of the mapping is in before the first picture, which it
    // asks for anyway, and does not ask for a second drawing.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void CPreviewWindow::TakeEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        switch (event->response_type & 0x7F) {
        case 0: // an error: the window went away under a request
            m_broken = true;
            break;
        case XCB_EXPOSE:
            m_stale = true;
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            // Moves also arrive as configure events; only a new size needs the canvas resized and
            // the picture drawn again.
            if (configure->window == m_window &&
                (configure->width != m_width || configure->height != m_height)) {
                m_width = configure->width;
                m_height = configure->height;
                // X refuses a window of zero width or height, and that error would come back as
                // type 0 and set m_broken.
                const uint32_t size[] = {std::max<uint32_t>(1, configure->width),
                                         std::max<uint32_t>(1, configure->height)};
                xcb_configure_window(m_connection, m_canvas,
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                m_stale = true;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_window) {
                m_broken = true;
            }
            break;
        default:
            break;
        }
        free(event);
    }
    // The poll returns null both when no event waits and when the connection has failed, so the
    // two are told apart here.
    if (xcb_connection_has_error(m_connection)) {
        m_broken = true;
    }
}

// Returns true only when a picture was sent. A change that comes too early is kept in m_stale and
// drawn by a later call with the frame that call brings: with changed frames every 33 ms, the one
// at 0 is drawn, the one at 33 waits, and the one at 66 is drawn.
bool CPreviewWindow::Draw(const AVFrame* frame, bool changed, Clock::time_point now) {
    if (m_broken || !frame) {
        return false;
    }
    TakeEvents();
    m_stale = m_stale || changed;
    if (m_broken || !m_stale || (m_drawnOnce && now - m_last < kInterval)) {
        return false;
    }
    // Below two pixels the halved chroma planes would be empty, and Put produces four bytes per
    // pixel, which suits depths 24 and 32. m_stale stays set, so the picture is drawn once the
    // window has grown.
    if (m_width < 2 || m_height < 2 || (m_depth != 24 && m_depth != 32)) {
        return false;
    }
    Put(frame);
    m_last = now;
    m_drawnOnce = true;
    m_stale = false;
    return true;
}

void CPreviewWindow::Put(const AVFrame* frame) {
    const FitRect fit = FitInto(frame->width, frame->height, m_width, m_height);
    if (!SameFit(fit, m_fit)) {
        // A picture of another shape leaves none of the old one beside it.
        xcb_clear_area(m_connection, 0, m_canvas, 0, 0, 0, 0);
        m_fit = fit;
    }
    // One buffer holds the three scaled planes back to back: for a 640x360 fit, 230400 bytes of
    // luma and twice 57600 of chroma, 345600 in all. The vectors are members, so their memory is
    // reused between pictures.
    const size_t luma = size_t(fit.width) * size_t(fit.height);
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
    const int32_t rowsPerBand = std::max<int32_t>(1, int32_t(maxBytes / uint32_t(fit.width * 4)));
    for (int32_t row = 0; row < fit.height; row += rowsPerBand) {
        const int32_t rows = std::min(rowsPerBand, fit.height - row);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_canvas, m_gc, uint16_t(fit.width),
                      uint16_t(rows), int16_t(fit.left), int16_t(fit.top + row), 0, m_depth,
                      uint32_t(rows * fit.width * 4),
                      m_pixels.data() + size_t(row) * size_t(fit.width) * 4);
    }
    // Requests wait in xcb's buffer until flushed; without this the last bands might not appear
    // until later traffic.
    xcb_flush(m_connection);
}

} // namespace rtmpcastrel
