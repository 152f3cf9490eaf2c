#pragma once

#include <QAccessibleWidget>
#include <vector>

class CWindowWidget;

// A skinned window as an accessible object: a frame, a dialog (an owned window or a modal
// loop's), an alert (the message box) or a popup menu, named by its title; its children are its
// drawn controls and the Qt widgets of its edits, lists and slider, in skin order.
class CWindowAccessible : public QAccessibleWidget {
public:
    explicit CWindowAccessible(CWindowWidget* widget);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    std::vector<QAccessibleInterface*> Children() const;
};
