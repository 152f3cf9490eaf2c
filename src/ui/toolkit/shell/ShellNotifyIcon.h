#pragma once

#include "ui/toolkit/window/WinTypes.h"

// The notification-area (tray) icon of a window. The icon image is the skin's icon resource
// (CResourceManager). Clicking the icon posts uCallbackMessage to hWnd with wParam = uID and
// lParam = WM_LBUTTONDOWN (left button) or WM_RBUTTONDOWN (right button).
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

// True while a tray shows the icon, false while the desktop has no tray to show it.
bool IsNotifyIconShown(HWND hWnd, UINT id);

// The resource id the window's icon shows now; -1 when it has none.
int GetNotifyIconResource(HWND hWnd, UINT id);
