/*
 * Gives controls their shared state and the text parsers that turn skin attributes into it.
 * Setters store a value and then trigger what depends on it: Invalidate() for a repaint,
 * NeedUpdate() for a new layout, UpdateWidget() for a hosted Qt widget, and AnnounceControl() for
 * accessibility. Requests to the manager are dropped while there is none, so a control can be set
 * up before it joins a window. Derived classes override single paint steps or SetAttribute() and
 * pass the rest on to this class.
 */
#include "ui/toolkit/controls/CControlUI.h"

#include "ui/toolkit/accessibility/Accessibility.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CUIRender.h"

#include <QString>
#include <QStringList>

namespace UIAttr {

// The match is exact: "True" or a value with spaces around it counts as false.
bool ParseBool(const std::u16string& value) {
    return value == u"true" || value == u"1";
}

// Text that is not wholly a number, such as "12px", gives 0.
int ParseInt(const std::u16string& value) {
    return QString::fromStdU16String(value).trimmed().toInt();
}

DWORD ParseColor(const std::u16string& value) {
    QString text = QString::fromStdU16String(value).trimmed();
    if (text.startsWith(u'#')) {
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text.remove(0, 2);
    }
    bool ok = false;
    DWORD color = text.toUInt(&ok, 16);
    if (!ok) {
        return 0;
    }
    // Up to six digits means no alpha was given, so the colour is made opaque: "#2F6FED" becomes
    // 0xFF2F6FED, while "#802F6FED" keeps its alpha of 0x80. Short forms are not widened: "#FFF"
    // is 0xFF000FFF. Unreadable text gives 0, which the painting code treats as no colour.
    return text.size() <= 6 ? (0xFF000000u | color) : color;
}

// Fields are filled in the order left, top, right, bottom. With fewer than four parts the
// remaining fields are not written, and parts beyond the fourth are ignored.
RECT ParseRect(const std::u16string& value) {
    const QStringList parts = QString::fromStdU16String(value).split(u',');
    RECT rc;
    LONG* fields[] = {&rc.left, &rc.top, &rc.right, &rc.bottom};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        *fields[i] = parts[i].trimmed().toInt();
    }
    return rc;
}

SIZE ParseSize(const std::u16string& value) {
    const QStringList parts = QString::fromStdU16String(value).split(u',');
    SIZE size;
    // Anything but exactly two parts leaves the size as it was constructed.
    if (parts.size() == 2) {
        size.cx = parts[0].trimmed().toInt();
        size.cy = parts[1].trimmed().toInt();
    }
    return size;
}

} // namespace UIAttr

CControlUI::CControlUI() = default;

// Derived parts are already destroyed here, so a virtual call made on this control from either
// function ends in CControlUI's own version.
CControlUI::~CControlUI() {
    ForgetControlAccessible(*this);
    if (m_pManager != nullptr) {
        m_pManager->ReapControl(this);
    }
}

void CControlUI::SetText(const std::u16string& text) {
    // Setting the same text again costs nothing: no repaint and no repeated announcement to a
    // screen reader.
    if (m_sText == text) {
        return;
    }
    m_sText = text;
    Invalidate();
    AnnounceControl(*this, AccessibleChange::Name);
}

void CControlUI::SetAccessibleName(const std::u16string& name) {
    if (m_sAccessibleName != name) {
        m_sAccessibleName = name;
        AnnounceControl(*this, AccessibleChange::Name);
    }
}

void CControlUI::SetPos(RECT rc, bool needInvalidate) {
    // A reversed rectangle is made empty at its left or top edge, so the stored width and height
    // are never negative.
    if (rc.right < rc.left) {
        rc.right = rc.left;
    }
    if (rc.bottom < rc.top) {
        rc.bottom = rc.top;
    }
    if (needInvalidate) {
        // Asked for twice on purpose: here for the old area, which must be cleared, and after the
        // assignment for the new one.
        Invalidate();
    }
    m_rcItem = rc;
    if (needInvalidate) {
        Invalidate();
    }
    UpdateWidget();
}

void CControlUI::SetFixedWidth(int cx) {
    // Negative sizes become 0, which the container's layout reads as no fixed size.
    m_cxyFixed.cx = std::max(cx, 0);
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    m_cxyFixed.cy = std::max(cy, 0);
    NeedParentUpdate();
}

void CControlUI::SetPadding(RECT padding) {
    m_rcPadding = padding;
    NeedParentUpdate();
}

void CControlUI::SetFloat(bool floating) {
    m_bFloat = floating;
    NeedParentUpdate();
}

// Also makes the control floating, unlike the "pos" attribute, which only stores the rectangle and
// leaves the float flag alone.
void CControlUI::SetFloatPos(RECT pos) {
    m_rcFloat = pos;
    m_bFloat = true;
    NeedParentUpdate();
}

void CControlUI::SetVisible(bool visible) {
    if (m_bVisible == visible) {
        return;
    }
    m_bVisible = visible;
    // Invalidate() would do nothing for a control that has just been hidden, so the change goes
    // through an update instead.
    NeedParentUpdate();
    UpdateWidget();
    AnnounceControl(*this, AccessibleChange::State);
}

// Carries the visibility of the parent. It is kept apart from m_bVisible, so a control hidden on
// its own account keeps that setting while its parent is hidden and shown.
void CControlUI::SetInternVisible(bool visible) {
    m_bInternVisible = visible;
    UpdateWidget();
}

void CControlUI::SetEnabled(bool enabled) {
    if (m_bEnabled == enabled) {
        return;
    }
    m_bEnabled = enabled;
    Invalidate();
    UpdateWidget();
    AnnounceControl(*this, AccessibleChange::State);
}

void CControlUI::SetBkColor(DWORD argb) {
    m_dwBkColor = argb;
    Invalidate();
}

void CControlUI::SetBkImage(const std::u16string& image) {
    m_sBkImage = image;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD argb) {
    m_dwBorderColor = argb;
    Invalidate();
}

void CControlUI::SetBorderSize(int size) {
    m_nBorderSize = size;
    Invalidate();
}

void CControlUI::SetBorderRound(int radius) {
    m_nBorderRound = radius;
    Invalidate();
}

// Last stop for attributes that derived classes do not handle; unknown names are ignored without a
// message.
void CControlUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    using namespace UIAttr;
    if (name == u"name") {
        SetName(value);
    } else if (name == u"text") {
        SetText(value);
    } else if (name == u"tooltip") {
        SetToolTip(value);
    } else if (name == u"accessiblename") {
        m_sAccessibleName = value;
    } else if (name == u"userdata") {
        SetUserData(value);
    } else if (name == u"width") {
        SetFixedWidth(ParseInt(value));
    } else if (name == u"height") {
        SetFixedHeight(ParseInt(value));
    } else if (name == u"minwidth") {
        m_cxyMin.cx = ParseInt(value);
    } else if (name == u"maxwidth") {
        m_cxyMax.cx = ParseInt(value);
    } else if (name == u"minheight") {
        m_cxyMin.cy = ParseInt(value);
    } else if (name == u"maxheight") {
        m_cxyMax.cy = ParseInt(value);
    } else if (name == u"padding") {
        SetPadding(ParseRect(value));
    } else if (name == u"float") {
        SetFloat(ParseBool(value));
    } else if (name == u"pos") {
        RECT pos = ParseRect(value);
        m_rcFloat = pos;
        // The result depends on the order of attributes. With "float" already set, "pos" is just
        // stored; otherwise "10,10,110,40" also fixes the size at 100 by 30, and a later "float"
        // does not undo that.
        if (!m_bFloat) {
            // A non-floating control takes the size of its "pos".
            SetFixedWidth(pos.right - pos.left);
            SetFixedHeight(pos.bottom - pos.top);
        }
    } else if (name == u"visible") {
        SetVisible(ParseBool(value));
    } else if (name == u"enabled") {
        SetEnabled(ParseBool(value));
    } else if (name == u"clear") {
        m_bClear = ParseBool(value);
        NeedUpdate();
    } else if (name == u"mouse") {
        SetMouseEnabled(ParseBool(value));
    } else if (name == u"bkcolor") {
        SetBkColor(ParseColor(value));
    } else if (name == u"bkimage") {
        SetBkImage(value);
    } else if (name == u"bordercolor") {
        SetBorderColor(ParseColor(value));
    } else if (name == u"bordersize") {
        SetBorderSize(ParseInt(value));
    } else if (name == u"borderround") {
        SetBorderRound(ParseInt(value));
    }
}

// Called when the control is added to a container and again when that container gets its manager.
// UpdateWidget() comes last because it may need the new manager and parent.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    m_pManager = manager;
    m_pParent = parent;
    UpdateWidget();
}

void CControlUI::Invalidate() {
    if (m_pManager != nullptr && IsVisible()) {
        m_pManager->Invalidate(m_rcItem);
    }
}

void CControlUI::NeedUpdate() {
    if (m_pManager != nullptr) {
        m_pManager->NeedUpdate();
    }
}

// There is no narrower update for the parent alone; the request goes to the manager like any
// other.
void CControlUI::NeedParentUpdate() {
    NeedUpdate();
}

bool CControlUI::Activate() {
    if (!IsVisible() || !IsEnabled()) {
        return false;
    }
    if (m_pManager != nullptr) {
        // Nothing of this control is touched after the notification, because a click handler may
        // delete it. The result is true even when there was no manager to notify.
        m_pManager->SendNotify(this, u"click");
    }
    return true;
}

void CControlUI::DoEvent(TEventUI& /*event*/) {}

// Paints from back to front, so the order matters: the text lies over the images and the border
// over everything else of this control. Containers draw their children after all of this.
void CControlUI::DoPaint(CUIRender& render) {
    PaintBkColor(render);
    PaintBkImage(render);
    PaintStatusImage(render);
    PaintText(render);
    PaintBorder(render);
}

void CControlUI::PaintBkColor(CUIRender& render) {
    if (m_dwBkColor != 0) {
        render.FillRect(m_rcItem, m_dwBkColor, m_nBorderRound);
    }
}

void CControlUI::PaintBkImage(CUIRender& render) {
    if (!m_sBkImage.empty()) {
        render.DrawImage(m_rcItem, m_sBkImage);
    }
}

void CControlUI::PaintStatusImage(CUIRender& /*render*/) {}

void CControlUI::PaintText(CUIRender& /*render*/) {}

void CControlUI::PaintBorder(CUIRender& render) {
    if (m_nBorderSize > 0 && m_dwBorderColor != 0) {
        render.DrawBorder(m_rcItem, m_dwBorderColor, m_nBorderSize, m_nBorderRound);
    }
}

// A plain control has only itself to offer; CContainerUI extends the search to its children.
CControlUI* CControlUI::FindControl(const std::function<bool(CControlUI*)>& match) {
    return match(this) ? this : nullptr;
}

// The enabled flag is not looked at, so a disabled control is still hit; one with the mouse
// switched off is passed over, and the search goes on to what lies beneath.
CControlUI* CControlUI::FindControlAt(POINT pt) {
    if (!IsVisible() || !m_bMouseEnabled) {
        return nullptr;
    }
    const RECT& r = m_rcItem;
    bool inside = pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
    return inside ? this : nullptr;
}
