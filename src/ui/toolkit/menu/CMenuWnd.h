#pragma once

#include "ui/toolkit/skin/CStdStringPtrMap.h"
#include "ui/toolkit/window/WindowImplBase.h"

#include <vector>

class CMenuElementUI;

// What a menu posts with UM_MENU_CLICK (wParam): allocated by the menu; the receiver hands it
// back to CPaintManagerUI::DeletePtr.
struct MenuCmd {
    char16_t szName[256] = {};
    char16_t szUserData[1024] = {};
    char16_t szText[1024] = {};
    std::int32_t bChecked = 0;
};

// Posts a menu item's choice to `target` as UM_MENU_CLICK (a MenuCmd the receiver frees).
void PostMenuChoice(HWND target, const std::u16string& name, const std::u16string& userData,
                    const std::u16string& text, bool checked);

// Placement of a menu against its point: Left / Right: the menu's left / right edge at the
// point; Top / Bottom: its top / bottom edge at the point.
enum MenuAlignment : DWORD {
    eMenuAlignment_Left = 1 << 1,
    eMenuAlignment_Top = 1 << 2,
    eMenuAlignment_Right = 1 << 3,
    eMenuAlignment_Bottom = 1 << 4,
};

// A pop-up menu built from a menu skin (<Window size="w,0"><Menu><MenuElement .../></Menu>).
// A click on an item, or Enter on the item chosen with the arrows, posts UM_MENU_CLICK to the
// main window. The menu closes then, and without a choice on Escape, on a press outside it,
// when its owner hides and when the program loses the focus; it frees itself.
class CMenuWnd : public WindowImplBase {
public:
    static CMenuWnd* CreateMenu(CMenuElementUI* owner, const std::u16string& xml, POINT point,
                                CPaintManagerUI* mainPaintManager,
                                CStdStringPtrMap* menuCheckInfo = nullptr,
                                DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);

    // Toolkit and tests: report the item as if it was clicked.
    void ChooseItem(CControlUI* item);

protected:
    std::u16string GetWindowClassName() const override { return u"MenuWnd"; }
    std::u16string GetSkinFile() override { return m_xml; }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;
    bool IsPopupMenu() const override { return true; }

private:
    std::vector<CMenuElementUI*> Items() const; // enabled and visible, in order
    bool OnKey(WPARAM key);

    CMenuWnd(std::u16string xml, POINT point, CPaintManagerUI* main, CStdStringPtrMap* checks,
             DWORD alignment);

    std::u16string m_xml;
    POINT m_point;
    CPaintManagerUI* m_mainManager;
    CStdStringPtrMap* m_checks;
    DWORD m_alignment;
    bool m_chosen = false;
};
