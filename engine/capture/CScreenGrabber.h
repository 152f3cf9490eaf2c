#pragma once

// Shared-memory screen capture from the X server (xcb + MIT-SHM). One grabber per video
// thread; the picture is 32-bit BGRX, as the X server's 24/32-bit visuals store it. It
// follows what changes on the screen, so a still picture is not grabbed again and a partly
// changed one only where it changed.

#include "capture/CDamageRegion.h"
#include "capture/CScreenDamage.h"
#include "capture/ScreenRect.h"
#include "encode/CVideoScaler.h"

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace rtmpcastrel {

class CScreenGrabber {
public:
    CScreenGrabber() = default;
    ~CScreenGrabber();
    CScreenGrabber(const CScreenGrabber&) = delete;
    CScreenGrabber& operator=(const CScreenGrabber&) = delete;

    // Connects to $DISPLAY; false (with Error()) when there is no usable X server.
    bool Open();
    // The part of rect that lies on the screen; the whole screen when rect is empty.
    ScreenRect Clip(const ScreenRect& rect) const;
    // Where a window is on the screen now (its inside, without decorations); false when it
    // no longer exists or is not shown.
    bool WindowRect(uint32_t window, ScreenRect* out);
    // Grabs a clipped rectangle; the pixels stay valid until the next Grab. Null on failure.
    const uint8_t* Grab(const ScreenRect& clipped, int32_t* stride);
    // What changed in a clipped rectangle since the last call, relative to it (see
    // CDamageRegion); all of it the first time, after Forget, or for a new rectangle.
    std::vector<ScreenRect> Changes(const ScreenRect& clipped);
    // The next Changes reports everything: the picture made from the last ones is gone.
    void Forget() { m_changes.AddAll(); }
    // Grabs rects (relative to clipped, as Changes gives them) in one round trip; the
    // patches' pixels stay valid until the next grab. False on failure.
    bool GrabPatches(const ScreenRect& clipped, const std::vector<ScreenRect>& rects,
                     std::vector<PicturePatch>* patches);
    const std::string& Error() const { return m_error; }

private:
    // A shared-memory segment of at least bytes attached to the X server; false (with Error())
    // when none can be had.
    bool Reserve(size_t bytes);
    void Detach();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    uint8_t* m_pixels = nullptr;
    size_t m_bytes = 0;
    CScreenDamage m_damage;
    CDamageRegion m_changes;
    std::string m_error;
};

} // namespace rtmpcastrel
