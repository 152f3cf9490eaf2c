#include "capture/CWindowPixmap.h"

#include <cstdlib>
#include <xcb/composite.h>
#include <xcb/xcb.h>

namespace rtmpcastrel {

bool CWindowPixmap::Open(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* composite =
        xcb_get_extension_data(connection, &xcb_composite_id);
    if (!composite || !composite->present) {
        return false;
    }
    xcb_composite_query_version_reply_t* version = xcb_composite_query_version_reply(
        connection, xcb_composite_query_version(connection, 0, 4), nullptr);
    // Naming a window's storage came with 0.2.
    const bool named = version && (version->major_version > 0 || version->minor_version >= 2);
    free(version);
    if (named) {
        m_connection = connection;
    }
    return named;
}

CWindowPixmap::State CWindowPixmap::Follow(uint32_t window) {
    if (!m_connection || window == 0) {
        return State::Gone;
    }
    if (window != m_window) {
        LetGo();
        m_window = window;
        m_pixmap = xcb_generate_id(m_connection);
        // Automatic: the server still draws the window on the screen from its storage.
        xcb_composite_redirect_window(m_connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        m_damage.Open(m_connection, window);
        m_changes.AddAll();
    }
    // The storage is named anew at every look: after a resize, or an unmap and a map between
    // two looks, the window has new storage, and the name of the old one would show a still
    // picture. A name costs no copy, and its id is taken again once freed. All three requests
    // go out before the first answer is awaited: one round trip.
    if (m_named) {
        xcb_free_pixmap(m_connection, m_pixmap);
    }
    const xcb_void_cookie_t naming =
        xcb_composite_name_window_pixmap_checked(m_connection, window, m_pixmap);
    const xcb_get_window_attributes_cookie_t attributesAsked =
        xcb_get_window_attributes(m_connection, window);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(m_connection, window);
    // Unmapped or gone, the window has no storage to name: the answers below say which.
    xcb_generic_error_t* refused = xcb_request_check(m_connection, naming);
    m_named = refused == nullptr;
    free(refused);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_connection, attributesAsked, nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, geometryAsked, nullptr);
    State state = State::Shown;
    if (!attributes || !geometry) {
        state = State::Gone;
    } else if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        state = State::Hidden;
    } else if (!m_named) {
        state = State::Hidden; // mapped after the name was asked: named at the next look
    } else if (geometry->depth != 24 && geometry->depth != 32) {
        state = State::Unreadable;
    } else {
        const ScreenRect inside{geometry->border_width, geometry->border_width, geometry->width,
                                geometry->height};
        // New storage, whatever the window draws into it.
        if (!m_shown || inside.width != m_inside.width || inside.height != m_inside.height) {
            m_changes.AddAll();
        }
        m_inside = inside;
    }
    m_shown = state == State::Shown;
    free(attributes);
    free(geometry);
    if (state == State::Gone) {
        LetGo();
    }
    return state;
}

std::vector<ScreenRect> CWindowPixmap::Changes() {
    m_damage.Collect(&m_changes);
    return m_changes.Take({0, 0, m_inside.width, m_inside.height});
}

// For a window that is gone, the redirection and its damage tracker went with it: undoing
// them again is an error that nobody waits for.
void CWindowPixmap::LetGo() {
    if (m_window == 0) {
        return;
    }
    xcb_composite_unredirect_window(m_connection, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    m_damage.Close();
    if (m_named) {
        xcb_free_pixmap(m_connection, m_pixmap); // a name outlives its window
    }
    m_window = 0;
    m_pixmap = 0;
    m_named = false;
    m_shown = false;
    m_inside = {};
}

} // namespace rtmpcastrel
