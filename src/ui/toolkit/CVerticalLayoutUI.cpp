/*
 * Stacks the container's items downwards by handing them and the child padding to LayoutInLine.
 */
#include "ui/toolkit/CVerticalLayoutUI.h"

#include "ui/toolkit/LinearLayout.h"

void CVerticalLayoutUI::LayoutItems(const RECT& inner) {
    LayoutInLine(m_items, inner, m_iChildPadding, false);
}
