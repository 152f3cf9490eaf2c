#include "ui/toolkit/window/WinApi.h"

#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWidget.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WindowMessages.h"
#include "ui/toolkit/window/WindowStacking.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <memory>

namespace {

CWindowWnd* Window(HWND hWnd) {
    return hWnd == nullptr ? nullptr : CUiThread::Instance().Find(hWnd);
}

CWindowWidget* Widget(HWND hWnd) {
    CWindowWnd* window = Window(hWnd);
    return window == nullptr ? nullptr : static_cast<CWindowWidget*>(window->GetWidget());
}

// The client area's top left on the screen. Not mapToGlobal for a top-level window: a hidden
// one has no platform position yet, its geometry is the truth.
QPoint ClientOrigin(const QWidget& widget) {
    return widget.isWindow() ? widget.geometry().topLeft() : widget.mapToGlobal(QPoint(0, 0));
}

// A plain window made by CreateWindowEx; it frees itself when its window is destroyed.
class CPlainWnd : public CWindowWnd {
public:
    explicit CPlainWnd(std::u16string className) : m_className(std::move(className)) {}

protected:
    std::u16string GetWindowClassName() const override { return m_className; }
    void OnFinalMessage(HWND /*hWnd*/) override { delete this; }

private:
    std::u16string m_className;
};

// Runs a posted message's drop handler when the message dies without reaching its window.
class CDropOnce {
public:
    explicit CDropOnce(std::function<void()> dropped) : m_dropped(std::move(dropped)) {}
    CDropOnce(const CDropOnce&) = delete;
    CDropOnce& operator=(const CDropOnce&) = delete;
    ~CDropOnce() {
        if (m_dropped) {
            m_dropped();
        }
    }
    void Delivered() { m_dropped = nullptr; }

private:
    std::function<void()> m_dropped;
};

} // namespace

bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessage(hWnd, msg, wParam, lParam, nullptr);
}

bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()> dropped) {
    // Shared by the queued task: its last copy goes when the task has run or was discarded.
    auto drop = std::make_shared<CDropOnce>(std::move(dropped));
    CUiThread& ui = CUiThread::Instance();
    if (hWnd == nullptr || !ui.IsAlive(hWnd)) {
        return false;
    }
    return ui.Post([hWnd, msg, wParam, lParam, drop] {
        if (CWindowWnd* window = CUiThread::Instance().Find(hWnd)) {
            drop->Delivered();
            window->HandleMessage(msg, wParam, lParam);
        }
    });
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    CUiThread::Instance().Run([&] {
        if (CWindowWnd* window = Window(hWnd)) {
            result = window->HandleMessage(msg, wParam, lParam);
        }
    });
    return result;
}

void PostQuitMessage(int exitCode) {
    CUiThread::Instance().PostQuit(exitCode);
}

bool SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs) {
    CWindowWidget* widget = Widget(hWnd);
    return widget != nullptr && widget->SetTimer(id, elapseMs);
}

bool KillTimer(HWND hWnd, UINT_PTR id) {
    CWindowWidget* widget = Widget(hWnd);
    return widget != nullptr && widget->KillTimer(id);
}

bool IsWindow(HWND hWnd) {
    return hWnd != nullptr && CUiThread::Instance().IsAlive(hWnd);
}

bool IsWindowVisible(HWND hWnd) {
    QWidget* widget = Widget(hWnd);
    return widget != nullptr && widget->isVisible();
}

bool DestroyWindow(HWND hWnd) {
    CWindowWnd* window = Window(hWnd);
    if (window == nullptr) {
        return false;
    }
    window->DestroyNow(0);
    return true;
}

bool ShowWindow(HWND hWnd, int cmdShow) {
    CWindowWnd* window = Window(hWnd);
    if (window == nullptr) {
        return false;
    }
    const bool wasVisible = window->GetWidget()->isVisible();
    switch (cmdShow) {
    case SW_HIDE:
        window->ShowWindow(false);
        break;
    case SW_SHOWNOACTIVATE:
        window->ShowWindow(true, false);
        break;
    case SW_MINIMIZE:
        window->Minimize();
        break;
    case SW_RESTORE:
        window->GetWidget()->showNormal();
        break;
    default:
        window->ShowWindow(true, !(window->GetStyle() & WS_CHILD));
        break;
    }
    return wasVisible;
}

HWND GetParent(HWND hWnd) {
    if (hWnd == nullptr) {
        return nullptr;
    }
    return CUiThread::Instance().ParentOf(hWnd).value_or(nullptr);
}

bool GetWindowRect(HWND hWnd, RECT* rect) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr || rect == nullptr) {
        return false;
    }
    const QRect g = widget->geometry();
    *rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return true;
}

bool AreWindowPositionsKnown() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool GetClientRect(HWND hWnd, RECT* rect) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr || rect == nullptr) {
        return false;
    }
    *rect = RECT{0, 0, widget->width(), widget->height()};
    return true;
}

bool ClientToScreen(HWND hWnd, POINT* point) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr || point == nullptr) {
        return false;
    }
    const QPoint origin = ClientOrigin(*widget);
    point->x += origin.x();
    point->y += origin.y();
    return true;
}

bool ScreenToClient(HWND hWnd, POINT* point) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr || point == nullptr) {
        return false;
    }
    const QPoint origin = ClientOrigin(*widget);
    point->x -= origin.x();
    point->y -= origin.y();
    return true;
}

bool MoveWindow(HWND hWnd, int x, int y, int width, int height, bool repaint) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr) {
        return false;
    }
    static_cast<CWindowWidget*>(widget)->ApplyGeometry(
        QRect(x, y, std::max(width, 0), std::max(height, 0)));
    if (repaint) {
        widget->update();
    }
    return true;
}

bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    CWindowWnd* window = Window(hWnd);
    if (window == nullptr) {
        return false;
    }
    QWidget* widget = window->GetWidget();
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            DWORD ex = window->GetExStyle();
            ex = insertAfter == HWND_TOPMOST ? (ex | WS_EX_TOPMOST) : (ex & ~WS_EX_TOPMOST);
            window->SetStyleWord(GWL_EXSTYLE, ex);
            widget->raise();
            RestackAbove(*window);
        } else if (insertAfter == HWND_TOP) {
            widget->raise();
            RestackAbove(*window);
        } else if (insertAfter == HWND_BOTTOM) {
            widget->lower();
        }
    }
    QRect geometry = widget->geometry();
    if (!(flags & SWP_NOMOVE)) {
        geometry.moveTo(x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        geometry.setSize(QSize(std::max(cx, 0), std::max(cy, 0)));
    }
    if (geometry != widget->geometry()) {
        static_cast<CWindowWidget*>(widget)->ApplyGeometry(geometry);
    }
    if (flags & SWP_HIDEWINDOW) {
        window->ShowWindow(false);
    } else if (flags & SWP_SHOWWINDOW) {
        window->ShowWindow(true, !(flags & SWP_NOACTIVATE));
    }
    return true;
}

bool SetForegroundWindow(HWND hWnd) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr) {
        return false;
    }
    widget->raise();
    widget->activateWindow();
    RestackAbove(*Window(hWnd));
    return true;
}

bool SetFocus(HWND hWnd) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr) {
        return false;
    }
    widget->activateWindow();
    widget->setFocus();
    return true;
}

LONG GetWindowLong(HWND hWnd, int index) {
    CWindowWnd* window = Window(hWnd);
    if (window == nullptr) {
        return 0;
    }
    if (index == GWL_EXSTYLE) {
        return static_cast<LONG>(window->GetExStyle());
    }
    DWORD style = window->GetStyle();
    if (window->GetWidget()->isVisible()) {
        style |= WS_VISIBLE;
    }
    return static_cast<LONG>(style);
}

LONG SetWindowLong(HWND hWnd, int index, LONG newLong) {
    CWindowWnd* window = Window(hWnd);
    if (window == nullptr || (index != GWL_STYLE && index != GWL_EXSTYLE)) {
        return 0;
    }
    LONG previous = GetWindowLong(hWnd, index);
    window->SetStyleWord(index, static_cast<DWORD>(newLong));
    window->HandleMessage(WM_STYLECHANGED, static_cast<WPARAM>(index), 0);
    return previous;
}

bool SetWindowText(HWND hWnd, const std::u16string& text) {
    CWindowWnd* window = Window(hWnd);
    if (window == nullptr) {
        return false;
    }
    window->SetTitle(text);
    return true;
}

std::u16string GetWindowText(HWND hWnd) {
    CWindowWnd* window = Window(hWnd);
    return window == nullptr ? std::u16string() : window->GetTitle();
}

HWND SetCapture(HWND hWnd) {
    if (QWidget* widget = Widget(hWnd)) {
        widget->grabMouse();
    }
    return nullptr;
}

bool ReleaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    return true;
}

bool GetCursorPos(POINT* point) {
    if (point == nullptr || !CUiThread::Instance().HasApplication()) {
        return false;
    }
    const QPoint pos = QCursor::pos();
    *point = POINT{pos.x(), pos.y()};
    return true;
}

bool GetMonitorRectFromWindow(HWND hWnd, RECT* monitor) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr || monitor == nullptr) {
        return false;
    }
    const QRect window = widget->geometry();
    const auto distance = [&window](const QRect& screen) {
        const int dx =
            std::max({0, screen.left() - window.right(), window.left() - screen.right()});
        const int dy =
            std::max({0, screen.top() - window.bottom(), window.top() - screen.bottom()});
        return static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
    };
    const auto overlap = [&window](const QRect& screen) {
        const QRect common = screen.intersected(window);
        return static_cast<long long>(common.width()) * common.height();
    };
    const QScreen* best = nullptr;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (best == nullptr) {
            best = screen;
            continue;
        }
        const QRect a = screen->geometry();
        const QRect b = best->geometry();
        if (overlap(a) > overlap(b) || (overlap(a) == overlap(b) && distance(a) < distance(b))) {
            best = screen;
        }
    }
    if (best == nullptr) {
        return false;
    }
    const QRect g = best->geometry();
    *monitor = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return true;
}

HWND CreateWindowEx(DWORD exStyle, const std::u16string& className, const std::u16string& title,
                    DWORD style, int x, int y, int width, int height, HWND parent) {
    auto* window = new CPlainWnd(className);
    HWND hWnd = window->Create(parent, title, style, exStyle, x, y, width, height);
    if (hWnd == nullptr) {
        delete window;
    }
    return hWnd;
}

std::u16string GetClassName(HWND hWnd) {
    QWidget* widget = Widget(hWnd);
    return widget == nullptr ? std::u16string() : widget->objectName().toStdU16String();
}

std::uintptr_t GetNativeWindowId(HWND hWnd) {
    QWidget* widget = Widget(hWnd);
    if (widget == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return 0;
    }
    widget->winId(); // makes the platform window when there is none yet
    // The window's current platform window: Qt may make a new one for the same window (and
    // its native children), and QWidget::winId keeps answering the first.
    const QWindow* window = widget->windowHandle();
    return static_cast<std::uintptr_t>(window != nullptr ? window->winId() : widget->winId());
}
