#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

#include <string>

class CControlUI;

// The small borderless popup that explains one of the settings dialog's information buttons.
// It stays above other windows, has no taskbar entry and closes on Escape and as soon as it
// loses the keyboard focus; the object deletes itself once its window is gone, so it is created
// with new and never deleted by its creator. User interface thread only.
class CTipLabelUI : public WindowImplBase {
public:
    CTipLabelUI() = default;

    void SetText(const std::u16string& text);
    // Shows the popup with its top-left corner at (x, y), screen pixels, at the skin's size.
    void ShowAt(int x, int y);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    std::u16string GetWindowClassName() const override { return u"CTipMenu"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    std::u16string GetSkinFile() override { return u"tipMenu.xml"; }

private:
    ~CTipLabelUI() override = default; // only OnFinalMessage deletes it

    CControlUI* m_tipText = nullptr;
};
