#pragma once

#include "ui/toolkit/controls/CContainerUI.h"

#include <memory>

class CHostedWidget;

// A drop-down list of CListLabelElementUI entries. Choosing an entry raises "itemclick"
// (sender: the entry) and then, if the selection changed, "itemselect" (sender: the list,
// wParam the new index, lParam the old one). SelectItem from code raises "itemselect" the same
// way, before returning, and only on a change.
class CComboUI : public CContainerUI {
public:
    CComboUI();
    ~CComboUI() override;

    std::u16string GetClass() const override { return u"Combo"; }
    bool IsKeyboardTarget() const override { return true; }
    QWidget* GetKeyWidget() const override;
    bool IsMouseTarget() const override { return true; }

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    int GetCurSel() const { return m_iCurSel; }
    // False for an index without an entry (nothing changes then).
    bool SelectItem(int index, bool takeFocus = false);
    // The selected entry's text ("" without a selection).
    std::u16string GetText() const override;

    void SetTextColor(DWORD argb) { m_dwTextColor = argb; }
    void SetAttribute(const std::u16string& name, const std::u16string& value) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void DoPaint(CUIRender& render) override;
    CControlUI* FindControlAt(POINT pt) override;

protected:
    void UpdateWidget() override;

private:
    void RefillWidget();
    void ApplyLook();
    void OnActivated(int index);

    std::unique_ptr<CHostedWidget> m_widget;
    int m_iCurSel = -1;
    DWORD m_dwTextColor = 0xFFE6E8EF;
    DWORD m_dwItemBkColor = 0xFF23252E;
    DWORD m_dwSelectedBkColor = 0xFF2F6FED;
    int m_iFont = -1;
};
