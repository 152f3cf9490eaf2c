#pragma once

#include "ui/dialogs/CConfirmDlg.h"

// "Switch user?": confirming posts UM_SWITCH_ACCOUNT to the owner (the main window).
class CExitAccountDlg : public CConfirmDlg {
public:
    explicit CExitAccountDlg(HWND owner) : m_owner(owner) {}

protected:
    void OnConfirm() override;

private:
    HWND m_owner; // not owned
};
