// The main window's broadcast sources: the desktop region under the capture frame, the whole
// monitor or one window, the camera and the media file, and the dialogs that choose them.
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "ui/dialogs/CCameraDevWnd.h"
#include "ui/dialogs/CCapResSelectDlg.h"
#include "ui/dialogs/CCapSoftDlg.h"
#include "ui/main/CMainWnd.h"
#include "ui/toolkit/controls/CLabelUI.h"
#include "ui/toolkit/controls/CWndUI.h"
#include "ui/toolkit/shell/FileDialogs.h"
#include "ui/toolkit/window/WinApi.h"

#include <algorithm>
#include <cstdio>

namespace {

// Display text and patterns of the media file picker, each ended by a NUL.
constexpr char16_t kMovieFilter[] = u"Movie Files(*.rmvb,*.flv,*.mp4)\0*.rm;*.rmvb;*.flv;*.mp4\0";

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
    if (kind != SourceKind::Camera) {
        ClearNotice(kCameraFailedNotice);
    }
    switch (kind) {
    case SourceKind::Desktop:
        if (m_proxy != nullptr) {
            m_proxy->UseDesktop();
            if (m_proxy->Engine() != nullptr && m_proxy->Engine()->IsFullScreen()) {
                return;
            }
        }
        if (!m_wholeScreen) {
            ShowCaptureFrame();
        }
        break;
    case SourceKind::Camera:
        if (m_proxy != nullptr) {
            m_proxy->UseCamera(TheUserSettings().CamIndex);
        }
        break;
    case SourceKind::File:
        if (m_mediaFiles.empty()) {
            return; // no file chosen yet: the source stays
        }
        if (!SwitchToMediaFile()) {
            FallBackFromFile();
            return;
        }
        break;
    }
    m_source = kind;
}

void CMainWnd::ChooseSourceTab(const std::u16string& name) {
    if (name == u"desk_tab" && m_source != SourceKind::Desktop) {
        SwitchSource(SourceKind::Desktop);
    } else if (name == u"camera_tab" && m_source != SourceKind::Camera && m_proxy != nullptr &&
               !m_proxy->CameraNames().empty()) {
        SwitchSource(SourceKind::Camera);
    } else if (name == u"file_tab" && m_source != SourceKind::File) {
        SwitchSource(SourceKind::File); // stays where it is while no file was chosen
    }
}

void CMainWnd::ShowCaptureFrame() {
    m_captureDlg->ShowWindow(true, false);
    m_captureDlg->NotifyCaptureRect();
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
    m_captureDlg->ResizeToCaptureArea(width, height, 0);
    // A size equal to the frame's own moves nothing, yet the engine may still hold the whole
    // monitor: report the frame's rectangle in any case.
    m_captureDlg->NotifyCaptureRect();
    m_wholeScreen = false;
}

void CMainWnd::ApplyCaptureAreaAtLogin() {
    // The first login of a run starts at 640x360. A later one finds the frame where and as
    // large as the presenter left it (ShowAndNotify has given its rectangle to the new proxy),
    // or the whole monitor; a size from the share dialog is in effect until the frame is
    // resized by hand, so applying it again would undo that.
    if (!m_loggedInBefore) {
        m_loggedInBefore = true;
        SetCaptureResolution(u"640x360");
    } else if (m_wholeScreen) {
        SetCaptureResolution(u"全屏");
    }
}

void CMainWnd::OpenCapResSelectDlg() {
    CCapResSelectDlg dialog(this); // lives for one modal run
    dialog.Create(GetHWND(), u"CCapResSelectDlg", UI_WNDSTYLE_DIALOG, 0);
    dialog.CenterWindow();
    dialog.ShowModal();
}

void CMainWnd::OpenCapSoftDlg() {
    auto* dialog = new CCapSoftDlg(m_proxy, this); // deletes itself when its window is gone
    const HWND hWnd = dialog->Create(GetHWND(), u"SOFTDLG", UI_WNDSTYLE_DIALOG, 0);
    dialog->CenterWindow();
    dialog->ShowModal();
    // A quit request ends the loop with the dialog still there; it goes now, while the window
    // it calls back is whole.
    if (::IsWindow(hWnd)) {
        ::DestroyWindow(hWnd);
    }
}

void CMainWnd::OpenCameraDialog() {
    // Dialogs closed since are dropped; open ones stay independent of the new one.
    std::erase_if(m_cameraDlgs, [](const std::unique_ptr<CCameraDevWnd>& dialog) {
        return !::IsWindow(dialog->GetHWND());
    });
    auto dialog = std::make_unique<CCameraDevWnd>(m_proxy);
    dialog->Create(GetHWND(), u"CameraDev", UI_WNDSTYLE_DIALOG, 0);
    dialog->CenterWindow();
    dialog->ShowWindow(true, true);
    m_cameraDlgs.push_back(std::move(dialog));
}

CCameraDevWnd* CMainWnd::CameraDialog() const {
    return m_cameraDlgs.empty() ? nullptr : m_cameraDlgs.back().get();
}

void CMainWnd::OpenMediaFile() {
    OPENFILENAMEW ofn;
    ofn.hwndOwner = GetHWND();
    ofn.lpstrFilter.assign(kMovieFilter, std::size(kMovieFilter) - 1);
    ofn.nFilterIndex = 1;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    ofn.nMaxFile = 260;
    if (!::GetOpenFileNameW(&ofn)) {
        return;
    }
    m_mediaFiles.clear();
    m_mediaFiles.push_back(UnicodeToAnsi(ofn.lpstrFile));
    SwitchSource(SourceKind::File);
}

// After SwitchSource's common steps, with a file chosen: false when the broadcast cannot
// play it.
bool CMainWnd::SwitchToMediaFile() {
    if (m_proxy == nullptr) {
        return true;
    }
    m_proxy->UseFile(AnsiToUnicode(m_mediaFiles.front()));
    IRtmpPublishManager* engine = m_proxy->Engine();
    if (engine == nullptr || !m_broadcasting) {
        return true; // played once connected
    }
    if (!engine->IsFilePlaying()) {
        return false;
    }
    ShowStatus(u"视频发布成功"); // a failure said before is over
    return true;
}

// The engine goes on with what it showed; the window and the proxy follow it and say why.
void CMainWnd::FallBackFromFile() {
    SwitchSource(m_source == SourceKind::File ? SourceKind::Desktop : m_source);
    m_fileFailureShown = true;
    if (m_pubMsgLabel != nullptr) {
        m_pubMsgLabel->SetText(u"文件播放失败,请重试！");
        m_pubMsgLabel->SetTextColor(kNoticeRed);
    }
}

void CMainWnd::RestartMediaFile() {
    // A late end of a file the presenter has since left must not take the source back.
    if (m_source == SourceKind::File) {
        SwitchSource(SourceKind::File);
    }
}
