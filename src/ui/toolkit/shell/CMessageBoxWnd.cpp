/*
 * Fills the message box skin with text, caption, icon and buttons, and turns clicks into the code
 * the window closes with. InitWindow must run before input counts, since it finds the "ok" control
 * that OnClick and the Enter key compare with or use.
 */
#include "ui/toolkit/shell/CMessageBoxWnd.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/shell/MessageBox.h"
#include "ui/toolkit/window/WindowMessages.h"

CMessageBoxWnd::CMessageBoxWnd(std::u16string text, std::u16string caption, UINT type)
    : m_text(std::move(text)), m_caption(std::move(caption)), m_type(type) {}

void CMessageBoxWnd::InitWindow() {
    if (CControlUI* title = m_PaintManager.FindControl(u"title")) {
        title->SetText(m_caption);
    }
    if (CControlUI* text = m_PaintManager.FindControl(u"text")) {
        text->SetText(m_text);
    }
    if (CControlUI* icon = m_PaintManager.FindControl(u"icon")) {
        // Compared as a whole because icon values share bits: in Windows' numbers MB_ICONERROR
        // (0x10) also overlaps MB_ICONWARNING (0x30).
        const bool warning = (m_type & MB_ICONWARNING) == MB_ICONWARNING;
        icon->SetBkImage(warning ? u"images/消息警告.png" : u"images/消息提示.png");
    }
    if (CControlUI* cancel = m_PaintManager.FindControl(u"cancel")) {
        cancel->SetVisible((m_type & MB_OKCANCEL) != 0);
    }
    m_ok = m_PaintManager.FindControl(u"ok");
}

void CMessageBoxWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    if (msg.pSender == m_ok) {
        Close(IDOK);
    } else if (msg.pSender->GetName() == u"cancel" || msg.pSender->GetName() == u"closebtn") {
        Close(IDCANCEL);
    }
}

LRESULT CMessageBoxWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/,
                                            bool& bHandled) {
    bHandled = msg == WM_KEYDOWN && wParam == VK_RETURN && m_ok != nullptr;
    if (bHandled) {
        // Enter is sent as a click on "ok", so keyboard and mouse share one way out.
        m_PaintManager.SendNotify(m_ok, u"click");
    }
    return 0;
}
