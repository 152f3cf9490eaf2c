#pragma once

// The screen on a Wayland desktop: the monitor and, while the presenter shares one window,
// that window, each granted by the screen-cast portal when it is first shown, so sharing a
// window never asks for the monitor as well. Going back to the monitor ends the window's
// share; a window share that ended (the window closed) is dropped, so choosing a window again
// asks anew. Video thread only.

#include "capture/wayland/CPortalCapture.h"

#include <memory>

namespace rtmpcastrel {

class CPortalScreen {
public:
    explicit CPortalScreen(ScreenCastOptions options);

    // The part of the monitor under rect (empty: all of it), or the shared window whole,
    // scaled into scaler's frame; null while there is no picture. *failed is set once when
    // the source shown has failed for good (refused, revoked, gone).
    AVFrame* Picture(const ScreenRect& rect, bool window, CVideoScaler& scaler, bool* failed);

private:
    CPortalCapture& Source(std::unique_ptr<CPortalCapture>& source, CastSource kind);

    const ScreenCastOptions m_options;
    std::unique_ptr<CPortalCapture> m_monitor;
    std::unique_ptr<CPortalCapture> m_window;
};

} // namespace rtmpcastrel
