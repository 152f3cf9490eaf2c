#include "ui/toolkit/controls/CHorizontalLayoutUI.h"

#include "ui/toolkit/controls/LinearLayout.h"

void CHorizontalLayoutUI::LayoutItems(const RECT& inner) {
    LayoutInLine(m_items, inner, m_iChildPadding, true);
}
