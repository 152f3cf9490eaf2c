#!/usr/bin/python3
"""A screen reader's view of the program over AT-SPI, for the end-to-end tests.

  zel_atspi.py list TITLE            the window's objects, one "role<TAB>name<TAB>states" a line
  zel_atspi.py text TITLE ROLE TEXT  sets the text of the first object with that role
  zel_atspi.py press TITLE NAME      the first action of the object with that name
  zel_atspi.py events                what the program announces, "event<TAB>name" a line, until
                                     stopped ("ready" first, once listening)

The window is the first top-level window of the "zelcast" application whose name is TITLE
(a frame, dialog or alert). Exit code 0 on success, 2 when the window or object is not there.
"""
import os
import sys

import pyatspi


def find_window(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "zelcast":
            continue
        for window in app:
            if window is not None and window.name == title:
                return window
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def describe(node):
    states = node.getState().getStates()
    names = sorted(pyatspi.stateToString(s) for s in states)
    return "%s\t%s\t%s" % (node.getRoleName(), node.name, ",".join(names))


def announce(event):
    source = event.source
    if source is None:
        return
    try:
        if source.getApplication().name != "zelcast":
            return
        name = source.name
    except Exception:  # the object went meanwhile
        return
    print("%s\t%s" % (event.type, name), flush=True)


def listen():
    pyatspi.Registry.registerEventListener(
        announce, "object:property-change:accessible-name", "object:state-changed",
        "object:focus", "window:create")
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "events":
        return listen()
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 1
    command, title = argv[1], argv[2]
    window = find_window(title)
    if window is None:
        return 2
    if command == "list":
        print(describe(window))
        for node in descendants(window):
            print(describe(node))
        return 0
    if command == "text" and len(argv) == 5:
        for node in descendants(window):
            if node.getRoleName() == argv[3]:
                node.queryEditableText().setTextContents(argv[4])
                return 0
        return 2
    if command == "press" and len(argv) == 4:
        for node in descendants(window):
            if node.name == argv[3]:
                node.queryAction().doAction(0)
                return 0
        return 2
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    # Arguments are UTF-8 whatever the locale (the tests run without one).
    sys.stdout.reconfigure(encoding="utf-8")
    sys.exit(main([os.fsencode(arg).decode("utf-8") for arg in sys.argv]))
