#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

// Toolkit internal: the skinned message box ("msgbox.xml") behind MessageBox. The caption
// goes to the skin's "title", the text beside "icon" (an information or warning image of the
// skin); "ok" is the default button (Enter), "cancel" shows with MB_OKCANCEL, and Escape or
// "closebtn" answer as "cancel" does.
class CMessageBoxWnd : public WindowImplBase {
public:
    CMessageBoxWnd(std::u16string text, std::u16string caption, UINT type);

    static constexpr const char16_t* kSkinFile = u"msgbox.xml";

protected:
    std::u16string GetWindowClassName() const override { return u"MessageBox"; }
    std::u16string GetSkinFile() override { return kSkinFile; }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    std::u16string m_text;
    std::u16string m_caption;
    UINT m_type;
    CControlUI* m_ok = nullptr;
};
