#pragma once

// Which kind of desktop session this is. On a Wayland session an X client sees only other
// X clients: the screen, the window list and the hot key go through the desktop's portals.

// WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland.
bool IsWaylandSession();
// Whether the screen and its windows are captured through the desktop's screen-cast portal:
// ZEL_SCREEN_CAPTURE "portal" or "x11" forces either way; otherwise on a Wayland session.
bool CapturesThroughPortal();
