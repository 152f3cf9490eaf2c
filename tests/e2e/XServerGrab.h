#pragma once

#include <string>

struct xcb_connection_t;

namespace zeltest {

// The X server grabbed by a connection of the test's own for as long as the object lives: the
// server serves no other client meanwhile, so a program started now waits at its first X
// request (its connection's set-up) until the grab ends.
class XServerGrab {
public:
    explicit XServerGrab(const std::string& display);
    ~XServerGrab();
    XServerGrab(const XServerGrab&) = delete;
    XServerGrab& operator=(const XServerGrab&) = delete;

    // True once the server has granted the grab.
    bool Held() const { return m_held; }

private:
    xcb_connection_t* m_connection;
    bool m_held = false;
};

} // namespace zeltest
