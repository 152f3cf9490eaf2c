#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <string>

class CPaintManagerUI;
class QPainter;

// Toolkit internal: what the controls draw with (one paint of one window).
class CUIRender {
public:
    CUIRender(QPainter& painter, CPaintManagerUI& manager)
        : m_painter(painter), m_manager(manager) {}

    void FillRect(const RECT& rc, DWORD argb, int round = 0);
    void DrawBorder(const RECT& rc, DWORD argb, int size, int round = 0);
    // False when the description is malformed or its file cannot be loaded.
    bool DrawImage(const RECT& item, const std::u16string& description);
    // font: an index into the skin's fonts, -1 for the default one.
    void DrawText(const RECT& rc, const std::u16string& text, DWORD argb, int font, UINT style);
    // Clipping to the rectangle until Restore.
    void Clip(const RECT& rc);
    void Restore();

private:
    QPainter& m_painter;
    CPaintManagerUI& m_manager;
};

// Toolkit internal: decoded skin images, shared by all windows; cleared when the skin source
// changes.
void ClearSkinImageCache();
