/*
 * The main window owns the login window and acts as its ILoginOwner: InitWindow builds the login
 * window, and OnLoginSuccess makes this one visible.
 */
#include "app/StandInMainWnd.h"

#include "app/CWndUI.h"
#include "ui/toolkit/WinApi.h"

CStandInMainWnd::~CStandInMainWnd() = default; // the login window goes with its object

void CStandInMainWnd::LoginFromCommandLine(const std::string& account,
                                           const std::string& password) {
    // Null until InitWindow has run; a login handed over before that is dropped silently.
    if (m_pLoginWnd) {
        m_pLoginWnd->LoginWithDigest(account, password);
    }
}

void CStandInMainWnd::OnLoginSuccess() { ShowWindow(true, true); }

CControlUI* CStandInMainWnd::CreateControl(const std::u16string& className) {
    return CWndUI::CreateMediaDisplay(className, m_PaintManager.GetPaintWindow());
}

void CStandInMainWnd::InitWindow() {
    ::SetWindowLong(GetHWND(), GWL_STYLE, ::GetWindowLong(GetHWND(), GWL_STYLE) & WS_THICKFRAME);
    // The login window receives a reference to this object, so it must not outlive it.
    m_pLoginWnd = std::make_unique<CLoginWnd>(*this);
    m_pLoginWnd->Create(nullptr, u"登录", UI_WNDSTYLE_FRAME, 0);
    m_pLoginWnd->CenterWindow();
    m_pLoginWnd->ShowWindow(true, true);
}
