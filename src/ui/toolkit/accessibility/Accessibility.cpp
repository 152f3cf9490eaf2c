/*
 * Connects the drawn controls to Qt's accessibility and keeps one interface per control in a
 * registry from control address to Qt id. ControlAccessible fills the registry on first use,
 * AnnounceControl goes through it to send events, and ForgetControlAccessible empties it again. A
 * control has to be forgotten before its memory goes, since the registry holds its bare address.
 */
#include "ui/toolkit/accessibility/Accessibility.h"

#include "ui/toolkit/accessibility/CControlAccessible.h"
#include "ui/toolkit/accessibility/CWindowAccessible.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/CWindowWidget.h"

#include <QAccessible>
#include <map>

namespace {

// User interface thread only, as the controls are.
std::map<const CControlUI*, QAccessible::Id>& Registry() {
    static std::map<const CControlUI*, QAccessible::Id> registry;
    return registry;
}

QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
    // The window widget has no meta-object of its own: it meets the factory as a QWidget.
    auto* widget =
        className == QLatin1String("QWidget") ? dynamic_cast<CWindowWidget*>(object) : nullptr;
    // Null tells Qt that this factory does not handle the object, so other factories get their
    // turn.
    return widget != nullptr ? new CWindowAccessible(widget) : nullptr;
}

QWidget* WindowOf(const CControlUI& control) {
    return control.GetManager() != nullptr ? control.GetManager()->GetPaintWidget() : nullptr;
}

} // namespace

void InstallAccessibility() {
    // The static's initializer runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&WindowFactory);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* ControlAccessible(CControlUI& control, QWidget& window) {
    auto& registry = Registry();
    const auto found = registry.find(&control);
    if (found != registry.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    auto* iface = new CControlAccessible(control, window);
    // Registration hands the interface to Qt, which keeps it until deleteAccessibleInterface is
    // called with this id.
    registry[&control] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

bool IsControlAccessible(const CControlUI& control, unsigned id) {
    const auto found = Registry().find(&control);
    // The control serves only as a map key here. Comparing the id as well rejects a later control
    // that was registered at the same address.
    return found != Registry().end() && found->second == id;
}

void ForgetControlAccessible(const CControlUI& control) {
    auto& registry = Registry();
    const auto found = registry.find(&control);
    if (found == registry.end()) {
        return;
    }
    const QAccessible::Id id = found->second;
    // The entry goes first, so a lookup during the deletion below no longer finds the control. The
    // cast holds because only ControlAccessible adds entries, and it registers CControlAccessible
    // objects.
    registry.erase(found);
    if (auto* iface = static_cast<CControlAccessible*>(QAccessible::accessibleInterface(id))) {
        iface->Detach();
    }
    QAccessible::deleteAccessibleInterface(id);
}

void AnnounceControl(CControlUI& control, AccessibleChange change) {
    QWidget* window = WindowOf(control);
    // Without a screen reader nothing listens: no interface is made for the news.
    if (window == nullptr || !QAccessible::isActive() ||
        CControlAccessible::RoleOf(control) == QAccessible::NoRole) {
        return;
    }
    QAccessibleInterface* iface = ControlAccessible(control, *window);
    switch (change) {
    case AccessibleChange::Name: {
        QAccessibleEvent event(iface, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        break;
    }
    case AccessibleChange::State: {
        // These flags mark which states may have changed, not their new values; the values come
        // from the interface's state().
        QAccessible::State changed;
        changed.checked = true;
        changed.disabled = true;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(iface, changed);
        QAccessible::updateAccessibility(&event);
        break;
    }
    case AccessibleChange::Focus: {
        QAccessibleEvent event(iface, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
        break;
    }
    }
}
