#include "ui/toolkit/window/CWindowWnd.h"

#include "ui/toolkit/window/CMessageLoopFrame.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWidget.h"
#include "ui/toolkit/window/NetWmState.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"
#include "ui/toolkit/window/WindowStacking.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

struct CWindowWnd::ModalState {
    std::unique_ptr<CMessageLoopFrame> loop;
    UINT code = 0;
    bool windowGone = false; // destroyed (and the object perhaps deleted) during the loop
};

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    if (m_hWnd == nullptr) {
        return;
    }
    // The object goes before its window: take the window down without calling into the
    // (already partly destroyed) object.
    TearDownChildren();
    CUiThread::Instance().Unregister(m_hWnd);
    m_hWnd = nullptr;
    ReleaseWidget();
    if (m_modal != nullptr) {
        LeaveModal(*this);
        m_modal->windowGone = true;
        CUiThread::Instance().Exit(*m_modal->loop, 0);
        m_modal = nullptr;
    }
}

QWidget* CWindowWnd::GetWidget() const {
    return m_widget;
}

HWND CWindowWnd::Create(HWND parent, const std::u16string& title, DWORD style, DWORD exStyle,
                        const RECT& rect) {
    return Create(parent, title, style, exStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top);
}

HWND CWindowWnd::Create(HWND parent, const std::u16string& title, DWORD style, DWORD exStyle, int x,
                        int y, int cx, int cy) {
    if (m_hWnd != nullptr) {
        return m_hWnd;
    }
    CUiThread& ui = CUiThread::Instance();
    ui.EnsureApplication();
    CWindowWnd* parentWindow = ui.Find(parent);
    const bool child = (style & WS_CHILD) != 0;
    if (child && parentWindow == nullptr) {
        return nullptr;
    }
    m_parent = parentWindow != nullptr ? parent : nullptr;
    m_style = style & ~WS_VISIBLE;
    m_exStyle = exStyle;
    m_title = title;
    m_widget = new CWindowWidget(this, child ? parentWindow->GetWidget() : nullptr);
    m_widget->setWindowTitle(QString::fromStdU16String(title));
    m_widget->setObjectName(QString::fromStdU16String(GetWindowClassName()));
    if (child && QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_widget->setAttribute(Qt::WA_NativeWindow);
    }
    SetWindowFlags();
    m_widget->setGeometry(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                          cx == CW_USEDEFAULT ? 200 : std::max(cx, 0),
                          cy == CW_USEDEFAULT ? 150 : std::max(cy, 0));
    if (!child) {
        m_widget->winId(); // the platform window, so that owner stacking can be set
        if (parentWindow != nullptr && parentWindow->GetWidget()->windowHandle() != nullptr) {
            m_widget->windowHandle()->setTransientParent(parentWindow->GetWidget()->windowHandle());
        }
        ApplyWindowState();
    }
    m_hWnd = ui.Register(this, m_parent);
    HWND self = m_hWnd;
    HandleMessage(WM_CREATE, 0, 0);
    if (!ui.IsAlive(self)) {
        return nullptr;
    }
    if (style & WS_VISIBLE) {
        ShowWindow(true, true);
    }
    return m_hWnd;
}

void CWindowWnd::SetWindowFlags() {
    if (m_style & WS_CHILD) {
        return;
    }
    // Once, before the platform window exists: a change of Qt's flags later would give the
    // window a new X window. An owned window is a dialog to the platform: a window manager
    // then learns its owner (transient-for) and keeps it above it.
    const Qt::WindowType ordinary = m_parent != nullptr ? Qt::Dialog : Qt::Window;
    m_widget->setWindowFlags(Qt::FramelessWindowHint | (IsPopupMenu() ? Qt::Popup : ordinary));
}

void CWindowWnd::ApplyWindowState() {
    if (m_widget == nullptr || (m_style & WS_CHILD) || IsPopupMenu()) {
        return;
    }
    // A modal window joins the topmost ones while its loop runs: a window manager keeps its
    // "above" layer (the capture frame) over everything else, the question too.
    ApplyNetWmState(*m_widget, (m_exStyle & WS_EX_TOOLWINDOW) != 0,
                    (m_exStyle & WS_EX_TOPMOST) != 0 || m_modal != nullptr);
}

void CWindowWnd::SetStyleWord(int index, DWORD value) {
    if (index == GWL_STYLE) {
        m_style = value & ~WS_VISIBLE;
    } else if (index == GWL_EXSTYLE) {
        m_exStyle = value;
    }
    ApplyWindowState();
}

void CWindowWnd::SetTitle(const std::u16string& title) {
    m_title = title;
    if (m_widget != nullptr) {
        m_widget->setWindowTitle(QString::fromStdU16String(title));
    }
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (m_widget == nullptr) {
        return;
    }
    if (!show) {
        CancelPopups();
        m_widget->hide();
        ReleaseBackingStore();
        return;
    }
    m_widget->setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
    m_widget->show();
    // Qt writes the window manager state of its own at a show: the window's hints again.
    ApplyWindowState();
    if (takeFocus) {
        m_widget->raise();
        m_widget->activateWindow();
    }
    RestackAbove(*this);
}

void CWindowWnd::ReleaseBackingStore() {
    // A hidden top-level window (the login window all day long after the login) need not
    // keep a picture of itself: its next show paints it whole again, in the same X window.
    QBackingStore* store = (m_style & WS_CHILD) ? nullptr : m_widget->backingStore();
    if (store != nullptr && !m_widget->isVisible()) {
        store->resize(QSize(1, 1));
    }
}

void CWindowWnd::Minimize() {
    if (m_widget != nullptr) {
        CancelPopups();
        m_widget->showMinimized();
    }
}

void CWindowWnd::CancelPopups() {
    CUiThread& ui = CUiThread::Instance();
    for (HWND owned : ui.ChildrenOf(m_hWnd)) {
        CWindowWnd* window = ui.Find(owned);
        if (window != nullptr && window->IsPopupMenu()) {
            window->HandleMessage(WM_CANCELMODE, 0, 0);
        }
    }
}

void CWindowWnd::BringBack() {
    if (m_widget == nullptr) {
        return;
    }
    // Shown as far as Qt knows, yet not on the screen (never mapped, or unmapped by someone
    // else): only a new show maps it again.
    if (m_widget->windowHandle() != nullptr && !m_widget->windowHandle()->isExposed()) {
        m_widget->hide();
    }
    ShowWindow(true, true);
}

UINT CWindowWnd::ShowModal() {
    if (m_widget == nullptr) {
        return 0;
    }
    ModalState state;
    state.loop = CUiThread::Instance().NewLoop(true);
    m_modal = &state;
    // Without an owner the loop blocks every window, as a message box without one does.
    const Qt::WindowModality modality =
        m_parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal;
    if (m_widget->windowModality() != modality) {
        m_widget->hide(); // Qt takes a new modality only while hidden
        m_widget->setWindowModality(modality);
    }
    EnterModal(*this);
    ShowWindow(true, true);
    CUiThread::Instance().Exec(*state.loop);
    // With the window gone `this` may be gone too (a dialog that deletes itself in
    // OnFinalMessage); otherwise a quit request ended the loop and the window stays.
    if (!state.windowGone) {
        LeaveModal(*this);
        m_modal = nullptr;
        ApplyWindowState();
    }
    return state.code;
}

void CWindowWnd::Close(UINT ret) {
    PostMessage(WM_CLOSE, ret, 0);
}

void CWindowWnd::CenterWindow() {
    if (m_widget == nullptr || (m_style & WS_CHILD)) {
        return;
    }
    QRect area;
    CWindowWnd* owner = CUiThread::Instance().Find(m_parent);
    if (owner != nullptr && owner->GetWidget()->isVisible()) {
        area = owner->GetWidget()->frameGeometry();
    } else {
        QScreen* screen =
            m_widget->screen() != nullptr ? m_widget->screen() : QGuiApplication::primaryScreen();
        area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    }
    QRect rect = m_widget->geometry();
    rect.moveCenter(area.center());
    m_widget->ApplyGeometry(rect);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (m_widget == nullptr) {
        return;
    }
    m_widget->ApplyGeometry(QRect(
        m_widget->pos(), QSize(cx < 0 ? m_widget->width() : cx, cy < 0 ? m_widget->height() : cy)));
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWindowWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE:
        DestroyNow(static_cast<UINT>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) {
            PostMessage(WM_CLOSE, 0, 0);
        } else if (wParam == SC_MINIMIZE) {
            Minimize();
        }
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCLBUTTONDOWN:
        if (m_widget != nullptr) {
            m_widget->BeginTrack(static_cast<LRESULT>(wParam),
                                 QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        }
        return 0;
    case WM_MOUSEMOVE:
        if (m_widget != nullptr && m_widget->IsTracking()) {
            // The pointer in screen coordinates: the client point from the window's corner.
            m_widget->ContinueTrack(m_widget->geometry().topLeft() +
                                    QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        if (m_widget != nullptr) {
            m_widget->EndTrack();
        }
        return 0;
    default:
        return 0;
    }
}

void CWindowWnd::OnFinalMessage(HWND /*hWnd*/) {}

void CWindowWnd::TearDownChildren() {
    CUiThread& ui = CUiThread::Instance();
    for (HWND child : ui.ChildrenOf(m_hWnd)) {
        CWindowWnd* window = ui.Find(child);
        if (window != nullptr && (window->m_style & WS_CHILD)) {
            window->DestroyNow(0);
        }
    }
}

void CWindowWnd::ReleaseWidget() {
    CWindowWidget* widget = m_widget;
    m_widget = nullptr;
    if (widget == nullptr) {
        return;
    }
    widget->Detach();
    widget->hide();
    if (widget->InEvent()) {
        widget->deleteLater();
    } else {
        delete widget;
    }
}

void CWindowWnd::DestroyNow(UINT closeCode) {
    if (m_hWnd == nullptr) {
        return;
    }
    HWND hWnd = m_hWnd;
    TearDownChildren();
    HandleMessage(WM_DESTROY, 0, 0);
    CUiThread::Instance().Unregister(hWnd);
    m_hWnd = nullptr;
    ReleaseWidget();
    if (m_modal != nullptr) {
        LeaveModal(*this);
        m_modal->code = closeCode;
        m_modal->windowGone = true;
        CUiThread::Instance().Exit(*m_modal->loop, 0);
        m_modal = nullptr;
    }
    HandleMessage(WM_NCDESTROY, 0, 0);
    OnFinalMessage(hWnd); // last: the object may delete itself here
}
