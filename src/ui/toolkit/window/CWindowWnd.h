#pragma once

#include "ui/toolkit/window/WinTypes.h"
#include "ui/toolkit/window/WindowStyles.h"

#include <string>

class QWidget;
class CWindowWidget;

constexpr UINT IDOK = 1;
constexpr UINT IDCANCEL = 2;

// One window of the toolkit: a handle, style words, and the messages it receives in
// HandleMessage. Everything here runs on the user interface thread.
//
// Life of a window: Create sends WM_CREATE (the window exists, hidden), then shows it if the
// style holds WS_VISIBLE. A WM_CLOSE (Close, a close request of the window manager) reaches
// HandleMessage; left to the default handling it destroys the window: WM_DESTROY, the handle
// dies, then OnFinalMessage, after which the object may delete itself. Deleting the object
// destroys a window still alive without sending those messages.
class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();

    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // parent: the owner of a top-level window (it stays above it, GetParent answers it), or
    // the parent of a WS_CHILD window. CW_USEDEFAULT: the top-left corner / the skin's size.
    HWND Create(HWND parent, const std::u16string& title, DWORD style, DWORD exStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
                int cy = CW_USEDEFAULT);
    HWND Create(HWND parent, const std::u16string& title, DWORD style, DWORD exStyle,
                const RECT& rect);

    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window and runs a message loop until it is destroyed; returns the code given
    // to Close (0 when it was closed otherwise). Input to the owner is blocked meanwhile.
    // The window object may delete itself on its way out: nothing here touches it afterwards.
    UINT ShowModal();
    // Shows, raises and activates the window, mapping it again when it is not on the screen
    // although shown (a press on the owner that its modal loop blocks does this).
    void BringBack();
    // Minimised; its popup menus close first, as they do when it hides.
    void Minimize();
    // True while ShowModal runs for this window.
    bool IsModal() const { return m_modal != nullptr; }
    // Posts WM_CLOSE with the code in wParam.
    void Close(UINT ret = IDOK);
    // Over the owner when it is visible, else on the screen.
    void CenterWindow();
    void ResizeClient(int cx = -1, int cy = -1);

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Messages of this window. The default handling (DefWindowProc) destroys the window on
    // WM_CLOSE, moves or sizes it on WM_NCLBUTTONDOWN with HTCAPTION or a border code and
    // answers HTCLIENT to WM_NCHITTEST.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // Toolkit internals: the Qt side of the window.
    QWidget* GetWidget() const;
    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    void SetStyleWord(int index, DWORD value);
    HWND GetParentHandle() const { return m_parent; }
    void DestroyNow(UINT closeCode);
    void SetTitle(const std::u16string& title);
    const std::u16string& GetTitle() const { return m_title; }

protected:
    virtual std::u16string GetWindowClassName() const = 0;
    virtual void OnFinalMessage(HWND hWnd);
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Popup menus close when the pointer presses outside them.
    virtual bool IsPopupMenu() const { return false; }

private:
    struct ModalState;
    friend class CWindowWidget;
    void SetWindowFlags();
    // Tool window and topmost as window manager hints on the existing platform window.
    void ApplyWindowState();
    void CancelPopups();
    void ReleaseBackingStore(); // while hidden
    void TearDownChildren();
    void ReleaseWidget();

    HWND m_hWnd = nullptr;
    HWND m_parent = nullptr;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    std::u16string m_title;
    CWindowWidget* m_widget = nullptr;
    ModalState* m_modal = nullptr;
};
