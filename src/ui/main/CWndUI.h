#pragma once

#include "ui/toolkit/CControlUI.h"

// A control that hosts one native child window (the engine's preview surface) and keeps that
// window's visibility and rectangle in step with the control. The control does not own the
// window: it goes with its parent, the main window.
class CWndUI : public CControlUI {
public:
    CWndUI() = default;
    ~CWndUI() override = default;

    std::u16string GetClass() const override { return u"WndMediaDisplay"; }

    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    HWND GetHostedWindow() const { return m_hWnd; }

    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;

private:
    void ShowHosted(bool visible) const;

    HWND m_hWnd = nullptr;
};
