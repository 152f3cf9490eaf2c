#pragma once

#include "ui/toolkit/CControlUI.h"

#include <cstdint>

// A control that hosts one native child window and keeps it on the control's rectangle and
// visibility (the main window's "wndMedia", into which the publish engine draws its preview).
class CWndUI : public CControlUI {
public:
    ~CWndUI() override;

    // The control factory's step for skin elements of class "WndMediaDisplay" (any case): a
    // host with a native child of `paintWindow` attached (none when it cannot be made);
    // null for any other class.
    static CWndUI* CreateMediaDisplay(const std::u16string& className, HWND paintWindow);

    bool Attach(HWND hWndChild);
    HWND GetHostedWindow() const { return m_hWnd; }
    // The display server's id of the hosted window, which the engine draws into; 0 without one.
    std::uintptr_t GetNativeWindowId() const;

    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;

private:
    void ShowHosted();

    HWND m_hWnd = nullptr;
};
