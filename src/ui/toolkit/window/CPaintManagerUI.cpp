/*
 * Connects one window to its tree of controls: messages and widget hooks come in and become
 * control events, layout and painting, while notifications go out to the registered notifiers.
 * Init has to supply the window handle first, because the widget is looked up by it whenever
 * layout or painting needs one; AttachDialog then takes over the root control. Hover, click, focus
 * and option groups hold plain pointers into the tree, which ReapControl removes for a control
 * that goes away. The skin source is one static record shared by all managers.
 */
#include "ui/toolkit/window/CPaintManagerUI.h"

#include "platform/AppPaths.h"
#include "ui/toolkit/accessibility/Accessibility.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/window/CMessageLoopFrame.h"
#include "ui/toolkit/skin/CSkinArchive.h"
#include "ui/toolkit/skin/CUIRender.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/CWindowWidget.h"
#include "ui/toolkit/window/CWindowWnd.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QPainter>
#include <QRegion>
#include <QString>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

struct SkinSource {
    HINSTANCE instance = nullptr;
    HINSTANCE resourceDll = nullptr;
    std::u16string resourcePath;
    int resourceType = UILIB_FILE;
    std::unique_ptr<CSkinArchive> archive;
};

// Built on the first call, so it doesn't depend on the order in which other static objects are
// initialized.
SkinSource& Source() {
    static SkinSource source;
    return source;
}

std::string ToUtf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

std::u16string FromUtf8(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

POINT ClientPoint(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

CPaintManagerUI::CPaintManagerUI() = default;

// The flag goes false first, so a SendNotify still on the stack and a queued layout both see that
// the manager is gone. The local root deletes the tree at the end of this body, when m_root is
// already empty but the other members still exist.
CPaintManagerUI::~CPaintManagerUI() {
    *m_alive = false;
    // Controls going away must not reach back into a half-destroyed manager.
    std::unique_ptr<CControlUI> root = std::move(m_root);
    m_pEventHover = m_pEventClick = nullptr;
    if (root) {
        root->SetManager(nullptr, nullptr);
    }
    // The hooks capture this, and the widget may outlive the manager, so none of them may stay
    // set.
    if (auto* widget = static_cast<CWindowWidget*>(GetPaintWidget())) {
        widget->m_paintHook = nullptr;
        widget->m_resizeHook = nullptr;
        widget->m_tooltipHook = nullptr;
        widget->m_clickableHook = nullptr;
        widget->m_focusHook = nullptr;
    }
}

void CPaintManagerUI::Init(HWND hWnd) {
    m_hWndPaint = hWnd;
    InstallAccessibility();
    auto* widget = static_cast<CWindowWidget*>(GetPaintWidget());
    if (widget == nullptr) {
        return;
    }
    // ClickFocus keeps the window widget out of Qt's own Tab order; moves between controls go
    // through m_focusHook to the focus chain instead.
    widget->setFocusPolicy(Qt::ClickFocus);
    widget->m_paintHook = [this](QPainter& painter, const QRect& dirty) {
        PaintWindow(painter, dirty);
    };
    widget->m_resizeHook = [this](QSize /*size*/) { OnResized(); };
    widget->m_tooltipHook = [this](QPoint pt) { return ToolTipAt(POINT{pt.x(), pt.y()}); };
    widget->m_focusHook = [this](bool forward) { return m_focusChain.Move(forward); };
    widget->m_clickableHook = [this](QPoint pt) {
        CControlUI* control = FindControl(POINT{pt.x(), pt.y()});
        return control != nullptr && control->IsEnabled() && control->IsMouseTarget();
    };
}

// Asks the UI thread for the window each time rather than keeping a pointer, so callers must
// expect null when the handle finds no window.
QWidget* CPaintManagerUI::GetPaintWidget() const {
    CWindowWnd* window = CUiThread::Instance().Find(m_hWndPaint);
    return window == nullptr ? nullptr : window->GetWidget();
}

// Takes ownership of root and deletes a tree attached earlier. The manager is set before the
// layout, so controls can already reach it while they are positioned.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (root == nullptr) {
        return false;
    }
    m_root.reset(root);
    m_root->SetManager(this, nullptr);
    LayoutNow();
    return true;
}

// An empty name is refused, as it would otherwise match the first control that has no name.
CControlUI* CPaintManagerUI::FindControl(const std::u16string& name) const {
    if (!m_root || name.empty()) {
        return nullptr;
    }
    return m_root->FindControl([&name](CControlUI* control) { return control->GetName() == name; });
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    return m_root ? m_root->FindControlAt(pt) : nullptr;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (notifier == nullptr ||
        std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) {
        return false;
    }
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) {
        return false;
    }
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control, const std::u16string& type, WPARAM wParam,
                                 LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // Without a window or a cursor position, ptMouse keeps its initial value; otherwise it is
    // converted from screen to client coordinates.
    if (m_hWndPaint != nullptr && GetCursorPos(&msg.ptMouse)) {
        ScreenToClient(m_hWndPaint, &msg.ptMouse);
    }
    SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
    // A handler may add or remove notifiers, or end the window: walk a copy, and stop when
    // this manager is gone.
    std::shared_ptr<bool> alive = m_alive;
    const std::vector<INotifyUI*> notifiers = m_notifiers;
    for (INotifyUI* notifier : notifiers) {
        if (!*alive) {
            return;
        }
        // Checked against the live list, so a notifier removed by an earlier handler in this round
        // is not called, and one added during the round waits for the next message. The alive test
        // must come first, since m_notifiers is gone along with the manager.
        if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) {
            notifier->Notify(msg);
        }
    }
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_initSize = SIZE{cx, cy};
    if (m_hWndPaint != nullptr) {
        SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}

void CPaintManagerUI::SetMinInfo(int cx, int cy) {
    m_minInfo = SIZE{cx, cy};
    if (QWidget* widget = GetPaintWidget()) {
        widget->setMinimumSize(cx, cy);
    }
}

void CPaintManagerUI::AddFont(int id, const UIFont& font, bool isDefault) {
    m_fonts[id] = font;
    // While m_defaultFont is negative, any added font becomes the default, and one added later
    // with isDefault replaces it: id 3, then id 5 as default, ends with 5.
    if (isDefault || m_defaultFont < 0) {
        m_defaultFont = id;
    }
}

// Falls back from the wanted id to the default font, then to a built-in one, so callers get a
// usable description even before any font is added.
UIFont CPaintManagerUI::GetFont(int id) const {
    auto it = m_fonts.find(id);
    if (it == m_fonts.end()) {
        it = m_fonts.find(m_defaultFont);
    }
    if (it == m_fonts.end()) {
        return UIFont{u"Noto Sans CJK SC", 13, false};
    }
    return it->second;
}

void CPaintManagerUI::AddOptionGroup(const std::u16string& group, CControlUI* option) {
    auto& members = m_optionGroups[group];
    if (std::find(members.begin(), members.end(), option) == members.end()) {
        members.push_back(option);
    }
}

void CPaintManagerUI::RemoveOptionGroup(const std::u16string& group, CControlUI* option) {
    auto it = m_optionGroups.find(group);
    if (it != m_optionGroups.end()) {
        std::erase(it->second, option);
    }
}

// Returns a copy, so a caller can walk it while options join or leave the group; an unknown group
// gives an empty list.
std::vector<CControlUI*> CPaintManagerUI::GetOptionGroup(const std::u16string& group) const {
    auto it = m_optionGroups.find(group);
    return it == m_optionGroups.end() ? std::vector<CControlUI*>() : it->second;
}

// Goes through all option groups, because the control's group is not passed in. The pointer is
// only compared, never followed.
void CPaintManagerUI::ReapControl(CControlUI* control) {
    m_focusChain.Forget(control);
    if (m_pEventHover == control) {
        m_pEventHover = nullptr;
    }
    if (m_pEventClick == control) {
        m_pEventClick = nullptr;
    }
    for (auto& [group, members] : m_optionGroups) {
        std::erase(members, control);
    }
}

// Merges many requests into one layout: the first sets the flag and posts a task, and later ones
// return at once until the flag is cleared. The task holds only a weak pointer to the alive flag,
// so it may run after the manager is gone, and it does nothing if a layout has happened meanwhile.
void CPaintManagerUI::NeedUpdate() {
    if (m_updateNeeded) {
        return;
    }
    m_updateNeeded = true;
    std::weak_ptr<bool> alive = m_alive;
    CUiThread::Instance().Post([this, alive] {
        auto flag = alive.lock();
        if (flag && *flag && m_updateNeeded) {
            LayoutNow();
        }
    });
}

void CPaintManagerUI::Invalidate() {
    if (QWidget* widget = GetPaintWidget()) {
        widget->update();
    }
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (QWidget* widget = GetPaintWidget()) {
        widget->update(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
    }
}

void CPaintManagerUI::LayoutNow() {
    QWidget* widget = GetPaintWidget();
    // Cleared before SetPos, so a control that calls NeedUpdate while being positioned gets a
    // further pass. A request made without a root or a widget is dropped here.
    m_updateNeeded = false;
    if (!m_root || widget == nullptr) {
        return;
    }
    m_root->SetPos(RECT{0, 0, widget->width(), widget->height()}, false);
    UpdateWindowMask(widget);
    widget->update();
}

// Cuts the inside of each visible clear control out of the window's shape and leaves its border. A
// control at 10,10,110,60 with border 2 loses an area of 96 by 46 pixels starting at 12,12.
void CPaintManagerUI::UpdateWindowMask(QWidget* widget) {
    QRegion shape(widget->rect());
    bool holes = false;
    m_root->FindControl([&](CControlUI* control) {
        if (control->IsClear() && control->IsVisible()) {
            const RECT& r = control->GetPos();
            const int b = control->GetBorderSize();
            shape -=
                QRegion(r.left + b, r.top + b, r.right - r.left - 2 * b, r.bottom - r.top - 2 * b);
            holes = true;
        }
        // Returning false keeps the search going, so it visits the whole tree instead of stopping
        // at the first match.
        return false;
    });
    if (holes) {
        widget->setMask(shape);
    } else if (!widget->mask().isEmpty()) {
        widget->clearMask();
    }
}

void CPaintManagerUI::OnResized() {
    LayoutNow();
    if (m_root) {
        // Sent after the layout, so handlers read the new positions, and as the last step, since a
        // handler may end the window.
        SendNotify(m_root.get(), u"windowsize");
    }
}

void CPaintManagerUI::PaintWindow(QPainter& painter, const QRect& dirty) {
    // A pending layout is done now, so controls are not painted at outdated positions; the queued
    // task then finds the flag cleared.
    if (m_updateNeeded && m_root) {
        QWidget* widget = GetPaintWidget();
        m_updateNeeded = false;
        m_root->SetPos(RECT{0, 0, widget->width(), widget->height()}, false);
    }
    // A zero m_bkColor counts as not set and gives an opaque dark background.
    painter.fillRect(dirty, QColor::fromRgba(m_bkColor != 0 ? m_bkColor : 0xFF16171D));
    if (m_root && m_root->IsVisible()) {
        CUIRender render(painter, *this);
        m_root->DoPaint(render);
    }
    // Painted after the controls, so that they can't cover the mark.
    m_focusChain.PaintMark(painter, m_focusColor);
}

std::u16string CPaintManagerUI::ToolTipAt(POINT pt) const {
    // Climbs from the control under the pointer to its parents, so the nearest non-empty tip wins
    // and a container's tip serves children without one.
    for (CControlUI* control = FindControl(pt); control != nullptr;
         control = control->GetParent()) {
        if (!control->GetToolTip().empty()) {
            return control->GetToolTip();
        }
    }
    return {};
}

// Sends leave to the old control before enter to the new one, and just a move when the control is
// unchanged. m_pEventHover is updated ahead of each event, so a handler that comes back into the
// manager finds the current state.
void CPaintManagerUI::SetHover(CControlUI* control, POINT pt) {
    if (control == m_pEventHover) {
        if (control != nullptr) {
            TEventUI event{UIEVENT_MOUSEMOVE, pt, 0};
            control->DoEvent(event);
        }
        return;
    }
    if (CControlUI* previous = m_pEventHover) {
        m_pEventHover = nullptr;
        TEventUI event{UIEVENT_MOUSELEAVE, pt, 0};
        previous->DoEvent(event);
    }
    m_pEventHover = control;
    if (control != nullptr) {
        TEventUI event{UIEVENT_MOUSEENTER, pt, 0};
        control->DoEvent(event);
    }
}

// m_pEventClick acts as a mouse capture: from button down to button up the pressed control gets
// the moves, wherever the pointer is, and the hover stays frozen. True is returned only for a
// button message that went to a control; moves and leaves return false even after being delivered.
bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM /*wParam*/, LPARAM lParam,
                                     LRESULT& /*result*/) {
    switch (msg) {
    case WM_MOUSEMOVE: {
        const POINT pt = ClientPoint(lParam);
        if (m_pEventClick != nullptr) {
            TEventUI event{UIEVENT_MOUSEMOVE, pt, 0};
            m_pEventClick->DoEvent(event);
        } else {
            CControlUI* control = FindControl(pt);
            SetHover(control != nullptr && control->IsMouseTarget() ? control : nullptr, pt);
        }
        return false;
    }
    case WM_MOUSELEAVE:
        if (m_pEventClick == nullptr) {
            SetHover(nullptr, POINT{});
        }
        return false;
    case WM_LBUTTONDOWN: {
        if (QWidget* widget = GetPaintWidget()) {
            widget->setFocus(Qt::MouseFocusReason); // an edit box elsewhere loses the focus
        }
        m_focusChain.Drop();
        const POINT pt = ClientPoint(lParam);
        CControlUI* control = FindControl(pt);
        if (control == nullptr || !control->IsEnabled() || !control->IsMouseTarget()) {
            return false;
        }
        m_pEventClick = control;
        TEventUI event{UIEVENT_BUTTONDOWN, pt, 0};
        control->DoEvent(event);
        return true;
    }
    case WM_LBUTTONUP: {
        CControlUI* control = m_pEventClick;
        // Cleared before the event is sent, because the handler may destroy the control or the
        // whole manager, and the press must not outlast the button.
        m_pEventClick = nullptr;
        if (control == nullptr) {
            return false;
        }
        TEventUI event{UIEVENT_BUTTONUP, ClientPoint(lParam), 0};
        control->DoEvent(event); // last: a click may end the window
        return true;
    }
    default:
        return false;
    }
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) {
    Source().instance = instance;
    CUiThread::Instance().EnsureApplication();
}

HINSTANCE CPaintManagerUI::GetInstance() {
    return Source().instance;
}

std::u16string CPaintManagerUI::GetInstancePath() {
    std::string dir = ProgramDir();
    // The result ends in a slash, so a file name can be appended directly; an empty program
    // directory becomes "/".
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return FromUtf8(dir);
}

// Stores the path with forward slashes and a closing one, so "skin\main" becomes "skin/main/". An
// empty path stays empty, which makes GetResourcePath use the program's directory. Cached images
// came from the former path, so they are dropped.
void CPaintManagerUI::SetResourcePath(const std::u16string& path) {
    std::u16string normalized = path;
    std::replace(normalized.begin(), normalized.end(), u'\\', u'/');
    if (!normalized.empty() && normalized.back() != u'/') {
        normalized += u'/';
    }
    Source().resourcePath = normalized;
    ClearSkinImageCache();
}

std::u16string CPaintManagerUI::GetResourcePath() {
    return Source().resourcePath.empty() ? GetInstancePath() : Source().resourcePath;
}

void CPaintManagerUI::SetResourceType(int type) {
    Source().resourceType = type;
}

int CPaintManagerUI::GetResourceType() {
    return Source().resourceType;
}

void CPaintManagerUI::SetResourceZip(const void* data, unsigned size) {
    Source().archive = CSkinArchive::Open(data, size);
    ClearSkinImageCache();
}

bool CPaintManagerUI::HasResourceZip() {
    return Source().archive != nullptr;
}

void CPaintManagerUI::SetResourceDll(HINSTANCE module) {
    Source().resourceDll = module;
}

// Without a resource module of its own, the program instance serves.
HINSTANCE CPaintManagerUI::GetResourceDll() {
    return Source().resourceDll != nullptr ? Source().resourceDll : Source().instance;
}

// With a zip type and an open archive, only the archive is searched: a missing entry fails and is
// not looked for on disk. A zip type without an archive reads from the resource path like plain
// files. On failure data is left untouched, and error may be null.
bool CPaintManagerUI::LoadSkinFile(const std::u16string& name, std::string& data,
                                   std::u16string* error) {
    std::u16string relative = name;
    std::replace(relative.begin(), relative.end(), u'\\', u'/');
    const SkinSource& source = Source();
    const bool zipMode =
        source.resourceType == UILIB_ZIP || source.resourceType == UILIB_ZIPRESOURCE;
    if (zipMode && source.archive) {
        std::optional<std::string> bytes = source.archive->Read(ToUtf8(relative));
        if (!bytes) {
            if (error != nullptr) {
                *error = u"skin file \"" + relative + u"\" is not in the skin archive";
            }
            return false;
        }
        data = std::move(*bytes);
        return true;
    }
    const std::u16string path = GetResourcePath() + relative;
    std::ifstream file(ToUtf8(path), std::ios::binary);
    if (!file) {
        if (error != nullptr) {
            *error = u"skin file \"" + path + u"\" cannot be read";
        }
        return false;
    }
    std::ostringstream bytes;
    // An empty file sets the fail bit on bytes, but str() still gives an empty string, so it
    // counts as loaded.
    bytes << file.rdbuf();
    data = bytes.str();
    return true;
}

int CPaintManagerUI::MessageLoop() {
    CUiThread& ui = CUiThread::Instance();
    // False marks this as the program's own loop and not a modal window's; Exec blocks until it
    // ends.
    std::unique_ptr<CMessageLoopFrame> loop = ui.NewLoop(false);
    return ui.Exec(*loop);
}

void CPaintManagerUI::Term() {
    ClearSkinImageCache();
    CUiThread::Instance().Shutdown();
}

// The command must come from new and belongs to this call afterwards; null does nothing.
void CPaintManagerUI::DeletePtr(MenuCmd* cmd) {
    delete cmd;
}
