#include "publish/CScreenCaptureProxy.h"

#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "config/NumberText.h"
#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/AppPaths.h"
#include "publish/CEngineLoader.h"
#include "publish/EngineEventKinds.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <array>
#include <cstring>
#include <json/json.h>
#include <utility>

namespace {

// Rate rule of the source switches; the start uses "quality > 0" instead (see StartPublish).
constexpr int kVariableRateQuality = 5;
// The capture frame's visible border, kept out of the picture on every side.
constexpr int kFrameInset = 3;

std::string StyledJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    return Json::writeString(builder, value) + "\n";
}

void SendJson(IRtmpPublishManager* engine, const Json::Value& command) {
    // The engine may answer into the buffer; nothing here reads the answer.
    std::array<char, 1024> reply{};
    // SendCommand takes the address of a pointer, so the buffer needs a named pointer variable.
    // The 1024 bytes are the minimum the engine interface demands for a reply.
    char* replyPointer = reply.data();
    engine->SendCommand(StyledJson(command).c_str(), &replyPointer);
}

// The publish host as a URL: a host that names its scheme ("rtmps://live.example.com") keeps
// it, any other takes the deployment's publish scheme.
std::string PublishUrl(const std::string& host) {
    if (host.find("://") != std::string::npos) {
        return host;
    }
    return AppSettings::Instance().PublishScheme() + "://" + host;
}

void SendTrust(IRtmpPublishManager* engine) {
    Json::Value command;
    command["cmd"] = "SetTlsCaFile";
    command["params"]["path"] = AppSettings::Instance().TlsCaFile();
    SendJson(engine, command);
}

// The deployment's further destinations, fed by the same encode as the room's own.
void SendExtraDestinations(IRtmpPublishManager* engine) {
    Json::Value command;
    command["cmd"] = "SetExtraDestinations";
    Json::Value& list = command["params"]["destinations"] = Json::Value(Json::arrayValue);
    for (const ExtraDestination& extra : AppSettings::Instance().ExtraDestinations()) {
        Json::Value entry;
        entry["url"] = extra.url;
        entry["stream"] = extra.stream;
        list.append(entry);
    }
    SendJson(engine, command);
}

} // namespace

CScreenCaptureProxy::CScreenCaptureProxy(ScreenCaptureProxyNotify* notify) : m_notify(notify) {
    SetDefaults();
}

// Stop can still lead to a "Closed" status, so OnStatus may run during this destructor and use
// m_notify. The notify object must therefore outlive the proxy.
CScreenCaptureProxy::~CScreenCaptureProxy() {
    if (m_engine != nullptr) {
        m_engine->Stop();
        // The engine would otherwise keep calling back into this freed object; Release waits
        // for its threads, so no callback runs after this line.
        m_engine->Release();
        m_engine = nullptr;
    }
}

void CScreenCaptureProxy::SetDefaults() {
    const AppSettings& settings = AppSettings::Instance();
    m_fullScreen = false;
    m_publishHost = settings.PublishHost();
    m_application = settings.PublishApplication();
    m_stream = settings.PublishStream();
    m_textOption = "1000";
    // Field order is fps, bit rate, key-frame interval in frames, quality. Here 30 frames at 5 fps
    // put a key frame every 6 seconds; the file (75 at 25) and camera (45 at 15) profiles give 3
    // seconds.
    m_desktop = {5, 0, 30, 0};
    m_file = {25, 500000, 75, 0};
    m_camera = {15, 400000, 45, 0};
    m_width = 640;
    m_height = 360;
    // LoadRoomParameters or SetOutputSize fills these in. StartPublish copies them over m_width
    // and m_height, so the 640 x 360 above does not survive a start.
    m_requestedWidth = 0;
    m_requestedHeight = 0;
    m_bFrameCount = 0;
    m_audioSampleRate = 44100;
    // The engine reads values below 1000 as kbit/s, so 32 means 32000 bit/s.
    m_audioBitRate = 32;
    m_audioChannels = 2;
    m_audioBitsPerSample = 16;
    m_audioVolume = 80;
    m_audioFlag = false;
    m_connected = false;
    m_cameraIndex = 0;
    m_micIndex = 0;
    m_source = SourceKind::Desktop;
    std::lock_guard lock(m_rectLock);
    m_captureRect = RECT{};
}

void CScreenCaptureProxy::Init(HWND captureWnd, HWND mediaWnd) {
    m_captureWnd = captureWnd;
    m_mediaWnd = mediaWnd;
    // No video source filter is registered first: the engine captures the screen itself.
    CreateEngine();
    if (m_engine != nullptr) {
        SendScreenCaptureSettings();
        SendCommand("SetBframeCount", "BframeCount", m_bFrameCount);
        SendCommand("SetVBRQuality", "Quality", m_desktop.quality);
        SendScreenCastSettings();
    }
    LoadRoomParameters();
}

void CScreenCaptureProxy::CreateEngine() {
    m_engine = CEngineLoader::Create(this);
    EnumDevices();
}

void CScreenCaptureProxy::EnumDevices() {
    if (m_engine == nullptr) {
        return;
    }
    // The engine's array is valid only until the next call of the same operation, hence the
    // copies. The old list is cleared first, so a failed query leaves it empty rather than stale.
    const auto copyNames = [](auto getDevices, std::vector<std::u16string>& into) {
        into.clear();
        const char16_t** names = nullptr;
        int32_t count = 0;
        if (!getDevices(&names, &count) || names == nullptr) {
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            // A null name still takes a slot, so that positions in this list stay equal to the
            // indexes SelectAudioDevice and SelectVideoDevice expect.
            into.emplace_back(names[i] != nullptr ? names[i] : u"");
        }
    };
    IRtmpPublishManager* engine = m_engine;
    copyNames([engine](const char16_t*** n, int32_t* c) { return engine->GetAudioDevices(n, c); },
              m_micNames);
    copyNames([engine](const char16_t*** n, int32_t* c) { return engine->GetVideoDevices(n, c); },
              m_cameraNames);
}

// Empty room strings keep the value already held, whereas the numbers are overwritten
// unconditionally.
void CScreenCaptureProxy::LoadRoomParameters() {
    const VideoParam& room = TheVideoParam();
    if (!room.strScheduleSvr.empty()) {
        m_publishHost = room.strScheduleSvr;
    }
    if (!room.PublishRoomInfo.empty()) {
        m_application = room.PublishRoomInfo;
    }
    if (!room.stream.empty()) {
        m_stream = room.stream;
    }
    // Checked last so that this address wins over strScheduleSvr when both are set.
    if (!room.strmqPubUrlPub.empty()) {
        m_publishHost = room.strmqPubUrlPub + room.strDomain;
    }
    m_desktop.fps = room.VDFPS;
    m_file.fps = room.VFFPS;
    m_camera.fps = room.VCFPS;
    m_desktop.bitRate = room.VDBitRate;
    m_file.bitRate = room.VFBitRate;
    m_camera.bitRate = room.VCBitRate;
    m_width = m_requestedWidth = room.VDWidth;
    m_height = m_requestedHeight = room.VDHeight;
    // Turns seconds into frames, so it must follow the fps assignments above: 15 fps with an
    // interval of 3 seconds gives 45.
    for (SourceProfile* profile : {&m_desktop, &m_file, &m_camera}) {
        profile->keyFrameInterval = ClampedProduct(profile->fps, room.VDIntervalSencond);
    }
    m_bFrameCount = room.BFrameCount;
    m_desktop.quality = room.Quality;
    m_file.quality = room.FQuality;
    m_camera.quality = room.CQuality;
    m_audioSampleRate = room.ADSampleRate;
    m_audioBitRate = room.ADBitRate;
    m_audioChannels = room.ADChannels;
    m_audioBitsPerSample = room.ADBitperSample;
}

int CScreenCaptureProxy::StartPublish() {
    if (m_application == "demo" && m_stream == "108") {
        return -1;
    }
    m_desktop.keyFrameInterval = ClampedProduct(m_desktop.fps, 3);
    if (m_engine == nullptr) {
        CreateEngine();
    }
    if (m_engine == nullptr) {
        return 0;
    }
    if (m_cameraIndex >= 0) {
        m_engine->SelectVideoDevice(m_cameraIndex);
    }
    if (m_micIndex >= 0) {
        m_engine->SelectAudioDevice(m_micIndex);
    }
    m_width = m_requestedWidth;
    m_height = m_requestedHeight;
    VideoParam& room = TheVideoParam();
    if (!room.AccountFile().empty()) {
        room.LoadFromIni(room.AccountFile());
    }
    SendCommand("SetAbrQmin", "qMin", 0);

    const UserSettings& settings = TheUserSettings();
    m_audioVolume = settings.VOLUME;
    m_engine->EnableNoiseSuppression(settings.ANTINOISE != 0);
    m_engine->SetVolumeMagnify(settings.VOLMAGNIFY, 3);
    m_engine->SetAudioParams(m_audioSampleRate, m_audioChannels, m_audioBitsPerSample,
                             m_audioBitRate, m_audioVolume, m_audioFlag);
    const int bitRate = m_desktop.quality > 0 ? 0 : m_desktop.bitRate;
    m_engine->SetVideoParams(m_width, m_height, m_desktop.fps, bitRate,
                             GetNativeWindowId(m_mediaWnd), m_desktop.keyFrameInterval);
    const std::string url = PublishUrl(m_publishHost);
    SendTrust(m_engine);
    SendExtraDestinations(m_engine);
    m_engine->SetPublishUrl(url.c_str(), m_application.c_str(), m_stream.c_str());
    m_engine->SetTextOption(m_textOption.c_str());
    // The engine captures, previews and records from its start on, long before the
    // connection succeeds: its first picture must already be the presenter's region.
    ApplyCaptureRect();
    m_engine->Start();
    return 0;
}

int CScreenCaptureProxy::UseDesktop() {
    if (m_engine == nullptr) {
        return 0;
    }
    if (m_connected) {
        // This call also brings the engine back to the screen from a camera or a media file.
        m_engine->SetDesktopRate(m_desktop.fps, m_desktop.keyFrameInterval);
    }
    ApplyRate(m_desktop);
    m_source = SourceKind::Desktop;
    return 1;
}

// The switch result is not examined: m_source becomes Camera even if the device fails to open,
// which the engine reports as "Video.Capture.Error". The index is not stored here; SetCameraIndex
// does that.
int CScreenCaptureProxy::UseCamera(int cameraIndex) {
    if (m_engine == nullptr) {
        return 0;
    }
    if (m_connected) {
        m_engine->SwitchToCamera(cameraIndex, m_camera.fps, m_camera.keyFrameInterval);
    }
    ApplyRate(m_camera);
    m_source = SourceKind::Camera;
    return 1;
}

int CScreenCaptureProxy::UseFile(const std::u16string& path) {
    if (m_engine == nullptr) {
        return 0;
    }
    // Kept even when not connected, so that MediaFilePath can supply it when the source is applied
    // again.
    m_mediaFile = UnicodeToAnsi(path);
    if (m_connected) {
        m_engine->PlayFile(m_mediaFile.c_str(), m_file.fps, m_file.keyFrameInterval);
    }
    ApplyRate(m_file);
    m_source = SourceKind::File;
    return 1;
}

// Callers must have checked m_engine. Quality 23 sends (0, 23); quality 4 with a bit rate of
// 500000 sends (500000, 0).
void CScreenCaptureProxy::ApplyRate(const SourceProfile& profile) const {
    if (profile.quality >= kVariableRateQuality) {
        m_engine->SetVideoRate(0, profile.quality);
    } else {
        m_engine->SetVideoRate(profile.bitRate, 0);
    }
}

void CScreenCaptureProxy::UpdateCaptureRect(int left, int top, int right, int bottom) {
    if (m_engine != nullptr && m_engine->IsFullScreen()) {
        m_engine->SetFullScreen(false);
    }
    // A frame of 100, 100, 500, 400 becomes 103, 103, 497, 397, a picture of 394 x 294.
    const RECT inset{left + kFrameInset, top + kFrameInset, right - kFrameInset,
                     bottom - kFrameInset};
    // Sent under the lock, like ApplyCaptureRect on the engine's thread: whichever sends last
    // sends the newest rectangle, so a drag as the connection succeeds cannot leave the engine
    // on an older one.
    std::lock_guard lock(m_rectLock);
    if (inset == m_captureRect) {
        return;
    }
    m_captureRect = inset;
    SendCaptureRect(inset);
}

// Sends without comparing, because UpdateCaptureRect may have stored this rectangle before the
// connection existed and would then skip it as unchanged.
void CScreenCaptureProxy::ApplyCaptureRect() {
    std::lock_guard lock(m_rectLock);
    SendCaptureRect(m_captureRect);
}

RECT CScreenCaptureProxy::CaptureRect() const {
    std::lock_guard lock(m_rectLock);
    return m_captureRect;
}

void CScreenCaptureProxy::SendCaptureRect(const RECT& rect) const {
    if (!::AreWindowPositionsKnown()) {
        // The capture frame's place on the screen is not known: the whole screen goes out,
        // never a region cut at a wrong place (the main window says so).
        if (m_engine != nullptr && m_connected) {
            m_engine->SetCaptureRect(0, 0, 0, 0, 0);
        }
        return;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Not only while connected: the engine keeps the rectangle for the broadcast it starts.
    if (width > 0 && height > 0 && m_engine != nullptr) {
        m_engine->SetCaptureRect(0, width, height, rect.left, rect.top);
    }
}

void CScreenCaptureProxy::SetOutputSize(int width, int height, bool typed) {
    m_requestedWidth = width;
    m_requestedHeight = height;
    m_typedOutputSize = typed;
    if (!m_connected) {
        m_width = width;
        m_height = height;
    }
}

bool CScreenCaptureProxy::StartRecord(const std::u16string& path) {
    if (m_engine == nullptr) {
        return false;
    }
    if (m_recording) {
        return true;
    }
    m_engine->SetRecordFile(UnicodeToAnsi(path).c_str());
    m_recording = m_engine->EnableRecord(true);
    return m_recording;
}

void CScreenCaptureProxy::StopRecord() {
    if (m_recording && m_engine != nullptr) {
        m_engine->EnableRecord(false);
    }
    m_recording = false;
}

void CScreenCaptureProxy::SetWindowClosedPicture(bool black) const {
    if (m_engine == nullptr) {
        return;
    }
    Json::Value command;
    command["cmd"] = "WindowShareSettings";
    command["params"]["whenClosed"] = black ? "black" : "last";
    SendJson(m_engine, command);
}

void CScreenCaptureProxy::SendCommand(const char* cmd, const char* key, int value) const {
    if (m_engine == nullptr) {
        return;
    }
    Json::Value command;
    command["cmd"] = cmd;
    // Indexing creates the nested object, giving for example {"cmd": "SetAbrQmin", "params":
    // {"qMin": 0}}.
    command["params"][key] = value;
    SendJson(m_engine, command);
}

// Has no null check of its own; Init calls it only with an engine.
void CScreenCaptureProxy::SendScreenCaptureSettings() const {
    Json::Value command;
    command["cmd"] = "ScreenCaptureSettings";
    command["params"]["isFullScreen"] = m_fullScreen;
    command["params"]["isFollowCursor"] = false;
    SendJson(m_engine, command);
}

void CScreenCaptureProxy::SendScreenCastSettings() const {
    // On a Wayland desktop the presenter grants the screen share once; the grant is kept
    // with the account's files.
    Json::Value command;
    command["cmd"] = "ScreenCastSettings";
    command["params"]["restoreTokenFile"] = FilesDir() + "/screencast_token";
    SendJson(m_engine, command);
}

void CScreenCaptureProxy::PostEngineEvent(WPARAM kind, LPARAM data,
                                          std::function<void()> dropped) const {
    ::PostMessage(::GetParent(m_mediaWnd), UM_ENGINE_EVENT, kind, data, std::move(dropped));
}

bool CScreenCaptureProxy::OnStatus(int32_t /*code*/, const char* status) {
    if (status == nullptr || *status == '\0') {
        return false;
    }
    const std::string text = status;
    const bool success = text == "NetConnection.Connect.Success";
    // The receiver answers "Success" by re-applying a camera or file source, on its own
    // thread and at a moment of its choosing; a source switch only moves the engine while
    // connected, so the flag must already hold when the status goes on.
    if (success) {
        m_connected = true;
    }
    if (m_notify != nullptr) {
        m_notify->OnPublishStatus(status);
    }
    if (text == "NetConnection.Connect.Closed") {
        PostEngineEvent(kEngineEventClosed, 0);
        m_connected = false;
    } else if (success) {
        // Sends the rectangle that was only stored while m_connected was false.
        ApplyCaptureRect();
    } else if (text == "Audio.Capture.Error") {
        PostEngineEvent(kEngineEventAudioError, 0);
    } else if (text == "Video.Capture.Error") {
        PostEngineEvent(kEngineEventVideoError, 0);
    }
    return true;
}

// The text is valid only during this call, but the message is handled later on another thread, so
// a copy travels instead.
bool CScreenCaptureProxy::OnEngineEvent(const char* json) {
    if (json == nullptr || *json == '\0') {
        return false;
    }
    // The receiver of the message frees the copy (delete[]); a message that never reaches it
    // (no window, or the window goes before the message arrives) is freed by the toolkit.
    const std::size_t size = std::strlen(json) + 1;
    char* copy = new char[size];
    std::memcpy(copy, json, size);
    PostEngineEvent(kEngineEventText, reinterpret_cast<LPARAM>(copy), [copy] { delete[] copy; });
    return true;
}

// The interface requires this callback and the two below; their values are discarded here.
bool CScreenCaptureProxy::OnAudioLevel(int32_t /*level*/) {
    return true;
}

bool CScreenCaptureProxy::OnSendRate(int32_t /*bitsPerSecond*/) {
    return true;
}

bool CScreenCaptureProxy::OnDroppedFrames(int32_t /*total*/) {
    return true;
}
