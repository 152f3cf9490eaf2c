#pragma once

#include "ui/toolkit/window/WindowImplBase.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <memory>
#include <string>

class CCaptureDlg;
class CComboUI;
class CControlUI;
class CEditUI;
class COptionUI;
class CScreenCaptureProxy;
class CTabLayoutUI;

// The settings dialog ("CSettingDlg", skin "setting.xml"): output resolution (from the list or
// typed), how the capture frame follows it (free, locked, keeping the ratio), the microphone
// and local recording. Every change acts at once on the shared records, the capture proxy and
// the capture frame; there is no apply step.
//
// The main window creates it after a login when none exists (non-modal) and from its settings
// button (modal). Building it selects the stored choices, which runs the handlers below, so those
// choices reach the proxy and the frame. The owner deletes the object; the dialog only closes
// its window. User interface thread only.
class CSettingDlg : public WindowImplBase {
public:
    // WM_USER + 3: posted to itself for a resolution over the account's largest.
    static constexpr UINT kOutOfRangeMessage = WM_USER + 3;
    // The manual width and height never go over these.
    static constexpr int kMaxManualWidth = 1920;
    static constexpr int kMaxManualHeight = 1080;
    // Smaller output sizes are no picture.
    static constexpr int kMinManualSize = 16;

    // Reads the account's recording settings ([UserConfig] of its account file).
    CSettingDlg(std::shared_ptr<CScreenCaptureProxy> proxy, CCaptureDlg* captureDlg);
    // Writes them back.
    ~CSettingDlg() override;

    void Notify(TNotifyUI& msg) override;

    // For tests.
    bool IsLocked() const { return m_bLock; }
    int ManualWidth() const { return m_manualWidth; }
    int ManualHeight() const { return m_manualHeight; }

protected:
    std::u16string GetWindowClassName() const override { return u"CSettingDlg"; }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"setting.xml"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    const CNotifyMap* GetNotifyMap() const override;

    // Notification map handlers.
    void OnSelectChanged(TNotifyUI& msg);
    void OnItemSelect(TNotifyUI& msg);
    void OnTextChanged(TNotifyUI& msg);
    void OnKillFocus(TNotifyUI& msg);

private:
    static const CNotifyMap* NotifyMap();
    void FindControls();
    void FillResolutionList();
    void FillMicrophoneList();
    void ShowTypedOutputSize(SIZE size);
    void ShowTip(CControlUI* button, const std::u16string& text);
    void PickRecordFolder();

    // Size modes of the capture frame.
    void OnLockSelectChanged(bool selected);
    void OnRatioSelectChanged(bool selected);
    void ApplyFreeMode();
    void ResizeCaptureFrame(int width, int height);
    void SetFrameSizingBorder(bool on);
    void ShowCaptureFrame();

    void StartRecording();
    void StopRecording();
    // The manual edits: digits only, from kMinManualSize to the smaller of the fixed limit
    // and the account's largest output size (when known).
    struct ManualValue {
        bool valid;
        int value;
        std::u16string reason; // why not, after "宽度" or "高度"
    };
    static int ManualLimit(int fixedLimit, int roomLimit);
    static ManualValue ReadManualValue(const CEditUI* edit, int limit);
    void ApplyManualSize();

    std::shared_ptr<CScreenCaptureProxy> m_proxy;
    CCaptureDlg* m_captureDlg; // not owned: the main window's capture frame
    bool m_bLock = false;
    int m_manualWidth = 480;
    int m_manualHeight = 360;

    CControlUI* m_closeBtn = nullptr;
    CControlUI* m_confirmBtn = nullptr;
    CControlUI* m_manTip = nullptr;
    CControlUI* m_lockTip = nullptr;
    CControlUI* m_ratioTip = nullptr;
    CControlUI* m_manualReason = nullptr;
    COptionUI* m_sysSetting = nullptr;
    COptionUI* m_manSetting = nullptr;
    CComboUI* m_resolutionList = nullptr;
    CControlUI* m_resolutionContainer = nullptr;
    CEditUI* m_widthEdit = nullptr;
    CEditUI* m_heightEdit = nullptr;
    COptionUI* m_lockResolution = nullptr;
    COptionUI* m_ratioResolution = nullptr;
    CComboUI* m_audioDevList = nullptr;
    COptionUI* m_recoderOption = nullptr;
    CEditUI* m_recoderPathEdit = nullptr;
    CControlUI* m_recoderPathBtn = nullptr;
    CTabLayoutUI* m_tabSwitch = nullptr;
    CControlUI* m_recoderTab = nullptr;
};
