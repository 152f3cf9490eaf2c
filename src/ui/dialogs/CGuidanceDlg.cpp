/*
 * Keeps an overlay aligned with its owner window and closes it on either button. Follow does the
 * aligning and acts only between SetShown(true) and the end of the window.
 */
#include "ui/dialogs/CGuidanceDlg.h"

#include "account/VideoParam.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

void CGuidanceDlg::InitWindow() {
    m_shown = false;
    ::SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_confirmBtn = m_PaintManager.FindControl(u"comfirm");
    m_noTipBtn = m_PaintManager.FindControl(u"notip");
}

void CGuidanceDlg::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender == m_confirmBtn) {
        ::PostMessage(GetHWND(), WM_CLOSE);
        return;
    }
    if (msg.pSender != nullptr && msg.pSender == m_noTipBtn) {
        ::PostMessage(GetHWND(), WM_CLOSE);
        // Writes the account file when one is known; memory only otherwise.
        TheVideoParam().SetUntip(1);
        return;
    }
    WindowImplBase::OnClick(msg);
}

LRESULT CGuidanceDlg::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/,
                                          bool& bHandled) {
    // Swallowing presses on the caption and the sizing edges keeps the platform from starting a
    // move or resize; HTLEFT to HTBOTTOMRIGHT is an unbroken range of codes.
    if (msg == WM_NCLBUTTONDOWN) {
        const auto hit = static_cast<LRESULT>(wParam);
        if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)) {
            bHandled = true;
        }
    }
    return 0;
}

void CGuidanceDlg::Follow() {
    // Both tests are needed: closing by a button destroys the window but leaves m_shown true.
    if (!m_shown || !::IsWindow(GetHWND())) {
        return;
    }
    // The overlay takes the owner's exact rectangle, then is made topmost and at once not topmost,
    // which lifts it without pinning it there.
    RECT owner;
    if (!::GetWindowRect(m_owner, &owner)) {
        return;
    }
    ::MoveWindow(GetHWND(), owner.left, owner.top, owner.right - owner.left,
                 owner.bottom - owner.top, false);
    ::SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
