#pragma once

// Shared-memory screen capture from the X server (xcb + MIT-SHM). One grabber per video
// thread; the picture is 32-bit BGRX, as the X server's 24/32-bit visuals store it.

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace rtmpcastrel {

struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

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
    const std::string& Error() const { return m_error; }

private:
    void Detach();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    uint8_t* m_pixels = nullptr;
    std::string m_error;
};

} // namespace rtmpcastrel
