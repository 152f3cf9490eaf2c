#pragma once

#include "ui/toolkit/window/CNotifyPump.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/TNotifyUI.h"

#include <string>

// The base of every skinned window. A window class names its window class (GetWindowClassName)
// and skin file (GetSkinFile); at WM_CREATE the skin is built, sized and InitWindow runs, where
// the window finds its controls (m_PaintManager.FindControl). Notifications arrive in Notify,
// which routes them through the class's notification map and then the base map, whose only
// entry sends "click" to OnClick. Messages arrive in HandleMessage: the base gives them to
// HandleCustomMessage first (set bHandled to stop them), then to the controls, then to the
// default handling.
//
// Escape in a window that runs a modal loop (ShowModal) cancels it (CancelByKey); Enter in a
// dialog clicks its default button (AcceptByKey); Space and Enter press the focused button or
// option first.
//
// A skin that is missing or malformed leaves the window without controls (FindControl answers
// null) and writes the reason to standard error; GetSkinError keeps it.
class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    // Runs once the skin has been built, before the window is first shown.
    virtual void InitWindow() {}
    void Notify(TNotifyUI& msg) override;
    // The base click handling: nothing (windows close themselves explicitly).
    virtual void OnClick(TNotifyUI& msg);
    CControlUI* CreateControl(const std::u16string& className) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled);

    CPaintManagerUI& GetPaintManager() { return m_PaintManager; }
    const std::u16string& GetSkinError() const { return m_skinError; }

    // The base map: "click" → OnClick. Derived maps name it as their base.
    static const CNotifyMap* BaseNotifyMap();

protected:
    virtual std::u16string GetSkinFile() = 0;
    void OnFinalMessage(HWND hWnd) override;
    const CNotifyMap* GetNotifyMap() const override { return BaseNotifyMap(); }
    // Caption, size box and controls under the point (client coordinates).
    LRESULT OnNcHitTest(POINT screenPoint);

    CPaintManagerUI m_PaintManager;

private:
    LRESULT OnCreate();
    // Escape in a modal loop: a click on "cancel", else on "closebtn", else Close(IDCANCEL).
    void CancelByKey();
    // Enter: a click on the window's "ok", else its "comfirm"; false without either.
    bool AcceptByKey();
    std::u16string m_skinError;
};
