#include "ui/toolkit/window/CNetWmStateKeeper.h"

#include <QByteArray>

CNetWmStateKeeper::CNetWmStateKeeper(xcb_connection_t* connection, xcb_atom_t wmState, Tell tell)
    : m_connection(connection), m_wmState(wmState), m_tell(tell) {}

void CNetWmStateKeeper::Want(xcb_window_t window, bool skipTaskbar, bool above) {
    m_wanted[window] = Wanted{skipTaskbar, above};
}

bool CNetWmStateKeeper::nativeEventFilter(const QByteArray& eventType, void* message,
                                          qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const auto wanted = m_wanted.find(notify->window);
        // The manager sets WM_STATE once it has taken the window (and at each iconify and
        // restore, where telling again changes nothing).
        if (notify->atom == m_wmState && notify->state == XCB_PROPERTY_NEW_VALUE &&
            wanted != m_wanted.end()) {
            m_tell(m_connection, notify->window, wanted->second.skipTaskbar, wanted->second.above);
            xcb_flush(m_connection);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        // X may hand the id to a new window later.
        m_wanted.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    default:
        break;
    }
    return false; // Qt handles every event as before
}
