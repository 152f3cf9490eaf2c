#!/usr/bin/env python3
"""A GlobalShortcuts portal backend for the Wayland test session.

The desktop portal offers GlobalShortcuts only when a backend implements it (Debian 12 has
none for sway). This one binds each shortcut's preferred trigger in sway (swaymsg bindsym);
the bound command calls Press on this service, which emits Activated and Deactivated, so a
real key press (wtype) reaches the client as a desktop would deliver it.

    shortcuts-backend.py BUS_NAME
"""
import subprocess
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
PRESS = "org.zeltest.Shortcuts"


class Session(dbus.service.Object):
    def __init__(self, bus, path, owner):
        super().__init__(bus, path)
        self.owner = owner
        self.path = path

    @dbus.service.method("org.freedesktop.impl.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.owner.sessions.pop(self.path, None)
        self.remove_from_connection()


class Backend(dbus.service.Object):
    def __init__(self, bus, name):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.name = name
        self.sessions = {}

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.sessions[str(session_handle)] = Session(self.bus, session_handle, self)
        return dbus.UInt32(0), dbus.Dictionary({"session_handle": session_handle}, signature="sv")

    def _described(self, shortcuts):
        return dbus.Array([dbus.Struct((sid, dbus.Dictionary(
            {"description": props.get("description", ""),
             "trigger_description": props.get("preferred_trigger", "")}, signature="sv")))
            for sid, props in shortcuts], signature="(sa{sv})")

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        for sid, props in shortcuts:
            trigger = str(props.get("preferred_trigger", ""))
            if not trigger:
                continue
            keys = "+".join(k.capitalize() if len(k) > 3 else k for k in trigger.split("+"))
            command = ("dbus-send --session --type=method_call --dest=%s /org/zeltest/Shortcuts "
                       "%s.Press objpath:%s string:%s" % (self.name, PRESS, session_handle, sid))
            subprocess.run(["swaymsg", "bindsym", "--", keys, "exec", command],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        self.sessions[str(session_handle)].shortcuts = list(shortcuts)
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self._described(shortcuts)},
                                               signature="sv")

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        session = self.sessions.get(str(session_handle))
        shortcuts = getattr(session, "shortcuts", []) if session else []
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self._described(shortcuts)},
                                               signature="sv")

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass


class Presser(dbus.service.Object):
    def __init__(self, bus, backend):
        super().__init__(bus, "/org/zeltest/Shortcuts")
        self.backend = backend

    @dbus.service.method(PRESS, in_signature="os", out_signature="")
    def Press(self, session_handle, shortcut_id):
        if str(session_handle) not in self.backend.sessions:
            return
        now = dbus.UInt64(int(time.monotonic() * 1000))
        empty = dbus.Dictionary({}, signature="sv")
        self.backend.Activated(session_handle, shortcut_id, now, empty)
        self.backend.Deactivated(session_handle, shortcut_id, now, empty)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus, sys.argv[1])
    Presser(bus, backend)
    name = dbus.service.BusName(sys.argv[1], bus)  # held while the loop runs
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
