#pragma once

#include "config/IDesktopMetrics.h"

#include <string>
#include <vector>

// The twelve output resolutions ("320*240" ... "1920*1080"), ascending by pixel count.
std::vector<std::string> BuiltInOutputResolutionList();
// The capture region sizes for a desktop of the given size ("320x240" ...), ending with the
// full-screen entry "全屏" in the ANSI code page.
std::vector<std::string> BuildCaptureSizeList(const DesktopSize& desktop);
