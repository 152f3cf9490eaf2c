#pragma once

// A shared window's own pixels, through the X server's Composite extension: the window is
// redirected automatically (the screen still shows it as before) and its off-screen storage
// is named as a pixmap, so windows lying over it, or a part of it pushed off the screen, do
// not change what is taken from it. The server gives the window new storage each time it is
// resized or mapped again, so the storage is named anew at every look, and a new size counts
// as changed everywhere. The window's own damage says what changed, so a still window is not
// grabbed again (a move, which the server counts as a copy, is). A window that is not shown
// (minimised) has no storage. Errors of requests nobody waits for are drained with the damage
// reports. What it creates on the server goes with the connection, which its owner closes.

#include "capture/CDamageRegion.h"
#include "capture/CScreenDamage.h"
#include "capture/ScreenRect.h"

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace rtmpcastrel {

class CWindowPixmap {
public:
    enum class State {
        Shown,      // Pixmap() holds the window's pixels
        Hidden,     // not shown now: no pixels to take
        Gone,       // the window no longer exists
        Unreadable, // shown, but not in a depth the capture reads (24 or 32 bits)
    };

    CWindowPixmap() = default;
    CWindowPixmap(const CWindowPixmap&) = delete;
    CWindowPixmap& operator=(const CWindowPixmap&) = delete;

    // False when the server has no Composite extension of version 0.2 or later.
    bool Open(xcb_connection_t* connection);
    // Follows window (letting the one followed before go) and says how it is now.
    State Follow(uint32_t window);
    // The window's storage, and where its inside lies in it (the border around it).
    uint32_t Pixmap() const { return m_pixmap; }
    const ScreenRect& Inside() const { return m_inside; }
    // What changed inside the window since the last call, relative to its inside (see
    // CDamageRegion); all of it after new storage or Forget.
    std::vector<ScreenRect> Changes();
    void Forget() { m_changes.AddAll(); }

    // Follows no window any more.
    void LetGo();

private:
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_window = 0;
    uint32_t m_pixmap = 0; // the id its storage is named under, while m_named
    bool m_named = false;
    bool m_shown = false; // at the last look
    ScreenRect m_inside;
    CScreenDamage m_damage;
    CDamageRegion m_changes;
};

} // namespace rtmpcastrel
