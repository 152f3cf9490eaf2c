#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One visible top-level window of the desktop: its display id and its title (UTF-8).
struct DesktopWindow {
    std::uintptr_t id = 0;
    std::string title;
};

// The visible top-level windows of the desktop, in the platform's order. The real one asks the
// display server; tests give a fixed desktop.
class IDesktopWindowList {
public:
    virtual ~IDesktopWindowList() = default;
    virtual std::vector<DesktopWindow> VisibleTopLevelWindows() const = 0;
};
