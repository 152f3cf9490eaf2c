/*
 * Turns two environment variables into capture options and decides from the chosen path, or from
 * the session when the path is Auto, whether the portal is used.
 */
#include "capture/wayland/ScreenCastOptions.h"

#include "platform/DesktopSession.h"

#include <cstdlib>

namespace rtmpcastrel {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // std::string must not be built from a null pointer, so an unset variable becomes "".
    return value ? value : "";
}

} // namespace

CapturePath ParseCapturePath(const std::string& text) {
    if (text == "x11") {
        return CapturePath::X11;
    }
    if (text == "portal") {
        return CapturePath::Portal;
    }
    // An unset variable arrives here as "", and so does "X11" in capitals.
    return CapturePath::Auto;
}

ScreenCastOptions ScreenCastOptionsFromEnvironment() {
    ScreenCastOptions options;
    options.path = ParseCapturePath(Environment("ZEL_SCREEN_CAPTURE"));
    options.restoreTokenFile = Environment("ZEL_SCREENCAST_TOKEN_FILE");
    return options;
}

bool UsesPortal(CapturePath path) {
    if (path != CapturePath::Auto) {
        // An explicit choice wins without a look at the session.
        return path == CapturePath::Portal;
    }
    return IsWaylandSession();
}

} // namespace rtmpcastrel
