#pragma once

class CControlUI;

// The toolkit's controls for screen readers (Qt's accessibility, AT-SPI on Linux): a skinned
// window is a frame, a dialog, or an alert (the message box), its drawn controls are its
// accessible children beside the Qt widgets of edits, lists and the slider.

// Once, with the first window: the factory that gives the windows their interface.
void InstallAccessibility();

// A drawn control's change a screen reader hears of (its name, its state).
enum class AccessibleChange { Name, State, Focus };
void AnnounceControl(CControlUI& control, AccessibleChange change);
// The control goes: its interface goes with it.
void ForgetControlAccessible(const CControlUI& control);

// Toolkit internal: the control's interface (made and registered on the first call), and
// whether `id` is still the interface of a live control.
class QAccessibleInterface;
class QWidget;
QAccessibleInterface* ControlAccessible(CControlUI& control, QWidget& window);
bool IsControlAccessible(const CControlUI& control, unsigned id);
