#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

// Any skin as a window, for looking at it: elements the toolkit does not know (the program's
// own controls, such as the media display) become plain black areas.
class CSkinShotWnd : public WindowImplBase {
public:
    explicit CSkinShotWnd(std::u16string skinFile) : m_skinFile(std::move(skinFile)) {}
    CControlUI* CreateControl(const std::u16string& className) override;

protected:
    std::u16string GetWindowClassName() const override { return u"SkinShot"; }
    std::u16string GetSkinFile() override { return m_skinFile; }

private:
    std::u16string m_skinFile;
};
