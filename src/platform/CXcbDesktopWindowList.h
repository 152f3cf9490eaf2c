#pragma once

#include "platform/IDesktopWindowList.h"

// The X server's top-level windows: the window manager's client list (_NET_CLIENT_LIST) when
// one runs, otherwise the children of the root window; only windows that are mapped. Titles
// come from _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1 unless marked UTF-8); windows without
// a title are listed with an empty one. Without a display the list is empty.
class CXcbDesktopWindowList : public IDesktopWindowList {
public:
    std::vector<DesktopWindow> VisibleTopLevelWindows() const override;
};

// The display's window list for dialogs that are not given another (tests give fixed ones).
const IDesktopWindowList& DisplayWindowList();
