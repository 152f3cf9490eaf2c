#pragma once

#include "net/IHttpNotifyWindow.h"
#include "ui/toolkit/window/WinTypes.h"

// Download progress of the HTTP client as messages posted to a toolkit window: the downloading
// thread only queues them, and the window receives them on the user interface thread in
// posting order. A window that is gone by then drops them. Lives in the account library, the
// one that sees both the HTTP client and the toolkit (the client stays free of the toolkit).
class CHwndNotifyWindow : public IHttpNotifyWindow {
public:
    explicit CHwndNotifyWindow(HWND window) : m_window(window) {}

    void PostNotifyMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    HWND m_window;
};
