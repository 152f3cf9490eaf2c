#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <string>

// Renders the window as it looks now (controls laid out, also when hidden) and writes it as a
// PNG file. False when the window is unknown or the file cannot be written.
bool SaveWindowSnapshot(HWND hWnd, const std::string& pngPath);
