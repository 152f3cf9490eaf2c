#include "ui/toolkit/window/WindowImplBase.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/skin/CDialogBuilder.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QString>
#include <iostream>

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
    m_PaintManager.RemoveNotifier(this);
}

const CNotifyMap* WindowImplBase::BaseNotifyMap() {
    static const CNotifyMap map(nullptr, {NotifyEntry(u"click", &WindowImplBase::OnClick)});
    return &map;
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    NotifyPump(msg);
}

void WindowImplBase::OnClick(TNotifyUI& /*msg*/) {}

CControlUI* WindowImplBase::CreateControl(const std::u16string& /*className*/) {
    return nullptr;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                            bool& bHandled) {
    bHandled = false;
    return 0;
}

void WindowImplBase::OnFinalMessage(HWND /*hWnd*/) {
    m_PaintManager.RemoveNotifier(this);
}

LRESULT WindowImplBase::OnCreate() {
    m_PaintManager.Init(GetHWND());
    CDialogBuilder builder;
    const std::u16string skin = GetSkinFile();
    CControlUI* root = builder.Create(skin, this, &m_PaintManager);
    if (root == nullptr) {
        m_skinError = builder.GetLastErrorText();
        std::cerr << "toolkit: window \""
                  << QString::fromStdU16String(GetWindowClassName()).toStdString()
                  << "\": " << QString::fromStdU16String(m_skinError).toStdString() << '\n';
        root = new CControlUI; // an empty window rather than none
    }
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(POINT screenPoint) {
    POINT pt = screenPoint;
    ScreenToClient(GetHWND(), &pt);
    RECT client;
    GetClientRect(GetHWND(), &client);
    if (GetStyle() & WS_THICKFRAME) {
        const RECT& box = m_PaintManager.GetSizeBox();
        const bool left = pt.x < client.left + box.left;
        const bool right = pt.x >= client.right - box.right;
        if (pt.y < client.top + box.top) {
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        }
        if (pt.y >= client.bottom - box.bottom) {
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        }
        if (left) {
            return HTLEFT;
        }
        if (right) {
            return HTRIGHT;
        }
    }
    const RECT& caption = m_PaintManager.GetCaptionRect();
    const LONG bottom = caption.bottom == -1 ? client.bottom : caption.bottom;
    if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
        pt.y >= caption.top && pt.y < bottom) {
        CControlUI* control = m_PaintManager.FindControl(pt);
        if (control == nullptr || !control->IsMouseTarget()) {
            return HTCAPTION;
        }
    }
    return HTCLIENT;
}

void WindowImplBase::CancelByKey() {
    // As the presenter's click on the dialog's own way out, so the dialog does what it does
    // then; a dialog without one just closes.
    for (const char16_t* name : {u"cancel", u"closebtn"}) {
        CControlUI* control = m_PaintManager.FindControl(name);
        if (control != nullptr && control->IsVisible() && control->IsEnabled()) {
            m_PaintManager.SendNotify(control, u"click");
            return;
        }
    }
    Close(IDCANCEL);
}

bool WindowImplBase::AcceptByKey() {
    for (const char16_t* name : {u"ok", u"comfirm"}) {
        CControlUI* control = m_PaintManager.FindControl(name);
        if (control != nullptr && control->IsVisible() && control->IsEnabled()) {
            m_PaintManager.SendNotify(control, u"click");
            return true;
        }
    }
    return false;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        return OnCreate();
    }
    // Space and Enter belong to the focused button or option before the window sees them.
    if (msg == WM_KEYDOWN && m_PaintManager.GetFocusChain().PressFocused(wParam)) {
        return 0;
    }
    bool handled = false;
    LRESULT result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) {
        return result;
    }
    if (msg == WM_NCHITTEST) {
        return OnNcHitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    }
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && IsModal()) {
        CancelByKey();
        return 0;
    }
    if (msg == WM_KEYDOWN && wParam == VK_RETURN && AcceptByKey()) {
        return 0;
    }
    if (m_PaintManager.MessageHandler(msg, wParam, lParam, result)) {
        return result;
    }
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}
