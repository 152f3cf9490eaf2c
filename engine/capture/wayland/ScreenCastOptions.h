#pragma once

// How the screen is captured: through the X server, or through the desktop's screen-cast
// portal and PipeWire (Wayland desktops, where an X client sees only other X clients).

#include <string>

namespace rtmpcastrel {

enum class CapturePath { Auto, X11, Portal };

struct ScreenCastOptions {
    CapturePath path = CapturePath::Auto;
    // Where the portal's grant is kept between broadcasts and starts ("" = not kept).
    std::string restoreTokenFile;
    // Each wait for the portal's answer, the chooser included.
    int answerTimeoutMs = 30000;
};

// "x11", "portal" or "auto" (anything else); case as given.
CapturePath ParseCapturePath(const std::string& text);
// The defaults of this process: ZEL_SCREEN_CAPTURE and ZEL_SCREENCAST_TOKEN_FILE.
ScreenCastOptions ScreenCastOptionsFromEnvironment();
// Auto picks the portal on a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland).
bool UsesPortal(CapturePath path);

} // namespace rtmpcastrel
