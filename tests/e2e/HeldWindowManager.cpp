/*
 * Takes the root window's substructure redirect on an X connection of its own, so other clients'
 * map requests arrive here as events instead of taking effect. Nothing runs in the background:
 * events wait on the connection until a query drains them through ReadEvents, which sorts them
 * into two lists. Map requests stay listed, while state requests are handed over once. A held
 * window appears when Take maps it.
 */
#include "HeldWindowManager.h"

#include "XcbAtom.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zeltest {

HeldWindowManager::HeldWindowManager(const std::string& display)
    : m_connection(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(m_connection) != 0) {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    // Only one client may redirect the root's children: the manager.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The checked form waits for the server's answer, so the error caused by another manager is
    // seen here and m_running stays false.
    xcb_generic_error_t* error = xcb_request_check(
        m_connection,
        xcb_change_window_attributes_checked(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        std::free(error);
        return;
    }
    // Named as a running manager is (the supporting window names itself).
    const xcb_window_t check = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, check, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t supporting = Atom("_NET_SUPPORTING_WM_CHECK");
    for (const xcb_window_t on : {screen->root, check}) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, on, supporting, XCB_ATOM_WINDOW,
                            32, 1, &check);
    }
    // The round trip inside makes the server process the requests above before the manager counts
    // as running.
    ReadEvents();
    m_running = true;
}

HeldWindowManager::~HeldWindowManager() {
    // Runs after a failed connect too, since xcb_connect never returns null. Closing also gives up
    // the redirect and destroys the check window.
    xcb_disconnect(m_connection);
}

xcb_atom_t HeldWindowManager::Atom(const char* name) const {
    return InternAtom(m_connection, name);
}

void HeldWindowManager::ReadEvents() {
    // The server sends this reply after the events it had already queued, so once it is here the
    // loop below can empty the queue without blocking.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    const xcb_atom_t state = Atom("_NET_WM_STATE");
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client with SendEvent; left in, such client
        // messages would match no type below.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_REQUEST) {
            m_mapRequests.push_back(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == state) {
                m_stateRequests.push_back({message->window, message->data.data32[0],
                                           message->data.data32[1], message->data.data32[2]});
            }
        }
        std::free(event);
    }
}

std::vector<HeldWindowManager::StateRequest> HeldWindowManager::TakeStateRequests() {
    ReadEvents();
    return std::exchange(m_stateRequests, {});
}

bool HeldWindowManager::MapRequested(xcb_window_t window) {
    ReadEvents();
    // Entries are not removed, so this stays true after Take.
    return std::find(m_mapRequests.begin(), m_mapRequests.end(), window) != m_mapRequests.end();
}

void HeldWindowManager::Take(xcb_window_t window) {
    // The server carries out a map by the redirecting client itself instead of turning it into
    // another request.
    xcb_map_window(m_connection, window);
    const xcb_atom_t wmState = Atom("WM_STATE");
    // 1 is NormalState; the second value is the icon window, here none.
    const uint32_t normal[] = {1, XCB_WINDOW_NONE};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2,
                        normal);
    xcb_flush(m_connection);
}

std::vector<xcb_atom_t> HeldWindowManager::StateProperty(xcb_window_t window) {
    return AtomList(m_connection, window, "_NET_WM_STATE");
}

} // namespace zeltest
