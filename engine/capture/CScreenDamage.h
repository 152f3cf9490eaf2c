#pragma once

// Follows what changes on the screen through the X server's DAMAGE extension. Each Collect
// takes the region changed since the previous one in the same request stream as the grab
// after it, so whatever was drawn before the grab is either in that grab or reported by the
// next Collect: a change is never missed. Without the extension everything counts as changed.
// What it creates on the server goes with the connection, which its owner closes.

#include "capture/CDamageRegion.h"

#include <cstdint>

struct xcb_connection_t;

namespace rtmpcastrel {

class CScreenDamage {
public:
    CScreenDamage() = default;
    CScreenDamage(const CScreenDamage&) = delete;
    CScreenDamage& operator=(const CScreenDamage&) = delete;

    // Starts following a drawable (the root window, or a shared window's own pixels); false
    // when the server cannot report damage.
    bool Open(xcb_connection_t* connection, uint32_t drawable);
    // Stops following; what it followed may already be gone with its window.
    void Close();
    // Adds to region what changed since the last call (everything when not following).
    void Collect(CDamageRegion* region);

private:
    // More rectangles than this in one report are taken as their bounding box.
    static constexpr int kMaxFetched = 64;

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_damage = 0;
    uint32_t m_region = 0;
};

} // namespace rtmpcastrel
