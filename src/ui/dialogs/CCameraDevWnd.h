#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

#include <memory>

class CComboUI;
class CControlUI;
class CScreenCaptureProxy;

// The camera dialog ("CameraDev", skin "camedev.xml"): the engine's cameras. Choosing one only
// records it (CAM and the camera index of the user settings); "comfirm" asks the owner, the
// main window, to switch to the camera (UM_SWITCH_SOURCE, 3) and closes. Shown non-modally;
// the main window owns the object. UI thread only.
class CCameraDevWnd : public WindowImplBase {
public:
    explicit CCameraDevWnd(std::shared_ptr<CScreenCaptureProxy> proxy);
    ~CCameraDevWnd() override;

protected:
    std::u16string GetWindowClassName() const override { return u"CameraDev"; }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"camedev.xml"; }
    void OnItemSelect(TNotifyUI& msg);
    const CNotifyMap* GetNotifyMap() const override;

private:
    static const CNotifyMap* NotifyMap();
    bool HasCameras() const;

    // Not kept alive: after an account switch the old engine must go, whatever is still open.
    std::weak_ptr<CScreenCaptureProxy> m_proxy;
    CControlUI* m_closeBtn = nullptr;
    CControlUI* m_confirmBtn = nullptr;
    CComboUI* m_cameraList = nullptr;
};
