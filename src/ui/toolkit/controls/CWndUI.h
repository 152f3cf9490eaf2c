#pragma once

#include "ui/toolkit/controls/CControlUI.h"

#include <cstdint>

// A control that hosts one native child window and keeps it on the control's rectangle and
// visibility (the main window's "wndMedia", into which the publish engine draws its preview).
// The hosted window is a toolkit window handle: a child of the paint window, whose GetParent
// is that window; the control does not own it, it goes with its parent.
class CWndUI : public CControlUI {
public:
    ~CWndUI() override;

    // The control factory's step for skin elements of class "WndMediaDisplay" (any case): a
    // host with a native child of `paintWindow` attached (none when it cannot be made);
    // null for any other class.
    std::u16string GetClass() const override { return u"WndMediaDisplay"; }

    static CWndUI* CreateMediaDisplay(const std::u16string& className, HWND paintWindow);

    bool Attach(HWND hWndChild);
    // Makes the hosted window's native window anew under the parent's current one; once the
    // parent has been shown the first time, the id handed out stays valid.
    void RenewNativeWindow();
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
