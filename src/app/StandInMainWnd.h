#pragma once

#include "app/StandInLoginWnd.h"
#include "ui/toolkit/WindowImplBase.h"

#include <memory>
#include <string>

// Stands in for the main window until it exists: its skin, class name, the media display host
// and the start-up steps that matter to the program's entry (it creates and shows the login
// window and passes a command-line login on to it).
class CStandInMainWnd : public WindowImplBase {
public:
    CStandInMainWnd() = default;
    ~CStandInMainWnd() override;

    void LoginFromCommandLine(const std::string& account, const std::string& password);
    CStandInLoginWnd* GetLoginWnd() const { return m_pLoginWnd.get(); }

    CControlUI* CreateControl(const std::u16string& className) override;

protected:
    std::u16string GetWindowClassName() const override { return u"PubMainWnd"; }
    void InitWindow() override;
    std::u16string GetSkinFile() override { return u"MainWnd.xml"; }

private:
    std::unique_ptr<CStandInLoginWnd> m_pLoginWnd;
};
