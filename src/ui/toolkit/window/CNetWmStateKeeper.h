#pragma once

#include <QAbstractNativeEventFilter>
#include <map>
#include <xcb/xcb.h>

// The _NET_WM_STATE hints the program wants on each of its top-level X windows, told to the
// window manager again each time it takes a window (sets the window's WM_STATE): a request
// sent after the window was mapped but before the manager took it, or while it was taking the
// window back after a hide, may have been dropped. UI thread only; sees the events of Qt's
// connection once installed on the application.
class CNetWmStateKeeper final : public QAbstractNativeEventFilter {
public:
    // `tell` sends the hints to the window manager for a mapped window.
    using Tell = void (*)(xcb_connection_t* connection, xcb_window_t window, bool skipTaskbar,
                          bool above);
    CNetWmStateKeeper(xcb_connection_t* connection, xcb_atom_t wmState, Tell tell);

    void Want(xcb_window_t window, bool skipTaskbar, bool above);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Wanted {
        bool skipTaskbar = false;
        bool above = false;
    };

    xcb_connection_t* m_connection;
    xcb_atom_t m_wmState;
    Tell m_tell;
    std::map<xcb_window_t, Wanted> m_wanted; // until the window is destroyed
};
