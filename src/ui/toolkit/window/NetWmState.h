#pragma once

class QWidget;

// What a window manager must know of a top-level window beyond its type: no taskbar or pager
// entry (tool windows) and the upper layer (topmost windows, a running modal loop). These are
// _NET_WM_STATE hints on the window's existing X window: changing Qt's window flags instead
// would give the window a new X window, which breaks whatever holds the old one (a native
// child's renderer, a capture, the window manager's own bookkeeping).
//
// A withdrawn (hidden) window gets the hints in its property, which a window manager reads when
// it takes the window at the next map; other states in it stay. A mapped window's manager is
// asked through client messages, and asked again once it has taken the window (a request that
// came before may have been dropped). With no manager running the property is written for a
// mapped window too. Does nothing off X11.
void ApplyNetWmState(QWidget& window, bool skipTaskbar, bool above);

// True while an EWMH window manager runs on the display (its _NET_SUPPORTING_WM_CHECK window
// exists and names itself). False off X11.
bool WindowManagerRunning();

// Asks a running window manager for `window` right below `sibling` (within their layer).
// Nothing off X11.
void StackBelow(QWidget& window, QWidget& sibling);
