#pragma once

#include "ui/toolkit/WinTypes.h"

class CWindowWnd;

// Shapes a top-level window to its whole area minus `hole` (client coordinates): the hole is
// not part of the window, so the display shows and delivers what lies beneath it (the X shape
// extension on X11; no compositor needed). An empty hole gives the window its plain shape.
void CutWindowShape(CWindowWnd& window, const RECT& hole);
