/*
 * Runs the question box by posting WM_CLOSE to itself, so a click handler can finish before the
 * window goes.
 */
#include "ui/dialogs/CConfirmDlg.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

// Before InitWindow has found the label the text is dropped.
void CConfirmDlg::SetQuestion(const std::u16string& text) {
    if (m_exitText != nullptr) {
        m_exitText->SetText(text);
    }
}

void CConfirmDlg::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

void CConfirmDlg::InitWindow() {
    m_closeBtn = m_PaintManager.FindControl(u"closebtn");
    m_confirmBtn = m_PaintManager.FindControl(u"comfirm");
    m_cancelBtn = m_PaintManager.FindControl(u"cancel");
    m_exitText = m_PaintManager.FindControl(u"exitText");
}

void CConfirmDlg::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        WindowImplBase::OnClick(msg);
        return;
    }
    if (msg.pSender == m_closeBtn || msg.pSender == m_cancelBtn) {
        ::PostMessage(GetHWND(), WM_CLOSE);
        return;
    }
    if (msg.pSender == m_confirmBtn) {
        ::PostMessage(GetHWND(), WM_CLOSE);
        // WM_CLOSE is only queued at this point, so the subclass still runs on a living object.
        OnConfirm();
    }
    WindowImplBase::OnClick(msg);
}
