#include "capture/wayland/CPortalScreen.h"

#include <utility>

namespace rtmpcastrel {

CPortalScreen::CPortalScreen(ScreenCastOptions options) : m_options(std::move(options)) {}

CPortalCapture& CPortalScreen::Source(std::unique_ptr<CPortalCapture>& source, CastSource kind) {
    if (!source) {
        source = std::make_unique<CPortalCapture>(m_options, kind);
        source->Open();
    }
    return *source;
}

AVFrame* CPortalScreen::Picture(const ScreenRect& rect, uint32_t windowChoice,
                                CVideoScaler& scaler, bool* failed) {
    if (windowChoice != m_windowChoice) {
        m_window.reset(); // the desktop stops showing the earlier window as shared
        m_windowChoice = windowChoice;
    }
    const bool window = windowChoice != 0;
    CPortalCapture& source = window ? Source(m_window, CastSource::Window)
                                    : Source(m_monitor, CastSource::Monitor);
    if (source.TakeFailure()) {
        *failed = true; // told once; the capture stays failed until the next choice
        return nullptr;
    }
    // A window has no place on the desktop that the portal tells: it is shown whole.
    return source.Picture(window ? ScreenRect{} : rect, scaler);
}

bool CPortalScreen::TakeWholeMonitor() {
    return m_monitor != nullptr && m_monitor->TakeWholeMonitor();
}

} // namespace rtmpcastrel
