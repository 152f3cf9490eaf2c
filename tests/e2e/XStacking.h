#pragma once

#include <string>
#include <vector>

namespace zeltest {

// The titles of the viewable top-level windows of an X display from the bottom of the stack
// to its top (Xlib). Under a window manager a top-level window is the manager's frame: it
// stands for the first titled window inside it. Untitled windows are left out; empty when
// the display cannot be opened.
std::vector<std::string> StackedTitles(const std::string& display);

// True when `upper` and `lower` are both viewable and `upper` lies above `lower`.
bool StackedAbove(const std::vector<std::string>& titles, const std::string& upper,
                  const std::string& lower);

} // namespace zeltest
