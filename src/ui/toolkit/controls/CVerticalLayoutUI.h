#pragma once

#include "ui/toolkit/controls/CContainerUI.h"

// Controls one below the other: fixed heights as given, the rest shared evenly by the controls
// without one, "childpadding" between them.
class CVerticalLayoutUI : public CContainerUI {
public:
    std::u16string GetClass() const override { return u"VerticalLayout"; }

protected:
    void LayoutItems(const RECT& inner) override;
};
