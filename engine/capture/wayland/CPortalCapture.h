#pragma once

// One source of screen capture on a Wayland desktop, a monitor or an application window:
// asks the screen-cast portal for it once (or not at all, with a kept grant) on a thread of
// its own, so starting capture never waits for the chooser, then reads the PipeWire stream.
// Until the first picture the selector keeps its last one; a refused grant, a portal that
// does not answer, or a stream that ends is reported once through TakeFailure().

#include "capture/wayland/CPipeWireStream.h"
#include "capture/wayland/CPortalScreenCast.h"
#include "capture/wayland/ScreenCastOptions.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

struct AVFrame;

namespace rtmpcastrel {

class CVideoScaler;

class CPortalCapture {
public:
    // A window's grant is kept beside the monitor's (WindowTokenPath).
    CPortalCapture(ScreenCastOptions options, CastSource source);
    ~CPortalCapture();
    CPortalCapture(const CPortalCapture&) = delete;
    CPortalCapture& operator=(const CPortalCapture&) = delete;

    // Starts asking for the grant.
    void Open();
    // Video thread: the part under rect (empty: the whole source) scaled into scaler's
    // frame; null while there is no picture yet.
    AVFrame* Picture(const ScreenRect& rect, CVideoScaler& scaler);
    // True once, when capture has failed for good.
    bool TakeFailure();
    // Video thread: true once, when a rectangle was asked for but the monitor's position on
    // the desktop is unknown, so the whole monitor goes out instead.
    bool TakeWholeMonitor();

private:
    void Grant();
    const char* Name() const; // in diagnostics

    const ScreenCastOptions m_options;
    const CastSource m_source;
    const int m_wake; // eventfd: the destructor ends the worker's waits
    CPortalScreenCast m_portal;
    CastGrant m_grant;
    std::unique_ptr<CPipeWireStream> m_stream;
    std::atomic<bool> m_ready{false};  // m_stream and m_grant may be read
    std::atomic<bool> m_failed{false}; // the grant failed or the stream ended
    bool m_failureTold = false;
    bool m_regionTold = false;
    bool m_wholeMonitorTaken = false;
    std::vector<uint8_t> m_scratch; // converted pixels of a non-BGRX stream
    std::thread m_worker;
};

} // namespace rtmpcastrel
