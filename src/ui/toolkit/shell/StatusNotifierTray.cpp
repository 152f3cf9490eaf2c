/*
 * Finds out once per process whether a StatusNotifierItem watcher on the session bus reports a
 * registered host, and keeps that answer for later callers.
 */
#include "ui/toolkit/shell/StatusNotifierTray.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

constexpr int kAnswerTimeoutMs = 1000; // a watcher that does not answer is no tray

bool AskWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("IsStatusNotifierHostRegistered");
    // Blocks the calling thread until the reply or the timeout; an error, a timeout and a reply
    // without arguments all count as no tray.
    const QDBusMessage answer = bus.call(get, QDBus::Block, kAnswerTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace

bool IsStatusNotifierTray() {
    static const bool tray = AskWatcher();
    return tray;
}
