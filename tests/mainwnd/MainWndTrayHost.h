#pragma once

#include "MainWndFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <functional>
#include <string>

namespace zeltest {

// The main window with a StatusNotifierItem host on its session bus: the test plays the host
// (a panel), calling the tray icon's item over D-Bus on a connection of its own while the
// window runs its messages. The bus (DBUS_SESSION_BUS_ADDRESS) and its watcher are the
// suite's, there before the application: Qt picks its tray once.
class MainWndTrayHost : public MainWndTest {
protected:
    // The icon, its tip and its left click through the watcher; `log` tells what the peers
    // said.
    void IconTipAndLeftClick(const std::function<std::string()>& log);
    // The host's own menu (dbusmenu) and its exit item; then a host that asks the program
    // for the menu (ContextMenu).
    void MenuExitAndContextMenu(const std::function<std::string()>& log);

    bool IsToolWindow() const;

private:
    QDBusMessage Call(const QDBusMessage& call);
    QVariant Property(const QString& service, const QString& path, const QString& interface,
                      const QString& name);
    bool FindItem();
    QVariant ItemProperty(const QString& name);
    void CallItem(const char* method);
    bool OpenMenuHas(const std::u16string& name) const;

    QDBusConnection m_host = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("zeltest-host"));
    QString m_service;
    QString m_path;
};

} // namespace zeltest
