#pragma once

#include "ui/toolkit/controls/CControlUI.h"

#include <vector>

// A control holding controls (it owns and deletes them). Its own layout gives every control
// the whole inner rectangle (inside "inset" and each control's "padding"), a fixed size kept
// at the top-left corner; floating controls sit at their "pos".
class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    std::u16string GetClass() const override { return u"Container"; }

    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Removes and deletes the control.
    virtual bool Remove(CControlUI* control);
    virtual bool RemoveAt(int index);
    virtual void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;

    const RECT& GetInset() const { return m_rcInset; }
    void SetInset(RECT inset);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int padding);

    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetAttribute(const std::u16string& name, const std::u16string& value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    void DoPaint(CUIRender& render) override;
    CControlUI* FindControl(const std::function<bool(CControlUI*)>& match) override;
    CControlUI* FindControlAt(POINT pt) override;

protected:
    RECT InnerRect() const;
    // Places a floating control at its "pos" relative to this container.
    void SetFloatPos(CControlUI* control);
    // Lays out the non-floating controls in `inner` (the default: each takes it whole).
    virtual void LayoutItems(const RECT& inner);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
};
