#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <functional>
#include <string>

// Window functions on handles, for any toolkit window. Unless said otherwise they belong to the
// user interface thread; PostMessage, SendMessage, PostQuitMessage, IsWindow and GetParent may be
// called from any thread. Inside a window class call them qualified (::PostMessage): the
// window's own member functions of the same name take no handle.

// Queues a message for the window; it reaches the window's HandleMessage on the user interface
// thread, in posting order. False when the handle names no window (the message is dropped).
// A message that is dropped later (the window goes before it arrives, the toolkit ends with
// it queued) is lost without a word: a heap buffer in it needs the form below.
bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// The same for a message carrying a heap buffer. Exactly one side frees it: the receiver when
// its HandleMessage got the message, else `dropped`, run once: before this returns false, on
// the user interface thread when the window went first, or in CPaintManagerUI::Term for a
// message still queued. The caller never frees it itself. `dropped` may run on any of those
// threads, so it only frees.
bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()> dropped);
// Calls the window's HandleMessage and returns its result; from another thread it waits until
// the user interface thread has handled it. 0 for an unknown handle, and 0 at once when the
// toolkit ends (Term) before the message was handled. It waits without a bound otherwise: never
// call it from a thread the user interface thread is waiting for (joining, say).
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Ends the innermost message loop; a modal loop passes the request on outwards until
// CPaintManagerUI::MessageLoop returns `exitCode`.
void PostQuitMessage(int exitCode);

// A timer of the window: WM_TIMER with wParam = id every `elapseMs`; setting an id again
// restarts it. Both false for an unknown handle.
bool SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs);
bool KillTimer(HWND hWnd, UINT_PTR id);

bool IsWindow(HWND hWnd);
bool IsWindowVisible(HWND hWnd);
bool DestroyWindow(HWND hWnd);
// SW_HIDE, SW_SHOWNORMAL, SW_SHOW, SW_SHOWNOACTIVATE, SW_MINIMIZE, SW_RESTORE.
bool ShowWindow(HWND hWnd, int cmdShow);
// The parent (child windows) or owner (top-level windows) given at creation.
HWND GetParent(HWND hWnd);

// Screen coordinates (child windows: client coordinates of the parent).
bool GetWindowRect(HWND hWnd, RECT* rect);
// False where the desktop keeps its windows' places on the screen from the program (the
// program's windows on a Wayland desktop's own protocol): GetWindowRect's position is then
// not where a window is.
bool AreWindowPositionsKnown();
// Always (0, 0, width, height).
bool GetClientRect(HWND hWnd, RECT* rect);
bool ClientToScreen(HWND hWnd, POINT* point);
bool ScreenToClient(HWND hWnd, POINT* point);
bool MoveWindow(HWND hWnd, int x, int y, int width, int height, bool repaint = true);
// insertAfter: HWND_TOPMOST / HWND_NOTOPMOST change the topmost layer (WS_EX_TOPMOST),
// HWND_TOP raises; flags SWP_*.
bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool SetForegroundWindow(HWND hWnd);
bool SetFocus(HWND hWnd);

// GWL_STYLE or GWL_EXSTYLE. Setting a word applies it and sends WM_STYLECHANGED (wParam the
// index) to the window; returns the previous word. WS_VISIBLE in GWL_STYLE follows the window.
LONG GetWindowLong(HWND hWnd, int index);
LONG SetWindowLong(HWND hWnd, int index, LONG newLong);

bool SetWindowText(HWND hWnd, const std::u16string& text);
std::u16string GetWindowText(HWND hWnd);

// The pointer follows the window during a drag that started in it, wherever the pointer goes.
HWND SetCapture(HWND hWnd);
bool ReleaseCapture();
bool GetCursorPos(POINT* point);
// The rectangle (screen pixels) of the monitor nearest the window, as MonitorFromWindow with
// MONITOR_DEFAULTTONEAREST and GetMonitorInfoW's rcMonitor give it: the monitor holding most
// of the window, else the one closest to it. False without a window or a monitor.
bool GetMonitorRectFromWindow(HWND hWnd, RECT* monitor);

// A plain window without skin: top-level, or with WS_CHILD a native surface inside `parent`
// (for example a video preview). The class name is kept for GetClassName only.
HWND CreateWindowEx(DWORD exStyle, const std::u16string& className, const std::u16string& title,
                    DWORD style, int x, int y, int width, int height, HWND parent);
std::u16string GetClassName(HWND hWnd);
// The display server's id of the window, for libraries that draw into it; 0 where the display
// has none (the offscreen platform).
std::uintptr_t GetNativeWindowId(HWND hWnd);
