/*
 * Exposes a skinned window to assistive technology through Qt's accessibility interface. The child
 * list is not stored: Children() walks the control tree afresh each time, and counting, indexing,
 * searching and hit-testing all go through it. An index therefore holds only as long as the tree
 * stays as it was.
 */
#include "ui/toolkit/accessibility/CWindowAccessible.h"

#include "ui/toolkit/accessibility/Accessibility.h"
#include "ui/toolkit/accessibility/CControlAccessible.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CWindowWidget.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WindowImplBase.h"

#include <algorithm>

CWindowAccessible::CWindowAccessible(CWindowWidget* widget) : QAccessibleWidget(widget) {}

// The order of the tests decides: a message box that has a parent window is an alert, not a
// dialog, because its object name is checked before the parent handle.
QAccessible::Role CWindowAccessible::role() const {
    const CWindowWnd* window = static_cast<CWindowWidget*>(widget())->Owner();
    if (window == nullptr || (window->GetStyle() & WS_CHILD)) {
        return QAccessible::Client;
    }
    if (widget()->windowType() == Qt::Popup) {
        return QAccessible::PopupMenu;
    }
    if (widget()->objectName() == QLatin1String("MessageBox")) {
        return QAccessible::AlertMessage;
    }
    if (window->GetParentHandle() != nullptr || window->IsModal()) {
        return QAccessible::Dialog;
    }
    return QAccessible::Window;
}

QString CWindowAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        return widget()->windowTitle();
    }
    return QAccessibleWidget::text(t);
}

std::vector<QAccessibleInterface*> CWindowAccessible::Children() const {
    std::vector<QAccessibleInterface*> children;
    auto* window = dynamic_cast<WindowImplBase*>(static_cast<CWindowWidget*>(widget())->Owner());
    CControlUI* root = window != nullptr ? window->GetPaintManager().GetRoot() : nullptr;
    // A window that is not a WindowImplBase, or has no root control yet, simply has no children.
    if (root == nullptr) {
        return children;
    }
    root->FindControl([&](CControlUI* control) {
        // A control with a Qt widget is represented by that widget's own interface, never by both;
        // if Qt has none for it, the control is left out.
        if (QWidget* own = control->GetKeyWidget()) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(own)) {
                children.push_back(iface);
            }
        } else if (CControlAccessible::RoleOf(*control) != QAccessible::NoRole) {
            children.push_back(ControlAccessible(*control, *widget()));
        }
        return false; // every control, in skin order
    });
    return children;
}

int CWindowAccessible::childCount() const {
    return static_cast<int>(Children().size());
}

QAccessibleInterface* CWindowAccessible::child(int index) const {
    const std::vector<QAccessibleInterface*> children = Children();
    return index >= 0 && index < static_cast<int>(children.size())
               ? children[static_cast<size_t>(index)]
               : nullptr;
}

// Matches by pointer, so a child is found only if Children() yields the same interface object
// again; otherwise the result is -1.
int CWindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const std::vector<QAccessibleInterface*> children = Children();
    const auto found = std::find(children.begin(), children.end(), child);
    return found != children.end() ? static_cast<int>(found - children.begin()) : -1;
}

QAccessibleInterface* CWindowAccessible::childAt(int x, int y) const {
    for (QAccessibleInterface* child : Children()) {
        if (!child->state().invisible && child->rect().contains(x, y)) {
            return child;
        }
    }
    return nullptr;
}
