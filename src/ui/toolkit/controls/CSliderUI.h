#pragma once

#include "ui/toolkit/controls/CControlUI.h"

#include <memory>

class CHostedWidget;

// A horizontal slider from "min" to "max". Moving it raises "valuechanged" for each new
// value; SetValue raises nothing.
class CSliderUI : public CControlUI {
public:
    CSliderUI();
    ~CSliderUI() override;

    std::u16string GetClass() const override { return u"Slider"; }
    bool IsKeyboardTarget() const override { return true; }
    QWidget* GetKeyWidget() const override;
    bool IsMouseTarget() const override { return true; }

    int GetValue() const { return m_nValue; }
    void SetValue(int value);
    int GetMinValue() const { return m_nMin; }
    int GetMaxValue() const { return m_nMax; }
    void SetMinValue(int min);
    void SetMaxValue(int max);

    void SetAttribute(const std::u16string& name, const std::u16string& value) override;

protected:
    void UpdateWidget() override;

private:
    void ApplyLook();

    std::unique_ptr<CHostedWidget> m_widget;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
    DWORD m_dwForeColor = 0xFF2F6FED;
    DWORD m_dwThumbColor = 0xFFFFFFFF;
    DWORD m_dwGrooveColor = 0xFF3A3D4A;
};
