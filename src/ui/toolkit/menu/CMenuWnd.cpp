/*
 * Opens a pop-up menu at a point and reports the item chosen. CreateMenu makes the window and
 * InitWindow sizes and places it; clicks arrive in OnClick, keys in HandleCustomMessage and OnKey,
 * and both ways end in ChooseItem, which posts a MenuCmd and closes the window. The item the
 * arrows are on is kept as the items' hot state, not in a field. The menu deletes itself in
 * OnFinalMessage, so the pointer CreateMenu returns is good only until then.
 */
#include "ui/toolkit/menu/CMenuWnd.h"

#include "ui/toolkit/controls/CContainerUI.h"
#include "ui/toolkit/menu/CMenuElementUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <vector>

namespace {

// Cuts the text to capacity - 1 characters so that the terminator fits: 300 characters into szName
// keep the first 255. A capacity of 0 would wrap the subtraction.
void CopyText(char16_t* target, size_t capacity, const std::u16string& text) {
    const size_t count = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), count, target);
    target[count] = u'\0';
}

// The menu's height: its items and the root's insets (the skin gives the width).
int MenuHeight(CControlUI* root) {
    auto* container = dynamic_cast<CContainerUI*>(root);
    if (container == nullptr) {
        return root->GetFixedHeight();
    }
    int height = container->GetInset().top + container->GetInset().bottom;
    for (int i = 0; i < container->GetCount(); ++i) {
        CControlUI* item = container->GetItemAt(i);
        if (item->IsVisible()) {
            height += item->GetFixedHeight() + item->GetPadding().top + item->GetPadding().bottom;
            height += i > 0 ? container->GetChildPadding() : 0;
        }
    }
    return height;
}

} // namespace

void PostMenuChoice(HWND target, const std::u16string& name, const std::u16string& userData,
                    const std::u16string& text, bool checked) {
    // The block outlives this call. The receiver gets its address in wParam and frees it; the
    // callable given to PostMessage frees the same block, so just one of the two may run.
    auto* cmd = new MenuCmd;
    CopyText(cmd->szName, std::size(cmd->szName), name);
    CopyText(cmd->szUserData, std::size(cmd->szUserData), userData);
    CopyText(cmd->szText, std::size(cmd->szText), text);
    cmd->bChecked = checked ? 1 : 0;
    ::PostMessage(target, UM_MENU_CLICK, reinterpret_cast<WPARAM>(cmd), 0,
                  [cmd] { CPaintManagerUI::DeletePtr(cmd); });
}

// Keeps main and checks as bare pointers that ChooseItem reads later, so both must still exist
// then; either may be null.
CMenuWnd::CMenuWnd(std::u16string xml, POINT point, CPaintManagerUI* main, CStdStringPtrMap* checks,
                   DWORD alignment)
    : m_xml(std::move(xml)), m_point(point), m_mainManager(main), m_checks(checks),
      m_alignment(alignment) {}

CMenuWnd* CMenuWnd::CreateMenu(CMenuElementUI* /*owner*/, const std::u16string& xml, POINT point,
                               CPaintManagerUI* mainPaintManager, CStdStringPtrMap* menuCheckInfo,
                               DWORD alignment) {
    // Must come from new, because OnFinalMessage ends with delete this.
    auto* menu = new CMenuWnd(xml, point, mainPaintManager, menuCheckInfo, alignment);
    HWND owner = mainPaintManager != nullptr ? mainPaintManager->GetPaintWindow() : nullptr;
    if (menu->Create(owner, u"Menu", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr) {
        return nullptr; // the window deleted the menu on its way out
    }
    menu->ShowWindow(true, true);
    return menu;
}

void CMenuWnd::InitWindow() {
    const SIZE init = m_PaintManager.GetInitSize();
    const int width = init.cx > 0 ? init.cx : 160;
    // At least 8 high, so that a menu without items still has an area.
    const int height = std::max(MenuHeight(m_PaintManager.GetRoot()), 8);
    // Only the Right and Bottom bits are tested; Left and Top are what happens without them. With
    // Right, a menu 160 wide at x = 500 starts at 340.
    int left = (m_alignment & eMenuAlignment_Right) ? m_point.x - width : m_point.x;
    int top = (m_alignment & eMenuAlignment_Bottom) ? m_point.y - height : m_point.y;
    if (QScreen* screen = QGuiApplication::screenAt(QPoint(m_point.x, m_point.y))) {
        const QRect area = screen->geometry();
        // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1920 a menu 160
        // wide starts at 1760 at most. The inner max keeps the range valid for a menu larger than
        // the screen, which then sits at the left or top edge.
        left = std::clamp(left, area.left(), std::max(area.left(), area.right() + 1 - width));
        top = std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - height));
    }
    MoveWindow(GetHWND(), left, top, width, height, true);
}

void CMenuWnd::OnClick(TNotifyUI& msg) {
    if (dynamic_cast<CMenuElementUI*>(msg.pSender) != nullptr) {
        ChooseItem(msg.pSender);
    }
}

void CMenuWnd::ChooseItem(CControlUI* item) {
    // One menu reports one choice at most: a second click or Enter that arrives before the window
    // is gone stops here.
    if (m_chosen || item == nullptr) {
        return;
    }
    m_chosen = true;
    // Checked means that Find gives something for the item's name; the choice itself does not
    // toggle it.
    const bool checked = m_checks != nullptr && m_checks->Find(item->GetName()) != nullptr;
    PostMenuChoice(m_mainManager != nullptr ? m_mainManager->GetPaintWindow() : nullptr,
                   item->GetName(), item->GetUserData(), item->GetText(), checked);
    Close(0);
}

LRESULT CMenuWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/, bool& bHandled) {
    bHandled = false;
    if (msg == WM_KILLFOCUS || msg == WM_CANCELMODE) {
        Close(0);
    } else if (msg == WM_KEYDOWN) {
        // Only keys that OnKey uses count as handled; the closing messages above stay unhandled.
        bHandled = OnKey(wParam);
    }
    return 0;
}

std::vector<CMenuElementUI*> CMenuWnd::Items() const {
    std::vector<CMenuElementUI*> items;
    auto* root = dynamic_cast<CContainerUI*>(m_PaintManager.GetRoot());
    for (int i = 0; root != nullptr && i < root->GetCount(); ++i) {
        auto* item = dynamic_cast<CMenuElementUI*>(root->GetItemAt(i));
        if (item != nullptr && item->IsVisible() && item->IsEnabled()) {
            items.push_back(item);
        }
    }
    return items;
}

bool CMenuWnd::OnKey(WPARAM key) {
    const std::vector<CMenuElementUI*> items = Items();
    const auto current = std::find_if(items.begin(), items.end(),
                                      [](const CMenuElementUI* item) { return item->IsHot(); });
    // Without a hot item index is -1, from which Down goes to the first item and Up to the last.
    // Hidden and disabled items are not in the list, so the arrows pass over them.
    const int index = current != items.end() ? static_cast<int>(current - items.begin()) : -1;
    const int count = static_cast<int>(items.size());
    int next = -1;
    switch (key) {
    case VK_ESCAPE:
        Close(0);
        return true;
    case VK_RETURN:
    case VK_SPACE:
        // Enter or Space without a hot item is used up all the same, and the menu stays open.
        if (index >= 0) {
            ChooseItem(items[static_cast<size_t>(index)]);
        }
        return true;
    case VK_DOWN:
        next = index + 1 < count ? index + 1 : 0; // round, as menus go
        break;
    case VK_UP:
        // With three items, Up from 0 gives 2, as Down from 2 gives 0.
        next = index > 0 ? index - 1 : count - 1;
        break;
    case VK_HOME:
        next = 0;
        break;
    case VK_END:
        next = count - 1;
        break;
    default:
        return false;
    }
    // Sets the state of each listed item, so the old one goes cold as the new one turns hot. With
    // an empty list nothing happens, whatever next is.
    for (int i = 0; i < count; ++i) {
        items[static_cast<size_t>(i)]->SetHot(i == next);
    }
    return true;
}

void CMenuWnd::OnFinalMessage(HWND hWnd) {
    // The base class goes first: after delete this no member may be touched.
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}
