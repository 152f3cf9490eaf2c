#include "capture/CVideoSourceSelector.h"

#include "capture/CTestPatternCamera.h"

#include <algorithm>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

namespace rtmpcastrel {

namespace {

// Luma 16 with chroma 128 is black in limited range. Whole lines are filled, padding included.
// Returns null when no buffer can be had; NextPicture then skips the test pattern.
AVFrame* BlankFrame(int32_t width, int32_t height) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : height / 2;
        for (int y = 0; y < rows; ++y) {
            std::fill_n(frame->data[plane] + y * frame->linesize[plane], frame->linesize[plane],
                        uint8_t(plane == 0 ? 16 : 128));
        }
    }
    return frame;
}

} // namespace

CVideoSourceSelector::CVideoSourceSelector(int32_t outWidth, int32_t outHeight,
                                           std::function<void()> onError,
                                           std::function<void()> onWholeMonitor)
    : m_onError(std::move(onError)), m_onWholeMonitor(std::move(onWholeMonitor)),
      m_whole{0, 0, outWidth, outHeight},
      m_scaler(outWidth, outHeight),
      m_black(BlankFrame(outWidth, outHeight)), m_last(m_black) {}

CVideoSourceSelector::~CVideoSourceSelector() {
    av_frame_free(&m_black);
    av_frame_free(&m_pattern);
    av_frame_free(&m_held);
}

bool CVideoSourceSelector::OpenScreen(const ScreenCastOptions& options) {
    if (UsesPortal(options.path)) {
        m_portal = std::make_unique<CPortalScreen>(options);
        return true;
    }
    m_grabbing = m_grabber.Open();
    return m_grabbing;
}

void CVideoSourceSelector::SetCaptureRect(const ScreenRect& rect, bool fullScreen) {
    std::lock_guard lock(m_mutex);
    m_rect = rect;
    m_fullScreen = fullScreen;
    m_windowLost = false;
}

void CVideoSourceSelector::SetWindow(uint32_t window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
    m_windowLost = false;
    if (window == kPortalWindow) {
        ++m_windowChoice;
    }
}

void CVideoSourceSelector::SetLostWindowPicture(LostWindowPicture picture) {
    std::lock_guard lock(m_mutex);
    m_lostPicture = picture;
}

void CVideoSourceSelector::Select(Kind kind, std::shared_ptr<CDecodedSource> source) {
    std::shared_ptr<CDecodedSource> previous;
    {
        std::lock_guard lock(m_mutex);
        m_kind = kind;
        m_windowLost = false;
        previous = std::exchange(m_decoded, std::move(source));
    }
    // Closing a source waits for its thread: not while the video thread may want the lock.
    previous.reset();
}

void CVideoSourceSelector::UseScreen() {
    Select(Kind::Screen, nullptr);
}

void CVideoSourceSelector::UseTestPattern() {
    Select(Kind::TestPattern, nullptr);
}

void CVideoSourceSelector::UseDecoded(std::shared_ptr<CDecodedSource> source) {
    Select(Kind::Decoded, std::move(source));
}

std::shared_ptr<CDecodedSource> CVideoSourceSelector::CurrentDecoded() {
    std::lock_guard lock(m_mutex);
    return m_decoded;
}

void CVideoSourceSelector::LoseWindow(uint32_t window) {
    {
        std::lock_guard lock(m_mutex);
        if (m_window == window) {
            m_window = 0;
            m_windowLost = true;
        }
    }
    m_onError();
}

AVFrame* CVideoSourceSelector::PortalPicture(const ScreenRect& rect, uint32_t window) {
    // X11 window ids mean nothing here: only the portal's window is shared alone.
    const bool shareWindow = window == kPortalWindow;
    uint32_t choice = 0;
    if (shareWindow) {
        std::lock_guard lock(m_mutex);
        choice = m_windowChoice;
    }
    bool failed = false;
    AVFrame* frame = m_portal->Picture(rect, choice, m_scaler, &failed);
    if (failed && shareWindow) {
        LoseWindow(window);
    } else if (failed) {
        m_onError(); // refused, revoked or gone: the broadcast keeps its last picture
    }
    if (m_portal->TakeWholeMonitor() && m_onWholeMonitor) {
        m_onWholeMonitor(); // never a wrong region: the presenter is told what goes out
    }
    return frame ? frame : m_last;
}

AVFrame* CVideoSourceSelector::ScreenPicture(const ScreenRect& rect, uint32_t window) {
    if (m_portal) {
        return PortalPicture(rect, window);
    }
    m_changes.clear(); // the X server says what changed; the portal's pictures are whole
    if (!m_grabbing) {
        return m_last;
    }
    const CScreenGrabber::Aim aim = m_grabber.AimAt(rect, window);
    if (aim == CScreenGrabber::Aim::Gone) {
        // The desktop is not what the presenter shared: the last picture (or black, as the
        // presenter chose, from the next picture on) stays.
        LoseWindow(window);
        return m_last;
    }
    if (aim == CScreenGrabber::Aim::Hidden) {
        return m_last; // a minimised window has no pixels: its last picture until it is back
    }
    if (m_last != m_screen) {
        m_grabber.Forget(); // another picture went out meanwhile: this one starts whole
    }
    const std::vector<ScreenRect> changed = m_grabber.Changes();
    if (changed.empty()) {
        return m_last; // a still screen: the same picture, neither grabbed nor converted
    }
    if (!m_grabber.GrabPatches(changed, &m_patches)) {
        // A window resized between the look and the grab is taken at the next picture.
        if (window == 0 || m_grabber.Broken()) {
            m_grabbing = false; // the X server went away: keep sending the last picture
            m_onError();
        }
        return m_last;
    }
    AVFrame* frame = m_scaler.Update(m_patches, m_grabber.Width(), m_grabber.Height());
    if (!frame) {
        m_grabber.Forget();
        return m_last;
    }
    m_screen = frame;
    m_changes = m_scaler.Changed();
    return frame;
}

AVFrame* CVideoSourceSelector::NextPicture(int64_t ptsMs) {
    Kind kind;
    ScreenRect rect;
    uint32_t window = 0;
    bool windowLost = false;
    LostWindowPicture lostPicture = LostWindowPicture::Last;
    std::shared_ptr<CDecodedSource> decoded;
    {
        std::lock_guard lock(m_mutex);
        kind = m_kind;
        windowLost = m_windowLost;
        lostPicture = m_lostPicture;
        rect = m_fullScreen ? ScreenRect{} : m_rect;
        window = m_window;
        decoded = m_decoded;
    }
    m_changes.assign(1, m_whole);
    switch (kind) {
    case Kind::Screen:
        if (!windowLost) {
            m_last = ScreenPicture(rect, window);
        } else if (lostPicture == LostWindowPicture::Black) {
            m_last = m_black;
        }
        break;
    case Kind::TestPattern:
        if (!m_pattern) {
            // Made when first shown: a whole output frame that a screen broadcast never uses.
            m_pattern = BlankFrame(m_whole.width, m_whole.height);
        }
        if (m_pattern) {
            CTestPatternCamera::Draw(m_pattern, ptsMs);
            m_last = m_pattern;
        }
        break;
    case Kind::Decoded:
        if (AVFrame* picture = decoded ? decoded->Pictures().Take() : nullptr) {
            av_frame_free(&m_held);
            m_held = picture;
            m_last = m_held;
        }
        break;
    }
    return m_last;
}

} // namespace rtmpcastrel
