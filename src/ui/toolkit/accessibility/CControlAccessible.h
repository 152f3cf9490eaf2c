#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>

class CControlUI;
class QWidget;

// One drawn control (a button, an option, a label, a menu item) as an accessible object: a
// child of its window's interface, without a QObject of its own. Its name is the control's
// text, else its tooltip, else the skin's "accessiblename"; Press (and Toggle for an option)
// clicks it as the presenter would, once the screen reader's call has returned.
class CControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CControlAccessible(CControlUI& control, QWidget& window);

    // The accessible role of a control, or NoRole for one that is not shown to screen readers
    // (layouts, controls with a Qt widget of their own).
    static QAccessible::Role RoleOf(const CControlUI& control);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

    void Detach() { m_control = nullptr; }

private:
    CControlUI* m_control;
    QWidget* m_window;
};
