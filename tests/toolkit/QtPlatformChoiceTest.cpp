/*
 * Feeds a table of three strings, the platform already given, the Wayland display and the X
 * display, to one function and compares the platform name it returns.
 */
#include "ui/toolkit/window/QtPlatformChoice.h"

#include <gtest/gtest.h>

namespace {

TEST(QtPlatformChoice, XWaylandWhereItRunsOtherwiseQtDecides) {
    struct Case {
        const char* what;
        const char* qpaPlatform;
        const char* waylandDisplay;
        const char* display;
        // Empty means no override: Qt is left to choose its own platform.
        const char* expected;
    } cases[] = {
        {"a Wayland desktop with XWayland", "", "wayland-0", ":0", "xcb"},
        {"a Wayland desktop without XWayland", "", "wayland-0", "", ""},
        {"an X11 desktop", "", "", ":0", ""},
        {"the platform given", "wayland", "wayland-0", ":0", ""},
        {"the platform given on X11", "offscreen", "", ":0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtPlatformChoice(c.qpaPlatform, c.waylandDisplay, c.display), c.expected)
            << c.what;
    }
}

} // namespace
