#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CComboUI;
class CControlUI;
class COptionUI;
class CScreenCaptureProxy;
class ICaptureSourceOwner;
class IDesktopWindowList;

// The application window share dialog ("CapSoftDlg", skin "shareSoftWnd.xml"): the titles of
// the desktop's visible top-level windows, taken once when it opens, after "请选择". Choosing a
// title makes the engine capture that window at once (also when the dialog is then
// cancelled); "comfirm" makes the desktop the source. "keepLastPic" and "blackPic" say what
// stays on air once the shared window closes (stored as WINCLOSEDBLACK); the engine is told
// with every window chosen and at each change. The object deletes itself once its window is
// gone. UI thread only.
class CCapSoftDlg : public WindowImplBase {
public:
    CCapSoftDlg(std::shared_ptr<CScreenCaptureProxy> proxy, ICaptureSourceOwner* main);
    // Tests give a fixed desktop before Create; by default the display's.
    void SetWindowList(const IDesktopWindowList* windows) { m_desktopWindows = windows; }

protected:
    std::u16string GetWindowClassName() const override { return u"CapSoftDlg"; }
    void OnFinalMessage(HWND hWnd) override;
    ~CCapSoftDlg() override;
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"shareSoftWnd.xml"; }
    void OnItemSelect(TNotifyUI& msg);
    void OnSelectChanged(TNotifyUI& msg);
    const CNotifyMap* GetNotifyMap() const override;

private:
    static const CNotifyMap* NotifyMap();
    void TakeWindowList();
    // The main window's proxy when it has an engine, or null.
    std::shared_ptr<CScreenCaptureProxy> ProxyWithEngine() const;

    // Ordered by title as UTF-16 code units; the window's display id.
    std::map<std::u16string, std::uintptr_t> m_windows;
    // Not kept alive: after an account switch the old engine must go, whatever is still open.
    std::weak_ptr<CScreenCaptureProxy> m_proxy;
    ICaptureSourceOwner* m_main; // not owned
    const IDesktopWindowList* m_desktopWindows;
    CComboUI* m_softwareList = nullptr;
    CControlUI* m_confirmBtn = nullptr;
    CControlUI* m_cancelBtn = nullptr;
    COptionUI* m_keepLastOption = nullptr;
    COptionUI* m_blackOption = nullptr;
};
