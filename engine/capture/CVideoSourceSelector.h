#pragma once

// Which picture goes out: the screen (the capture rectangle, the whole screen, or one
// window followed as it moves), the test-pattern camera, a Video4Linux2 camera or a media
// file. Switched from any thread; the video thread asks for the next picture at each tick.
// A shared window that goes away, like any source that fails, keeps the last picture going
// (or black, as the presenter chose) and is reported, until the next choice: nothing else
// goes on air unasked. A shared window that is minimised keeps its last picture until shown.

#include "capture/CDecodedSource.h"
#include "capture/CScreenGrabber.h"
#include "capture/wayland/CPortalScreen.h"
#include "encode/CVideoScaler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rtmpcastrel {

// The window the desktop's screen-cast portal lets the presenter choose (X11 ids have 29 bits).
inline constexpr uint32_t kPortalWindow = 0xFFFFFFFF;

enum class LostWindowPicture { Last, Black };

class CVideoSourceSelector {
public:
    // onError runs once for each source that cannot deliver ("Video.Capture.Error");
    // onWholeMonitor once when the capture rectangle cannot be placed on the screen share's
    // monitor, so the whole monitor goes out ("Video.Capture.WholeMonitor").
    CVideoSourceSelector(int32_t outWidth, int32_t outHeight, std::function<void()> onError,
                         std::function<void()> onWholeMonitor = {});
    ~CVideoSourceSelector();
    CVideoSourceSelector(const CVideoSourceSelector&) = delete;
    CVideoSourceSelector& operator=(const CVideoSourceSelector&) = delete;

    // Connects to the X server, or on a Wayland desktop starts asking the screen-cast portal
    // (false: no screen; pictures are black).
    bool OpenScreen(const ScreenCastOptions& options = {});

    void SetCaptureRect(const ScreenRect& rect, bool fullScreen);
    // 0: back to the rectangle. kPortalWindow (Wayland): a window the portal asks for, also
    // when one is shared already (the presenter chooses again).
    void SetWindow(uint32_t window);
    // What stays on air once the shared window has closed.
    void SetLostWindowPicture(LostWindowPicture picture);
    void UseScreen();
    void UseTestPattern();
    void UseDecoded(std::shared_ptr<CDecodedSource> source); // camera or file, opened
    // The file source when it is the one showing (null otherwise).
    std::shared_ptr<CDecodedSource> CurrentDecoded();

    // Video thread: the picture for media time ptsMs (owned by the selector, valid until the
    // next call).
    AVFrame* NextPicture(int64_t ptsMs);
    // Where that picture differs from the one before, in output pixels.
    const std::vector<FitRect>& Changes() const { return m_changes; }

private:
    enum class Kind { Screen, TestPattern, Decoded };
    void Select(Kind kind, std::shared_ptr<CDecodedSource> source);
    AVFrame* ScreenPicture(const ScreenRect& rect, uint32_t window);
    AVFrame* PortalPicture(const ScreenRect& rect, uint32_t window);
    // The shared window went away: the last picture stays and the loss is told, until the
    // presenter chooses again (nothing else goes on air unasked).
    void LoseWindow(uint32_t window);

    const std::function<void()> m_onError;
    const std::function<void()> m_onWholeMonitor;
    const FitRect m_whole; // the output picture
    CScreenGrabber m_grabber; // opened before the video thread starts, then used by it only
    bool m_grabbing = false;
    std::unique_ptr<CPortalScreen> m_portal; // instead of m_grabber on a Wayland desktop
    CVideoScaler m_scaler;
    AVFrame* m_black = nullptr;   // the picture before any other
    AVFrame* m_pattern = nullptr; // the test pattern's own frame, once it is chosen
    AVFrame* m_held = nullptr;    // the last picture taken from a decoded source
    AVFrame* m_last = nullptr;    // what was sent last (one of the above or the scaler's)
    AVFrame* m_screen = nullptr;  // the scaler's frame once it holds the screen
    std::vector<PicturePatch> m_patches; // the changed parts of the latest grab
    std::vector<FitRect> m_changes;

    std::mutex m_mutex; // guards the selection below
    Kind m_kind = Kind::Screen;
    ScreenRect m_rect;
    bool m_fullScreen = false;
    uint32_t m_window = 0;
    uint32_t m_windowChoice = 0; // counts the choices of kPortalWindow: each one asks anew
    bool m_windowLost = false; // the shared window went away; cleared by the next choice
    LostWindowPicture m_lostPicture = LostWindowPicture::Last;
    std::shared_ptr<CDecodedSource> m_decoded;
};

} // namespace rtmpcastrel
