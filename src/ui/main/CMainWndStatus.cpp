// The main window's publish status: the start button, the status and notice lines, the clock,
// the engine's statuses and events, and the publish record at the end of a broadcast.
#include "account/VideoParam.h"
#include "config/UserSettings.h"
#include "crash/CrashHandler.h"
#include "net/TextHelpers.h"
#include "publish/EngineEventKinds.h"
#include "telemetry/CSystemMonitor.h"
#include "telemetry/CUsageReporter.h"
#include "telemetry/EngineEventText.h"
#include "telemetry/PublishRecord.h"
#include "telemetry/RecordText.h"
#include "ui/main/CMainWnd.h"
#include "ui/main/PublishTexts.h"
#include "ui/settings/RecordingPath.h"
#include "ui/toolkit/controls/CButtonUI.h"
#include "ui/toolkit/controls/CLabelUI.h"
#include "ui/toolkit/controls/CWndUI.h"
#include "ui/toolkit/window/WinApi.h"

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// The capture frame's place on the screen is not known (the program's windows native on a
// Wayland desktop, or a screen share's monitor without a place on the desktop): what is under
// the frame cannot be found, so the whole monitor is on air instead.
constexpr char16_t kWholeMonitorNotice[] = u"无法确定采集框在屏幕上的位置，正在直播整个显示器画面";

} // namespace

// Starting here only asks the proxy to publish. The flag, the button image and the clock follow
// later, when the engine's connection statuses reach OnConnectSuccess and OnConnectClosed.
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
    ClearNotice(); // what they reported ends with the broadcast
    ShowIdleMedia(true);
    m_seconds = 0;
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

// Touches no control, because it runs on the engine's thread: the text is copied to the heap and
// HandlePublishStatus acts on it later. A null status travels as an empty string, which matches no
// branch there.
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
        if (!m_failedNotice.empty()) { // connected again: the failure is over
            ClearNotice(m_failedNotice);
            m_failedNotice.clear();
        }
        m_tlsNotice.clear();
        OnConnectSuccess();
    } else if (status == "NetConnection.Connect.Failed") {
        m_failedNotice = m_tlsNotice.empty() ? std::u16string(kConnectFailedNotice) : m_tlsNotice;
        m_tlsNotice.clear();
        ShowNotice(m_failedNotice);
    } else if (status == "NetStream.Publish.Start") {
        ApplyAudioOptions();
        SetDumpStatus("OnPub");
        ShowStatus(u"视频发布成功");
        if (m_source == SourceKind::Desktop && !::AreWindowPositionsKnown()) {
            ShowNotice(kWholeMonitorNotice); // the proxy sends the whole screen instead
        }
    } else if (status == "NetStream.Play.Start") {
        ShowStatus(u"视频发布成功");
    } else if (status == "Audio.Capture.Error") {
        ShowNotice(u"音频设备启动错误");
    } else if (status == "Video.Capture.Error") {
        OnCameraFailed();
    } else if (status == "Video.Capture.WholeMonitor") {
        ShowNotice(kWholeMonitorNotice);
    } else if (status == "NetStream.Publish.PublisherExists") {
        ShowNotice(u"发布实例被占用");
    }
}

void CMainWnd::OnConnectClosed() {
    EndOutage();
    SetStartButton(u"images/开始直播01.png", u"images/开始直播02.png", u"开始直播");
    m_seconds = 0;
    if (m_pubTimeLabel != nullptr) {
        m_pubTimeLabel->SetText(u"00:00:00");
    }
    ::KillTimer(GetHWND(), kClockTimer);
    ShowStatus(u"连接关闭");
    m_broadcasting = false;
    if (m_proxy != nullptr) {
        m_proxy->StopRecord(); // a recording ends with its broadcast
    }
    ShowRecordingMark();
    SetDumpStatus("NoPub");
}

void CMainWnd::StartLocalRecording() {
    const UserSettings& settings = TheUserSettings();
    // The option is hidden for an account without local recording: nothing records unseen.
    if (m_proxy == nullptr || !settings.bRecording || TheVideoParam().ShowLocalRecord == 0) {
        return;
    }
    if (!PrepareRecordFolder(settings.RECORDPATH) ||
        !StartRecordingInto(*m_proxy, settings.RECORDPATH)) {
        ShowNotice(u"录制失败，本地录像已停止");
    }
    ShowRecordingMark();
}

void CMainWnd::ShowRecordingMark() {
    if (m_recordLabel != nullptr) {
        m_recordLabel->SetVisible(m_proxy != nullptr && m_proxy->IsRecording());
    }
}

void CMainWnd::OnConnectSuccess() {
    TheSystemMonitor().StartSampling();
    m_broadcasting = true;
    SetStartButton(u"images/结束直播01.png", u"images/结束直播02.png", u"结束直播");
    ::SetTimer(GetHWND(), kClockTimer, 1000);
    ThePublishRecord().StartPubTime = static_cast<int32_t>(std::time(nullptr));
    // The engine may still hold the source of an earlier broadcast: the one chosen last goes
    // on air, the desktop too.
    if (m_source == SourceKind::Desktop) {
        if (m_proxy != nullptr) {
            m_proxy->UseDesktop();
        }
    } else {
        SwitchSource(m_source);
    }
    ShowIdleMedia(false);
    ShowStatus(u"连接成功");
    StartLocalRecording();
}

void CMainWnd::SetStartButton(const std::u16string& background, const std::u16string& hot,
                              const std::u16string& name) {
    if (m_startPubBtn != nullptr) {
        m_startPubBtn->SetBkImage(background);
        m_startPubBtn->SetHotImage(hot);
        m_startPubBtn->SetAccessibleName(name); // a screen reader reads what the image says
    }
}

// While the file failure text stands on this label, every other status is dropped. SwitchSource
// lifts the block by clearing m_fileFailureShown.
void CMainWnd::ShowStatus(const std::u16string& text, DWORD argb) {
    if (!m_fileFailureShown && m_pubMsgLabel != nullptr) {
        m_pubMsgLabel->SetText(text);
        m_pubMsgLabel->SetTextColor(argb);
    }
}

// An empty text blanks the line, which is how ShowPostedTallyLights removes its own notice.
void CMainWnd::ShowNotice(const std::u16string& text) {
    if (m_pubMsgLabelDown != nullptr) {
        m_pubMsgLabelDown->SetText(text);
        m_pubMsgLabelDown->SetTextColor(kNoticeRed);
    }
}

void CMainWnd::ClearNotice(const std::u16string& text) {
    if (m_pubMsgLabelDown != nullptr && (text.empty() || m_pubMsgLabelDown->GetText() == text)) {
        m_pubMsgLabelDown->SetText(u"");
    }
}

// The engine could not open the camera and goes on with what it showed: the window shows that
// source too, and says why.
void CMainWnd::OnCameraFailed() {
    if (m_source == SourceKind::Camera) {
        SwitchSource(SourceKind::Desktop);
    }
    ShowNotice(kCameraFailedNotice);
}

void CMainWnd::OnPublishClock() {
    ++m_seconds;
    if (m_pubTimeLabel != nullptr) {
        m_pubTimeLabel->SetText(PublishClockText(m_seconds));
    }
    ShowRecordingMark(); // the settings dialog may have started or ended it
    if (m_outageSeconds >= 0) {
        ++m_outageSeconds;
        ShowOutage();
    }
}

void CMainWnd::ShowOutage() {
    m_outageNotice = OutageNoticeText(m_outageSeconds);
    ShowNotice(m_outageNotice);
    ShowStatus(u"正在重新连接");
}

void CMainWnd::EndOutage() {
    if (m_outageSeconds < 0) {
        return;
    }
    m_outageSeconds = -1;
    // Only the outage's own notice goes; a newer one (a device error) stays.
    if (!m_outageNotice.empty()) {
        ClearNotice(m_outageNotice);
    }
    m_outageNotice.clear();
}

// Only a text event carries memory in data. It is owned here from then on and released with
// delete[], so the sender must allocate it with new char[].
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

// Sampling stops before the averages are taken, so the figures cover the finished broadcast.
void CMainWnd::OnConnectionClosedEvent() {
    TheSystemMonitor().StopSampling();
    PublishRecord& record = ThePublishRecord();
    record.FinishPubTime = static_cast<int32_t>(std::time(nullptr));
    record.OutResolution = RecordText(TheUserSettings().OUTRESOLUTION);
    const SystemFigures figures = TheSystemMonitor().TakeAverages();
    TheUsageReporter().PostPublishRecord(record, figures);
    // Cleared only after the record has been posted, so that the next broadcast counts from zero.
    record.MaxSendBuffSize = 0;
    record.ReconnTimes = 0;
}

void CMainWnd::OnEventText(const char* text) {
    std::string reason;
    switch (ReadEngineEventText(text, ThePublishRecord(), &reason)) {
    case EngineEventAction::MediaFilePlayComplete:
        if (m_proxy != nullptr) {
            RestartMediaFile();
        }
        break;
    case EngineEventAction::Reconnecting:
        m_outageSeconds = 0;
        ShowOutage();
        break;
    case EngineEventAction::Reconnected:
        EndOutage();
        ShowStatus(u"视频发布成功");
        break;
    case EngineEventAction::RecordError:
        // The engine stopped recording (a full disk); the broadcast goes on.
        ShowNotice(u"录制失败，本地录像已停止");
        if (m_proxy != nullptr) {
            m_proxy->StopRecord();
        }
        ShowRecordingMark();
        break;
    case EngineEventAction::TlsRefused:
        m_tlsNotice = u"连接服务器失败，服务器证书未通过验证：" + AnsiToUnicode(reason);
        ShowNotice(m_tlsNotice);
        break;
    case EngineEventAction::DestinationDown:
        ShowNotice(u"附加推流地址连接失败：" + AnsiToUnicode(reason));
        break;
    case EngineEventAction::DestinationUp:
        ShowNotice(u"附加推流地址已恢复：" + AnsiToUnicode(reason));
        break;
    default:
        break;
    }
}
