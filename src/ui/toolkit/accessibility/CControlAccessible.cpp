/*
 * Answers a screen reader's questions about one drawn control by reading the live control at each
 * call, so no copy of its text, place or state can go stale. RoleOf decides what kind of thing the
 * control is, and AnnounceControl uses the same answer to skip controls without a role. Detach
 * clears the control pointer when the control goes, after which the queries that read it give
 * empty or invalid answers. Actions take a separate path: doAction queues the click and checks the
 * registry again before it reaches the control.
 */
#include "ui/toolkit/accessibility/CControlAccessible.h"

#include "ui/toolkit/accessibility/Accessibility.h"
#include "ui/toolkit/controls/CButtonUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/menu/CMenuElementUI.h"
#include "ui/toolkit/window/CFocusChain.h"
#include "ui/toolkit/window/CPaintManagerUI.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

CControlAccessible::CControlAccessible(CControlUI& control, QWidget& window)
    : m_control(&control), m_window(&window) {}

QAccessible::Role CControlAccessible::RoleOf(const CControlUI& control) {
    if (control.GetKeyWidget() != nullptr || dynamic_cast<const CListLabelElementUI*>(&control)) {
        return QAccessible::NoRole; // Qt's own widget speaks for it, or its list does
    }
    // Options and menu items are tested before plain buttons, so they keep their own role even
    // where they are buttons too. An option in a group excludes its neighbours and is a radio
    // button; one without a group is a check box.
    if (const auto* option = dynamic_cast<const COptionUI*>(&control)) {
        return option->GetGroup().empty() ? QAccessible::CheckBox : QAccessible::RadioButton;
    }
    if (dynamic_cast<const CMenuElementUI*>(&control) != nullptr) {
        return QAccessible::MenuItem;
    }
    if (dynamic_cast<const CButtonUI*>(&control) != nullptr) {
        return QAccessible::Button;
    }
    // A label tells something only with a text: the others are decoration.
    if (dynamic_cast<const CLabelUI*>(&control) != nullptr && !control.GetText().empty()) {
        return QAccessible::StaticText;
    }
    return QAccessible::NoRole;
}

bool CControlAccessible::isValid() const {
    return m_control != nullptr;
}

QWindow* CControlAccessible::window() const {
    return m_window->window()->windowHandle();
}

QAccessibleInterface* CControlAccessible::parent() const {
    return QAccessible::queryAccessibleInterface(m_window);
}

QString CControlAccessible::text(QAccessible::Text t) const {
    if (m_control == nullptr) {
        return {};
    }
    if (t == QAccessible::Name) {
        // The first text that is not empty wins: a button without text but with the tooltip
        // "Close" is read as "Close".
        for (const std::u16string& name :
             {m_control->GetText(), m_control->GetToolTip(), m_control->GetAccessibleName()}) {
            if (!name.empty()) {
                return QString::fromStdU16String(name);
            }
        }
        return {};
    }
    if (t == QAccessible::Description) {
        return QString::fromStdU16String(m_control->GetToolTip());
    }
    return {};
}

QRect CControlAccessible::rect() const {
    if (m_control == nullptr) {
        return {};
    }
    const RECT& rc = m_control->GetPos();
    // The control's place is relative to the window widget, while Qt expects screen coordinates.
    // With the widget's corner at (200, 100), a control at (10, 20) is reported at (210, 120).
    return QRect(m_window->mapToGlobal(QPoint(rc.left, rc.top)),
                 QSize(rc.right - rc.left, rc.bottom - rc.top));
}

QAccessible::Role CControlAccessible::role() const {
    return m_control != nullptr ? RoleOf(*m_control) : QAccessible::NoRole;
}

QAccessible::State CControlAccessible::state() const {
    QAccessible::State state;
    if (m_control == nullptr) {
        state.invalid = true;
        return state;
    }
    state.invisible = !m_control->IsVisible();
    state.disabled = !m_control->IsEnabled();
    state.focusable = m_control->IsKeyboardTarget();
    CPaintManagerUI* manager = m_control->GetManager();
    // Drawn controls have no Qt focus of their own, so the window's focus chain is asked; a
    // control without a manager is never focused.
    state.focused = manager != nullptr && manager->GetFocusChain().GetFocus() == m_control;
    if (const auto* option = dynamic_cast<const COptionUI*>(m_control)) {
        state.checkable = true;
        state.checked = option->IsSelected();
    }
    return state;
}

void* CControlAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface && m_control != nullptr &&
        dynamic_cast<CButtonUI*>(m_control) != nullptr) {
        // The cast selects the action base before the pointer becomes void*. With two base
        // classes, a plain "this" could point at the wrong part of the object.
        return static_cast<QAccessibleActionInterface*>(this);
    }
    return nullptr;
}

QStringList CControlAccessible::actionNames() const {
    if (dynamic_cast<const COptionUI*>(m_control) != nullptr) {
        return {pressAction(), toggleAction()};
    }
    return {pressAction()};
}

void CControlAccessible::doAction(const QString& actionName) {
    if (m_control == nullptr || !actionNames().contains(actionName)) {
        return;
    }
    // After the call returns: a click may run a modal loop (a question) or end the window,
    // and the screen reader waits for its answer meanwhile.
    CControlUI* control = m_control;
    // The application object is the context, so the queued call does not depend on the window
    // staying alive. The id is taken now, while this interface still exists, and the lambda does
    // not capture "this".
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [control, id = QAccessible::uniqueId(this)] {
            // The control may have gone while the call was queued, so its pointer is used only if
            // the registry still holds it under the same id.
            if (IsControlAccessible(*control, id)) {
                control->Activate();
            }
        },
        Qt::QueuedConnection);
}
