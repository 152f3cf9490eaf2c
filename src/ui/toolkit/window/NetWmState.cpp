#include "ui/toolkit/window/NetWmState.h"

#include "ui/toolkit/window/CNetWmStateKeeper.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The first window named by `window`'s WINDOW property `property`, or none.
xcb_window_t ReadWindow(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return named;
}

struct StateAtoms {
    xcb_atom_t state;
    xcb_atom_t skipTaskbar;
    xcb_atom_t skipPager;
    xcb_atom_t above;
};

const StateAtoms& Atoms(xcb_connection_t* connection) {
    // One X connection per process (Qt's): the atoms stay valid for its life.
    static const StateAtoms atoms{
        Atom(connection, "_NET_WM_STATE"), Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        Atom(connection, "_NET_WM_STATE_SKIP_PAGER"), Atom(connection, "_NET_WM_STATE_ABOVE")};
    return atoms;
}

std::vector<xcb_atom_t> ReadState(xcb_connection_t* connection, xcb_window_t window,
                                  xcb_atom_t property) {
    std::vector<xcb_atom_t> state;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 64),
        nullptr);
    if (reply != nullptr && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        state.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return state;
}

void SetInList(std::vector<xcb_atom_t>& list, xcb_atom_t atom, bool on) {
    list.erase(std::remove(list.begin(), list.end(), atom), list.end());
    if (on) {
        list.push_back(atom);
    }
}

// The hints in the window's own property, other states kept: what a window manager reads when
// it takes the window.
void WriteState(xcb_connection_t* connection, xcb_window_t window, bool skipTaskbar, bool above) {
    const StateAtoms& atoms = Atoms(connection);
    std::vector<xcb_atom_t> state = ReadState(connection, window, atoms.state);
    SetInList(state, atoms.skipTaskbar, skipTaskbar);
    SetInList(state, atoms.skipPager, skipTaskbar);
    SetInList(state, atoms.above, above);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(state.size()), state.data());
}

// _NET_WM_STATE client message to the root: action 1 adds, 0 removes; source 1, an application.
void AskWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t first,
                      xcb_atom_t second, bool on) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atoms(connection).state;
    event.data.data32[0] = on ? 1 : 0;
    event.data.data32[1] = first;
    event.data.data32[2] = second;
    event.data.data32[3] = 1;
    xcb_send_event(connection, 0, RootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

void TellWindowManager(xcb_connection_t* connection, xcb_window_t window, bool skipTaskbar,
                       bool above) {
    const StateAtoms& atoms = Atoms(connection);
    AskWindowManager(connection, window, atoms.skipTaskbar, atoms.skipPager, skipTaskbar);
    AskWindowManager(connection, window, atoms.above, XCB_ATOM_NONE, above);
}

CNetWmStateKeeper& Keeper(xcb_connection_t* connection) {
    // Qt's one connection, for the life of the process, as the atoms.
    static CNetWmStateKeeper* keeper = [connection] {
        auto* made =
            new CNetWmStateKeeper(connection, Atom(connection, "WM_STATE"), TellWindowManager);
        qGuiApp->installNativeEventFilter(made);
        return made;
    }();
    return *keeper;
}

} // namespace

void ApplyNetWmState(QWidget& window, bool skipTaskbar, bool above) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window.windowHandle() == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.windowHandle()->winId());
    Keeper(connection).Want(id, skipTaskbar, above);
    // The property is the window's own only while it is withdrawn: while it is mapped a window
    // manager keeps it and takes changes as requests (a write of ours could undo one of its
    // own). With no manager running nobody else keeps it, and one that starts reads it.
    const bool mapped = window.isVisible(); // minimised too: the manager keeps it iconic
    if (!mapped || !WindowManagerRunning()) {
        WriteState(connection, id, skipTaskbar, above);
    }
    if (mapped) {
        TellWindowManager(connection, id, skipTaskbar, above);
    }
    xcb_flush(connection);
}

bool WindowManagerRunning() {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    // A manager that went away leaves the root's property behind: its window must still be
    // there and name itself.
    static const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t support = ReadWindow(connection, RootWindow(connection), check);
    return support != XCB_WINDOW_NONE && ReadWindow(connection, support, check) == support;
}

void StackBelow(QWidget& window, QWidget& sibling) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || window.windowHandle() == nullptr ||
        sibling.windowHandle() == nullptr) {
        return;
    }
    // A reparenting manager keeps the two in frames of their own: a configure request naming
    // the other as its sibling would fail, so the manager is asked (_NET_RESTACK_WINDOW).
    static const xcb_atom_t restack = Atom(connection, "_NET_RESTACK_WINDOW");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.windowHandle()->winId());
    event.type = restack;
    event.data.data32[0] = 2; // source: a pager, as the stacking is the program's own policy
    event.data.data32[1] = static_cast<uint32_t>(sibling.windowHandle()->winId());
    event.data.data32[2] = XCB_STACK_MODE_BELOW;
    xcb_send_event(connection, 0, RootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}
