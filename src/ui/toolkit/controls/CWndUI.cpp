#include "ui/toolkit/controls/CWndUI.h"

#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowStyles.h"

#include <QString>
#include <QWidget>
#include <QWindow>

CWndUI::~CWndUI() = default; // the hosted window goes with its parent

CWndUI* CWndUI::CreateMediaDisplay(const std::u16string& className, HWND paintWindow) {
    if (QString::fromStdU16String(className).compare(u"wndmediadisplay", Qt::CaseInsensitive) !=
        0) {
        return nullptr;
    }
    auto* host = new CWndUI;
    HWND child = ::CreateWindowEx(0, u"#32770", u"WndMediaDisplay", WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                  0, paintWindow);
    if (::IsWindow(child)) {
        host->Attach(child);
    }
    return host;
}

bool CWndUI::Attach(HWND hWndChild) {
    if (!::IsWindow(hWndChild)) {
        return false;
    }
    m_hWnd = hWndChild;
    ShowHosted();
    return true;
}

// Showing a top-level window the first time may give it a new platform window, and the
// native children of the old one go with it while Qt keeps their ids: made again under the
// parent's current window, the hosted window has a real id again.
void CWndUI::RenewNativeWindow() {
    CWindowWnd* hosted = CUiThread::Instance().Find(m_hWnd);
    QWidget* widget = hosted != nullptr ? hosted->GetWidget() : nullptr;
    QWindow* window = widget != nullptr ? widget->windowHandle() : nullptr;
    if (window == nullptr) {
        return;
    }
    window->destroy();
    window->create();
    ShowHosted();
}

std::uintptr_t CWndUI::GetNativeWindowId() const {
    return ::GetNativeWindowId(m_hWnd);
}

void CWndUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    const RECT& r = GetPos();
    ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWndUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    ShowHosted();
}

void CWndUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    ShowHosted();
}

// The hosted window is shown only while the control itself is visible: a container that
// becomes visible must not reveal a host that is hidden on its own.
void CWndUI::ShowHosted() {
    if (m_hWnd != nullptr) {
        ::ShowWindow(m_hWnd, IsVisible() ? SW_SHOWNORMAL : SW_HIDE);
    }
}
