#pragma once

#include "account/ILoginOwner.h"
#include "platform/IGlobalHotKey.h"
#include "publish/CScreenCaptureProxy.h"
#include "publish/SourceKind.h"
#include "tally/ITallyNotify.h"
#include "tally/TallyLightMailbox.h"
#include "ui/main/AnotherStart.h"
#include "ui/dialogs/CCaptureDlg.h"
#include "ui/dialogs/ICaptureSourceOwner.h"
#include "ui/toolkit/skin/CStdStringPtrMap.h"
#include "ui/toolkit/shell/ShellNotifyIcon.h"
#include "ui/toolkit/window/WindowImplBase.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CButtonUI;
class CCameraDevWnd;
class CTallyClient;
class CControlUI;
class CGuidanceDlg;
class CLabelUI;
class CLoginWnd;
class COptionUI;
class CSettingDlg;
class CSliderUI;
class CTabLayoutUI;
class CWndUI;
class IDesktopMetrics;

// The application's frame window ("PubMainWnd", skin "MainWnd.xml"). It owns the login window,
// the capture frame, the guidance overlay and, after each login, the capture proxy; it
// dispatches the presenter's commands, shows the broadcast state (button, status and notice
// lines, clock) and receives the messages the other windows and the proxy send.
//
// Threads: everything runs on the user interface thread except OnPublishStatus, which the
// proxy calls on the engine's callback thread; it only posts the status to this window.
class CMainWnd : public WindowImplBase,
                 public CCaptureDlg::CCaptureNotify,
                 public CScreenCaptureProxy::ScreenCaptureProxyNotify,
                 public ILoginOwner,
                 public ITallyNotify,
                 public ICaptureSourceOwner {
public:
    // Private message carrying a status string (lParam: std::string*, freed by the receiver).
    static constexpr UINT UM_PUBLISH_STATUS = WM_APP + 100;
    // Private messages of the tally client, wParam the client's generation: a status line
    // (lParam: TallyText*, freed by the receiver), light states (lParam: TallyLightStatus*,
    // freed by the receiver) and a lost broker connection.
    static constexpr UINT UM_TALLY_STATUS = WM_APP + 101;
    static constexpr UINT UM_TALLY_LIGHTS = WM_APP + 102;
    static constexpr UINT UM_TALLY_LOST = WM_APP + 103;
    // A later start of the program handed its command line over (lParam: AnotherStart*,
    // freed by the receiver).
    static constexpr UINT UM_ANOTHER_START = WM_APP + 104;
    static constexpr UINT_PTR kClockTimer = 2;
    static constexpr DWORD kStatusGreen = 0xFF00FF00;
    static constexpr DWORD kNoticeRed = 0xFFF13B3B;
    static constexpr const char16_t* kConnectFailedNotice = u"连接服务器失败，请检测网络或防火墙设置";
    static constexpr const char16_t* kCameraFailedNotice = u"视频设备启动错误";

    CMainWnd();
    ~CMainWnd() override;

    // Called by the login window once a login has completed (UI thread).
    void OnLoginSuccess() override;
    void LoginFromCommandLine(const std::string& account, const std::string& password);
    // A later start's request (CMainWndAnotherStart.cpp): the window comes to the front; a
    // link logs in with its account, the current one logged out first while idle and the
    // link refused with a message while live; or the local recording option switches.
    void OnAnotherStart(const AnotherStart& start);
    // What Shift+F11 does: the account's local recording option on or off.
    void ToggleLocalRecord();
    bool IsLoggedIn() const { return m_proxy != nullptr; }
    void LoadAudioOptions();
    void ApplyAudioOptions();
    void ShowAccountName();

    // Publish status (CMainWndStatus.cpp).
    void ToggleBroadcast();
    void StopBroadcast();
    void ShowNotice(const std::u16string& text);
    // Clears the red notice line when it shows `text`, or whatever it shows when `text` is "".
    void ClearNotice(const std::u16string& text = {});
    // Engine callback thread.
    void OnPublishStatus(const char* status) override;

    // Sources (CMainWndSources.cpp).
    void SwitchSource(SourceKind kind) override;
    // "640x360" and the like, or "全屏" for the whole monitor.
    void SetCaptureResolution(const std::u16string& text) override;
    void OnCaptureRectChanged(const RECT* rect) override;
    // The media file list: at most one file, the last chosen (ANSI text).
    const std::vector<std::string>& MediaFiles() const { return m_mediaFiles; }
    // The latest camera dialog (null before the first).
    CCameraDevWnd* CameraDialog() const;

    // Tray, hot key, menus and tally lights (CMainWndTray.cpp).
    // MQTT threads (the tally client).
    void OnTallyStatusText(const std::u16string& text, uint32_t argb) override;
    void OnTallyLightStatus(const TallyLightStatus& status) override;
    void OnTallyConnectionLost() override;
    // UI thread, while starting the tally client.
    void OnTallyCreateFailed(const std::u16string& text) override;
    // UI thread: the programme light (red) when a programme state is "ON", else the preview
    // light (green) when a preview state is, else both grey; the tray icon follows.
    void ShowTallyLights(const std::string& pvwVideo, const std::string& pvwAudio,
                         const std::string& pgmVideo, const std::string& pgmAudio);
    // NIM_MODIFY: icon 135 for state 0 (preview), 137 for 1 (programme), 108 otherwise.
    void SetTrayIcon(int state);
    // WM_HOTKEY's identifier for Shift+F11.
    WPARAM HotKeyId() const { return m_hotKeyId; }
    bool HasTallyClient() const;

    // For the dialogs that act through the main window, and for tests.
    std::shared_ptr<CScreenCaptureProxy> Proxy() const override { return m_proxy; }
    bool IsBroadcasting() const { return m_broadcasting; }
    bool IsWholeScreen() const { return m_wholeScreen; }
    bool IsTopmost() const { return m_topmost; }
    SourceKind CurrentSource() const { return m_source; }
    int Seconds() const { return m_seconds; }
    // The account's largest output size, remembered at login for the settings dialog.
    SIZE MaxVideoSize() const { return SIZE{m_maxVideoWidth, m_maxVideoHeight}; }
    CCaptureDlg* CaptureDlg() const { return m_captureDlg.get(); }
    CGuidanceDlg* GuidanceDlg() const { return m_guidanceDlg.get(); }
    CLoginWnd* LoginWnd() const { return m_loginWnd.get(); }
    CSettingDlg* SettingDlg() const { return m_settingDlg.get(); }
    // Tests give a fixed desktop for the capture frame's ratio drag; by default the display's.
    void SetDesktopMetrics(const IDesktopMetrics* desktop);

    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const std::u16string& className) override;

protected:
    std::u16string GetWindowClassName() const override { return u"PubMainWnd"; }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;
    std::u16string GetSkinFile() override { return u"MainWnd.xml"; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    const CNotifyMap* GetNotifyMap() const override;

    // Notification map handlers.
    void OnSelectChanged(TNotifyUI& msg);
    void OnItemClick(TNotifyUI& msg);
    void OnItemSelect(TNotifyUI& msg);
    void OnValueChanged(TNotifyUI& msg);

private:
    // Controls and commands (CMainWnd.cpp).
    static const CNotifyMap* NotifyMap();
    void FindControls();
    void CreateOwnedWindows();
    void PreparePublisher();
    void ConfirmExit();
    void ConfirmSwitchAccount();
    void ToggleTopmost();
    void ReassertTopmost();
    void SwitchAccount();

    // Publish status (CMainWndStatus.cpp). UI thread side of OnPublishStatus.
    void StopEngine();
    void ShowIdleMedia(bool idle);
    void HandlePublishStatus(const std::string& status);
    void OnConnectSuccess();
    void OnConnectClosed();
    void OnCameraFailed();
    // A recording chosen in the settings runs while the broadcast does.
    void StartLocalRecording();
    // The red mark beside the clock while a file is being written.
    void ShowRecordingMark();
    void ShowStatus(const std::u16string& text, DWORD argb = kStatusGreen);
    void OnPublishClock();
    void OnEngineEvent(WPARAM kind, LPARAM data);
    void OnConnectionClosedEvent();
    void OnEventText(const char* text);
    // The reconnecting notice: shown, and renewed every second, from the moment the engine
    // judges the link dead until media flows again.
    void ShowOutage();
    void EndOutage();
    void SetStartButton(const std::u16string& background, const std::u16string& hot,
                        const std::u16string& name);

    // Sources (CMainWndSources.cpp).
    HWND MediaWindow() const;
    // The share menu's "windowsWnd" (screen share dialog) and "software" (window share dialog).
    void OpenCapResSelectDlg();
    void OpenCapSoftDlg();
    void OpenMediaFile();
    void OpenCameraDialog();
    // A source tab chosen in the sidebar is a source choice: the last one chosen goes on air.
    void ChooseSourceTab(const std::u16string& name);
    bool SwitchToMediaFile();
    // A file that cannot play leaves the previous source on air (the desktop when the file was
    // chosen before connecting) and shows the failure until the next switch.
    void FallBackFromFile();
    // The engine's media file reached its end: it starts over while the file is the source.
    void RestartMediaFile();
    // After a login: 640x360 the first time; later the frame, or the whole monitor, as it was.
    void ApplyCaptureAreaAtLogin();
    // Shows the frame and reports its rectangle, also when its size and place are unchanged.
    void ShowCaptureFrame();

    // Tray, hot key, menus and tally lights (CMainWndTray.cpp).
    void RegisterHotKey();
    void UnregisterHotKey();
    bool OnHotKey(WPARAM id);
    void BringToFront();
    NOTIFYICONDATAW TrayIconRecord(int iconResource) const;
    bool AddTrayIcon();
    void RemoveTrayIcon();
    void FlipToolWindow();
    void HideToTray();
    void OnTrayNotify(LPARAM mouseMessage);
    void ShowShareMenu();
    void OnMenuClick(WPARAM item);
    void StartTallyLights();
    void StopTallyLights();
    bool IsCurrentTally(WPARAM generation) const { return generation == m_tallyGeneration; }
    void ShowTallyStatus(WPARAM generation, LPARAM data);
    void ShowPostedTallyLights();
    void ShowTallyLightsUnknown(WPARAM generation);

    // Settings (CMainWndSettings.cpp).
    // The non-modal dialog of the first login after start-up or an account switch.
    void CreateSettingsDialog();
    // The settings button: the modal dialog while idle, a message box while live.
    void OpenSettings();
    // Before an account switch: the dialog belongs to the account and proxy that go.
    void DiscardSettingsDialog();
    // Replaces the dialog with a new one, centred over this window and not yet shown.
    void NewSettingsDialog();

    std::unique_ptr<CSettingDlg> m_settingDlg;

    std::unique_ptr<CLoginWnd> m_loginWnd;
    std::unique_ptr<CCaptureDlg> m_captureDlg;
    std::unique_ptr<CGuidanceDlg> m_guidanceDlg;
    // The camera dialogs opened (closed ones are dropped at the next opening); the last is the
    // latest.
    std::vector<std::unique_ptr<CCameraDevWnd>> m_cameraDlgs;
    std::vector<std::string> m_mediaFiles;
    std::shared_ptr<CScreenCaptureProxy> m_proxy;
    std::unique_ptr<CTallyClient> m_tally;
    std::unique_ptr<IGlobalHotKey> m_hotKey;
    WPARAM m_hotKeyId = 0;
    CStdStringPtrMap m_menuChecks{83};
    // Counts the tally clients started and stopped; a posted tally message of an earlier
    // client is dropped. Written on the UI thread while no client runs.
    std::atomic<WPARAM> m_tallyGeneration{0};
    TallyLightMailbox m_tallyLights; // a flood of light messages waits here as one
    bool m_noTraySaid = false;
    std::atomic<HWND> m_self{nullptr}; // read by the engine thread to post statuses
    const IDesktopMetrics* m_desktop;

    CControlUI* m_closeBtn = nullptr;
    CControlUI* m_minBtn = nullptr;
    CControlUI* m_settingBtn = nullptr;
    CControlUI* m_alterAccountBtn = nullptr;
    CButtonUI* m_headmostBtn = nullptr;
    CControlUI* m_cameraBtn = nullptr;
    CControlUI* m_shareDeskBtn = nullptr;
    CControlUI* m_mediaBtn = nullptr;
    CButtonUI* m_startPubBtn = nullptr;
    CLabelUI* m_pubTimeLabel = nullptr;
    CControlUI* m_recordLabel = nullptr;
    CSliderUI* m_volumeSlider = nullptr;
    CControlUI* m_volumeLabel = nullptr;
    COptionUI* m_nsOpen = nullptr;
    COptionUI* m_nsClose = nullptr;
    COptionUI* m_mixOpen = nullptr;
    COptionUI* m_mixClose = nullptr;
    CWndUI* m_wndMedia = nullptr;
    CControlUI* m_labeContainer = nullptr;
    CLabelUI* m_pubMsgLabel = nullptr;
    CLabelUI* m_pubMsgLabelDown = nullptr;
    CControlUI* m_userNameLabel = nullptr;
    CControlUI* m_pvwStatusLabel = nullptr;
    CControlUI* m_pgmStateLabel = nullptr;

    bool m_broadcasting = false;
    bool m_wholeScreen = false;
    bool m_topmost = false;
    bool m_reasserting = false; // SetWindowPos below raises WM_STYLECHANGED again
    int m_seconds = 0;
    int m_outageSeconds = -1;      // -1: no outage
    std::u16string m_outageNotice; // the notice line's text while it shows the outage
    SourceKind m_source = SourceKind::Desktop;
    bool m_fileFailureShown = false;
    // Why the server's certificate was refused: the failure notice names it.
    std::u16string m_tlsNotice;
    // The connection failure now shown: it leaves when connected again.
    std::u16string m_failedNotice;
    bool m_loggedInBefore = false;
    bool m_hasMicrophone = false;
    int m_maxVideoWidth = 0;
    int m_maxVideoHeight = 0;
};
