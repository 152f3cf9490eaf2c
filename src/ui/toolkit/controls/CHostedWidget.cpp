#include "ui/toolkit/controls/CHostedWidget.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"

CHostedWidget::~CHostedWidget() {
    delete m_widget.data();
}

void CHostedWidget::Sync(const CControlUI& control, const RECT& area) {
    CPaintManagerUI* manager = control.GetManager();
    QWidget* parent = manager == nullptr ? nullptr : manager->GetPaintWidget();
    if (m_widget.isNull()) {
        if (parent == nullptr) {
            return;
        }
        m_widget = m_factory(parent);
    }
    m_widget->setGeometry(area.left, area.top, area.right - area.left, area.bottom - area.top);
    m_widget->setEnabled(control.IsEnabled());
    m_widget->setVisible(control.IsVisible() && area.right > area.left);
    // A screen reader names the widget as it would the drawn control.
    const std::u16string& name =
        control.GetToolTip().empty() ? control.GetAccessibleName() : control.GetToolTip();
    if (m_widget->accessibleName() != ToQString(name)) {
        m_widget->setAccessibleName(ToQString(name));
    }
}

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

QString CssColor(DWORD argb) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg((argb >> 16) & 0xFF)
        .arg((argb >> 8) & 0xFF)
        .arg(argb & 0xFF)
        .arg(((argb >> 24) & 0xFF) / 255.0, 0, 'f', 3);
}
