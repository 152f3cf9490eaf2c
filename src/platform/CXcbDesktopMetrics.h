#pragma once

#include "config/IDesktopMetrics.h"

// The desktop size from the X server: the root window spans every monitor. Without a display
// (no DISPLAY, server gone) it is 1920 x 1080.
class CXcbDesktopMetrics : public IDesktopMetrics {
public:
    DesktopSize VirtualDesktopSize() const override;
};

// The display's metrics for windows that are not given others (tests give fixed sizes).
const IDesktopMetrics& DisplayDesktopMetrics();
