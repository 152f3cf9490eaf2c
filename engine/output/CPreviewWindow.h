#pragma once

// Draws the outgoing picture into a window of the program (an X11 window id), scaled to fit
// and centred, at most 15 times a second, and only when there is something new to show: a
// changed picture, or the window exposed again or resized. The picture goes into a child
// window of the preview's own that covers the given one, so the program's painting of its
// window never wipes it out and the server tells the preview when it must draw again. The
// picture is shrunk in YUV before it is turned into pixels, so a small preview costs little.
// Used by the video thread only.

#include "encode/CVideoScaler.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct AVFrame;
struct xcb_connection_t;

namespace rtmpcastrel {

class CPreviewWindow {
public:
    using Clock = std::chrono::steady_clock;

    explicit CPreviewWindow(uint32_t window);
    ~CPreviewWindow();
    CPreviewWindow(const CPreviewWindow&) = delete;
    CPreviewWindow& operator=(const CPreviewWindow&) = delete;

    // `changed`: the picture differs from the one given before. True when it was drawn.
    bool Draw(const AVFrame* frame, bool changed, Clock::time_point now = Clock::now());

private:
    void Open();
    void TakeEvents();
    void Put(const AVFrame* frame);

    const uint32_t m_window;
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_canvas = 0; // the child window drawn into
    uint32_t m_gc = 0;
    uint8_t m_depth = 24;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_broken = false;
    bool m_stale = true; // what the window shows is not the latest picture
    bool m_drawnOnce = false;
    FitRect m_fit; // where the picture went last
    Clock::time_point m_last;
    std::vector<uint8_t> m_yuv;
    std::vector<uint8_t> m_pixels;
};

} // namespace rtmpcastrel
