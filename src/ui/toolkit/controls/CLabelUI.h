#pragma once

#include "ui/toolkit/controls/CControlUI.h"

// Text on the control's background: colour ARGB, a skin font, placement by "align" (left,
// center, right) and "valign" (top, vcenter, bottom), "multiline" for line breaks.
class CLabelUI : public CControlUI {
public:
    std::u16string GetClass() const override { return u"Label"; }

    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD argb);
    void SetDisabledTextColor(DWORD argb) { m_dwDisabledTextColor = argb; }
    int GetFont() const { return m_iFont; }
    void SetFont(int font);
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextStyle(UINT style);
    void SetTextPadding(RECT padding);
    void SetAttribute(const std::u16string& name, const std::u16string& value) override;

protected:
    void PaintText(CUIRender& render) override;
    // The colour the text is drawn in now (buttons change it with their state).
    virtual DWORD CurrentTextColor() const;
    RECT TextRect() const;

    DWORD m_dwTextColor = 0xFFE6E8EF;
    DWORD m_dwDisabledTextColor = 0xFF6B7080;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
};
