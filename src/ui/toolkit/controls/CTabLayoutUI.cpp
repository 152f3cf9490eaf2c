#include "ui/toolkit/controls/CTabLayoutUI.h"

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) {
        return false;
    }
    for (int i = 0; i < GetCount(); ++i) {
        GetItemAt(i)->SetVisible(i == m_iCurSel);
    }
    return true;
}

bool CTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_iCurSel = index;
    for (int i = 0; i < GetCount(); ++i) {
        GetItemAt(i)->SetVisible(i == index);
    }
    NeedUpdate();
    return true;
}

void CTabLayoutUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    if (name == u"selectedid") {
        m_iCurSel = UIAttr::ParseInt(value);
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}
