// The main window's tray icon, menus and tally lights.
#include "ui/main/CMainWnd.h"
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

void CMainWnd::OnMenuClick(WPARAM item) {
    // No menus act yet; the item record is ours to free.
    CPaintManagerUI::DeletePtr(reinterpret_cast<MenuCmd*>(item));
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
