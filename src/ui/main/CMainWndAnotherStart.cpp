// A later start of the program, handed over by the single-instance socket.

#include "ui/main/CMainWnd.h"

#include "account/CLoginWnd.h"
#include "ui/toolkit/shell/MessageBox.h"
#include "ui/toolkit/window/WinApi.h"

namespace {

constexpr char16_t kRefusedWhileLive[] =
    u"正在直播中，不能用启动链接切换账号。直播继续进行；请先结束直播再打开链接。";
constexpr char16_t kLinkCaption[] = u"启动链接";

} // namespace

void CMainWnd::OnAnotherStart(const AnotherStart& start) {
    // Handled ahead of BringToFront, so a start that only switches recording does not raise a
    // window.
    if (start.kind == AnotherStart::Kind::ToggleLocalRecord) {
        ToggleLocalRecord();
        return;
    }
    BringToFront();
    if (start.kind != AnotherStart::Kind::Login) {
        return;
    }
    // Tested before SwitchAccount, so a refused link leaves the current login and the broadcast as
    // they are; BringToFront has already run, so the message box appears over a raised window.
    if (m_broadcasting) {
        ::MessageBox(GetHWND(), kRefusedWhileLive, kLinkCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    if (IsLoggedIn()) {
        SwitchAccount();
    }
    LoginFromCommandLine(start.account, start.password);
}

void CMainWnd::BringToFront() {
    // Being logged in means m_proxy is set; until then the login window is raised instead, and
    // without one the call does nothing.
    if (!IsLoggedIn()) {
        if (m_loginWnd != nullptr) {
            m_loginWnd->ShowWindow(true, true);
            ::SetForegroundWindow(m_loginWnd->GetHWND());
        }
        return;
    }
    ::ShowWindow(GetHWND(), SW_RESTORE); // from the tray or the taskbar
    ShowWindow(true, true);
    ::SetForegroundWindow(GetHWND());
}
