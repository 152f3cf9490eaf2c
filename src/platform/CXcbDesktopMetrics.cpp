#include "platform/CXcbDesktopMetrics.h"

#include <xcb/xcb.h>

DesktopSize CXcbDesktopMetrics::VirtualDesktopSize() const {
    DesktopSize size{1920, 1080};
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; it.rem > 0 && i < screenNumber; ++i) {
            xcb_screen_next(&it);
        }
        if (it.rem > 0) {
            size = {it.data->width_in_pixels, it.data->height_in_pixels};
        }
    }
    xcb_disconnect(connection);
    return size;
}

const IDesktopMetrics& DisplayDesktopMetrics() {
    static const CXcbDesktopMetrics desktop;
    return desktop;
}
