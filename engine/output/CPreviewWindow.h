#pragma once

// Draws the outgoing picture into a window of the program (an X11 window id), scaled to fit
// and centred, at most 15 times a second. The picture is shrunk in YUV before it is turned
// into pixels, so a small preview costs little. Used by the video thread only.

#include <chrono>
#include <cstdint>
#include <vector>

struct AVFrame;
struct xcb_connection_t;

namespace rtmpcastrel {

class CPreviewWindow {
public:
    explicit CPreviewWindow(uint32_t window);
    ~CPreviewWindow();
    CPreviewWindow(const CPreviewWindow&) = delete;
    CPreviewWindow& operator=(const CPreviewWindow&) = delete;

    void Draw(const AVFrame* frame);

private:
    bool Due();

    const uint32_t m_window;
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_gc = 0;
    uint8_t m_depth = 24;
    bool m_broken = false;
    std::chrono::steady_clock::time_point m_last;
    std::vector<uint8_t> m_yuv;
    std::vector<uint8_t> m_pixels;
};

} // namespace rtmpcastrel
