#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace zeltest {

// A private D-Bus session bus (dbus-daemon with a config of its own: no service activation, so
// nothing of the machine's starts on it), optionally with a StatusNotifierWatcher
// (tray/status-notifier-watcher.py) that reports a tray host.
class SessionBus {
public:
    // Null when the daemon did not start (its log on standard error).
    static std::unique_ptr<SessionBus> Start();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // "unix:path=..."
    const std::string& Address() const { return m_address; }
    std::string Environment() const { return "DBUS_SESSION_BUS_ADDRESS=" + m_address; }
    // Starts the watcher and waits until it owns org.kde.StatusNotifierWatcher.
    bool StartStatusNotifierWatcher();
    // True once `name` has an owner on the bus (waits up to `timeout`).
    bool AwaitName(const std::string& name, std::chrono::milliseconds timeout) const;
    std::string Log() const;

private:
    SessionBus() = default;

    TempDir m_dir{"zelbus"};
    std::string m_address;
    std::unique_ptr<ChildProcess> m_daemon;
    std::unique_ptr<ChildProcess> m_watcher;
};

} // namespace zeltest
