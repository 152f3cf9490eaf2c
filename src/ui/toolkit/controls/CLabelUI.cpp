#include "ui/toolkit/controls/CLabelUI.h"

#include "ui/toolkit/skin/CUIRender.h"

void CLabelUI::SetTextColor(DWORD argb) {
    m_dwTextColor = argb;
    Invalidate();
}

void CLabelUI::SetFont(int font) {
    m_iFont = font;
    Invalidate();
}

void CLabelUI::SetTextStyle(UINT style) {
    m_uTextStyle = style;
    Invalidate();
}

void CLabelUI::SetTextPadding(RECT padding) {
    m_rcTextPadding = padding;
    Invalidate();
}

void CLabelUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    using namespace UIAttr;
    if (name == u"textcolor") {
        SetTextColor(ParseColor(value));
    } else if (name == u"disabledtextcolor") {
        SetDisabledTextColor(ParseColor(value));
    } else if (name == u"font") {
        SetFont(ParseInt(value));
    } else if (name == u"textpadding") {
        SetTextPadding(ParseRect(value));
    } else if (name == u"align") {
        UINT style = m_uTextStyle & ~(DT_CENTER | DT_RIGHT);
        if (value == u"center") {
            style |= DT_CENTER;
        } else if (value == u"right") {
            style |= DT_RIGHT;
        }
        SetTextStyle(style);
    } else if (name == u"valign") {
        UINT style = m_uTextStyle & ~(DT_VCENTER | DT_BOTTOM);
        if (value == u"vcenter") {
            style |= DT_VCENTER;
        } else if (value == u"bottom") {
            style |= DT_BOTTOM;
        }
        SetTextStyle(style);
    } else if (name == u"multiline") {
        SetTextStyle(ParseBool(value) ? (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK
                                      : (m_uTextStyle | DT_SINGLELINE) & ~DT_WORDBREAK);
    } else if (name == u"endellipsis") {
        SetTextStyle(ParseBool(value) ? m_uTextStyle | DT_END_ELLIPSIS
                                      : m_uTextStyle & ~DT_END_ELLIPSIS);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

DWORD CLabelUI::CurrentTextColor() const {
    return IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
}

RECT CLabelUI::TextRect() const {
    return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

void CLabelUI::PaintText(CUIRender& render) {
    if (!m_sText.empty()) {
        render.DrawText(TextRect(), m_sText, CurrentTextColor(), m_iFont, m_uTextStyle);
    }
}
