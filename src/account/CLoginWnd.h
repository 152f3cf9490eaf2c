#pragma once

#include "account/ILoginOwner.h"
#include "account/LoginSession.h"
#include "ui/toolkit/window/WindowImplBase.h"

#include <string>

class CButtonUI;
class CEditUI;

// The login window (skin "login.xml": buttons "login" and "closebtn", edits "editUser" and
// "editPwd"). It starts the login on the session's worker thread; a completed login is
// carried back to the UI thread by a posted message, where the window hides and its owner's
// OnLoginSuccess runs. A login click while a request is in flight is ignored. Closing the
// window in any way ends the message loop with exit code 2.
class CLoginWnd : public WindowImplBase, private ILoginSessionOwner {
public:
    explicit CLoginWnd(ILoginOwner& owner);
    // Ends a request in flight first, as its reply handling calls back into this window; it
    // waits neither for the peer nor for a message box of the handling (the program is ending).
    ~CLoginWnd() override;

    // Interactive entry (what a login click does): the password's digest is sent.
    void Login(const std::string& account, const std::string& password);
    // The command-line hand-off: the value is sent as it is, no password is remembered.
    void LoginWithDigest(const std::string& account, const std::string& passwordValue);
    bool LoginInFlight() const { return m_session.InFlight(); }

protected:
    std::u16string GetWindowClassName() const override { return u"LoginDlg"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"login.xml"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    // Worker thread: the login completed, or was refused and its box answered.
    void OnLoginSucceeded() override;
    void OnLoginFailed() override;
    void RetypePassword();

    CButtonUI* m_pLoginBtn = nullptr;
    CButtonUI* m_pCloseBtn = nullptr;
    CEditUI* m_pUserEdit = nullptr;
    CEditUI* m_pPwdEdit = nullptr;
    ILoginOwner& m_owner;
    LoginSession m_session; // remembered account and password, worker, base URL
};
