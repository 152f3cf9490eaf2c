#pragma once

// The screen on a Wayland desktop: the monitor and, while the presenter shares one window,
// that window, each granted by the screen-cast portal when it is first shown, so sharing a
// window never asks for the monitor as well. Each new choice of a window is a share of its
// own; going back to the monitor ends the window's. Video thread only.

#include "capture/wayland/CPortalCapture.h"

#include <memory>

namespace rtmpcastrel {

class CPortalScreen {
public:
    explicit CPortalScreen(ScreenCastOptions options);

    // The part of the monitor under rect (empty: all of it), or the shared window whole,
    // scaled into scaler's frame; null while there is no picture. windowChoice numbers the
    // presenter's choices of a window (0: the monitor). *failed is set once when the source
    // shown has failed for good (refused, revoked, gone).
    AVFrame* Picture(const ScreenRect& rect, uint32_t windowChoice, CVideoScaler& scaler,
                     bool* failed);
    // True once, when the monitor was asked for a rectangle while its place on the desktop is
    // unknown, so all of it went out instead.
    bool TakeWholeMonitor();

private:
    CPortalCapture& Source(std::unique_ptr<CPortalCapture>& source, CastSource kind);

    const ScreenCastOptions m_options;
    std::unique_ptr<CPortalCapture> m_monitor;
    std::unique_ptr<CPortalCapture> m_window;
    uint32_t m_windowChoice = 0; // the choice m_window was asked for
};

} // namespace rtmpcastrel
