#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class CControlUI;

// Toolkit internal: the Qt widget of a control that needs one (edit boxes, drop-down lists,
// sliders). Made once the control's window exists, kept on the control's rectangle,
// visibility and enabled state; gone with the window's widget.
class CHostedWidget {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    explicit CHostedWidget(Factory factory) : m_factory(std::move(factory)) {}
    ~CHostedWidget();

    CHostedWidget(const CHostedWidget&) = delete;
    CHostedWidget& operator=(const CHostedWidget&) = delete;

    // Creates the widget when possible and follows the control; `area` in client coordinates.
    void Sync(const CControlUI& control, const RECT& area);
    QWidget* Get() const { return m_widget.data(); }

private:
    Factory m_factory;
    QPointer<QWidget> m_widget;
};

QString ToQString(const std::u16string& text);
QString CssColor(DWORD argb);
