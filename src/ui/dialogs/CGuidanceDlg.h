#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

class CControlUI;

// The first-run overlay laid over the main window after login. It can be neither moved nor
// resized; "comfirm" closes it for this run, "notip" for good (Untip = 1 in the account file).
// Closing destroys its window for the rest of the run; the main window owns the object.
class CGuidanceDlg : public WindowImplBase {
public:
    explicit CGuidanceDlg(HWND owner) : m_owner(owner) {}

    bool IsShown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }
    // Lays the overlay onto the owner and raises it above it, without keeping it topmost.
    void Follow();

protected:
    std::u16string GetWindowClassName() const override { return u"GuidanceDlg"; }
    std::u16string GetSkinFile() override { return u"guidance.xml"; }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    HWND m_owner; // not owned
    bool m_shown = false;
    CControlUI* m_confirmBtn = nullptr;
    CControlUI* m_noTipBtn = nullptr;
};
