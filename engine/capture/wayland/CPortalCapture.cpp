/*
 * Turns a portal grant into scaled pictures, with the work split over two threads. Open starts a
 * worker that runs Grant once: it asks the portal, keeps the new token, connects the stream and
 * then sets m_ready or m_failed. The video thread polls Picture and TakeFailure, which touch the
 * stream and the grant only after m_ready.
 */
#include "capture/wayland/CPortalCapture.h"

#include "capture/wayland/RestoreToken.h"
#include "encode/CVideoScaler.h"
#include "platform/ProgramThread.h"

#include <cstdio>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace rtmpcastrel {

// The members are initialised in the order the header declares them: m_portal needs m_wake and
// m_options, and options itself has been moved from by then.
CPortalCapture::CPortalCapture(ScreenCastOptions options, CastSource source)
    : m_options(std::move(options)), m_source(source), m_wake(eventfd(0, EFD_CLOEXEC)),
      m_portal(std::chrono::milliseconds(m_options.answerTimeoutMs), m_wake) {}

CPortalCapture::~CPortalCapture() {
    if (m_worker.joinable()) {
        // A chooser still open on the desktop: stop waiting for it.
        const uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
        m_worker.join();
    }
    if (m_wake >= 0) {
        close(m_wake);
    }
}

const char* CPortalCapture::Name() const {
    return m_source == CastSource::Window ? "window share" : "screen share";
}

void CPortalCapture::Open() {
    m_worker = StartProgramThread("eng-portal", [this] { Grant(); });
}

void CPortalCapture::Grant() {
    const std::string tokenFile = m_source == CastSource::Window
                                      ? WindowTokenPath(m_options.restoreTokenFile)
                                      : m_options.restoreTokenFile;
    const std::string token = tokenFile.empty() ? "" : LoadRestoreToken(tokenFile);
    if (!m_portal.Request(m_source, token, &m_grant)) {
        std::fprintf(stderr, "RtmpCastrel: %s: %s\n", Name(), m_portal.Error().c_str());
        m_failed = true;
        return;
    }
    // Failing to save is only reported, as the share itself works without it. An empty new token
    // leaves the kept file as it is.
    if (!tokenFile.empty() && !m_grant.restoreToken.empty() &&
        !SaveRestoreToken(tokenFile, m_grant.restoreToken)) {
        std::fprintf(stderr, "RtmpCastrel: %s: cannot keep the grant in %s\n", Name(),
                     tokenFile.c_str());
    }
    auto stream = std::make_unique<CPipeWireStream>();
    // The stream closes the descriptor whether or not it opens, so the grant gives it up here.
    const int fd = std::exchange(m_grant.pipewireFd, -1);
    if (!stream->Open(fd, m_grant.node)) {
        std::fprintf(stderr, "RtmpCastrel: %s: %s\n", Name(), stream->Error().c_str());
        m_failed = true;
        return;
    }
    // The stream must be in place before m_ready is set, since the flag is what lets the video
    // thread use it.
    m_stream = std::move(stream);
    m_ready = true;
}

bool CPortalCapture::TakeWholeMonitor() {
    if (!m_regionTold || m_wholeMonitorTaken) {
        return false;
    }
    m_wholeMonitorTaken = true;
    return true;
}

bool CPortalCapture::TakeFailure() {
    // Testing m_ready first keeps m_stream from being used while null, and keeps m_portal's bus to
    // one thread at a time: the worker is done with it by then.
    const bool failed = m_failed || (m_ready && (m_stream->Ended() || m_portal.Ended()));
    if (!failed || m_failureTold) {
        return false;
    }
    m_failureTold = true;
    return true;
}

AVFrame* CPortalCapture::Picture(const ScreenRect& rect, CVideoScaler& scaler) {
    if (!m_ready || m_failureTold) {
        return nullptr;
    }
    AVFrame* picture = nullptr;
    m_stream->ReadNewest([&](const StreamFrame& frame) {
        StreamGeometry geometry = m_grant.geometry;
        geometry.width = frame.width;
        geometry.height = frame.height;
        if (rect.width > 0 && !geometry.positionKnown && !m_regionTold) {
            std::fprintf(stderr, "RtmpCastrel: screen share: the monitor's position is unknown; "
                                 "capturing the whole monitor\n");
            m_regionTold = true;
        }
        const ScreenRect crop = CropInStream(rect, geometry);
        if (crop.width <= 0 || crop.height <= 0) {
            return;
        }
        // Scaling happens inside the callback because the stream's pixels stay put only until it
        // returns.
        int32_t stride = 0;
        const uint8_t* pixels =
            BgrxPixels(frame.order, frame.data, frame.stride, crop, &m_scratch, &stride);
        if (pixels) {
            picture = scaler.Scale(pixels, stride, crop.width, crop.height);
        }
    });
    return picture;
}

} // namespace rtmpcastrel
