/*
 * Hands the items, inner rectangle and child padding to LayoutInLine.
 */
#include "ui/toolkit/CHorizontalLayoutUI.h"

#include "ui/toolkit/LinearLayout.h"

void CHorizontalLayoutUI::LayoutItems(const RECT& inner) {
    LayoutInLine(m_items, inner, m_iChildPadding, true);
}
