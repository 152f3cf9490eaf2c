#pragma once

// Shared-memory screen capture from the X server (xcb + MIT-SHM). One grabber per video
// thread; the picture is 32-bit BGRX, as the X server's 24/32-bit visuals store it. It
// follows what changes on the screen, so a still picture is not grabbed again and a partly
// changed one only where it changed. A shared window is taken from its own pixels.

#include "capture/CDamageRegion.h"
#include "capture/CScreenDamage.h"
#include "capture/CWindowPixmap.h"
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
    // What the next Changes and GrabPatches are about: rect of the screen (clipped to it; the
    // whole screen when empty) or, when window is not 0, that window's inside: its own pixels
    // (see CWindowPixmap), whatever covers it and however much of it lies off the screen; the
    // part of the screen it covers where the server cannot give them. Hidden: a window not
    // shown now (minimised), with nothing to take; Gone: it no longer exists.
    enum class Aim { Ready, Hidden, Gone };
    Aim AimAt(const ScreenRect& rect, uint32_t window);
    // The size of what is aimed at.
    int32_t Width() const { return m_area.width; }
    int32_t Height() const { return m_area.height; }
    // Grabs a clipped rectangle of the screen; the pixels stay valid until the next grab. Null
    // on failure.
    const uint8_t* Grab(const ScreenRect& clipped, int32_t* stride);
    // What changed in what is aimed at since the last call, relative to it (see
    // CDamageRegion); all of it the first time, after Forget, or for a new aim.
    std::vector<ScreenRect> Changes();
    // The next Changes reports everything: the picture made from the last ones is gone.
    void Forget();
    // Grabs rects (relative to what is aimed at, as Changes gives them) in one round trip; the
    // patches' pixels stay valid until the next grab. False on failure.
    bool GrabPatches(const std::vector<ScreenRect>& rects, std::vector<PicturePatch>* patches);
    // The connection to the X server is lost: nothing can be grabbed any more.
    bool Broken() const;
    const std::string& Error() const { return m_error; }

private:
    // A shared-memory segment of at least bytes attached to the X server; false (with Error())
    // when none can be had.
    bool Reserve(size_t bytes);
    void Detach();
    // Where a window is on the screen now (its inside, without decorations).
    Aim ScreenAreaOf(uint32_t window, ScreenRect* out);

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    uint8_t* m_pixels = nullptr;
    size_t m_bytes = 0;
    CScreenDamage m_damage; // of the screen
    CDamageRegion m_changes;
    CWindowPixmap m_window;
    bool m_composite = false; // m_window can follow windows
    uint32_t m_aimedWindow = 0;
    bool m_ofWindow = false; // the aim is m_window's pixels, not the screen
    uint32_t m_source = 0;   // the drawable grabbed: the root window or m_window's pixmap
    ScreenRect m_area;       // what is grabbed of it
    std::string m_error;
};

} // namespace rtmpcastrel
