#pragma once

#include "RgbImage.h"
#include "ui/toolkit/window/WinTypes.h"

#include <map>
#include <string>
#include <vector>

namespace zeltest {

// Where the controls of a skin lie once laid out at a window size: the toolkit builds the real
// skin file off screen, in this process, exactly as the program does on the display.
// Client coordinates of the window.
std::map<std::u16string, RECT> LayOutSkin(const std::u16string& skinFile, SIZE windowSize,
                                          const std::vector<std::u16string>& controls);

// The window's picture with the given controls showing the given texts, as the program would
// draw it.
RgbImage RenderSkin(const std::u16string& skinFile, SIZE windowSize,
                    const std::map<std::u16string, std::u16string>& texts);

} // namespace zeltest
