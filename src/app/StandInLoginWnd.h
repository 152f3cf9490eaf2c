#pragma once

#include "ui/toolkit/WindowImplBase.h"

#include <string>

class CButtonUI;
class CEditUI;

// Stands in for the login window until it exists: its skin, class name and closing behaviour
// (closing it by any means ends the message loop with code 2). A login only records the
// account; no request is made.
class CStandInLoginWnd : public WindowImplBase {
public:
    CStandInLoginWnd() = default;

    // The command-line hand-off: the account and the ready password digest.
    void LoginWithDigest(const std::string& account, const std::string& value);
    const std::string& GetAccount() const { return m_account; }

protected:
    std::u16string GetWindowClassName() const override { return u"LoginDlg"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"login.xml"; }

private:
    CButtonUI* m_pCloseBtn = nullptr;
    CButtonUI* m_pLoginBtn = nullptr;
    CEditUI* m_pUserEdit = nullptr;
    CEditUI* m_pPwdEdit = nullptr;
    std::string m_account;
};
