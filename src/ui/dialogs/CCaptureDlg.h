#pragma once

#include "config/IDesktopMetrics.h"
#include "ui/toolkit/window/WindowImplBase.h"

#include <memory>
#include <mutex>

class CControlUI;
class CScreenCaptureProxy;

// The capture frame: a frameless, always-on-top window over the desktop that marks the region
// to broadcast. Its "capture" area is cut out of the window's shape (the skin marks it
// clear="true" and the toolkit shapes the window after each layout), so the presenter sees
// through it what the engine captures, on any X server, with or without a compositor; only the
// border and the caption with the "widthLabel" / "heightLabel" sizes belong to the window.
// Every move, resize and ShowAndNotify reports the capture area's screen rectangle to the
// notify receiver (the main window). User interface thread only.
class CCaptureDlg : public WindowImplBase {
public:
    class CCaptureNotify {
    public:
        virtual ~CCaptureNotify() = default;
        // Left, top, right, bottom in screen pixels: the capture control's full rectangle.
        virtual void OnCaptureRectChanged(const RECT* rect) = 0;
    };

    // Size modes (m_sizeMode), set by the settings dialog.
    static constexpr int kSizeFree = 1;
    static constexpr int kSizeLocked = 2;
    static constexpr int kSizeRatio = 3;

    explicit CCaptureDlg(CCaptureNotify* notify);
    ~CCaptureDlg() override;

    void SetProxy(std::shared_ptr<CScreenCaptureProxy> proxy);
    void ShowAndNotify();
    // Sizes the frame so that its capture area is width x height; the position stays.
    void ResizeToCaptureArea(int width, int height, UINT extraFlags);
    // Reports the capture rectangle as a move does (when the "capture" control exists).
    void NotifyCaptureRect();
    RECT LastRect() const;
    // Tests give a fixed desktop; by default the display's.
    void SetDesktopMetrics(const IDesktopMetrics* desktop) { m_desktop = desktop; }

    int m_sizeMode = kSizeFree;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    std::u16string GetWindowClassName() const override { return u"CaptureDlg"; }
    void InitWindow() override;
    std::u16string GetSkinFile() override { return u"capture.xml"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnWindowSize(TNotifyUI& msg);
    const CNotifyMap* GetNotifyMap() const override;

private:
    static const CNotifyMap* NotifyMap();
    void ReportCaptureRect(bool updateLabels);
    bool InCaption(POINT client) const;
    void ResizeByRatio(int x, int y);
    LRESULT HandleRatioMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

    CCaptureNotify* m_notify; // not owned
    std::weak_ptr<CScreenCaptureProxy> m_proxy; // the owner's; gone with its account
    const IDesktopMetrics* m_desktop;
    bool m_dragging = false;
    DesktopSize m_dragDesktop; // read when a ratio drag starts: one question per drag
    mutable std::mutex m_lock; // guards m_lastRect and the callback
    RECT m_lastRect;
    CControlUI* m_capture = nullptr;
    CControlUI* m_widthLabel = nullptr;
    CControlUI* m_heightLabel = nullptr;
};
