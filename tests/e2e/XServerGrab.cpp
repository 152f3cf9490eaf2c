/*
 * Holds the X server for one connection from constructor to destructor, and ungrabs only when the
 * round trip confirmed the grab.
 */
#include "XServerGrab.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace zeltest {

XServerGrab::XServerGrab(const std::string& display)
    : m_connection(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    xcb_grab_server(m_connection);
    // A round trip: the grab is in force once it returns.
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), &error));
    m_held = error == nullptr;
    std::free(error);
}

XServerGrab::~XServerGrab() {
    if (m_held) {
        xcb_ungrab_server(m_connection);
        xcb_flush(m_connection);
    }
    // Needed after a failed connection too: xcb_connect returns an object even then.
    xcb_disconnect(m_connection);
}

} // namespace zeltest
