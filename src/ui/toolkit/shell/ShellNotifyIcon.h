#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <string>

// The notification-area (tray) icon of a window. The icon image is the skin's icon resource
// (CResourceManager). Clicking the icon posts uCallbackMessage to hWnd with wParam = uID and
// lParam = WM_LBUTTONDOWN (left button) or WM_RBUTTONDOWN (right button).
//
// Where the tray is a StatusNotifierItem host (over D-Bus), the host shows the icon's menu
// itself: the menu given with SetNotifyIconMenu, whose chosen item posts UM_MENU_CLICK to hWnd
// as CMenuWnd does. A host that leaves the menu to the program sends WM_RBUTTONDOWN, as an
// XEmbed tray does.
//
// The toolkit keeps the record even where the desktop has no tray (Xvfb, offscreen): adding
// then returns false and shows nothing, and GetNotifyIconResource still answers.

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATAW {
    DWORD cbSize = sizeof(NOTIFYICONDATAW);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    char16_t szTip[128] = {};
};

// An icon resource of the program (108, 135, 137 ...).
HICON LoadIcon(HINSTANCE instance, int resourceId);

// NIM_ADD (false when the icon exists already or there is no tray; on X11 a tray that appears
// later shows the icon, elsewhere adding again does), NIM_MODIFY (false for an icon never
// added), NIM_DELETE.
bool Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// The menu skin (<Window><Menu><MenuElement .../></Menu></Window>) a tray that shows menus
// itself offers for the icon; false for an icon never added.
bool SetNotifyIconMenu(HWND hWnd, UINT id, const std::u16string& menuXml);

// True while a tray shows the icon, false while the desktop has no tray to show it.
bool IsNotifyIconShown(HWND hWnd, UINT id);

// The resource id the window's icon shows now; -1 when it has none.
int GetNotifyIconResource(HWND hWnd, UINT id);
