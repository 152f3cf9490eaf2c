/*
 * Runs a private dbus-daemon on a Unix socket in its own folder and, on request, a Python watcher
 * script as a client of it. Start writes the configuration, launches the daemon and hands the bus
 * out only once it has answered a call. The address stored on the way feeds both the name queries
 * and the watcher's environment, so the watcher can be started only on a bus that Start returned.
 */
#include "SessionBus.h"

#include "PeerUtil.h"

#include <iostream>
#include <unistd.h>

namespace zeltest {

std::unique_ptr<SessionBus> SessionBus::Start() {
    std::unique_ptr<SessionBus> bus(new SessionBus());
    const std::string socket = bus->m_dir.File("bus");
    const std::string config = bus->m_dir.File("session.conf");
    WriteTextFile(
        config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:path=" +
                    socket +
                    "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                    "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                    "</policy>"
                    "</busconfig>\n");
    bus->m_address = "unix:path=" + socket;
    // --nofork keeps the daemon as the started child itself, so stopping that child ends the
    // daemon and not a parent that has already left.
    bus->m_daemon = ChildProcess::Start({"dbus-daemon", "--config-file=" + config, "--nofork"}, {},
                                        bus->m_dir.File("dbus.log"));
    // The socket file appears when the daemon binds it, before any call has been answered. The
    // query for org.freedesktop.DBus, a name the bus itself owns, then proves that it handles
    // messages.
    if (!bus->m_daemon ||
        !WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, kReadyTimeout) ||
        !bus->AwaitName("org.freedesktop.DBus", kReadyTimeout)) {
        std::cerr << "zeltest: the private session bus did not start\n" << bus->Log();
        return nullptr;
    }
    return bus;
}

SessionBus::~SessionBus() {
    // The watcher is a client of the daemon, so it is stopped while its bus is still there.
    if (m_watcher) {
        m_watcher->Stop();
    }
    if (m_daemon) {
        m_daemon->Stop();
    }
}

bool SessionBus::AwaitName(const std::string& name, std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [&] {
            // GetNameOwner replies with an error while nobody owns the name, and dbus-send then
            // exits non-zero, so the exit code alone carries the answer.
            return ChildProcess::Run({"dbus-send", "--bus=" + m_address, "--print-reply",
                                      "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.GetNameOwner", "string:" + name},
                                     std::chrono::seconds(5))
                       .exitCode == 0;
        },
        timeout);
}

bool SessionBus::StartStatusNotifierWatcher() {
    m_watcher = ChildProcess::Start(
        {"/usr/bin/python3",
         std::string(ZEL_SOURCE_DIR) + "/tests/harness/tray/status-notifier-watcher.py"},
        {Environment()}, m_dir.File("watcher.log"));
    return m_watcher && AwaitName("org.kde.StatusNotifierWatcher", kReadyTimeout);
}

std::string SessionBus::Log() const {
    return "--- dbus.log\n" + ReadTextFile(m_dir.File("dbus.log")) + "--- watcher.log\n" +
           ReadTextFile(m_dir.File("watcher.log"));
}

} // namespace zeltest
