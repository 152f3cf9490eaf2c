/*
 * Passes the confirmed switch to the owner as a posted message, without waiting for it.
 */
#include "ui/dialogs/CExitAccountDlg.h"

#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

void CExitAccountDlg::OnConfirm() {
    ::PostMessage(m_owner, UM_SWITCH_ACCOUNT, 0, 0);
}
