// The main window's broadcast sources: the desktop region under the capture frame or the whole
// monitor, the camera and the media file.
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/CWndUI.h"
#include "ui/toolkit/WinApi.h"

#include <cstdio>

namespace {

// The capture frame's outer size for a capture area of W x H: the border on both sides and
// the caption above.
constexpr int kFrameExtraWidth = 6;
constexpr int kFrameExtraHeight = 37;

} // namespace

HWND CMainWnd::MediaWindow() const {
    return m_wndMedia != nullptr ? m_wndMedia->GetHostedWindow() : nullptr;
}

void CMainWnd::OnCaptureRectChanged(const RECT* rect) {
    if (m_proxy != nullptr && rect != nullptr) {
        m_proxy->UpdateCaptureRect(rect->left, rect->top, rect->right, rect->bottom);
    }
}

void CMainWnd::SwitchSource(SourceKind kind) {
    m_captureDlg->ShowWindow(false, false);
    m_fileFailureShown = false;
    switch (kind) {
    case SourceKind::Desktop:
        if (m_proxy != nullptr) {
            m_proxy->UseDesktop();
            if (m_proxy->Engine() != nullptr && m_proxy->Engine()->IsFullScreen()) {
                return;
            }
        }
        if (!m_wholeScreen) {
            m_captureDlg->ShowWindow(true, false);
        }
        break;
    case SourceKind::Camera:
        if (m_proxy != nullptr) {
            m_proxy->UseCamera(TheUserSettings().CamIndex);
        }
        break;
    case SourceKind::File:
        SwitchToMediaFile();
        break;
    }
    m_source = kind;
}

void CMainWnd::SetCaptureResolution(const std::u16string& text) {
    if (text == u"全屏") {
        if (m_proxy == nullptr) {
            return;
        }
        RECT monitor;
        if (!::GetMonitorRectFromWindow(m_captureDlg->GetHWND(), &monitor)) {
            return;
        }
        m_proxy->UpdateCaptureRect(monitor.left, monitor.top, monitor.right, monitor.bottom);
        m_captureDlg->ShowWindow(false, false);
        m_wholeScreen = true;
        return;
    }
    const std::string narrow = UnicodeToAnsi(text);
    int width = 0;
    int height = 0;
    char separator = 0;
    if (std::sscanf(narrow.c_str(), "%d%c%d", &width, &separator, &height) != 3 ||
        separator != 'x') {
        return;
    }
    m_captureDlg->ShowWindow(true, false);
    ::SetWindowPos(m_captureDlg->GetHWND(), nullptr, 0, 0, width + kFrameExtraWidth,
                   height + kFrameExtraHeight, SWP_NOMOVE | SWP_NOZORDER);
    m_wholeScreen = false;
}
