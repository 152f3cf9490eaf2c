/*
 * Answers from the environment, read anew at each call, what session this is and how to capture
 * the screen.
 */
#include "platform/DesktopSession.h"

#include <cstdlib>
#include <cstring>

bool IsWaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

bool CapturesThroughPortal() {
    const char* path = std::getenv("ZEL_SCREEN_CAPTURE");
    // Any other value, "X11" in capitals included, falls through to the session's own answer.
    if (path && (std::strcmp(path, "portal") == 0 || std::strcmp(path, "x11") == 0)) {
        return std::strcmp(path, "portal") == 0;
    }
    return IsWaylandSession();
}
