#pragma once

class CWindowWnd;

// Toolkit internal: the stacking order of the top-level windows, kept by the toolkit itself so
// that it holds without a window manager too (under one, the transient-for and "above" hints
// say the same). Bottom to top: ordinary windows, topmost windows (WS_EX_TOPMOST), popup
// menus, and the window of the innermost modal loop; every window stays below the windows it
// owns.

// After `window` was shown, raised or activated: raises, in that order, the windows it owns,
// the topmost windows (unless `window` is one or is owned by one, or a window manager keeps
// them above), the popup menus and the modal window, so that nothing the presenter relies on
// is left behind `window`. Under a window manager the topmost windows are then put below the
// modal window, as the manager does not raise a modal window itself.
void RestackAbove(CWindowWnd& window);

// The window of the innermost modal loop, or null.
CWindowWnd* ActiveModalWindow();
void EnterModal(CWindowWnd& window);
void LeaveModal(CWindowWnd& window);
