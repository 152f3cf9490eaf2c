/*
 * Runs the login window: it fills in the remembered account, starts a login from the button or
 * Enter, and reacts to the outcome. The request runs in m_session, which calls OnLoginSucceeded or
 * OnLoginFailed on its worker thread. Those two only post a message to the window, and
 * HandleCustomMessage does the window work on the UI thread.
 */
#include "account/CLoginWnd.h"

#include "config/AppSettings.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "ui/toolkit/controls/CButtonUI.h"
#include "ui/toolkit/controls/CEditUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

namespace {

// Posted to the login window itself by the login worker; no other window sees it.
constexpr UINT UM_LOGIN_SUCCEEDED = WM_USER + 3100;
constexpr UINT UM_LOGIN_FAILED = WM_USER + 3101;
// The exit code of the message loop when the login window closes.
constexpr int kLoginClosedExitCode = 2;

} // namespace

// The session gets this window as its owner, to which it reports the outcome.
CLoginWnd::CLoginWnd(ILoginOwner& owner) : m_owner(owner), m_session(*this) {}

CLoginWnd::~CLoginWnd() {
    m_session.Close();
}

void CLoginWnd::InitWindow() {
    // The skin draws the whole window: keep the sizing frame, drop caption and borders.
    ::SetWindowLong(GetHWND(), GWL_STYLE, ::GetWindowLong(GetHWND(), GWL_STYLE) & WS_THICKFRAME);
    m_pCloseBtn = m_PaintManager.FindControlAs<CButtonUI>(u"closebtn");
    m_pLoginBtn = m_PaintManager.FindControlAs<CButtonUI>(u"login");
    m_pUserEdit = m_PaintManager.FindControlAs<CEditUI>(u"editUser");
    m_pPwdEdit = m_PaintManager.FindControlAs<CEditUI>(u"editPwd");
    // The address must be set before the first login can start.
    m_session.SetBaseUrl(AppSettings::Instance().LoadLoginUrl());

    const UserSettings& settings = TheUserSettings();
    // Filled in only as a pair: with either value missing, both edits stay as the skin made them.
    if (!settings.USERPWD.empty() && !settings.USERID.empty() && m_pUserEdit && m_pPwdEdit) {
        m_pPwdEdit->SetText(AnsiToUnicode(settings.USERPWD));
        m_pUserEdit->SetText(AnsiToUnicode(settings.USERID));
    }
}

void CLoginWnd::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) {
        return;
    }
    // A control the skin lacks leaves its pointer null; the null sender was turned away above, so
    // it cannot match one here.
    if (msg.pSender == m_pCloseBtn) {
        ::PostQuitMessage(kLoginClosedExitCode);
    } else if (msg.pSender == m_pLoginBtn && m_pUserEdit && m_pPwdEdit) {
        Login(UnicodeToAnsi(m_pUserEdit->GetText()), UnicodeToAnsi(m_pPwdEdit->GetText()));
    }
}

void CLoginWnd::Login(const std::string& account, const std::string& password) {
    m_session.Login(account, password);
}

void CLoginWnd::LoginWithDigest(const std::string& account, const std::string& passwordValue) {
    m_session.LoginWithDigest(account, passwordValue);
}

// On the worker thread: posting returns at once, so the worker does not wait for the UI thread.
void CLoginWnd::OnLoginSucceeded() {
    ::PostMessage(GetHWND(), UM_LOGIN_SUCCEEDED);
}

void CLoginWnd::OnLoginFailed() {
    ::PostMessage(GetHWND(), UM_LOGIN_FAILED);
}

void CLoginWnd::RetypePassword() {
    // The presenter corrects the password at once: focused, its text selected.
    ::SetForegroundWindow(GetHWND());
    if (m_pPwdEdit != nullptr) {
        m_pPwdEdit->SetFocus();
        m_pPwdEdit->SelectAll();
    }
}

LRESULT CLoginWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // Sent as a click of the button, so Enter takes the same path and checks in OnClick.
    if (msg == WM_KEYDOWN && wParam == VK_RETURN && m_pLoginBtn != nullptr) {
        bHandled = true; // Enter logs in as the button does
        m_PaintManager.SendNotify(m_pLoginBtn, u"click");
        return 0;
    }
    // The window was not hidden, so the account typed before is still there for the next try.
    if (msg == UM_LOGIN_FAILED) {
        bHandled = true;
        RetypePassword();
        return 0;
    }
    if (msg != UM_LOGIN_SUCCEEDED) {
        return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, bHandled);
    }
    bHandled = true;
    // Hidden before the owner is told, which relies on that order; the window itself is not
    // destroyed here.
    ShowWindow(false);
    m_owner.OnLoginSuccess();
    return 0;
}

void CLoginWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    ::PostQuitMessage(kLoginClosedExitCode);
}
