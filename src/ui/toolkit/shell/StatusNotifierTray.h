#pragma once

// True when the desktop's tray is a StatusNotifierItem host reached over the session bus (a
// watcher, org.kde.StatusNotifierWatcher, that reports a host): Qt's tray icon then goes
// through it, and the host shows the icon's menu itself. Asked once per process, as Qt does
// when it picks its tray.
bool IsStatusNotifierTray();
