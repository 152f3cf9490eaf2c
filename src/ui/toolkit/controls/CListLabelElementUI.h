#pragma once

#include "ui/toolkit/controls/CLabelUI.h"

// One entry of a drop-down list (CComboUI); its text is what the list shows.
class CListLabelElementUI : public CLabelUI {
public:
    std::u16string GetClass() const override { return u"ListLabelElement"; }
};
