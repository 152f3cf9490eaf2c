/*
 * Stacks the container's items top to bottom through the shared LayoutInLine.
 */
#include "ui/toolkit/controls/CVerticalLayoutUI.h"

#include "ui/toolkit/controls/LinearLayout.h"

void CVerticalLayoutUI::LayoutItems(const RECT& inner) {
    LayoutInLine(m_items, inner, m_iChildPadding, false);
}
