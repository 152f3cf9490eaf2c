#pragma once

#include "ui/toolkit/controls/CContainerUI.h"

// Pages on top of each other; only the selected one is visible.
class CTabLayoutUI : public CContainerUI {
public:
    std::u16string GetClass() const override { return u"TabLayout"; }

    bool AddAt(CControlUI* control, int index) override;
    // False for an index without a page.
    bool SelectItem(int index);
    int GetCurSel() const { return m_iCurSel; }
    void SetAttribute(const std::u16string& name, const std::u16string& value) override;

private:
    int m_iCurSel = 0;
};
