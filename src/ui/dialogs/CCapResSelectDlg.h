#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

class CComboUI;
class CControlUI;
class ICaptureSourceOwner;

// The screen share dialog ("CapResSelectDlg", skin "shareDeskWnd.xml"): the capture area's
// size from the capture size list, or "全屏". Choosing a size applies it at once; "comfirm"
// ends any one-window capture, applies the chosen size and makes the desktop the source. Both
// buttons end the modal run with 1. UI thread only.
class CCapResSelectDlg : public WindowImplBase {
public:
    explicit CCapResSelectDlg(ICaptureSourceOwner* main) : m_main(main) {}
    ~CCapResSelectDlg() override;

protected:
    std::u16string GetWindowClassName() const override { return u"CapResSelectDlg"; }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"shareDeskWnd.xml"; }
    void OnItemSelect(TNotifyUI& msg);
    const CNotifyMap* GetNotifyMap() const override;

private:
    static const CNotifyMap* NotifyMap();
    void Confirm();

    ICaptureSourceOwner* m_main; // not owned
    CComboUI* m_resolutionList = nullptr;
    CControlUI* m_confirmBtn = nullptr;
    CControlUI* m_cancelBtn = nullptr;
};
