#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <vector>

class CControlUI;
class CPaintManagerUI;
class QPainter;

// The keyboard focus among one window's controls: Tab and Shift+Tab go round the enabled,
// visible controls that take keys, in skin order. A control with a Qt widget of its own (an
// edit box, a drop-down list, the slider) gets the Qt focus and handles its keys itself; for a
// drawn one (a button, an option) the chain keeps the focus, draws its mark and gives it
// Space and Enter.
class CFocusChain {
public:
    explicit CFocusChain(CPaintManagerUI& manager) : m_manager(manager) {}

    // The next (previous) control after the focused one, round; false without any.
    bool Move(bool forward);
    bool SetFocus(CControlUI* control);
    // The control with the focus: the drawn one, or the one whose widget has the Qt focus.
    CControlUI* GetFocus() const;
    // The presenter used the pointer: the drawn control's mark goes.
    void Drop();
    // Space or Enter for the focused drawn control; true when it took the key.
    bool PressFocused(WPARAM key);
    void Forget(const CControlUI* control);
    // The mark around the focused drawn control while its window has the keyboard.
    void PaintMark(QPainter& painter, DWORD argb) const;

private:
    std::vector<CControlUI*> Targets() const;
    bool WindowHasKeyboard() const;

    CPaintManagerUI& m_manager;
    CControlUI* m_drawn = nullptr;
};
