#pragma once

#include <string>

// The Qt platform the program's windows use. On a Wayland desktop that also runs XWayland the
// windows go to XWayland ("xcb"): an X window knows where it is on the screen, which the
// capture frame's region needs, while a native Wayland window does not. "" leaves the choice
// to Qt: QT_QPA_PLATFORM when given, its own default otherwise. Arguments are the environment's
// values ("" when unset).
std::string QtPlatformChoice(const std::string& qpaPlatform, const std::string& waylandDisplay,
                             const std::string& display);
