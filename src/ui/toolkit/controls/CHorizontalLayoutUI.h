#pragma once

#include "ui/toolkit/controls/CContainerUI.h"

// Controls side by side: fixed widths as given, the rest of the width shared evenly by the
// controls without one (within their minimum and maximum), "childpadding" between them.
class CHorizontalLayoutUI : public CContainerUI {
public:
    std::u16string GetClass() const override { return u"HorizontalLayout"; }

protected:
    void LayoutItems(const RECT& inner) override;
};
