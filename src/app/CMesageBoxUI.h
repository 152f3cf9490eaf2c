#pragma once

#include "ui/toolkit/WindowImplBase.h"

class CButtonUI;

// The skinned box shown while a broadcast blocks the settings; its text lives in the skin.
// Create it with new: it deletes itself once its window is gone.
class CMesageBoxUI : public WindowImplBase {
public:
    CMesageBoxUI() = default;

protected:
    std::u16string GetWindowClassName() const override { return u"Messagebox"; }
    void OnFinalMessage(HWND hWnd) override;
    ~CMesageBoxUI() override = default;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"BaseWnd.xml"; }

private:
    CButtonUI* m_pConfirm = nullptr;
};
