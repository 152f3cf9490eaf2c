/*
 * Copies pixels from the X server into a shared-memory segment, either one whole rectangle or just
 * the parts that changed. AimAt comes first: it sets the drawable and area that Changes and
 * GrabPatches then work on, and Changes gives the rectangles GrabPatches expects. Both kinds of
 * grab write into the one segment that Reserve keeps, so a new grab overwrites the pixels of the
 * one before.
 */
#include "capture/CScreenGrabber.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace rtmpcastrel {

namespace {

constexpr size_t kFirstSegmentBytes = 640 * 360 * 4;

} // namespace

// Detach sends a request to the server, so it has to run before the connection is closed.
CScreenGrabber::~CScreenGrabber() {
    Detach();
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

bool CScreenGrabber::Open() {
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails; it stays in m_connection so that the
    // destructor releases it.
    if (xcb_connection_has_error(m_connection)) {
        m_error = "cannot connect to the X server";
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        m_error = "no X screen";
        return false;
    }
    m_root = it.data->root;
    m_screenWidth = it.data->width_in_pixels;
    m_screenHeight = it.data->height_in_pixels;
    if (it.data->root_depth != 24 && it.data->root_depth != 32) {
        m_error = "unsupported screen depth";
        return false;
    }
    // A first small segment tells at once whether the X server takes shared memory.
    if (!Reserve(kFirstSegmentBytes)) {
        return false;
    }
    // Without damage reports every picture is grabbed whole, as before they existed.
    m_damage.Open(m_connection, m_root);
    // When this is false, AimAt takes a window from the part of the screen it covers.
    m_composite = m_window.Open(m_connection);
    return true;
}

bool CScreenGrabber::Reserve(size_t bytes) {
    // A segment is kept while the request needs between half and all of it. One made for 1920x1080
    // holds 8,294,400 bytes, so 1280x720 (3,686,400) gets a new, smaller one, while small changes
    // of size cost nothing.
    if (m_segment && bytes <= m_bytes && bytes >= m_bytes / 2) {
        return true;
    }
    // The segment follows the size of the captured area, not the whole screen: a large
    // monitor's would keep tens of megabytes resident for a corner of it (and so would one
    // whole picture before the area is known).
    Detach();
    m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shmId < 0) {
        m_error = "cannot create a shared memory segment";
        return false;
    }
    void* address = shmat(m_shmId, nullptr, 0);
    // Marked for removal now, so a crash cannot leak the segment; it lives while attached.
    shmctl(m_shmId, IPC_RMID, nullptr);
    // The removal mark is already set, so a segment that failed to attach is destroyed at once and
    // only its id is left to clear.
    if (address == reinterpret_cast<void*>(-1)) {
        m_shmId = -1;
        m_error = "cannot attach the shared memory segment";
        return false;
    }
    m_pixels = static_cast<uint8_t*>(address);
    m_bytes = bytes;
    m_segment = xcb_generate_id(m_connection);
    // The checked request waits for the server's verdict. The final 0 means not read-only: the
    // server has to write the pixels.
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_shm_attach_checked(m_connection, m_segment, uint32_t(m_shmId), 0));
    if (error) {
        free(error);
        // With no segment id the next Reserve cannot take the reuse path; it goes through Detach,
        // which unmaps the memory still held here.
        m_segment = 0;
        m_error = "the X server refuses shared memory";
        return false;
    }
    return true;
}

ScreenRect CScreenGrabber::Clip(const ScreenRect& rect) const {
    if (rect.width <= 0 || rect.height <= 0) {
        return {0, 0, m_screenWidth, m_screenHeight};
    }
    // The right and bottom edges come from the unclamped origin, so a part off the screen is cut
    // away, not shifted in: on a 1920x1080 screen, {-100, 50, 400, 300} becomes {0, 50, 300, 300}.
    // A rectangle wholly outside still yields at least one pixel at the nearest edge.
    const int32_t left = std::clamp(rect.left, 0, m_screenWidth - 1);
    const int32_t top = std::clamp(rect.top, 0, m_screenHeight - 1);
    const int32_t right = std::clamp(rect.left + rect.width, left + 1, m_screenWidth);
    const int32_t bottom = std::clamp(rect.top + rect.height, top + 1, m_screenHeight);
    return {left, top, right - left, bottom - top};
}

// Each question is asked only if the previous answer allows it, and out is written only when all
// succeed. A window that disappears between two of them ends up as Gone, not Ready with a stale
// place.
CScreenGrabber::Aim CScreenGrabber::ScreenAreaOf(uint32_t window, ScreenRect* out) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    const Aim shown = !attributes                                       ? Aim::Gone
                      : attributes->map_state == XCB_MAP_STATE_VIEWABLE ? Aim::Ready
                                                                        : Aim::Hidden;
    free(attributes);
    xcb_get_geometry_reply_t* geometry =
        shown == Aim::Ready
            ? xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr)
            : nullptr;
    xcb_translate_coordinates_reply_t* position =
        geometry ? xcb_translate_coordinates_reply(
                       m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0),
                       nullptr)
                 : nullptr;
    if (position) {
        *out = {position->dst_x, position->dst_y, geometry->width, geometry->height};
    }
    free(position);
    free(geometry);
    return position || shown != Aim::Ready ? shown : Aim::Gone;
}

CScreenGrabber::Aim CScreenGrabber::AimAt(const ScreenRect& rect, uint32_t window) {
    if (!m_connection) {
        return Aim::Gone;
    }
    if (window != m_aimedWindow) {
        Forget(); // another picture: the scaler's one is not its base
        m_aimedWindow = window;
    }
    if (window == 0) {
        m_window.LetGo();
    }
    // Unreadable also stands for no window and for a server without Composite: all three go on to
    // the screen path below.
    const CWindowPixmap::State state =
        window != 0 && m_composite ? m_window.Follow(window) : CWindowPixmap::State::Unreadable;
    if (state == CWindowPixmap::State::Hidden) {
        return Aim::Hidden;
    }
    if (state == CWindowPixmap::State::Gone) {
        return Aim::Gone;
    }
    const bool ofWindow = state == CWindowPixmap::State::Shown;
    if (ofWindow != m_ofWindow) {
        Forget(); // between the window's own pixels and the screen's
        m_ofWindow = ofWindow;
    }
    // Read after Follow, which names the pixmap anew at each look. The area begins past the
    // window's border, which the pixmap includes.
    if (ofWindow) {
        m_source = m_window.Pixmap();
        m_area = m_window.Inside();
        return Aim::Ready;
    }
    ScreenRect area = rect;
    const Aim aim = window != 0 ? ScreenAreaOf(window, &area) : Aim::Ready;
    m_source = m_root;
    m_area = Clip(area);
    return aim;
}

bool CScreenGrabber::Broken() const {
    return !m_connection || xcb_connection_has_error(m_connection);
}

// Both records are marked, since the next aim may read from either the screen or the window.
void CScreenGrabber::Forget() {
    m_changes.AddAll();
    m_window.Forget();
}

const uint8_t* CScreenGrabber::Grab(const ScreenRect& clipped, int32_t* stride) {
    if (!m_connection || !Reserve(size_t(clipped.width) * size_t(clipped.height) * 4)) {
        return nullptr;
    }
    // Reads the root window whatever the aim is. The rectangle must already be clipped, because
    // the server refuses one that reaches outside the screen.
    xcb_shm_get_image_cookie_t cookie = xcb_shm_get_image(
        m_connection, m_root, int16_t(clipped.left), int16_t(clipped.top), uint16_t(clipped.width),
        uint16_t(clipped.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0);
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(m_connection, cookie, &error);
    free(error);
    if (!reply) {
        return nullptr;
    }
    free(reply);
    *stride = clipped.width * 4;
    return m_pixels;
}

// Reading the changes uses them up: a caller that cannot bring its picture up to date with them
// must call Forget, or those areas stay old until they change again.
std::vector<ScreenRect> CScreenGrabber::Changes() {
    if (m_ofWindow) {
        return m_window.Changes();
    }
    m_damage.Collect(&m_changes);
    return m_changes.Take(m_area);
}

bool CScreenGrabber::GrabPatches(const std::vector<ScreenRect>& rects,
                                 std::vector<PicturePatch>* patches) {
    patches->clear();
    // Sized for the area, which holds every patch: the segment stays as the patches vary.
    if (!m_connection || !Reserve(size_t(m_area.width) * size_t(m_area.height) * 4)) {
        return false;
    }
    // Every request goes out before the first reply is awaited: one round trip for all.
    std::vector<xcb_shm_get_image_cookie_t> cookies;
    // Patches lie back to back in the segment: after one of 100x50 pixels the next starts 20,000
    // bytes further on.
    size_t offset = 0;
    for (const ScreenRect& rect : rects) {
        const size_t bytes = size_t(rect.width) * size_t(rect.height) * 4;
        if (offset + bytes > m_bytes) {
            break; // cannot happen for rectangles of the area that do not overlap
        }
        cookies.push_back(xcb_shm_get_image(
            m_connection, m_source, int16_t(m_area.left + rect.left),
            int16_t(m_area.top + rect.top), uint16_t(rect.width), uint16_t(rect.height), ~0u,
            XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, uint32_t(offset)));
        // The address is known now, but the pixels are there only once the reply below has come.
        patches->push_back({rect.left, rect.top, rect.width, rect.height, m_pixels + offset,
                            rect.width * 4});
        offset += bytes;
    }
    bool ok = cookies.size() == rects.size();
    // Every reply is collected even after a failure; one left unread would stay queued in the
    // connection.
    for (xcb_shm_get_image_cookie_t cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(m_connection, cookie, &error);
        ok = ok && reply != nullptr;
        free(error);
        free(reply);
    }
    // The caller's rectangles were already taken out of the change record, so only a whole new
    // picture can make up for the lost ones.
    if (!ok) {
        patches->clear();
        Forget();
    }
    return ok;
}

void CScreenGrabber::Detach() {
    if (m_segment && m_connection && !xcb_connection_has_error(m_connection)) {
        xcb_shm_detach(m_connection, m_segment);
        // Nothing waits for an answer here, so without the flush the request could sit in the
        // buffer and the server would keep the segment alive.
        xcb_flush(m_connection);
    }
    m_segment = 0;
    if (m_pixels) {
        shmdt(m_pixels);
        m_pixels = nullptr;
    }
}

} // namespace rtmpcastrel
