#pragma once

#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace zeltest {

// A window manager of the test's own on `display` that takes a window only when told to (one
// that is slow to take windows, as a busy desktop's is): it holds every map request and
// records the _NET_WM_STATE requests that reach it. Only where no other manager runs.
class HeldWindowManager {
public:
    explicit HeldWindowManager(const std::string& display);
    ~HeldWindowManager();
    HeldWindowManager(const HeldWindowManager&) = delete;
    HeldWindowManager& operator=(const HeldWindowManager&) = delete;

    // False when the display has a manager already or could not be reached.
    bool Running() const { return m_running; }

    // One _NET_WM_STATE request: action 1 adds, 0 removes.
    struct StateRequest {
        xcb_window_t window;
        uint32_t action;
        xcb_atom_t first;
        xcb_atom_t second;
    };
    // What reached the manager until now (a round trip of its own first); requests taken out.
    std::vector<StateRequest> TakeStateRequests();
    bool MapRequested(xcb_window_t window);
    // Maps the window and marks it taken (WM_STATE normal), as a manager does at the end.
    void Take(xcb_window_t window);
    // The window's _NET_WM_STATE property as it stands.
    std::vector<xcb_atom_t> StateProperty(xcb_window_t window);
    xcb_atom_t Atom(const char* name) const;

private:
    void ReadEvents();

    xcb_connection_t* m_connection;
    bool m_running = false;
    std::vector<xcb_window_t> m_mapRequests;
    std::vector<StateRequest> m_stateRequests;
};

} // namespace zeltest
