#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a test sees of the program's top-level windows on an X display (Xlib; no window
// manager needed).
struct X11WindowInfo {
    std::uint64_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The first mapped (viewable) top-level window whose title (_NET_WM_NAME, else WM_NAME) is
// `title`; nullopt when there is none or the display cannot be opened.
std::optional<X11WindowInfo> FindViewableWindow(const std::string& display,
                                                const std::string& title);
// Asks the window to close as a window manager does: a WM_DELETE_WINDOW client message.
bool SendDeleteWindow(const std::string& display, std::uint64_t window);
