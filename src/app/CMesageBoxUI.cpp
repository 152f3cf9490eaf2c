/*
 * Closes the box with result 1 when the button named "comfirm" is clicked; the object is freed
 * only after the base class has handled the final message.
 */
#include "app/CMesageBoxUI.h"

#include "ui/toolkit/CButtonUI.h"

void CMesageBoxUI::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

void CMesageBoxUI::InitWindow() {
    m_pConfirm = m_PaintManager.FindControlAs<CButtonUI>(u"comfirm");
}

void CMesageBoxUI::OnClick(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender == m_pConfirm) {
        Close(1);
        return;
    }
    WindowImplBase::OnClick(msg);
}
