/*
 * Tracks where the capture frame stands on the desktop and resizes it at a fixed ratio when asked
 * to. A move arrives as WM_MOVE and a resize as "windowsize"; both end in ReportCaptureRect, which
 * stores the screen rectangle and calls the receiver under one lock. In ratio mode HandleMessage
 * offers each message to HandleRatioMessage first, and only what that leaves unhandled reaches the
 * toolkit. The proxy is held weakly and supplies the output size from which the ratio is taken.
 */
#include "ui/dialogs/CCaptureDlg.h"

#include "net/TextHelpers.h"
#include "platform/CXcbDesktopMetrics.h"
#include "publish/CScreenCaptureProxy.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The capture area's outer 3 pixels are the visible border; the proxy cuts the same 3 pixels
// off the rectangle it gives the engine, so the border never reaches the broadcast.
constexpr int kBorder = 3;

// The frame's outer size for a capture area of W x H: its border on both sides and its
// caption above.
constexpr int kFrameExtraWidth = 6;
constexpr int kFrameExtraHeight = 37;

} // namespace

CCaptureDlg::CCaptureDlg(CCaptureNotify* notify)
    : m_notify(notify), m_desktop(&DisplayDesktopMetrics()) {}

CCaptureDlg::~CCaptureDlg() = default;

const CNotifyMap* CCaptureDlg::NotifyMap() {
    static const CNotifyMap map(&WindowImplBase::BaseNotifyMap,
                                {NotifyEntry(u"windowsize", &CCaptureDlg::OnWindowSize)});
    return &map;
}

const CNotifyMap* CCaptureDlg::GetNotifyMap() const {
    return NotifyMap();
}

// Moving into a weak pointer keeps no share of the proxy: once its owners drop it, ResizeByRatio
// finds null and leaves the frame as it is.
void CCaptureDlg::SetProxy(std::shared_ptr<CScreenCaptureProxy> proxy) {
    m_proxy = std::move(proxy);
}

RECT CCaptureDlg::LastRect() const {
    // The copy is made under the lock, so its four edges come from the same report.
    std::lock_guard lock(m_lock);
    return m_lastRect;
}

void CCaptureDlg::InitWindow() {
    // The AND keeps at most the WS_THICKFRAME bit and clears the other style bits. The XOR flips
    // WS_EX_TOOLWINDOW: a window created without it gains it, so running this twice would take it
    // away again.
    const HWND hWnd = GetHWND();
    ::SetWindowLong(
        hWnd, GWL_STYLE,
        static_cast<LONG>(static_cast<DWORD>(::GetWindowLong(hWnd, GWL_STYLE)) & WS_THICKFRAME));
    ::SetWindowLong(hWnd, GWL_EXSTYLE,
                    static_cast<LONG>(static_cast<DWORD>(::GetWindowLong(hWnd, GWL_EXSTYLE)) ^
                                      WS_EX_TOOLWINDOW));
    // Until this is found, moves and resizes are not reported; both callers of ReportCaptureRect
    // test it.
    m_capture = m_PaintManager.FindControl(u"capture");
    m_widthLabel = m_PaintManager.FindControl(u"widthLabel");
    m_heightLabel = m_PaintManager.FindControl(u"heightLabel");
    m_PaintManager.Invalidate();
}

void CCaptureDlg::ShowAndNotify() {
    // Reported explicitly because showing a frame that has neither moved nor changed size would
    // not have to produce a report.
    NotifyCaptureRect();
    ShowWindow(true, true);
}

// An area of 640 x 360 makes a frame of 646 x 397. The two zeros and the null window are ignored
// because of SWP_NOMOVE and SWP_NOZORDER.
void CCaptureDlg::ResizeToCaptureArea(int width, int height, UINT extraFlags) {
    ::SetWindowPos(GetHWND(), nullptr, 0, 0, width + kFrameExtraWidth, height + kFrameExtraHeight,
                   SWP_NOMOVE | SWP_NOZORDER | extraFlags);
}

void CCaptureDlg::NotifyCaptureRect() {
    if (m_capture != nullptr) {
        // The labels are left alone here: a move does not change the size.
        ReportCaptureRect(false);
    }
}

void CCaptureDlg::OnWindowSize(TNotifyUI& /*msg*/) {
    if (m_capture != nullptr) {
        ReportCaptureRect(true);
    }
}

// Needs m_capture, which the callers check. The control's position is in client coordinates, so
// only its top left corner is converted to the screen and the size is added to it.
void CCaptureDlg::ReportCaptureRect(bool updateLabels) {
    const RECT& client = m_capture->GetPos();
    POINT topLeft{client.left, client.top};
    ::ClientToScreen(GetHWND(), &topLeft);
    const int width = m_capture->GetWidth();
    const int height = m_capture->GetHeight();
    if (updateLabels && m_widthLabel != nullptr && m_heightLabel != nullptr) {
        // The labels give the size inside the border: a control 646 wide shows 640.
        m_widthLabel->SetText(AnsiToUnicode(std::to_string(width - 2 * kBorder)));
        m_heightLabel->SetText(AnsiToUnicode(std::to_string(height - 2 * kBorder)));
    }
    // The lock is held through the callback and is not recursive, so a receiver must not call
    // LastRect from within it. The pointer it gets is to the guarded member: copy the rectangle
    // rather than keep the pointer.
    std::lock_guard lock(m_lock);
    m_lastRect = RECT{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height};
    if (m_notify != nullptr) {
        m_notify->OnCaptureRectChanged(&m_lastRect);
    }
}

LRESULT CCaptureDlg::HandleCustomMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                         bool& bHandled) {
    // Destroying the frame ends the thread's message loop, so between logins it has to be hidden,
    // not destroyed.
    if (msg == WM_DESTROY) {
        ::PostQuitMessage(0);
        bHandled = true;
    } else if (msg == WM_MOVE) {
        NotifyCaptureRect();
    }
    return 0;
}

LRESULT CCaptureDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_sizeMode == kSizeRatio) {
        // A separate flag is needed because a result of 0 alone does not tell whether the message
        // was consumed.
        bool handled = false;
        const LRESULT result = HandleRatioMessage(msg, wParam, lParam, handled);
        if (handled) {
            return result;
        }
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

// Ratio mode: a press on the border starts our own resize drag instead of the platform's;
// presses on the caption still move the frame.
LRESULT CCaptureDlg::HandleRatioMessage(UINT msg, WPARAM /*wParam*/, LPARAM lParam, bool& handled) {
    switch (msg) {
    case WM_NCLBUTTONDOWN: {
        // Non-client messages carry screen coordinates, hence the conversion; the WM_MOUSEMOVE
        // below is in client coordinates already.
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(GetHWND(), &point);
        if (InCaption(point)) {
            return 0;
        }
        // The mouse is captured along with this flag, so moves and the release still arrive when
        // the pointer leaves the frame. Flag and capture must be set and cleared together.
        m_dragging = true;
        m_dragDesktop = m_desktop->VirtualDesktopSize();
        ::SetCapture(GetHWND());
        handled = true;
        return 1;
    }
    // The release may come as a client or a non-client message, depending on where the pointer is.
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        if (!m_dragging) {
            return 0;
        }
        m_dragging = false;
        ::ReleaseCapture();
        handled = true;
        return 1;
    case WM_MOUSEMOVE: {
        // Without our drag the move goes on to the toolkit, whose caption drag lives on it.
        if (!m_dragging) {
            return 0;
        }
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // While the pointer is over the caption the size stays, but the move is still consumed
        // because the drag goes on.
        if (!InCaption(point)) {
            ResizeByRatio(point.x, point.y);
        }
        handled = true;
        return 1;
    }
    default:
        return 0;
    }
}

// The caption rectangle's left and right are insets from the frame's sides, while top and bottom
// are heights; a bottom of -1 means the whole window. With insets 0, top 0 and bottom 31, a frame
// 646 wide has its caption at x 0 to 645 and y 0 to 30.
bool CCaptureDlg::InCaption(POINT client) const {
    RECT frame;
    ::GetClientRect(GetHWND(), &frame);
    const RECT& caption = m_PaintManager.GetCaptionRect();
    const LONG bottom = caption.bottom == -1 ? frame.bottom : caption.bottom;
    return client.x >= frame.left + caption.left && client.x < frame.right - caption.right &&
           client.y >= caption.top && client.y < bottom;
}

// The top left corner stays put, so the pointer's client position serves directly as the wanted
// outer width or height.
void CCaptureDlg::ResizeByRatio(int x, int y) {
    const std::shared_ptr<CScreenCaptureProxy> proxy = m_proxy.lock();
    // A zero output size (the manual edit allows one) has no ratio to keep.
    if (x < 0 || y < 0 || proxy == nullptr || proxy->Width() <= 0 || proxy->Height() <= 0) {
        return;
    }
    const double ratio = static_cast<double>(proxy->Width()) / proxy->Height();
    // The ratio is the captured area's, without the frame's border and caption.
    const auto heightFor = [ratio](int outerWidth) {
        return kFrameExtraHeight +
               static_cast<int>(std::max(0, outerWidth - kFrameExtraWidth) / ratio);
    };
    const auto widthFor = [ratio](int outerHeight) {
        return kFrameExtraWidth +
               static_cast<int>(std::max(0, outerHeight - kFrameExtraHeight) * ratio);
    };
    // X11's virtual screen starts at (0, 0).
    const int screenRight = m_dragDesktop.width;
    const int screenBottom = m_dragDesktop.height;
    RECT frame;
    ::GetWindowRect(GetHWND(), &frame);
    int width = 0;
    int height = 0;
    // The frame's longer side follows the pointer and the other one is computed from it.
    if (frame.right - frame.left > frame.bottom - frame.top) {
        width = x;
        height = heightFor(width);
    } else {
        height = y;
        width = widthFor(height);
    }
    // The right edge is limited first, then the bottom, and each limit recomputes the other side.
    // At 16:9 on 1920 x 1080 with the corner at (1400, 790), x = 700 is cut to width 520 and
    // height 326; that passes the bottom, so the height becomes 290 and the width 455. The second
    // step only shrinks the frame, so the right limit still holds.
    if (frame.left + width > screenRight) {
        width = screenRight - frame.left;
        height = heightFor(width);
    }
    if (frame.top + height > screenBottom) {
        height = screenBottom - frame.top;
        width = widthFor(height);
    }
    ::MoveWindow(GetHWND(), frame.left, frame.top, width, height, true);
}
