// The main window's settings: the settings dialog after login and from the settings button.
#include "ui/main/CMainWnd.h"
#include "ui/main/CMesageBoxUI.h"
#include "ui/settings/CSettingDlg.h"
#include "ui/toolkit/window/WinApi.h"

void CMainWnd::CreateSettingsDialog() {
    if (m_settingDlg == nullptr) {
        NewSettingsDialog();
        m_settingDlg->ShowWindow(true, true);
    }
}

void CMainWnd::OpenSettings() {
    if (m_broadcasting) {
        auto* box = new CMesageBoxUI; // deletes itself when its window is gone
        box->Create(GetHWND(), u"Messagebox", UI_WNDSTYLE_DIALOG, 0);
        box->CenterWindow();
        box->ShowModal();
        return;
    }
    NewSettingsDialog();
    m_settingDlg->ShowModal();
    m_settingDlg.reset();
}

void CMainWnd::NewSettingsDialog() {
    m_settingDlg.reset();
    // Building it applies the stored resolution, microphone, size mode and recording state.
    // Created hidden and shown once centred, so it never flashes at the corner.
    m_settingDlg = std::make_unique<CSettingDlg>(m_proxy, m_captureDlg.get());
    m_settingDlg->Create(GetHWND(), u"CSettingDlg", UI_WNDSTYLE_FRAME & ~WS_VISIBLE, 0);
    m_settingDlg->CenterWindow();
}

void CMainWnd::DiscardSettingsDialog() {
    m_settingDlg.reset();
}
