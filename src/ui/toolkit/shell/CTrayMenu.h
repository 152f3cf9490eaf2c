#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <QMenu>
#include <string>

// The tray icon's menu for a tray that shows the menu itself (a StatusNotifierItem host, which
// reads it over D-Bus) instead of telling the program of a right click: the menu skin's
// visible items, in order. Choosing one posts UM_MENU_CLICK to the window, as CMenuWnd does.
class CTrayMenu {
public:
    CTrayMenu(HWND target, const std::u16string& menuXml);
    CTrayMenu(const CTrayMenu&) = delete;
    CTrayMenu& operator=(const CTrayMenu&) = delete;

    QMenu* Menu() { return &m_menu; }

private:
    QMenu m_menu;
};
