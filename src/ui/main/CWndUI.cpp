/*
 * Passes rectangle and visibility changes to the base control first and then to the hosted window;
 * until Attach supplies a handle, just the control changes. Moving the window keeps its z-order
 * and does not activate it.
 */
#include "ui/main/CWndUI.h"

#include "ui/toolkit/WinApi.h"
#include "ui/toolkit/WindowStyles.h"

void CWndUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    if (m_hWnd != nullptr) {
        ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CWndUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    ShowHosted(visible);
}

void CWndUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    ShowHosted(visible);
}

void CWndUI::ShowHosted(bool visible) const {
    if (m_hWnd != nullptr) {
        ::ShowWindow(m_hWnd, visible ? SW_SHOWNORMAL : SW_HIDE);
    }
}
