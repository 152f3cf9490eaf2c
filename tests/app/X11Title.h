#pragma once

#include <X11/Xlib.h>
#include <string>

// A window's title as a desktop shows it: _NET_WM_NAME (UTF-8), else WM_NAME; "" when it has
// neither.
std::string X11WindowTitle(Display* display, Window window);
