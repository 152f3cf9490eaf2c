#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <vector>

class CControlUI;

// Toolkit internal: the one layout rule of the horizontal and vertical layouts, along one axis.
void LayoutInLine(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding,
                  bool horizontal);
