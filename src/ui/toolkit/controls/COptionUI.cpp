#include "ui/toolkit/controls/COptionUI.h"

#include "ui/toolkit/accessibility/Accessibility.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CUIRender.h"

COptionUI::~COptionUI() {
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
    CButtonUI::SetManager(manager, parent);
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->AddOptionGroup(m_sGroupName, this);
    }
}

void COptionUI::SetGroup(const std::u16string& group) {
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    }
    m_sGroupName = group;
    if (m_pManager != nullptr && !m_sGroupName.empty()) {
        m_pManager->AddOptionGroup(m_sGroupName, this);
    }
}

void COptionUI::Selected(bool selected) {
    if (m_bSelected == selected) {
        return;
    }
    m_bSelected = selected;
    Invalidate();
    AnnounceControl(*this, AccessibleChange::State);
    if (m_pManager == nullptr) {
        return;
    }
    if (selected && !m_sGroupName.empty()) {
        for (CControlUI* control : m_pManager->GetOptionGroup(m_sGroupName)) {
            auto* other = static_cast<COptionUI*>(control);
            if (other != this && other->IsSelected()) {
                other->Selected(false);
            }
        }
    }
    m_pManager->SendNotify(this, u"selectchanged");
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) {
        return false;
    }
    Selected(m_sGroupName.empty() ? !m_bSelected : true);
    return true;
}

void COptionUI::SetSelectedImage(const std::u16string& image) {
    m_sSelectedImage = image;
    Invalidate();
}

void COptionUI::SetSelectedHotImage(const std::u16string& image) {
    m_sSelectedHotImage = image;
    Invalidate();
}

void COptionUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    using namespace UIAttr;
    if (name == u"group") {
        SetGroup(value);
    } else if (name == u"selected") {
        // A skin's initial state raises nothing: no window listens yet.
        m_bSelected = ParseBool(value);
    } else if (name == u"selectedimage") {
        SetSelectedImage(value);
    } else if (name == u"selectedhotimage") {
        SetSelectedHotImage(value);
    } else if (name == u"selectedbkcolor") {
        m_dwSelectedBkColor = ParseColor(value);
    } else if (name == u"selectedtextcolor") {
        m_dwSelectedTextColor = ParseColor(value);
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}

void COptionUI::PaintBkColor(CUIRender& render) {
    if (m_bSelected && m_dwSelectedBkColor != 0) {
        render.FillRect(m_rcItem, m_dwSelectedBkColor, m_nBorderRound);
        return;
    }
    CButtonUI::PaintBkColor(render);
}

void COptionUI::PaintStatusImage(CUIRender& render) {
    if (m_bSelected) {
        const std::u16string& image =
            (m_bHot && !m_sSelectedHotImage.empty()) ? m_sSelectedHotImage : m_sSelectedImage;
        if (!image.empty()) {
            render.DrawImage(m_rcItem, image);
            return;
        }
    }
    CButtonUI::PaintStatusImage(render);
}

DWORD COptionUI::CurrentTextColor() const {
    if (m_bSelected && m_dwSelectedTextColor != 0) {
        return m_dwSelectedTextColor;
    }
    return CButtonUI::CurrentTextColor();
}
