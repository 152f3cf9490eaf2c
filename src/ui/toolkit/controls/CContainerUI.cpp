/*
 * Holds child controls, owns them and passes position, visibility, manager, painting and searches
 * down to them. The order of m_items matters throughout: painting runs forwards and hit-testing
 * backwards, so the control drawn last is hit first. Changes to the list or the spacing only
 * request an update; the children get their rectangles when SetPos() runs.
 */
#include "ui/toolkit/controls/CContainerUI.h"

#include "ui/toolkit/skin/CUIRender.h"

#include <algorithm>

CContainerUI::~CContainerUI() {
    // The list is emptied before the children are deleted, so code reached from their destructors
    // finds no half-deleted items here.
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* item : items) {
        delete item;
    }
}

bool CContainerUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // An index equal to the count appends. On false the control has not been taken over and still
    // belongs to the caller.
    if (control == nullptr || index < 0 || index > GetCount()) {
        return false;
    }
    m_items.insert(m_items.begin() + index, control);
    // The manager may still be null here; SetManager() hands it down once this container gets one.
    control->SetManager(m_pManager, this);
    control->SetInternVisible(IsVisible());
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    int index = GetItemIndex(control);
    return index >= 0 && RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    CControlUI* control = m_items[static_cast<size_t>(index)];
    // Taken out of the list before deletion, for the same reason as in the destructor.
    m_items.erase(m_items.begin() + index);
    delete control;
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* item : items) {
        delete item;
    }
    NeedUpdate();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void CContainerUI::SetInset(RECT inset) {
    m_rcInset = inset;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
    m_iChildPadding = padding;
    NeedUpdate();
}

void CContainerUI::SetVisible(bool visible) {
    if (m_bVisible == visible) {
        return;
    }
    // The base stores the new flag first, because the children are given the result of
    // IsVisible(), not the argument.
    CControlUI::SetVisible(visible);
    for (CControlUI* item : m_items) {
        item->SetInternVisible(IsVisible());
    }
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (CControlUI* item : m_items) {
        item->SetInternVisible(IsVisible());
    }
}

void CContainerUI::SetAttribute(const std::u16string& name, const std::u16string& value) {
    if (name == u"inset") {
        SetInset(UIAttr::ParseRect(value));
    } else if (name == u"childpadding") {
        SetChildPadding(UIAttr::ParseInt(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    for (CControlUI* item : m_items) {
        item->SetManager(manager, this);
    }
    CControlUI::SetManager(manager, parent);
}

// An inset wider than the control yields a reversed rectangle, which CControlUI::SetPos() later
// turns into an empty one: for a width of 10 and insets of 8, left is 8 and right 2, and a child
// without padding ends up with both at 8.
RECT CContainerUI::InnerRect() const {
    return RECT{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top,
                m_rcItem.right - m_rcInset.right, m_rcItem.bottom - m_rcInset.bottom};
}

// Measured from the outer rectangle, ignoring the inset: "pos" 10,10,60,30 in a container at
// 100,50 gives 110,60,160,80.
void CContainerUI::SetFloatPos(CControlUI* control) {
    const RECT& pos = control->GetFloatPos();
    control->SetPos(RECT{m_rcItem.left + pos.left, m_rcItem.top + pos.top,
                         m_rcItem.left + pos.right, m_rcItem.top + pos.bottom});
}

void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
    // Must come first, since both the floating positions and InnerRect() are computed from the
    // m_rcItem it sets.
    CControlUI::SetPos(rc, needInvalidate);
    for (CControlUI* item : m_items) {
        if (item->IsFloat()) {
            SetFloatPos(item);
        }
    }
    LayoutItems(InnerRect());
}

void CContainerUI::LayoutItems(const RECT& inner) {
    for (CControlUI* item : m_items) {
        if (item->IsFloat()) {
            continue;
        }
        const RECT& pad = item->GetPadding();
        RECT rc{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                inner.bottom - pad.bottom};
        if (item->GetFixedWidth() > 0) {
            // A fixed size can only shrink the slot: in a slot from 10 to 190, width 50 ends at
            // 60, while width 300 stays at 190.
            rc.right = std::min<LONG>(rc.right, rc.left + item->GetFixedWidth());
        }
        if (item->GetFixedHeight() > 0) {
            rc.bottom = std::min<LONG>(rc.bottom, rc.top + item->GetFixedHeight());
        }
        item->SetPos(rc, false);
    }
}

void CContainerUI::DoPaint(CUIRender& render) {
    CControlUI::DoPaint(render);
    // Clips the children, not the container's own drawing, and must be paired with Restore() so
    // that controls painted afterwards are not cut.
    render.Clip(m_rcItem);
    for (CControlUI* item : m_items) {
        if (item->IsVisible()) {
            item->DoPaint(render);
        }
    }
    render.Restore();
}

// Goes depth first, parent before children, and stops at the first match. A callback that returns
// false each time thus visits the whole subtree, which CWindowAccessible uses to list controls.
CControlUI* CContainerUI::FindControl(const std::function<bool(CControlUI*)>& match) {
    if (match(this)) {
        return this;
    }
    for (CControlUI* item : m_items) {
        if (CControlUI* found = item->FindControl(match)) {
            return found;
        }
    }
    return nullptr;
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
    if (!IsVisible()) {
        return nullptr;
    }
    // Later controls lie on top; floating ones may lie outside their container.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (CControlUI* found = (*it)->FindControlAt(pt)) {
            return found;
        }
    }
    // Only here does the container's own mouse flag count, so one with the mouse disabled still
    // lets its children be hit.
    return CControlUI::FindControlAt(pt);
}
