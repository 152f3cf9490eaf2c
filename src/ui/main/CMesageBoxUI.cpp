/*
 * Looks the button up once during window set-up, so a click is matched by pointer and closes with
 * result 1.
 */
#include "ui/main/CMesageBoxUI.h"

void CMesageBoxUI::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

void CMesageBoxUI::InitWindow() {
    m_confirmBtn = m_PaintManager.FindControl(u"comfirm");
}

void CMesageBoxUI::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender == m_confirmBtn) {
        Close(1);
        return;
    }
    WindowImplBase::OnClick(msg);
}
