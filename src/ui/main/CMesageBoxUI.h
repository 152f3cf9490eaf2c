#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

class CControlUI;

// The skinned box shown while a broadcast blocks the settings; its text lives in its skin
// ("BaseWnd.xml"). "comfirm" closes it. The object deletes itself once its window is gone, so
// it is created with new and run with ShowModal.
class CMesageBoxUI : public WindowImplBase {
public:
    CMesageBoxUI() = default;

protected:
    std::u16string GetWindowClassName() const override { return u"Messagebox"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"BaseWnd.xml"; }

private:
    CControlUI* m_confirmBtn = nullptr;
};
