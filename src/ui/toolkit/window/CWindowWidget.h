#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>

class CWindowWnd;

// Toolkit internal: the Qt widget behind a CWindowWnd. It turns Qt's events into the window's
// messages (mouse, move, size, activation, close requests, timers) and performs the default
// move and resize drags. The skin's paint manager hooks its painting and tooltips in here.
class CWindowWidget : public QWidget {
public:
    CWindowWidget(CWindowWnd* owner, QWidget* parent);

    void Detach() { m_owner = nullptr; }
    CWindowWnd* Owner() const { return m_owner; }
    // True while one of this widget's event handlers runs (deleting it then must wait).
    bool InEvent() const { return m_eventDepth > 0; }

    std::function<void(QPainter&, const QRect&)> m_paintHook;
    std::function<void(QSize)> m_resizeHook;
    std::function<std::u16string(QPoint)> m_tooltipHook;
    // True where a press hits a control (the pointer shows a hand there).
    std::function<bool(QPoint)> m_clickableHook;
    // Tab (true) or Shift+Tab, here or in a hosted widget; true when the controls took it.
    std::function<bool(bool)> m_focusHook;

    // Moves and sizes the window; a hidden window gets its WM_MOVE / WM_SIZE (and its controls
    // their layout) at once too, not only when it is shown.
    void ApplyGeometry(const QRect& geometry);

    // Default handling of WM_NCLBUTTONDOWN / WM_MOUSEMOVE / button releases.
    void BeginTrack(LRESULT hitCode, QPoint globalPos);
    void ContinueTrack(QPoint globalPos);
    void EndTrack();
    bool IsTracking() const { return m_trackCode != 0; }

    bool SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void timerEvent(QTimerEvent* event) override;

private:
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);
    void DeliverGeometry();
    void UpdateCursor(QPoint clientPos, QPoint globalPos);
    // True when a modal loop of `modal` blocks this widget's window: `modal` has no owner, or
    // is owned by this window directly or through its owners.
    bool OwnsModal(const CWindowWnd& modal) const;

    CWindowWnd* m_owner;
    int m_eventDepth = 0;
    bool m_nonClientPress = false;
    LRESULT m_trackCode = 0;
    QPoint m_trackStart;
    QRect m_trackGeometry;
    std::map<int, UINT_PTR> m_timerIds;
    QPoint m_deliveredPos{-1000000, -1000000};
    QSize m_deliveredSize{-1, -1};
};
