/*
 * Gives menu items their default height, text padding and hover colours.
 */
#include "ui/toolkit/menu/CMenuElementUI.h"

CMenuElementUI::CMenuElementUI() {
    m_cxyFixed.cy = 34;
    m_rcTextPadding = RECT{14, 0, 14, 0};
    m_dwHotBkColor = 0xFF2F6FED;
    m_dwHotTextColor = 0xFFFFFFFF;
}
