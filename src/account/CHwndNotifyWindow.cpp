/*
 * Hands a download notification to the window's message queue and returns without waiting.
 */
#include "account/CHwndNotifyWindow.h"

#include "ui/toolkit/window/WinApi.h"

void CHwndNotifyWindow::PostNotifyMessage(unsigned message, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
    ::PostMessage(m_window, message, wParam, lParam);
}
