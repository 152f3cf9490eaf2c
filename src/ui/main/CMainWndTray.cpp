// The main window's tray icon, menus and tally lights.
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/CControlUI.h"
#include "ui/toolkit/CMenuWnd.h"
#include "ui/toolkit/CPaintManagerUI.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/WinApi.h"

#include <memory>

namespace {

struct TallyText {
    std::u16string text;
    DWORD argb;
};

} // namespace

void CMainWnd::ShowShareMenu() {
    if (m_shareDeskBtn == nullptr) {
        return;
    }
    const RECT& button = m_shareDeskBtn->GetPos();
    POINT point{button.right - 5, button.top - 10};
    ::ClientToScreen(GetHWND(), &point);
    CMenuWnd::CreateMenu(nullptr, u"shareDeskMenu.xml", point, &m_PaintManager, nullptr,
                         eMenuAlignment_Right | eMenuAlignment_Bottom);
}

void CMainWnd::OnMenuClick(WPARAM item) {
    // The item record is ours to free, before the item acts.
    auto* command = reinterpret_cast<MenuCmd*>(item);
    const std::u16string name = command != nullptr ? command->szName : u"";
    CPaintManagerUI::DeletePtr(command);
    if (name == u"windowsWnd") {
        OpenCapResSelectDlg();
    } else if (name == u"software") {
        OpenCapSoftDlg();
    }
}

void CMainWnd::OnTallyStatusText(const std::u16string& text, uint32_t argb) {
    auto* copy = new TallyText{text, argb};
    ::PostMessage(m_self.load(), UM_TALLY_STATUS, 0, reinterpret_cast<LPARAM>(copy),
                  [copy] { delete copy; });
}

void CMainWnd::ShowTallyStatus(LPARAM data) {
    std::unique_ptr<TallyText> status(reinterpret_cast<TallyText*>(data));
    ShowStatus(status->text, status->argb);
}

void CMainWnd::OnTallyLightStatus(const TallyLightStatus& /*status*/) {
    // No tally lights are shown yet.
}

void CMainWnd::OnTallyCreateFailed(const std::u16string& text) {
    ::MessageBox(nullptr, text, u"");
}
