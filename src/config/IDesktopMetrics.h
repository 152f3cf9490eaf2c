#pragma once

// The size of the whole desktop (all monitors together), in pixels. The real one asks the
// display server; tests give fixed sizes.
struct DesktopSize {
    int width = 0;
    int height = 0;
};

class IDesktopMetrics {
public:
    virtual ~IDesktopMetrics() = default;
    virtual DesktopSize VirtualDesktopSize() const = 0;
};
