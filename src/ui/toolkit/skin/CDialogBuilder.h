#pragma once

#include "ui/toolkit/window/TNotifyUI.h"

#include <string>

class CControlUI;
class CPaintManagerUI;

// Builds a control tree from a skin file (format: skins/README.md). The <Window> element's
// attributes go to the paint manager (size, caption, sizebox, mininfo, fonts); element classes
// the toolkit does not know go to the callback.
class CDialogBuilder {
public:
    // The root control, owned by the caller (AttachDialog), or null with GetLastErrorText.
    CControlUI* Create(const std::u16string& skinFile, IDialogBuilderCallback* callback,
                       CPaintManagerUI* manager);
    const std::u16string& GetLastErrorText() const { return m_error; }

private:
    std::u16string m_error;
};
