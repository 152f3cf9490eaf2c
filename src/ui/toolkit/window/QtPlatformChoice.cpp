#include "ui/toolkit/window/QtPlatformChoice.h"

std::string QtPlatformChoice(const std::string& qpaPlatform, const std::string& waylandDisplay,
                             const std::string& display) {
    if (!qpaPlatform.empty() || waylandDisplay.empty() || display.empty()) {
        return "";
    }
    return "xcb";
}
