#pragma once

#include "ui/toolkit/controls/CButtonUI.h"

// One item of a pop-up menu skin (<MenuElement name=".." text=".." userdata=".."/>); a click
// on it ends the menu and reports the item (CMenuWnd).
class CMenuElementUI : public CButtonUI {
public:
    CMenuElementUI();
    std::u16string GetClass() const override { return u"MenuElement"; }
    bool IsKeyboardTarget() const override { return false; } // the menu's arrows choose
};
