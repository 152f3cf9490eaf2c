/*
 * Turns a confirmed exit into a quit message carrying the exit code.
 */
#include "ui/dialogs/CExitDlg.h"

#include "ui/toolkit/WinApi.h"

void CExitDlg::OnConfirm() {
    ::PostQuitMessage(kExitCode);
}
