#pragma once

#include "account/CLoginWnd.h"
#include "account/ILoginOwner.h"
#include "ui/toolkit/WindowImplBase.h"

#include <memory>
#include <string>

// Stands in for the main window until it exists: its skin, class name, the media display host
// and the start-up steps that matter to the program's entry (it creates and shows the login
// window, passes a command-line login on to it and shows itself once a login completes).
class CStandInMainWnd : public WindowImplBase, public ILoginOwner {
public:
    CStandInMainWnd() = default;
    ~CStandInMainWnd() override;

    void LoginFromCommandLine(const std::string& account, const std::string& password);
    CLoginWnd* GetLoginWnd() const { return m_pLoginWnd.get(); }
    void OnLoginSuccess() override;

    CControlUI* CreateControl(const std::u16string& className) override;

protected:
    std::u16string GetWindowClassName() const override { return u"PubMainWnd"; }
    void InitWindow() override;
    std::u16string GetSkinFile() override { return u"MainWnd.xml"; }

private:
    std::unique_ptr<CLoginWnd> m_pLoginWnd;
};
