#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

#include <string>

class CControlUI;

// The question box shared by the exit and switch-account confirmations: one skin, one window
// class, a question text ("exitText") and three buttons. "closebtn" and "cancel" close it and
// change nothing; "comfirm" closes it and runs the subclass's OnConfirm. The object deletes
// itself once its window is gone, so it is created with new and run with ShowModal.
class CConfirmDlg : public WindowImplBase {
public:
    // Replaces the skin's question text; after Create.
    void SetQuestion(const std::u16string& text);

protected:
    CConfirmDlg() = default;

    std::u16string GetWindowClassName() const override { return u"EXITDLG"; }
    std::u16string GetSkinFile() override { return u"exitDlg.xml"; }
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;

    // After WM_CLOSE has been posted to the dialog.
    virtual void OnConfirm() = 0;

private:
    CControlUI* m_closeBtn = nullptr;
    CControlUI* m_confirmBtn = nullptr;
    CControlUI* m_cancelBtn = nullptr;
    CControlUI* m_exitText = nullptr;
};
