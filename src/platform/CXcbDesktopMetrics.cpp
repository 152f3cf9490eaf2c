/*
 * Opens a short-lived X connection for each query and reads the root window's size, keeping the
 * preset default when no screen is found.
 */
#include "platform/CXcbDesktopMetrics.h"

#include "platform/XcbScreen.h"

DesktopSize CXcbDesktopMetrics::VirtualDesktopSize() const {
    DesktopSize size{1920, 1080};
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (const xcb_screen_t* screen = XcbScreen(connection, screenNumber)) {
        size = {screen->width_in_pixels, screen->height_in_pixels};
    }
    // xcb_connect returns an object even when it fails, so both outcomes need the disconnect.
    xcb_disconnect(connection);
    return size;
}

const IDesktopMetrics& DisplayDesktopMetrics() {
    static const CXcbDesktopMetrics desktop;
    return desktop;
}
