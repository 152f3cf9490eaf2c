#include "ui/toolkit/window/WindowStacking.h"

#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/NetWmState.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

std::vector<CWindowWnd*>& ModalWindows() {
    static std::vector<CWindowWnd*> windows;
    return windows;
}

bool IsTopLevel(const CWindowWnd& window) {
    return (window.GetStyle() & WS_CHILD) == 0 && window.GetWidget() != nullptr;
}

// Top-level windows owned by `owner`, in creation order (handles grow).
std::vector<CWindowWnd*> OwnedWindows(HWND owner) {
    CUiThread& ui = CUiThread::Instance();
    std::vector<CWindowWnd*> owned;
    for (HWND hWnd : ui.ChildrenOf(owner)) {
        CWindowWnd* window = ui.Find(hWnd);
        if (window != nullptr && IsTopLevel(*window)) {
            owned.push_back(window);
        }
    }
    return owned;
}

void Raise(CWindowWnd& window) {
    if (window.GetWidget()->isVisible()) {
        window.GetWidget()->raise();
    }
}

void RaiseOwned(const CWindowWnd& owner) {
    for (CWindowWnd* window : OwnedWindows(owner.GetHWND())) {
        Raise(*window);
        RaiseOwned(*window);
    }
}

void RaiseWithOwned(CWindowWnd& window) {
    Raise(window);
    RaiseOwned(window);
}

// Topmost itself, owned by a topmost window, or a popup menu: in the upper layer already.
bool InUpperLayer(const CWindowWnd& window) {
    CUiThread& ui = CUiThread::Instance();
    for (const CWindowWnd* w = &window; w != nullptr; w = ui.Find(w->GetParentHandle())) {
        if ((w->GetExStyle() & WS_EX_TOPMOST) ||
            (w->GetWidget() != nullptr && w->GetWidget()->windowType() == Qt::Popup)) {
            return true;
        }
    }
    return false;
}

// Every top-level window, owners before the windows they own.
void CollectTree(HWND owner, std::vector<CWindowWnd*>& out) {
    for (CWindowWnd* window : OwnedWindows(owner)) {
        out.push_back(window);
        CollectTree(window->GetHWND(), out);
    }
}

bool OwnedBy(const CWindowWnd& window, const CWindowWnd& owner) {
    CUiThread& ui = CUiThread::Instance();
    for (const CWindowWnd* w = ui.Find(window.GetParentHandle()); w != nullptr;
         w = ui.Find(w->GetParentHandle())) {
        if (w == &owner) {
            return true;
        }
    }
    return false;
}

// A window manager raises a modal window's owner in its place (in the owner's layer), so a
// topmost window raised there since the modal window came up would stay above it for good:
// the topmost windows, but those the modal window owns, go right below it instead.
void StackTopmostBelow(CWindowWnd& modal, const std::vector<CWindowWnd*>& all) {
    for (CWindowWnd* other : all) {
        if ((other->GetExStyle() & WS_EX_TOPMOST) && other != &modal &&
            other->GetWidget()->isVisible() && !OwnedBy(*other, modal)) {
            StackBelow(*other->GetWidget(), *modal.GetWidget());
        }
    }
}

} // namespace

void RestackAbove(CWindowWnd& window) {
    if (!IsTopLevel(window)) {
        return;
    }
    RaiseOwned(window);
    std::vector<CWindowWnd*> all;
    CollectTree(nullptr, all);
    // The window of the modal loop is what the presenter must answer: above the topmost ones.
    // A window manager keeps the topmost windows above the others by its own "above" layer.
    if (!InUpperLayer(window) && &window != ActiveModalWindow() && !WindowManagerRunning()) {
        for (CWindowWnd* other : all) {
            if ((other->GetExStyle() & WS_EX_TOPMOST) && other != &window) {
                RaiseWithOwned(*other);
            }
        }
    }
    for (CWindowWnd* other : all) {
        if (other != &window && other->GetWidget()->windowType() == Qt::Popup) {
            Raise(*other);
        }
    }
    CWindowWnd* modal = ActiveModalWindow();
    if (modal == nullptr || !IsTopLevel(*modal)) {
        return;
    }
    if (modal != &window) {
        RaiseWithOwned(*modal);
    }
    if (WindowManagerRunning()) {
        StackTopmostBelow(*modal, all);
    }
}

CWindowWnd* ActiveModalWindow() {
    auto& windows = ModalWindows();
    return windows.empty() ? nullptr : windows.back();
}

void EnterModal(CWindowWnd& window) {
    ModalWindows().push_back(&window);
}

void LeaveModal(CWindowWnd& window) {
    auto& windows = ModalWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), &window), windows.end());
}
