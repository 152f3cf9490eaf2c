/*
 * Fills, places and closes a small popup; InitWindow has to run before SetText, because it finds
 * the label that the text goes into.
 */
#include "ui/settings/CTipLabelUI.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

void CTipLabelUI::SetText(const std::u16string& text) {
    if (m_tipText != nullptr) {
        m_tipText->SetText(text);
    }
}

void CTipLabelUI::ShowAt(int x, int y) {
    // The skin's size whatever the text: the popup never grows with a long tip.
    const SIZE size = m_PaintManager.GetInitSize();
    const HWND hWnd = GetHWND();
    ::SetForegroundWindow(hWnd);
    ShowWindow(true, true);
    ::MoveWindow(hWnd, x, y, size.cx, size.cy, false);
}

LRESULT CTipLabelUI::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The close is posted, so the current message still passes through the base class before the
    // window goes.
    if (msg == WM_KILLFOCUS || (msg == WM_KEYDOWN && wParam == VK_ESCAPE)) {
        ::PostMessage(GetHWND(), WM_CLOSE, 1, 0);
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

void CTipLabelUI::OnFinalMessage(HWND /*hWnd*/) {
    // Members must not be touched after this line.
    delete this;
}

void CTipLabelUI::InitWindow() {
    m_tipText = m_PaintManager.FindControl(u"tipText");
}
