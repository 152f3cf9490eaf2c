// The main window: construction, its controls and commands, and the messages it dispatches.
// The publish status, the sources, the tray and tally lights, and the settings live in the
// CMainWnd*.cpp files named after them.
#include "ui/main/CMainWnd.h"

#include "account/CLoginWnd.h"
#include "account/VideoParam.h"
#include "config/IDesktopMetrics.h"
#include "config/UserSettings.h"
#include "crash/CrashHandler.h"
#include "net/TextHelpers.h"
#include "platform/CXcbDesktopMetrics.h"
#include "publish/EngineEventKinds.h"
#include "tally/CTallyClient.h"
#include "telemetry/CUsageReporter.h"
#include "ui/dialogs/CCameraDevWnd.h"
#include "ui/dialogs/CExitAccountDlg.h"
#include "ui/dialogs/CExitDlg.h"
#include "ui/dialogs/CGuidanceDlg.h"
#include "ui/main/PublishTexts.h"
#include "ui/settings/CSettingDlg.h"
#include "ui/toolkit/controls/CButtonUI.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/controls/CSliderUI.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"
#include "ui/toolkit/controls/CWndUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <algorithm>
#include <memory>

namespace {

// WM_COMMAND identifier that closes the program like the close button.
constexpr WPARAM kCommandClose = 4;

void ShowVolumeNumber(CControlUI* label, int volume) {
    if (label != nullptr) {
        label->SetText(AnsiToUnicode(std::to_string(volume)));
    }
}

// Setting the slider's value sends no notification: the number beside it is set here too.
void ShowVolume(CSliderUI* slider, CControlUI* label, int volume) {
    if (slider != nullptr) {
        slider->SetValue(volume);
        // The number is read back from the slider, so the two agree whatever the slider made of
        // the given volume.
        ShowVolumeNumber(label, slider->GetValue());
    }
}

} // namespace

CMainWnd::CMainWnd() : m_desktop(&DisplayDesktopMetrics()) {
    // Installed before the settings are read, so that a crash while loading them is already
    // covered.
    InstallCrashHandler();
    TheUserSettings().LoadSettings(UserConfigPath());
}

CMainWnd::~CMainWnd() {
    m_self = nullptr; // statuses that still come in are dropped
    // Has to happen while the proxy still exists, which is why the proxy is released only at the
    // very end.
    if (m_broadcasting && m_proxy != nullptr) {
        StopBroadcast();
        // The engine's closing reports find no window any more (m_self is null): record the
        // broadcast and tell the crash reporter that none is live here instead.
        OnConnectionClosedEvent();
        SetDumpStatus("NoPub");
    }
    m_loginWnd.reset(); // joins a login worker that may still be writing the account
    // Saved after the login window is gone, so no login worker is still writing while the file is
    // made.
    TheUserSettings().SaveSettings(UserConfigPath());
    m_settingDlg.reset(); // it holds the proxy and points at the capture frame
    m_captureDlg.reset();
    m_guidanceDlg.reset();
    m_cameraDlgs.clear(); // they hold the proxy too
    m_tally.reset();      // no tally callback runs once this returns
    RemoveTrayIcon();
    // Last: the engine may still call this object while the proxy goes (Release waits for its
    // threads), and this object is whole until the end of this body.
    m_proxy.reset();
}

// Works before and after InitWindow: the stored pointer goes to a frame made later, and an
// existing frame is told at once. The object is not owned and must outlive both.
void CMainWnd::SetDesktopMetrics(const IDesktopMetrics* desktop) {
    m_desktop = desktop;
    if (m_captureDlg != nullptr) {
        m_captureDlg->SetDesktopMetrics(desktop);
    }
}

const CNotifyMap* CMainWnd::NotifyMap() {
    static const CNotifyMap map(&WindowImplBase::BaseNotifyMap,
                                {NotifyEntry(u"selectchanged", &CMainWnd::OnSelectChanged),
                                 NotifyEntry(u"itemclick", &CMainWnd::OnItemClick),
                                 NotifyEntry(u"itemselect", &CMainWnd::OnItemSelect),
                                 NotifyEntry(u"valuechanged", &CMainWnd::OnValueChanged)});
    return &map;
}

const CNotifyMap* CMainWnd::GetNotifyMap() const {
    return NotifyMap();
}

void CMainWnd::InitWindow() {
    // From here on there is a window for statuses to go to; the destructor clears the handle
    // again.
    m_self = GetHWND();
    ::SetWindowLong(GetHWND(), GWL_STYLE,
                    static_cast<LONG>(static_cast<DWORD>(::GetWindowLong(GetHWND(), GWL_STYLE)) &
                                      WS_THICKFRAME));
    // The controls come before the owned windows, so that anything those windows set off finds the
    // members filled in.
    FindControls();
    RegisterHotKey();
    CreateOwnedWindows();
}

// A control the skin does not have leaves its member null, so code using these members has to test
// them first, as the volume and account handlers do.
void CMainWnd::FindControls() {
    const auto find = [this](const char16_t* name) { return m_PaintManager.FindControl(name); };
    m_closeBtn = find(u"closebtn");
    m_minBtn = find(u"minbtn");
    m_settingBtn = find(u"setting");
    m_alterAccountBtn = find(u"alteraccount");
    m_headmostBtn = m_PaintManager.FindControlAs<CButtonUI>(u"headmost");
    m_cameraBtn = find(u"camedevBtn");
    m_shareDeskBtn = find(u"shareDeskBtn");
    m_mediaBtn = find(u"mediaBtn");
    m_startPubBtn = m_PaintManager.FindControlAs<CButtonUI>(u"startPubBtn");
    m_pubTimeLabel = m_PaintManager.FindControlAs<CLabelUI>(u"pubtimeLabel");
    m_recordLabel = find(u"recordLabel");
    m_volumeSlider = m_PaintManager.FindControlAs<CSliderUI>(u"slidervolume");
    m_volumeLabel = find(u"labelvolume");
    m_nsOpen = m_PaintManager.FindControlAs<COptionUI>(u"nsopen");
    m_nsClose = m_PaintManager.FindControlAs<COptionUI>(u"nsclose");
    m_mixOpen = m_PaintManager.FindControlAs<COptionUI>(u"mixopen");
    m_mixClose = m_PaintManager.FindControlAs<COptionUI>(u"mixclose");
    m_wndMedia = m_PaintManager.FindControlAs<CWndUI>(u"wndMedia");
    m_labeContainer = find(u"labeContainer");
    m_pubMsgLabel = m_PaintManager.FindControlAs<CLabelUI>(u"pubmsgLabel");
    m_pubMsgLabelDown = m_PaintManager.FindControlAs<CLabelUI>(u"pubmsgLabeldown");
    m_userNameLabel = find(u"usernameLabel");
    m_pvwStatusLabel = find(u"pvwstatuLabel");
    m_pgmStateLabel = find(u"pgmstateLabel");
}

void CMainWnd::CreateOwnedWindows() {
    // These windows are made once and reused: switching accounts hides the capture frame and shows
    // the login again instead of building new ones.
    m_loginWnd = std::make_unique<CLoginWnd>(*this);
    // Made hidden and shown once centred: mapped at the corner first, it would move under a
    // click aimed at it.
    m_loginWnd->Create(nullptr, u"登录", UI_WNDSTYLE_FRAME & ~WS_VISIBLE, 0);
    m_loginWnd->CenterWindow();
    m_loginWnd->ShowWindow(true, true);

    m_captureDlg = std::make_unique<CCaptureDlg>(this);
    // Given before Create, so that the frame never works with another desktop than this window
    // does.
    m_captureDlg->SetDesktopMetrics(m_desktop);
    // Made hidden rather than shown and hidden at once: a frame mapped for a moment may be
    // handed the keyboard by the window manager while the presenter types into the login.
    m_captureDlg->Create(nullptr, u"CaptureDlg", UI_WNDSTYLE_FRAME & ~WS_VISIBLE, 0);
    m_captureDlg->ShowWindow(false, false);

    m_guidanceDlg = std::make_unique<CGuidanceDlg>(GetHWND());
    m_guidanceDlg->Create(nullptr, u"GuidanceDlg", WS_POPUP, WS_EX_TOOLWINDOW);
    m_guidanceDlg->CenterWindow();
    m_guidanceDlg->ShowWindow(false, false);
    m_guidanceDlg->SetShown(false);
}

CControlUI* CMainWnd::CreateControl(const std::u16string& className) {
    return CWndUI::CreateMediaDisplay(className, m_PaintManager.GetPaintWindow());
}

void CMainWnd::LoginFromCommandLine(const std::string& account, const std::string& password) {
    // A request that comes before InitWindow has made the login window is dropped.
    if (m_loginWnd != nullptr) {
        m_loginWnd->LoginWithDigest(account, password);
    }
}

// Runs after each login, also one that follows SwitchAccount. The steps build on each other: the
// preview window and the size limits come first, then the proxy, then the capture frame and the
// settings dialog, which both work with that proxy.
void CMainWnd::OnLoginSuccess() {
    ShowWindow(true, true);
    if (m_wndMedia != nullptr) {
        // Must precede PreparePublisher, which hands the media window to the proxy's Init.
        m_wndMedia->RenewNativeWindow(); // the engine's preview goes into it
    }
    m_maxVideoWidth = TheVideoParam().MaxVDWidth;
    m_maxVideoHeight = TheVideoParam().MaxVDHeight;
    PreparePublisher();

    // The frame reports its rectangle to this window here even if it has not moved since the last
    // login, and by now there is a proxy to work with.
    m_captureDlg->ShowAndNotify();
    ::SetWindowPos(m_captureDlg->GetHWND(), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ApplyCaptureAreaAtLogin();
    CreateSettingsDialog();

    VideoParam& room = TheVideoParam();
    // Untip is read from this account's file before it is tested, since the value in memory may
    // belong to the account before.
    room.LoadUntip(room.AccountFile());
    // Once closed, the overlay's window is gone for the rest of the run, so a later login skips it
    // even when Untip is 0.
    if (room.Untip == 0 && ::IsWindow(m_guidanceDlg->GetHWND())) {
        RECT frame;
        ::GetWindowRect(GetHWND(), &frame);
        ::MoveWindow(m_guidanceDlg->GetHWND(), frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, false);
        m_guidanceDlg->ShowWindow(true, true); // a keyboard reaches it too
        // Set last: from now on Follow moves the overlay with this window.
        m_guidanceDlg->SetShown(true);
    }

    LoadAudioOptions();
    StartTallyLights();
    AddTrayIcon();
    WriteCrashContext();
}

// Leaves a proxy ready and no broadcast running. A proxy that is still there is kept;
// SwitchAccount drops it, so the login after a switch gets a new one.
void CMainWnd::PreparePublisher() {
    if (m_broadcasting) {
        StopBroadcast();
        m_broadcasting = false;
    }
    if (m_proxy == nullptr) {
        m_proxy = std::make_shared<CScreenCaptureProxy>(this);
        m_proxy->Init(m_captureDlg->GetHWND(), MediaWindow());
        // The frame only gets a weak reference; the share that counts stays in m_proxy.
        m_captureDlg->SetProxy(m_proxy);
        if (!m_proxy->MicrophoneNames().empty()) {
            m_hasMicrophone = true;
        }
    }
}

void CMainWnd::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    // Handled first because controls missing from the skin are null members and a null sender
    // would match one of them.
    if (sender == nullptr) {
        WindowImplBase::OnClick(msg);
        return;
    }
    if (sender == m_minBtn) {
        // Minimising and opening a file end here, while the buttons further down also pass the
        // click on to the base class.
        HideToTray();
        return;
    }
    if (sender == m_mediaBtn) {
        OpenMediaFile();
        return;
    }
    if (sender == m_closeBtn) {
        ConfirmExit();
    } else if (sender == m_settingBtn) {
        OpenSettings();
    } else if (sender == m_headmostBtn) {
        ToggleTopmost();
    } else if (sender == m_alterAccountBtn) {
        ConfirmSwitchAccount();
    } else if (sender == m_shareDeskBtn) {
        ShowShareMenu();
    } else if (sender == m_cameraBtn) {
        OpenCameraDialog();
    } else if (sender == m_startPubBtn) {
        ToggleBroadcast();
    }
    WindowImplBase::OnClick(msg);
}

void CMainWnd::ConfirmExit() {
    auto* dialog = new CExitDlg; // deletes itself when its window is gone
    // Create must come before SetQuestion, because the question label is only found while the
    // window is being created. ShowModal comes last: the dialog may have deleted itself when it
    // returns, so the pointer must not be used afterwards.
    dialog->Create(GetHWND(), u"EDLG", UI_WNDSTYLE_DIALOG, 0);
    // Without a broadcast the skin's own question stays.
    if (m_broadcasting) {
        dialog->SetQuestion(u"正在直播中，确定退出程序结束直播？");
    }
    dialog->CenterWindow();
    dialog->ShowModal();
}

void CMainWnd::ConfirmSwitchAccount() {
    auto* dialog = new CExitAccountDlg(GetHWND()); // deletes itself when its window is gone
    dialog->Create(GetHWND(), u"EDLG", UI_WNDSTYLE_DIALOG, 0);
    // Set in both cases, because the skin is shared with the exit dialog and its own text would
    // ask the wrong question.
    dialog->SetQuestion(m_broadcasting ? u"正在直播中，确定继续切换用户？" : u"确定继续切换用户？");
    dialog->CenterWindow();
    dialog->ShowModal();
}

void CMainWnd::ToggleTopmost() {
    // Without the button the state does not change either, so m_topmost and the button's look
    // cannot drift apart.
    if (m_headmostBtn == nullptr) {
        return;
    }
    m_topmost = !m_topmost;
    ::SetWindowPos(GetHWND(), m_topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE);
    // The button shows what the next click will do: while the window is topmost it offers to
    // cancel that.
    if (m_topmost) {
        m_headmostBtn->SetToolTip(u"取消置顶");
        m_headmostBtn->SetNormalImage(u"images/取消置顶.png");
        m_headmostBtn->SetHotImage(u"images/取消置顶02.png");
    } else {
        m_headmostBtn->SetToolTip(u"置顶");
        m_headmostBtn->SetNormalImage(u"images/置顶.png");
        m_headmostBtn->SetHotImage(u"images/置顶02.png");
    }
}

void CMainWnd::ReassertTopmost() {
    // SetWindowPos can itself send WM_STYLECHANGED, which leads back here; the flag stops that
    // from recursing.
    if (m_reasserting) {
        return;
    }
    m_reasserting = true;
    ::SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Going topmost and back raises the window once without keeping it above the others.
    if (!m_topmost) {
        ::SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    m_reasserting = false;
    if (m_guidanceDlg != nullptr) {
        // After this window has been raised the overlay would lie beneath it, so it is lifted
        // last.
        m_guidanceDlg->Follow();
    }
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == u"selectchanged" && msg.pSender != nullptr) {
        static const std::pair<const char16_t*, int> kTabs[] = {
            {u"desk_tab", 0}, {u"camera_tab", 1}, {u"file_tab", 2}, {u"set_tab", 3}};
        // Compared in lower case, so the skin may write the name in any case: "Camera_Tab" matches
        // "camera_tab" and opens page 1.
        const std::u16string name = LowerAscii(msg.pSender->GetName());
        for (const auto& [tab, page] : kTabs) {
            if (name == tab) {
                if (auto* tabs = m_PaintManager.FindControlAs<CTabLayoutUI>(u"tab_switch")) {
                    tabs->SelectItem(page);
                }
            }
        }
        // The settings tab only changes the page: it is not a source, and the notification goes no
        // further.
        if (name == u"set_tab") {
            return;
        }
        auto* option = dynamic_cast<COptionUI*>(msg.pSender);
        // Of the two options that change when a tab is clicked, only the newly selected one names
        // the source.
        if (option != nullptr && option->IsSelected()) {
            ChooseSourceTab(name);
        }
    }
    WindowImplBase::Notify(msg);
}

void CMainWnd::OnSelectChanged(TNotifyUI& msg) {
    // Only the option that became selected acts; its partner's deselection says nothing new.
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    // The cast turns a null sender and a sender that is no option into null, so both leave here.
    if (option == nullptr || !option->IsSelected()) {
        return;
    }
    IRtmpPublishManager* engine = m_proxy != nullptr ? m_proxy->Engine() : nullptr;
    UserSettings& settings = TheUserSettings();
    // Which one of the pair is selected gives the value: "nsclose" makes it false and stores
    // ANTINOISE 0. The setting is stored without an engine too, so a choice made before login is
    // not lost.
    if (option == m_nsOpen || option == m_nsClose) {
        const bool on = option == m_nsOpen;
        if (engine != nullptr) {
            engine->EnableNoiseSuppression(on);
        }
        settings.ANTINOISE = on ? 1 : 0;
    } else if (option == m_mixOpen || option == m_mixClose) {
        const bool on = option == m_mixOpen;
        if (engine != nullptr) {
            engine->EnableAudioMix(on);
        }
        settings.AUDIOMIX = on ? 1 : 0;
    }
}

void CMainWnd::OnItemClick(TNotifyUI& /*msg*/) {}

void CMainWnd::OnItemSelect(TNotifyUI& /*msg*/) {}

void CMainWnd::OnValueChanged(TNotifyUI& msg) {
    if (msg.pSender == nullptr || msg.pSender != m_volumeSlider) {
        return;
    }
    const int volume = m_volumeSlider->GetValue();
    if (m_proxy != nullptr && m_proxy->Engine() != nullptr) {
        // The second argument is true outside 1 to 100: a volume of 0 passes true, 50 passes
        // false.
        m_proxy->Engine()->SetVolume(volume, volume < 1 || volume > 100);
    }
    // Stored whether or not an engine took the volume, so LoadAudioOptions can restore the slider
    // from it.
    TheUserSettings().VOLUME = volume;
    ShowVolumeNumber(m_volumeLabel, volume);
}

// Takes the session down in order: the broadcast stops while the proxy is still there, then the
// settings dialog goes because it holds the proxy, then the tally client, and only then this
// window's own reference. The null proxy makes the next PreparePublisher build a new one.
void CMainWnd::SwitchAccount() {
    if (m_broadcasting) {
        StopBroadcast();
    }
    TheUsageReporter().SetADUin("");
    ClearNotice(); // they belong to the session that ends
    DiscardSettingsDialog();
    // The client reads this account's room; the next login starts one for its own.
    StopTallyLights();
    m_proxy.reset();
    // The login window appears before this one is hidden, so the program is never without a
    // visible window in between.
    if (m_loginWnd != nullptr) {
        m_loginWnd->ShowWindow(true, true);
    }
    m_captureDlg->ShowWindow(false, false);
    ShowWindow(false, false);
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    // A case that sets bHandled ends the message here; the others leave it false, so the toolkit
    // still gets to see the message.
    switch (msg) {
    case UM_PUBLISH_STATUS: {
        // The message owns a string from the heap: the sender gives it up when posting, and it is
        // freed at the end of this case. The pointer must not be null, as it is used without a
        // test.
        std::unique_ptr<std::string> status(reinterpret_cast<std::string*>(lParam));
        HandlePublishStatus(*status);
        bHandled = true;
        break;
    }
    case UM_TALLY_STATUS:
        ShowTallyStatus(wParam, lParam);
        bHandled = true;
        break;
    case UM_TALLY_LIGHTS:
        // The message is only a signal; neither of its parameters is passed on.
        ShowPostedTallyLights();
        bHandled = true;
        break;
    case UM_TALLY_LOST:
        ShowTallyLightsUnknown(wParam);
        bHandled = true;
        break;
    case UM_ANOTHER_START: {
        // Ownership passes with the message as for the publish status: the request is freed here
        // once it has been handled.
        std::unique_ptr<AnotherStart> start(reinterpret_cast<AnotherStart*>(lParam));
        OnAnotherStart(*start);
        bHandled = true;
        break;
    }
    case UM_TRAY_NOTIFY:
        OnTrayNotify(lParam);
        break;
    case WM_HOTKEY:
        bHandled = OnHotKey(wParam);
        break;
    case WM_DESTROY:
        // Undoes the registration made in InitWindow while the window handle still exists.
        UnregisterHotKey();
        break;
    case UM_SWITCH_SOURCE:
        // The number is checked before the cast. This takes Desktop as the lowest kind and Camera
        // as the highest; a kind added outside that range would be ignored here until the bounds
        // are changed.
        if (wParam >= static_cast<WPARAM>(SourceKind::Desktop) &&
            wParam <= static_cast<WPARAM>(SourceKind::Camera)) {
            SwitchSource(static_cast<SourceKind>(wParam));
        }
        break;
    case UM_ENGINE_EVENT:
        OnEngineEvent(wParam, lParam);
        // Only the closed event counts as handled; other engine events are acted on and then
        // passed along.
        bHandled = wParam == kEngineEventClosed;
        break;
    case UM_SWITCH_ACCOUNT:
        SwitchAccount();
        bHandled = true;
        break;
    case UM_MENU_CLICK:
        OnMenuClick(wParam);
        break;
    case WM_COMMAND:
        if (wParam == kCommandClose && m_closeBtn != nullptr) {
            // Sent as a click on the button, so the command goes through OnClick and asks the same
            // question.
            m_PaintManager.SendNotify(m_closeBtn, u"click");
        }
        break;
    case WM_CLOSE:
        // A close request of the desktop asks like the close button; the window stays when
        // the presenter says no.
        if (m_closeBtn != nullptr) {
            m_PaintManager.SendNotify(m_closeBtn, u"click");
        }
        // Set even without a close button, so the default handling does not destroy the window.
        bHandled = true;
        break;
    case WM_TIMER:
        // Other timers of this window are left to the toolkit.
        if (wParam == kClockTimer) {
            OnPublishClock();
        }
        break;
    case WM_SETFOCUS:
    case WM_STYLECHANGED:
        ReassertTopmost();
        break;
    default:
        break;
    }
    return 0;
}

void CMainWnd::ShowAccountName() {
    if (m_userNameLabel == nullptr) {
        return;
    }
    const std::string& account = TheUserSettings().USERID;
    // The label has the shortened name, the tooltip the full one.
    m_userNameLabel->SetText(AnsiToUnicode(ShortAccountName(account)));
    m_userNameLabel->SetToolTip(AnsiToUnicode(account));
}

void CMainWnd::LoadAudioOptions() {
    ShowAccountName();
    const UserSettings& settings = TheUserSettings();
    ShowVolume(m_volumeSlider, m_volumeLabel, settings.VOLUME);
    if (m_mixOpen != nullptr && m_mixClose != nullptr) {
        // Both options of the pair are set from the one value, so they cannot disagree: AUDIOMIX 1
        // selects "mixopen" and clears "mixclose".
        m_mixOpen->Selected(settings.AUDIOMIX != 0);
        m_mixClose->Selected(settings.AUDIOMIX == 0);
    }
    if (m_nsOpen != nullptr) {
        m_nsOpen->Selected(settings.ANTINOISE != 0);
    }
}

void CMainWnd::ApplyAudioOptions() {
    ShowAccountName();
    const UserSettings& settings = TheUserSettings();
    ShowVolume(m_volumeSlider, m_volumeLabel, settings.VOLUME);
    IRtmpPublishManager* engine = m_proxy != nullptr ? m_proxy->Engine() : nullptr;
    // The name and the volume above are shown in any case; only the switches need an engine.
    if (engine == nullptr) {
        return;
    }
    // Only switches that are on are sent: AUDIOMIX 1 with ANTINOISE 0 makes one call. This never
    // turns anything off in the engine; that happens in OnSelectChanged.
    if (settings.AUDIOMIX != 0) {
        engine->EnableAudioMix(true);
    }
    if (settings.ANTINOISE != 0) {
        engine->EnableNoiseSuppression(true);
    }
}
