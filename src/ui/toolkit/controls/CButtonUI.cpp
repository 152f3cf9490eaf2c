/*
 * Turns a label into a push button by tracking two flags, hot and pushed, from the mouse events.
 * DoEvent() changes the flags and asks for a repaint; the paint methods then pick colour and image
 * from them. Unset looks fall back step by step: pushed to hot to normal. A completed press ends
 * in Activate(), which sends the notification.
 */
#include "ui/toolkit/controls/CButtonUI.h"

#include "ui/toolkit/skin/CUIRender.h"

void CButtonUI::SetNormalImage(const std::u16string& image) {
    m_sNormalImage = image;
    Invalidate();
}

void CButtonUI::SetHotImage(const std::u16string& image) {
    m_sHotImage = image;
    Invalidate();
}

void CButtonUI::SetPushedImage(const std::u16string& image) {
    m_sPushedImage = image;
    Invalidate();
}

void CButtonUI::SetDisabledImage(const std::u16string& image) {
    m_sDisabledImage = image;
    Invalidate();
}

void CButtonUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    using namespace UIAttr;
    if (name == u"normalimage") {
        SetNormalImage(value);
    } else if (name == u"hotimage") {
        SetHotImage(value);
    } else if (name == u"pushedimage") {
        SetPushedImage(value);
    } else if (name == u"disabledimage") {
        SetDisabledImage(value);
    } else if (name == u"hotbkcolor") {
        m_dwHotBkColor = ParseColor(value);
    } else if (name == u"pushedbkcolor") {
        m_dwPushedBkColor = ParseColor(value);
    } else if (name == u"hottextcolor") {
        m_dwHotTextColor = ParseColor(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CButtonUI::SetHot(bool hot) {
    if (m_bHot != hot) {
        m_bHot = hot;
        Invalidate();
    }
}

// A press survives leaving the button: MOUSELEAVE clears only the hot flag, so coming back and
// releasing inside still clicks, while releasing outside just ends the press.
void CButtonUI::DoEvent(TEventUI& event) {
    if (!IsEnabled()) {
        m_bHot = m_bPushed = false;
        return;
    }
    const RECT& r = m_rcItem;
    const POINT& pt = event.ptMouse;
    // Right and bottom edges are exclusive: with left 10 and right 50, x = 49 is inside and x = 50
    // is not.
    const bool inside = pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        m_bHot = true;
        Invalidate();
        break;
    case UIEVENT_MOUSELEAVE:
        m_bHot = false;
        Invalidate();
        break;
    case UIEVENT_BUTTONDOWN:
        m_bPushed = true;
        Invalidate();
        break;
    case UIEVENT_MOUSEMOVE:
        m_bHot = inside;
        Invalidate();
        break;
    case UIEVENT_BUTTONUP:
        if (m_bPushed) {
            m_bPushed = false;
            Invalidate();
            if (inside) {
                Activate(); // last: the click may remove this control
            }
        }
        break;
    default:
        break;
    }
}

// Replaces the base background instead of painting over it, so a state colour also works on a
// button without "bkcolor". Colour 0 means not set: a pushed button without a pushed colour takes
// the hot one, then the normal one.
void CButtonUI::PaintBkColor(CUIRender& render) {
    DWORD color = m_dwBkColor;
    if (IsEnabled() && m_bPushed && m_dwPushedBkColor != 0) {
        color = m_dwPushedBkColor;
    } else if (IsEnabled() && (m_bHot || m_bPushed) && m_dwHotBkColor != 0) {
        color = m_dwHotBkColor;
    }
    if (color != 0) {
        render.FillRect(m_rcItem, color, m_nBorderRound);
    }
}

void CButtonUI::PaintStatusImage(CUIRender& render) {
    const std::u16string* image = &m_sNormalImage;
    if (!IsEnabled() && !m_sDisabledImage.empty()) {
        image = &m_sDisabledImage;
    } else if (m_bPushed && !m_sPushedImage.empty()) {
        // An empty image name passes the choice on, so a button with only a normal image shows it
        // in every state.
        image = &m_sPushedImage;
    } else if ((m_bHot || m_bPushed) && !m_sHotImage.empty()) {
        image = &m_sHotImage;
    }
    if (!image->empty()) {
        render.DrawImage(m_rcItem, *image);
    }
}

DWORD CButtonUI::CurrentTextColor() const {
    if (IsEnabled() && (m_bHot || m_bPushed) && m_dwHotTextColor != 0) {
        return m_dwHotTextColor;
    }
    return CLabelUI::CurrentTextColor();
}
