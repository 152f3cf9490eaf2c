#pragma once

#include "ui/dialogs/CConfirmDlg.h"

// "Quit the program?": confirming ends the program's message loop with exit code 18; the
// program's shutdown then stops a running broadcast.
class CExitDlg : public CConfirmDlg {
public:
    static constexpr int kExitCode = 18;

    CExitDlg() = default;

protected:
    void OnConfirm() override;
};
