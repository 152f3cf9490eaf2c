// The main window's settings command.
#include "ui/main/CMainWnd.h"
#include "ui/main/CMesageBoxUI.h"
#include "ui/toolkit/WinApi.h"

void CMainWnd::OpenSettings() {
    if (!m_broadcasting) {
        return; // no settings dialog yet: only the refusal while live
    }
    auto* box = new CMesageBoxUI; // deletes itself when its window is gone
    box->Create(GetHWND(), u"Messagebox", UI_WNDSTYLE_DIALOG, 0);
    box->CenterWindow();
    box->ShowModal();
}
