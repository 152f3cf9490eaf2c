/*
 * Records the titles of windows as an X server maps them: the constructor subscribes to the root's
 * child events, and MappedTitles drains the queued ones into a list that grows from call to call.
 */
#include "XMapWatch.h"

#include "X11Title.h"

#include <X11/Xlib.h>

namespace zeltest {

XMapWatch::XMapWatch(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
    if (m_display != nullptr) {
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False); // watching from here on
    }
}

XMapWatch::~XMapWatch() {
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
}

std::vector<std::string> XMapWatch::MappedTitles() {
    if (m_display == nullptr) {
        return m_titles;
    }
    XSync(m_display, False); // every event the server sent before now is queued
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MapNotify) {
            // The title is read at this call, not at the moment of mapping.
            m_titles.push_back(X11WindowTitle(m_display, event.xmap.window));
        }
    }
    return m_titles;
}

} // namespace zeltest
