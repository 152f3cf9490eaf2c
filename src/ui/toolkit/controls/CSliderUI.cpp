#include "ui/toolkit/controls/CSliderUI.h"

#include "ui/toolkit/controls/CHostedWidget.h"
#include "ui/toolkit/window/CPaintManagerUI.h"

#include <QSignalBlocker>
#include <QSlider>

namespace {

QSlider* Slider(const std::unique_ptr<CHostedWidget>& widget) {
    return static_cast<QSlider*>(widget->Get());
}

} // namespace

CSliderUI::CSliderUI() {
    m_widget = std::make_unique<CHostedWidget>([this](QWidget* parent) {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        QObject::connect(slider, &QSlider::valueChanged, slider, [this](int value) {
            m_nValue = value;
            if (m_pManager != nullptr) {
                m_pManager->SendNotify(this, u"valuechanged", static_cast<WPARAM>(value));
            }
        });
        return slider;
    });
}

CSliderUI::~CSliderUI() {
    if (QSlider* slider = Slider(m_widget)) {
        slider->blockSignals(true);
    }
}

void CSliderUI::SetValue(int value) {
    m_nValue = std::clamp(value, m_nMin, std::max(m_nMin, m_nMax));
    if (QSlider* slider = Slider(m_widget)) {
        QSignalBlocker block(slider);
        slider->setValue(m_nValue);
    }
}

void CSliderUI::SetMinValue(int min) {
    m_nMin = min;
    ApplyLook();
}

void CSliderUI::SetMaxValue(int max) {
    m_nMax = max;
    ApplyLook();
}

void CSliderUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    using namespace UIAttr;
    if (name == u"min") {
        SetMinValue(ParseInt(value));
    } else if (name == u"max") {
        SetMaxValue(ParseInt(value));
    } else if (name == u"value") {
        SetValue(ParseInt(value));
    } else if (name == u"forecolor") {
        m_dwForeColor = ParseColor(value);
    } else if (name == u"groovecolor") {
        m_dwGrooveColor = ParseColor(value);
    } else if (name == u"thumbcolor") {
        m_dwThumbColor = ParseColor(value);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CSliderUI::UpdateWidget() {
    const bool created = m_widget->Get() != nullptr;
    m_widget->Sync(*this, m_rcItem);
    if (!created && m_widget->Get() != nullptr) {
        ApplyLook();
    }
}

void CSliderUI::ApplyLook() {
    QSlider* slider = Slider(m_widget);
    if (slider == nullptr) {
        return;
    }
    QSignalBlocker block(slider);
    slider->setRange(m_nMin, std::max(m_nMin, m_nMax));
    slider->setValue(m_nValue);
    slider->setStyleSheet(
        QStringLiteral("QSlider { background: transparent; }"
                       "QSlider:focus { border: 1px dotted %2; }"
                       "QSlider::groove:horizontal { height: 4px; background: %1;"
                       " border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: %3; width: 12px; height: 12px;"
                       " margin: -4px 0; border-radius: 6px; }")
            .arg(CssColor(m_dwGrooveColor), CssColor(m_dwForeColor), CssColor(m_dwThumbColor)));
}

QWidget* CSliderUI::GetKeyWidget() const {
    return m_widget ? m_widget->Get() : nullptr;
}
