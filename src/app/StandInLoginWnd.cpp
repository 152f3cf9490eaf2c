/*
 * A login window that finds its controls by name in InitWindow and compares senders with those
 * pointers in OnClick. A click on the close button and the window's final message both post quit
 * code 2, which ends the message loop.
 */
#include "app/StandInLoginWnd.h"

#include "ui/toolkit/CButtonUI.h"
#include "ui/toolkit/CEditUI.h"
#include "ui/toolkit/WinApi.h"

#include <iostream>

// The second argument is ignored; the account is kept for GetAccount and printed.
void CStandInLoginWnd::LoginWithDigest(const std::string& account, const std::string& /*value*/) {
    m_account = account;
    std::cout << "login: command-line login for account \"" << account << "\"" << std::endl;
}

void CStandInLoginWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    ::PostQuitMessage(2);
}

void CStandInLoginWnd::InitWindow() {
    ::SetWindowLong(GetHWND(), GWL_STYLE, ::GetWindowLong(GetHWND(), GWL_STYLE) & WS_THICKFRAME);
    m_pCloseBtn = m_PaintManager.FindControlAs<CButtonUI>(u"closebtn");
    m_pLoginBtn = m_PaintManager.FindControlAs<CButtonUI>(u"login");
    m_pUserEdit = m_PaintManager.FindControlAs<CEditUI>(u"editUser");
    m_pPwdEdit = m_PaintManager.FindControlAs<CEditUI>(u"editPwd");
}

void CStandInLoginWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender == m_pCloseBtn) {
        ::PostQuitMessage(2);
    }
}
