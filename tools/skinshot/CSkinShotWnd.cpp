/*
 * Builds an opaque black placeholder control for any class name asked for.
 */
#include "CSkinShotWnd.h"

#include "ui/toolkit/controls/CControlUI.h"

CControlUI* CSkinShotWnd::CreateControl(const std::u16string& /*className*/) {
    auto* placeholder = new CControlUI;
    placeholder->SetBkColor(0xFF000000);
    return placeholder;
}
