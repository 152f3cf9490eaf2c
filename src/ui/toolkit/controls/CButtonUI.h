#pragma once

#include "ui/toolkit/controls/CLabelUI.h"

// A label that can be pressed: "click" when the pointer is released over it. Images for the
// normal, hot (pointer over it), pushed and disabled states are drawn over the background
// image; "hotbkcolor" / "pushedbkcolor" and "hottextcolor" change the look likewise.
class CButtonUI : public CLabelUI {
public:
    std::u16string GetClass() const override { return u"Button"; }
    bool IsMouseTarget() const override { return true; }
    bool IsKeyboardTarget() const override { return true; }

    const std::u16string& GetNormalImage() const { return m_sNormalImage; }
    void SetNormalImage(const std::u16string& image);
    const std::u16string& GetHotImage() const { return m_sHotImage; }
    void SetHotImage(const std::u16string& image);
    const std::u16string& GetPushedImage() const { return m_sPushedImage; }
    void SetPushedImage(const std::u16string& image);
    void SetDisabledImage(const std::u16string& image);
    void SetHotBkColor(DWORD argb) { m_dwHotBkColor = argb; }
    void SetHotTextColor(DWORD argb) { m_dwHotTextColor = argb; }

    bool IsHot() const { return m_bHot; }
    // The hot look without the pointer: the item a menu's arrow keys reached.
    void SetHot(bool hot);
    bool IsPushed() const { return m_bPushed; }

    void SetAttribute(const std::u16string& name, const std::u16string& value) override;
    void DoEvent(TEventUI& event) override;

protected:
    void PaintBkColor(CUIRender& render) override;
    void PaintStatusImage(CUIRender& render) override;
    DWORD CurrentTextColor() const override;

    bool m_bHot = false;
    bool m_bPushed = false;
    std::u16string m_sNormalImage;
    std::u16string m_sHotImage;
    std::u16string m_sPushedImage;
    std::u16string m_sDisabledImage;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwHotTextColor = 0;
};
