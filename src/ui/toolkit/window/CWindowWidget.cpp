/*
 * Each Qt event reaches the owning window as a Win32-style message through Send, while painting,
 * tooltips, layout and focus go through the hooks first. Mouse presses are sorted by a hit test
 * into client and non-client ones, and the release follows the choice made at the press. Moves and
 * resizes, from Qt's events or from ApplyGeometry, meet in DeliverGeometry, which passes on only
 * changes. A drag runs from BeginTrack through ContinueTrack to EndTrack and works from the
 * geometry saved at its start. Handlers run inside a depth count, because a message may lead to
 * this widget being discarded.
 */
#include "ui/toolkit/window/CWindowWidget.h"

#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WindowMessages.h"
#include "ui/toolkit/window/WindowStacking.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <xcb/xcb.h>

namespace {

// The caller picks the coordinate space: screen for hit tests and non-client messages, client for
// the other mouse messages.
LPARAM PointParam(QPoint point) {
    return MAKELPARAM(point.x(), point.y());
}

QPoint GlobalPos(const QMouseEvent* event) {
    return event->globalPosition().toPoint();
}

// A core button press, or the XInput 2 one (XI_ButtonPress) that Qt asks the server for.
bool IsButtonPress(const xcb_generic_event_t* event) {
    constexpr uint16_t kXiButtonPress = 4;
    // The top bit only marks an event sent by another client, so it is masked off: 0x84 counts as
    // 4, a core button press.
    const uint8_t type = event->response_type & 0x7F;
    return type == XCB_BUTTON_PRESS ||
           (type == XCB_GE_GENERIC &&
            reinterpret_cast<const xcb_ge_generic_event_t*>(event)->event_type == kXiButtonPress);
}

} // namespace

CWindowWidget::CWindowWidget(CWindowWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    // Without tracking, Qt reports moves only while a button is held, and neither the hover
    // messages nor the cursor shapes would work.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

LRESULT CWindowWidget::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    // After Detach there is no window left to ask, so late events get the answer 0.
    return m_owner == nullptr ? 0 : m_owner->HandleMessage(msg, wParam, lParam);
}

bool CWindowWidget::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete) {
        return QWidget::event(event); // deletes this widget: nothing may touch it afterwards
    }
    // A count, not a flag: a handler may run a nested message loop that delivers further events
    // here, and InEvent must hold until the outermost one returns. The decrement below writes to
    // this widget, so it must still exist then.
    ++m_eventDepth;
    bool result = false;
    if (event->type() == QEvent::ToolTip && m_tooltipHook) {
        auto* help = static_cast<QHelpEvent*>(event);
        std::u16string tip = m_tooltipHook(help->pos());
        if (tip.empty()) {
            // An empty tip means there is nothing to explain at this point, so a tip still showing
            // from elsewhere is taken down.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), QString::fromStdU16String(tip), this);
        }
        result = true;
    } else {
        result = QWidget::event(event);
    }
    --m_eventDepth;
    return result;
}

void CWindowWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_paintHook) {
        m_paintHook(painter, event->rect());
    } else {
        painter.fillRect(event->rect(), Qt::black);
    }
}

void CWindowWidget::mousePressEvent(QMouseEvent* event) {
    if (m_owner == nullptr) {
        return;
    }
    // A popup holds the pointer while it is open: a press anywhere else (another window of the
    // program, the desktop, another program) arrives here, outside, and dismisses it.
    if (windowType() == Qt::Popup && !rect().contains(event->position().toPoint())) {
        Send(WM_CANCELMODE, 0, 0);
        return;
    }
    if (event->button() == Qt::RightButton) {
        Send(WM_RBUTTONDOWN, 0, PointParam(event->position().toPoint()));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    LRESULT hit = Send(WM_NCHITTEST, 0, PointParam(GlobalPos(event)));
    // Remembered until the release, which must pair with this press even if the pointer has since
    // moved to another zone. HTCAPTION, for example, counts as non-client; HTNOWHERE is treated as
    // client.
    m_nonClientPress = hit != HTCLIENT && hit != HTNOWHERE;
    if (m_nonClientPress) {
        Send(WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), PointParam(GlobalPos(event)));
    } else {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, PointParam(event->position().toPoint()));
    }
}

void CWindowWidget::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held the shape stays as it was, so a resize drag keeps its arrows when the
    // pointer strays off the edge.
    if (event->buttons() == Qt::NoButton && m_owner != nullptr) {
        UpdateCursor(event->position().toPoint(), GlobalPos(event));
    }
    WPARAM keys = (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
    Send(WM_MOUSEMOVE, keys, PointParam(event->position().toPoint()));
}

void CWindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        Send(WM_RBUTTONUP, 0, PointParam(event->position().toPoint()));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (m_nonClientPress) {
        // Cleared before sending, so that events arriving while the message is handled no longer
        // see the old press. The message carries the code of the running drag, or 0 when none was
        // begun.
        m_nonClientPress = false;
        Send(WM_NCLBUTTONUP, static_cast<WPARAM>(m_trackCode), PointParam(GlobalPos(event)));
    } else {
        Send(WM_LBUTTONUP, 0, PointParam(event->position().toPoint()));
    }
}

void CWindowWidget::leaveEvent(QEvent* /*event*/) {
    Send(WM_MOUSELEAVE, 0, 0);
}

void CWindowWidget::closeEvent(QCloseEvent* event) {
    // The window decides: the default handling of WM_CLOSE destroys it.
    event->ignore();
    Send(WM_CLOSE, 0, 0);
}

void CWindowWidget::moveEvent(QMoveEvent* /*event*/) {
    DeliverGeometry();
}

void CWindowWidget::resizeEvent(QResizeEvent* /*event*/) {
    DeliverGeometry();
}

void CWindowWidget::ApplyGeometry(const QRect& geometry) {
    setGeometry(geometry);
    // Qt holds back move and resize events for a hidden widget until it is shown. When they come
    // later with the same values, DeliverGeometry drops them.
    if (!isVisible()) {
        DeliverGeometry();
    }
}

// Compares with the last values delivered, so repeated calls are harmless. The starting values
// match no real size, so the first size is always delivered.
void CWindowWidget::DeliverGeometry() {
    const QSize newSize = size();
    const QPoint newPos = pos();
    if (newSize != m_deliveredSize) {
        // Stored before the hook and the message run, so a nested call with the same size sends
        // nothing. The hook comes first, and a WM_SIZE handler finds its work done.
        m_deliveredSize = newSize;
        if (m_resizeHook) {
            m_resizeHook(newSize);
        }
        Send(WM_SIZE, 0, MAKELPARAM(newSize.width(), newSize.height()));
    }
    if (newPos != m_deliveredPos && m_owner != nullptr) {
        m_deliveredPos = newPos;
        Send(WM_MOVE, 0, PointParam(newPos));
    }
}

void CWindowWidget::UpdateCursor(QPoint clientPos, QPoint globalPos) {
    switch (Send(WM_NCHITTEST, 0, PointParam(globalPos))) {
    case HTLEFT:
    case HTRIGHT:
        setCursor(Qt::SizeHorCursor);
        break;
    case HTTOP:
    case HTBOTTOM:
        setCursor(Qt::SizeVerCursor);
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        // Client area and caption both end here; the hook alone decides between hand and arrow,
        // and without a hook it is the arrow.
        setCursor(m_clickableHook && m_clickableHook(clientPos) ? Qt::PointingHandCursor
                                                                : Qt::ArrowCursor);
        break;
    }
}

void CWindowWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        const bool active = isActiveWindow();
        Send(active ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
        // An activation may have raised this window (a click without a window manager, or
        // the window's own WM_SETFOCUS handling): what must stay above it goes up again.
        if (active && m_owner != nullptr) {
            // The owner is tested after WM_SETFOCUS was sent, since handling it can detach this
            // widget.
            RestackAbove(*m_owner);
        }
    }
    QWidget::changeEvent(event);
}

void CWindowWidget::keyPressEvent(QKeyEvent* event) {
    static const std::map<int, WPARAM> keys = {
        {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Space, VK_SPACE},   {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_End, VK_END},       {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},         {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN}};
    const auto found = keys.find(event->key());
    const WPARAM key = found != keys.end() ? found->second : 0;
    // Keys outside the table go back to Qt, which can offer them to the parent widget. A key in
    // the table is consumed whatever the window answers.
    if (key == 0 || m_owner == nullptr) {
        QWidget::keyPressEvent(event);
        return;
    }
    Send(WM_KEYDOWN, key, 0);
}

bool CWindowWidget::focusNextPrevChild(bool next) {
    if (m_focusHook && m_focusHook(next)) {
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// The focus mark of a drawn control shows only while the window has the keyboard.
void CWindowWidget::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void CWindowWidget::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

bool CWindowWidget::OwnsModal(const CWindowWnd& modal) const {
    if (&modal == m_owner) {
        return false;
    }
    if (modal.GetParentHandle() == nullptr) {
        return true; // blocks every other window
    }
    CUiThread& ui = CUiThread::Instance();
    // Climbs from the modal window's owner upwards. If the modal belongs to B and B to A, the
    // widget of A meets B, then A, and answers true. A null or unregistered handle finds no window
    // and ends the climb.
    for (CWindowWnd* w = ui.Find(modal.GetParentHandle()); w != nullptr;
         w = ui.Find(w->GetParentHandle())) {
        if (w == m_owner) {
            return true;
        }
    }
    return false;
}

bool CWindowWidget::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // A press on a window that a modal loop blocks never reaches the window: bring the modal
    // window back to the presenter (it may be hidden, or behind this one).
    if (eventType == "xcb_generic_event_t" && m_owner != nullptr) {
        // The event type test guards the cast below: only under that name does the message point
        // to an xcb event. The press is still passed on to Qt afterwards.
        CWindowWnd* modal = ActiveModalWindow();
        if (IsButtonPress(static_cast<const xcb_generic_event_t*>(message)) && modal != nullptr &&
            OwnsModal(*modal)) {
            modal->BringBack();
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void CWindowWidget::timerEvent(QTimerEvent* event) {
    auto it = m_timerIds.find(event->timerId());
    if (it != m_timerIds.end()) {
        // The id is read before the call, so the handler may kill its own timer.
        Send(WM_TIMER, it->second, 0);
    }
}

bool CWindowWidget::SetTimer(UINT_PTR id, UINT elapseMs) {
    // The map is keyed by Qt's timer id, so setting the same id again would otherwise leave the
    // old timer firing beside the new one. If starting fails, the old timer is gone too.
    KillTimer(id);
    int qtId = startTimer(static_cast<int>(elapseMs));
    if (qtId == 0) {
        return false;
    }
    m_timerIds[qtId] = id;
    return true;
}

bool CWindowWidget::KillTimer(UINT_PTR id) {
    for (auto it = m_timerIds.begin(); it != m_timerIds.end(); ++it) {
        if (it->second == id) {
            killTimer(it->first);
            m_timerIds.erase(it);
            return true;
        }
    }
    return false;
}

// Later steps measure from this start, not from the previous step, so a drag that hit the minimum
// size lines up with the pointer again on the way back.
void CWindowWidget::BeginTrack(LRESULT hitCode, QPoint globalPos) {
    m_trackCode = hitCode;
    m_trackStart = globalPos;
    m_trackGeometry = geometry();
}

void CWindowWidget::ContinueTrack(QPoint globalPos) {
    if (m_trackCode == 0) {
        return;
    }
    QPoint delta = globalPos - m_trackStart;
    QRect rect = m_trackGeometry;
    if (m_trackCode == HTCAPTION) {
        ApplyGeometry(QRect(rect.topLeft() + delta, rect.size()));
        return;
    }
    // Edges as in RECT (right and bottom exclusive), kept at least the minimum size apart.
    const QSize minimum = minimumSize();
    // QRect::right() is left + width - 1, so the exclusive edges are computed from the width and
    // height instead.
    int left = rect.left();
    int top = rect.top();
    int right = rect.left() + rect.width();
    int bottom = rect.top() + rect.height();
    const bool moveLeft =
        m_trackCode == HTLEFT || m_trackCode == HTTOPLEFT || m_trackCode == HTBOTTOMLEFT;
    const bool moveRight =
        m_trackCode == HTRIGHT || m_trackCode == HTTOPRIGHT || m_trackCode == HTBOTTOMRIGHT;
    const bool moveTop =
        m_trackCode == HTTOP || m_trackCode == HTTOPLEFT || m_trackCode == HTTOPRIGHT;
    const bool moveBottom =
        m_trackCode == HTBOTTOM || m_trackCode == HTBOTTOMLEFT || m_trackCode == HTBOTTOMRIGHT;
    if (moveLeft) {
        // The moving edge stops and the opposite one stays put, so the window never slides. With
        // left 100, right 500, minimum width 300 and a pull of 250, left becomes min(350, 200) =
        // 200.
        left = std::min(left + delta.x(), right - minimum.width());
    }
    if (moveRight) {
        right = std::max(right + delta.x(), left + minimum.width());
    }
    if (moveTop) {
        top = std::min(top + delta.y(), bottom - minimum.height());
    }
    if (moveBottom) {
        bottom = std::max(bottom + delta.y(), top + minimum.height());
    }
    ApplyGeometry(QRect(left, top, right - left, bottom - top));
}

void CWindowWidget::EndTrack() {
    // The window stays where the last step put it; code 0 makes further ContinueTrack calls do
    // nothing.
    m_trackCode = 0;
}
