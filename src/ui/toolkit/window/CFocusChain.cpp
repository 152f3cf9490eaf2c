/*
 * Works out which control of a window has the keyboard, collecting the candidates from the control
 * tree afresh for each query. Only a drawn control is remembered, in m_drawn; for one with a Qt
 * widget the answer comes from Qt's own focus. Giving a control the focus sets or clears m_drawn
 * and moves the Qt focus to the control's widget or to the window itself. Key presses and the
 * painted mark then depend on m_drawn and on the window widget having that focus.
 */
#include "ui/toolkit/window/CFocusChain.h"

#include "ui/toolkit/accessibility/Accessibility.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QWidget>
#include <algorithm>

namespace {

bool HoldsQtFocus(const CControlUI& control) {
    const QWidget* widget = control.GetKeyWidget();
    const QWidget* focused = QApplication::focusWidget();
    // A key widget may hand the focus to a child of its own, so a focused descendant counts too.
    return widget != nullptr && focused != nullptr &&
           (widget == focused || widget->isAncestorOf(focused));
}

} // namespace

std::vector<CControlUI*> CFocusChain::Targets() const {
    std::vector<CControlUI*> targets;
    if (CControlUI* root = m_manager.GetRoot()) {
        root->FindControl([&](CControlUI* control) {
            if (control->IsKeyboardTarget() && control->IsVisible() && control->IsEnabled()) {
                targets.push_back(control);
            }
            return false; // every control, in tree order
        });
    }
    return targets;
}

bool CFocusChain::WindowHasKeyboard() const {
    const QWidget* widget = m_manager.GetPaintWidget();
    return widget != nullptr && widget->hasFocus();
}

CControlUI* CFocusChain::GetFocus() const {
    for (CControlUI* control : Targets()) {
        if (control == m_drawn ? WindowHasKeyboard() : HoldsQtFocus(*control)) {
            return control;
        }
    }
    return nullptr;
}

bool CFocusChain::Move(bool forward) {
    const std::vector<CControlUI*> targets = Targets();
    if (targets.empty()) {
        return false;
    }
    const auto count = static_cast<std::ptrdiff_t>(targets.size());
    const auto current = std::find(targets.begin(), targets.end(), GetFocus());
    std::ptrdiff_t next = forward ? 0 : count - 1;
    if (current != targets.end()) {
        // Adding count - 1 steps back without a negative operand: with 3 targets, back from 0
        // gives (0 + 2) % 3 = 2, and forward from 2 gives (2 + 1) % 3 = 0.
        next = ((current - targets.begin()) + (forward ? 1 : count - 1)) % count;
    }
    return SetFocus(targets[static_cast<size_t>(next)]);
}

bool CFocusChain::SetFocus(CControlUI* control) {
    QWidget* window = m_manager.GetPaintWidget();
    if (control == nullptr || window == nullptr || !control->IsKeyboardTarget() ||
        !control->IsVisible() || !control->IsEnabled()) {
        return false;
    }
    CControlUI* previous = m_drawn;
    if (QWidget* widget = control->GetKeyWidget()) {
        // Cleared before the Qt focus moves, so whatever reacts to that change no longer finds a
        // drawn control here.
        m_drawn = nullptr;
        widget->setFocus(Qt::TabFocusReason);
    } else {
        m_drawn = control;
        window->setFocus(Qt::TabFocusReason);
        control->Invalidate();
        AnnounceControl(*control, AccessibleChange::Focus);
    }
    if (previous != nullptr && previous != m_drawn) {
        previous->Invalidate();
    }
    return true;
}

void CFocusChain::Drop() {
    if (CControlUI* previous = m_drawn) {
        m_drawn = nullptr;
        previous->Invalidate();
    }
}

bool CFocusChain::PressFocused(WPARAM key) {
    if ((key != VK_SPACE && key != VK_RETURN) || m_drawn == nullptr || !WindowHasKeyboard() ||
        !m_drawn->IsVisible() || !m_drawn->IsEnabled()) {
        return false;
    }
    m_drawn->Activate(); // last: a click may end the window
    return true;
}

// Only compares the pointer and, unlike Drop, asks for no repaint, so it suits a control that is
// being destroyed.
void CFocusChain::Forget(const CControlUI* control) {
    if (m_drawn == control) {
        m_drawn = nullptr;
    }
}

void CFocusChain::PaintMark(QPainter& painter, DWORD argb) const {
    if (m_drawn == nullptr || !m_drawn->IsVisible() || !WindowHasKeyboard()) {
        return;
    }
    const RECT& rc = m_drawn->GetPos();
    QPen pen(QColor::fromRgba(argb));
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen outlines one pixel more than the given size: for a control from 0 to 100 the
    // rectangle starts at 1 with width 97, and the line covers pixels 1 to 98.
    painter.drawRect(
        QRect(rc.left + 1, rc.top + 1, rc.right - rc.left - 3, rc.bottom - rc.top - 3));
    painter.restore();
}
