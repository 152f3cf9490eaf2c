#pragma once

// Which kind of desktop session this is. On a Wayland session an X client sees only other
// X clients: the screen, the window list and the hot key go through the desktop's portals.

// WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland.
bool IsWaylandSession();
