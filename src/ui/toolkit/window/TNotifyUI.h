#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <string>

class CControlUI;

// One notification of a control to its window: its type ("click", "selectchanged",
// "itemselect", "itemclick", "valuechanged", "killfocus", "textchanged", "windowsize", ...)
// and the control that raised it.
struct TNotifyUI {
    std::u16string sType;
    CControlUI* pSender = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    POINT ptMouse;
};

// Receives the notifications of a paint manager's controls (CPaintManagerUI::AddNotifier).
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Creates the controls of skin elements whose class the toolkit does not know.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // null: the element (and what it holds) is left out.
    virtual CControlUI* CreateControl(const std::u16string& className) = 0;
};
