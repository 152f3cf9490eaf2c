#pragma once

#include "ui/toolkit/controls/CButtonUI.h"

// A button with a selected state. Options of one "group" exclude each other: a click selects
// one; without a group a click toggles it. Selecting or deselecting, by click or from code,
// raises "selectchanged" before returning, and only when the state really changes; the
// options that a selection deselects in the group raise theirs first.
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;

    std::u16string GetClass() const override { return u"Option"; }

    bool IsSelected() const { return m_bSelected; }
    void Selected(bool selected);
    const std::u16string& GetGroup() const { return m_sGroupName; }
    void SetGroup(const std::u16string& group);
    void SetSelectedImage(const std::u16string& image);
    void SetSelectedHotImage(const std::u16string& image);

    bool Activate() override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    void SetAttribute(const std::u16string& name, const std::u16string& value) override;

protected:
    void PaintBkColor(CUIRender& render) override;
    void PaintStatusImage(CUIRender& render) override;
    DWORD CurrentTextColor() const override;

private:
    bool m_bSelected = false;
    std::u16string m_sGroupName;
    std::u16string m_sSelectedImage;
    std::u16string m_sSelectedHotImage;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwSelectedTextColor = 0;
};
