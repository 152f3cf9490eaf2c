/*
 * Turns the confirmation into a quit message carrying the dialog's own exit code.
 */
#include "ui/dialogs/CExitDlg.h"

#include "ui/toolkit/window/WinApi.h"

void CExitDlg::OnConfirm() {
    ::PostQuitMessage(kExitCode);
}
