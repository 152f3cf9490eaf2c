/*
 * Queues a confirmed account switch for the owner window instead of running it inside the click.
 */
#include "ui/dialogs/CExitAccountDlg.h"

#include "ui/toolkit/WinApi.h"
#include "ui/toolkit/WindowMessages.h"

void CExitAccountDlg::OnConfirm() {
    ::PostMessage(m_owner, UM_SWITCH_ACCOUNT, 0, 0);
}
