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
#include "telemetry/CSystemMonitor.h"
#include "telemetry/CUsageReporter.h"
#include "telemetry/PublishRecord.h"
#include "ui/dialogs/CExitAccountDlg.h"
#include "ui/dialogs/CExitDlg.h"
#include "ui/dialogs/CGuidanceDlg.h"
#include "ui/main/CMesageBoxUI.h"
#include "ui/main/PublishTexts.h"
#include "ui/toolkit/CButtonUI.h"
#include "ui/toolkit/CLabelUI.h"
#include "ui/toolkit/COptionUI.h"
#include "ui/toolkit/CSliderUI.h"
#include "ui/toolkit/CTabLayoutUI.h"
#include "ui/toolkit/CWndUI.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/WinApi.h"
#include "ui/toolkit/WindowMessages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <json/json.h>
#include <memory>

namespace {

// WM_COMMAND identifier that closes the program like the close button.
constexpr WPARAM kCommandClose = 4;

// The capture frame's outer size for a capture area of W x H: the border on both sides and
// the caption above.
constexpr int kFrameExtraWidth = 6;
constexpr int kFrameExtraHeight = 37;

struct TallyText {
    std::u16string text;
    DWORD argb;
};

// Texts the record keeps: 259 bytes, as the collection service expects.
constexpr std::size_t kRecordTextMax = 259;

std::u16string Lower(std::u16string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t c) {
        return c < 128 ? static_cast<char16_t>(std::tolower(static_cast<int>(c))) : c;
    });
    return text;
}

} // namespace

CMainWnd::CMainWnd() : m_desktop(&DisplayDesktopMetrics()) {
    InstallCrashHandler();
    TheUserSettings().LoadSettings(UserConfigPath());
}

CMainWnd::~CMainWnd() {
    m_self = nullptr; // statuses that still come in are dropped
    TheUserSettings().SaveSettings(UserConfigPath());
    if (m_broadcasting && m_proxy != nullptr) {
        StopBroadcast();
        // The engine's closing reports find no window any more (m_self is null): record the
        // broadcast and tell the crash reporter that none is live here instead.
        OnConnectionClosedEvent();
        SetDumpStatus("NoPub");
    }
    m_loginWnd.reset();
    m_captureDlg.reset();
    m_guidanceDlg.reset();
    m_tally.reset(); // no tally callback runs once this returns
    RemoveTrayIcon();
    // Last: the engine may still call this object while the proxy goes (Release waits for its
    // threads), and this object is whole until the end of this body.
    m_proxy.reset();
}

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
    m_self = GetHWND();
    ::SetWindowLong(GetHWND(), GWL_STYLE,
                    static_cast<LONG>(static_cast<DWORD>(::GetWindowLong(GetHWND(), GWL_STYLE)) &
                                      WS_THICKFRAME));
    FindControls();
    RegisterHotKey();
    CreateOwnedWindows();
}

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
    m_loginWnd = std::make_unique<CLoginWnd>(*this);
    m_loginWnd->Create(nullptr, u"登录", UI_WNDSTYLE_FRAME, 0);
    m_loginWnd->CenterWindow();
    m_loginWnd->ShowWindow(true, true);

    m_captureDlg = std::make_unique<CCaptureDlg>(this);
    m_captureDlg->SetDesktopMetrics(m_desktop);
    m_captureDlg->Create(nullptr, u"CaptureDlg", UI_WNDSTYLE_FRAME, 0);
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

HWND CMainWnd::MediaWindow() const {
    return m_wndMedia != nullptr ? m_wndMedia->GetHostedWindow() : nullptr;
}

void CMainWnd::LoginFromCommandLine(const std::string& account, const std::string& password) {
    if (m_loginWnd != nullptr) {
        m_loginWnd->LoginWithDigest(account, password);
    }
}

void CMainWnd::OnLoginSuccess() {
    ShowWindow(true, true);
    m_maxVideoWidth = TheVideoParam().MaxVDWidth;
    m_maxVideoHeight = TheVideoParam().MaxVDHeight;
    PreparePublisher();

    m_captureDlg->ShowAndNotify();
    ::SetWindowPos(m_captureDlg->GetHWND(), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetCaptureResolution(u"640x360");

    VideoParam& room = TheVideoParam();
    room.LoadUntip(room.AccountFile());
    if (room.Untip == 0 && ::IsWindow(m_guidanceDlg->GetHWND())) {
        RECT frame;
        ::GetWindowRect(GetHWND(), &frame);
        ::MoveWindow(m_guidanceDlg->GetHWND(), frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, false);
        m_guidanceDlg->ShowWindow(true, false);
        m_guidanceDlg->SetShown(true);
    }

    LoadAudioOptions();
    if (m_tally == nullptr) {
        m_tally = std::make_unique<CTallyClient>(*this);
    }
    m_tally->StartTallyClient();
    AddTrayIcon();
    WriteCrashContext();
}

void CMainWnd::PreparePublisher() {
    if (m_broadcasting) {
        StopBroadcast();
        m_broadcasting = false;
    }
    if (m_proxy == nullptr) {
        m_proxy = std::make_shared<CScreenCaptureProxy>(this);
        m_proxy->Init(m_captureDlg->GetHWND(), MediaWindow());
        m_captureDlg->SetProxy(m_proxy);
        if (!m_proxy->MicrophoneNames().empty()) {
            m_hasMicrophone = true;
        }
    }
}

// Stops a running file source and the broadcast; the engine confirms with "Closed".
void CMainWnd::StopEngine() {
    IRtmpPublishManager* engine = m_proxy->Engine();
    if (engine == nullptr) {
        return;
    }
    if (m_proxy->CurrentSource() == SourceKind::File) {
        engine->StopFile();
    }
    engine->Stop();
}

void CMainWnd::ShowIdleMedia(bool idle) {
    if (m_labeContainer != nullptr) {
        m_labeContainer->SetVisible(idle);
    }
    if (m_wndMedia != nullptr) {
        m_wndMedia->SetVisible(!idle);
    }
}

void CMainWnd::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) {
        WindowImplBase::OnClick(msg);
        return;
    }
    if (sender == m_minBtn) {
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
    dialog->Create(GetHWND(), u"EDLG", UI_WNDSTYLE_DIALOG, 0);
    if (m_broadcasting) {
        dialog->SetQuestion(u"正在直播中，确定退出程序结束直播？");
    }
    dialog->CenterWindow();
    dialog->ShowModal();
}

void CMainWnd::ConfirmSwitchAccount() {
    auto* dialog = new CExitAccountDlg(GetHWND()); // deletes itself when its window is gone
    dialog->Create(GetHWND(), u"EDLG", UI_WNDSTYLE_DIALOG, 0);
    dialog->SetQuestion(m_broadcasting ? u"正在直播中，确定继续切换用户？" : u"确定继续切换用户？");
    dialog->CenterWindow();
    dialog->ShowModal();
}

void CMainWnd::OpenSettings() {
    if (!m_broadcasting) {
        return; // no settings dialog yet: only the refusal while live
    }
    auto* box = new CMesageBoxUI; // deletes itself when its window is gone
    box->Create(GetHWND(), u"Messagebox", UI_WNDSTYLE_DIALOG, 0);
    box->CenterWindow();
    box->ShowModal();
}

void CMainWnd::ToggleTopmost() {
    if (m_headmostBtn == nullptr) {
        return;
    }
    m_topmost = !m_topmost;
    ::SetWindowPos(GetHWND(), m_topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE);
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
    if (m_reasserting) {
        return;
    }
    m_reasserting = true;
    ::SetWindowPos(GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (!m_topmost) {
        ::SetWindowPos(GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    m_reasserting = false;
    if (m_guidanceDlg != nullptr) {
        m_guidanceDlg->Follow();
    }
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == u"selectchanged" && msg.pSender != nullptr) {
        static const std::pair<const char16_t*, int> kTabs[] = {
            {u"desk_tab", 0}, {u"camera_tab", 1}, {u"file_tab", 2}, {u"set_tab", 3}};
        const std::u16string name = Lower(msg.pSender->GetName());
        for (const auto& [tab, page] : kTabs) {
            if (name == tab) {
                if (auto* tabs = m_PaintManager.FindControlAs<CTabLayoutUI>(u"tab_switch")) {
                    tabs->SelectItem(page);
                }
            }
        }
        if (name == u"set_tab") {
            return;
        }
    }
    WindowImplBase::Notify(msg);
}

void CMainWnd::OnSelectChanged(TNotifyUI& msg) {
    // Only the option that became selected acts; its partner's deselection says nothing new.
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    if (option == nullptr || !option->IsSelected()) {
        return;
    }
    IRtmpPublishManager* engine = m_proxy != nullptr ? m_proxy->Engine() : nullptr;
    UserSettings& settings = TheUserSettings();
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
        m_proxy->Engine()->SetVolume(volume, volume < 1 || volume > 100);
    }
    TheUserSettings().VOLUME = volume;
    if (m_volumeLabel != nullptr) {
        m_volumeLabel->SetText(AnsiToUnicode(std::to_string(volume)));
    }
}

void CMainWnd::OnCaptureRectChanged(const RECT* rect) {
    if (m_proxy != nullptr && rect != nullptr) {
        m_proxy->UpdateCaptureRect(rect->left, rect->top, rect->right, rect->bottom);
    }
}

void CMainWnd::SwitchSource(SourceKind kind) {
    m_captureDlg->ShowWindow(false, false);
    m_fileFailureShown = false;
    switch (kind) {
    case SourceKind::Desktop:
        if (m_proxy != nullptr) {
            m_proxy->UseDesktop();
            if (m_proxy->Engine() != nullptr && m_proxy->Engine()->IsFullScreen()) {
                return;
            }
        }
        if (!m_wholeScreen) {
            m_captureDlg->ShowWindow(true, false);
        }
        break;
    case SourceKind::Camera:
        if (m_proxy != nullptr) {
            m_proxy->UseCamera(TheUserSettings().CamIndex);
        }
        break;
    case SourceKind::File:
        SwitchToMediaFile();
        break;
    }
    m_source = kind;
}

void CMainWnd::SetCaptureResolution(const std::u16string& text) {
    if (text == u"全屏") {
        if (m_proxy == nullptr) {
            return;
        }
        RECT monitor;
        if (!::GetMonitorRectFromWindow(m_captureDlg->GetHWND(), &monitor)) {
            return;
        }
        m_proxy->UpdateCaptureRect(monitor.left, monitor.top, monitor.right, monitor.bottom);
        m_captureDlg->ShowWindow(false, false);
        m_wholeScreen = true;
        return;
    }
    const std::string narrow = UnicodeToAnsi(text);
    int width = 0;
    int height = 0;
    char separator = 0;
    if (std::sscanf(narrow.c_str(), "%d%c%d", &width, &separator, &height) != 3 ||
        separator != 'x') {
        return;
    }
    m_captureDlg->ShowWindow(true, false);
    ::SetWindowPos(m_captureDlg->GetHWND(), nullptr, 0, 0, width + kFrameExtraWidth,
                   height + kFrameExtraHeight, SWP_NOMOVE | SWP_NOZORDER);
    m_wholeScreen = false;
}

void CMainWnd::SwitchAccount() {
    if (m_broadcasting) {
        StopBroadcast();
    }
    TheUsageReporter().SetADUin("");
    m_proxy.reset();
    if (m_loginWnd != nullptr) {
        m_loginWnd->ShowWindow(true, true);
    }
    m_captureDlg->ShowWindow(false, false);
    ShowWindow(false, false);
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    switch (msg) {
    case UM_PUBLISH_STATUS: {
        std::unique_ptr<std::string> status(reinterpret_cast<std::string*>(lParam));
        HandlePublishStatus(*status);
        bHandled = true;
        break;
    }
    case UM_TALLY_STATUS: {
        std::unique_ptr<TallyText> status(reinterpret_cast<TallyText*>(lParam));
        ShowStatus(status->text, status->argb);
        bHandled = true;
        break;
    }
    case UM_SWITCH_SOURCE:
        if (wParam >= static_cast<WPARAM>(SourceKind::Desktop) &&
            wParam <= static_cast<WPARAM>(SourceKind::Camera)) {
            SwitchSource(static_cast<SourceKind>(wParam));
        }
        break;
    case UM_ENGINE_EVENT:
        OnEngineEvent(wParam, lParam);
        bHandled = wParam == kEngineEventClosed;
        break;
    case UM_SWITCH_ACCOUNT:
        SwitchAccount();
        bHandled = true;
        break;
    case UM_MENU_CLICK:
        // No menus act yet; the item record is ours to free.
        CPaintManagerUI::DeletePtr(reinterpret_cast<MenuCmd*>(wParam));
        break;
    case WM_COMMAND:
        if (wParam == kCommandClose && m_closeBtn != nullptr) {
            m_PaintManager.SendNotify(m_closeBtn, u"click");
        }
        break;
    case WM_CLOSE:
        // A close request of the desktop asks like the close button; the window stays when
        // the presenter says no.
        if (m_closeBtn != nullptr) {
            m_PaintManager.SendNotify(m_closeBtn, u"click");
        }
        bHandled = true;
        break;
    case WM_TIMER:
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

// ---- Broadcast status ----

void CMainWnd::ToggleBroadcast() {
    if (m_proxy == nullptr) {
        return;
    }
    if (!m_hasMicrophone) {
        ShowNotice(u"没有音频设置,请插入麦克风");
        return;
    }
    if (!m_broadcasting) {
        if (m_proxy->StartPublish() < 0) {
            m_broadcasting = false;
        }
        return;
    }
    StopBroadcast();
}

void CMainWnd::StopBroadcast() {
    if (m_proxy != nullptr) {
        StopEngine();
    }
    ShowIdleMedia(true);
    m_seconds = 0;
}

void CMainWnd::OnPublishStatus(const char* status) {
    // Freed by the handler, or by the toolkit when the window is gone before it arrives.
    auto* copy = new std::string(status != nullptr ? status : "");
    ::PostMessage(m_self.load(), UM_PUBLISH_STATUS, 0, reinterpret_cast<LPARAM>(copy),
                  [copy] { delete copy; });
}

void CMainWnd::HandlePublishStatus(const std::string& status) {
    if (status == "NetConnection.Connect.Closed") {
        OnConnectClosed();
    } else if (status == "NetConnection.Connect.Success") {
        OnConnectSuccess();
    } else if (status == "NetConnection.Connect.Failed") {
        ShowNotice(u"连接服务器失败，请检测网络或防火墙设置");
    } else if (status == "NetStream.Publish.Start") {
        ApplyAudioOptions();
        SetDumpStatus("OnPub");
        ShowStatus(u"视频发布成功");
    } else if (status == "NetStream.Play.Start") {
        ShowStatus(u"视频发布成功");
    } else if (status == "Audio.Capture.Error") {
        ShowNotice(u"音频设备启动错误");
    } else if (status == "Video.Capture.Error") {
        ShowNotice(u"视频设备启动错误");
    } else if (status == "NetStream.Publish.PublisherExists") {
        ShowNotice(u"发布实例被占用");
    }
}

void CMainWnd::OnConnectClosed() {
    SetStartButton(u"images/开始直播01.png", u"images/开始直播02.png");
    m_seconds = 0;
    if (m_pubTimeLabel != nullptr) {
        m_pubTimeLabel->SetText(u"00:00:00");
    }
    ::KillTimer(GetHWND(), kClockTimer);
    ShowStatus(u"连接关闭");
    m_broadcasting = false;
    SetDumpStatus("NoPub");
}

void CMainWnd::OnConnectSuccess() {
    TheSystemMonitor().StartSampling();
    m_broadcasting = true;
    SetStartButton(u"images/结束直播01.png", u"images/结束直播02.png");
    ::SetTimer(GetHWND(), kClockTimer, 1000);
    ThePublishRecord().StartPubTime = static_cast<int32_t>(std::time(nullptr));
    if (m_source != SourceKind::Desktop) {
        SwitchSource(m_source); // a file or camera chosen before connecting
    }
    ShowIdleMedia(false);
    ShowStatus(u"连接成功");
}

void CMainWnd::SetStartButton(const std::u16string& background, const std::u16string& hot) {
    if (m_startPubBtn != nullptr) {
        m_startPubBtn->SetBkImage(background);
        m_startPubBtn->SetHotImage(hot);
    }
}

void CMainWnd::ShowStatus(const std::u16string& text, DWORD argb) {
    if (!m_fileFailureShown && m_pubMsgLabel != nullptr) {
        m_pubMsgLabel->SetText(text);
        m_pubMsgLabel->SetTextColor(argb);
    }
}

void CMainWnd::OnTallyStatusText(const std::u16string& text, uint32_t argb) {
    auto* copy = new TallyText{text, argb};
    ::PostMessage(m_self.load(), UM_TALLY_STATUS, 0, reinterpret_cast<LPARAM>(copy),
                  [copy] { delete copy; });
}

void CMainWnd::OnTallyLightStatus(const TallyLightStatus& /*status*/) {
    // No tally lights are shown yet.
}

void CMainWnd::OnTallyCreateFailed(const std::u16string& text) {
    ::MessageBox(nullptr, text, u"");
}

void CMainWnd::ShowNotice(const std::u16string& text) {
    if (m_pubMsgLabelDown != nullptr) {
        m_pubMsgLabelDown->SetText(text);
        m_pubMsgLabelDown->SetTextColor(kNoticeRed);
    }
}

void CMainWnd::OnPublishClock() {
    ++m_seconds;
    if (m_pubTimeLabel != nullptr) {
        m_pubTimeLabel->SetText(PublishClockText(m_seconds));
    }
}

void CMainWnd::OnEngineEvent(WPARAM kind, LPARAM data) {
    if (kind == kEngineEventClosed) {
        OnConnectionClosedEvent();
    } else if (kind == kEngineEventText) {
        std::unique_ptr<char[]> text(reinterpret_cast<char*>(data));
        if (text != nullptr) {
            OnEventText(text.get());
        }
    }
}

void CMainWnd::OnConnectionClosedEvent() {
    TheSystemMonitor().StopSampling();
    PublishRecord& record = ThePublishRecord();
    record.FinishPubTime = static_cast<int32_t>(std::time(nullptr));
    record.OutResolution = TheUserSettings().OUTRESOLUTION.substr(0, kRecordTextMax);
    const SystemFigures figures = TheSystemMonitor().TakeAverages();
    TheUsageReporter().PostPublishRecord(record, figures);
    record.MaxSendBuffSize = 0;
    record.ReconnTimes = 0;
}

void CMainWnd::OnEventText(const char* text) {
    Json::Value event;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* end = text + std::char_traits<char>::length(text);
    if (!reader->parse(text, end, &event, &errors) || !event.isObject()) {
        return;
    }
    const auto present = [&event](const char* key) {
        return event.isMember(key) && !event[key].isNull();
    };
    const auto number = [&event](const char* key) {
        return event[key].isConvertibleTo(Json::intValue) ? event[key].asInt() : 0;
    };
    PublishRecord& record = ThePublishRecord();
    if (present("cmd")) {
        if (m_proxy != nullptr && event["cmd"].isString() &&
            event["cmd"].asString() == "OnMtvCapturePlayComplete") {
            SwitchSource(SourceKind::File);
        }
    } else if (present("RtmpSerIP")) {
        if (event["RtmpSerIP"].isString()) {
            record.RtmpSerIP = event["RtmpSerIP"].asString().substr(0, kRecordTextMax);
        }
    } else if (present("DNSAnylzeTime")) {
        record.DNSAnylzeTime = number("DNSAnylzeTime");
    } else if (present("ConnUntilSuccessTime")) {
        record.ConnUntilSuccessTime = number("ConnUntilSuccessTime");
    } else if (present("ReconnTimes")) {
        ++record.ReconnTimes;
    } else if (present("MaxSendBuffSize")) {
        record.MaxSendBuffSize = std::max(record.MaxSendBuffSize, number("MaxSendBuffSize"));
    }
}

void CMainWnd::ShowAccountName() {
    if (m_userNameLabel == nullptr) {
        return;
    }
    const std::string& account = TheUserSettings().USERID;
    m_userNameLabel->SetText(AnsiToUnicode(ShortAccountName(account)));
    m_userNameLabel->SetToolTip(AnsiToUnicode(account));
}

void CMainWnd::LoadAudioOptions() {
    ShowAccountName();
    const UserSettings& settings = TheUserSettings();
    if (m_volumeSlider != nullptr) {
        m_volumeSlider->SetValue(settings.VOLUME);
    }
    if (m_mixOpen != nullptr && m_mixClose != nullptr) {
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
    if (m_volumeSlider != nullptr) {
        m_volumeSlider->SetValue(settings.VOLUME);
    }
    IRtmpPublishManager* engine = m_proxy != nullptr ? m_proxy->Engine() : nullptr;
    if (engine == nullptr) {
        return;
    }
    if (settings.AUDIOMIX != 0) {
        engine->EnableAudioMix(true);
    }
    if (settings.ANTINOISE != 0) {
        engine->EnableNoiseSuppression(true);
    }
}
