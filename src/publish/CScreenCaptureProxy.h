#pragma once

#include "publish/IRtmpPublishManager.h"
#include "publish/SourceKind.h"
#include "ui/toolkit/window/WinTypes.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Owns the publish engine for one logged-in account: keeps the broadcast parameters (address,
// per-source rates and key-frame intervals, audio format), pushes them into the engine when a
// broadcast starts or the source changes, and turns engine callbacks into calls and window
// messages for the main window.
//
// Threads: everything runs on the user interface thread except OnStatus and OnEngineEvent,
// which come on the engine's callback thread. OnStatus forwards the status to the notify
// object on that thread (the receiver carries it over); closed, error and event notices are
// posted as UM_ENGINE_EVENT to the parent of the media display window. The connected flag and
// the capture rectangle are shared with the callback thread.
class CScreenCaptureProxy : public IRtmpPublishManagerNotify {
public:
    class ScreenCaptureProxyNotify {
    public:
        virtual ~ScreenCaptureProxyNotify() = default;
        // Engine callback thread; status is valid during the call only.
        virtual void OnPublishStatus(const char* status) = 0;
    };

    explicit CScreenCaptureProxy(ScreenCaptureProxyNotify* notify);
    ~CScreenCaptureProxy() override;

    CScreenCaptureProxy(const CScreenCaptureProxy&) = delete;
    CScreenCaptureProxy& operator=(const CScreenCaptureProxy&) = delete;

    // Once, right after construction: creates the engine and sends the first commands.
    void Init(HWND captureWnd, HWND mediaWnd);
    void EnumDevices();
    // Copies room and encoder parameters from TheVideoParam().
    void LoadRoomParameters();
    // 0 when started (or nothing could be sent), -1 for the refused "demo"/"108" room.
    int StartPublish();

    // 1, or 0 without an engine.
    int UseDesktop();
    int UseCamera(int cameraIndex);
    int UseFile(const std::u16string& path);

    // The capture frame's rectangle in screen pixels; the engine gets it 3 pixels inset, at
    // once and again at the start and at the connection.
    void UpdateCaptureRect(int left, int top, int right, int bottom);
    void ApplyCaptureRect();
    // `typed`: the presenter's own size (the settings' manual edits), not a listed one; the
    // settings dialog shows it again when it reopens.
    void SetOutputSize(int width, int height, bool typed = false);
    bool IsTypedOutputSize() const { return m_typedOutputSize; }
    SIZE RequestedOutputSize() const { return SIZE{m_requestedWidth, m_requestedHeight}; }
    // False when there is no engine or the engine cannot record to the path. A recording
    // already running goes on: one broadcast writes one file.
    bool StartRecord(const std::u16string& path);
    // Ends the running recording, if any (the broadcast ended, or the presenter untick it).
    void StopRecord();
    bool IsRecording() const { return m_recording; }
    // What stays on air once a shared window has closed: its last picture, or black.
    void SetWindowClosedPicture(bool black) const;

    // IRtmpPublishManagerNotify, engine callback thread.
    bool OnEngineEvent(const char* json) override;
    bool OnStatus(int32_t code, const char* status) override;
    bool OnAudioLevel(int32_t level) override;
    bool OnSendRate(int32_t bitsPerSecond) override;
    bool OnDroppedFrames(int32_t total) override;

    // Null while there is no engine; callers check before every use.
    IRtmpPublishManager* Engine() const { return m_engine; }
    SourceKind CurrentSource() const { return m_source; }
    bool IsConnected() const { return m_connected; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    RECT CaptureRect() const;
    const std::vector<std::u16string>& MicrophoneNames() const { return m_micNames; }
    const std::vector<std::u16string>& CameraNames() const { return m_cameraNames; }
    int CameraIndex() const { return m_cameraIndex; }
    void SetCameraIndex(int index) { m_cameraIndex = index; }
    int MicrophoneIndex() const { return m_micIndex; }
    void SetMicrophoneIndex(int index) { m_micIndex = index; }
    const std::string& MediaFilePath() const { return m_mediaFile; }

private:
    struct SourceProfile {
        int fps;
        int bitRate;
        int keyFrameInterval;
        int quality;
    };

    void SetDefaults();
    void CreateEngine();
    void SendCommand(const char* cmd, const char* key, int value) const;
    void SendScreenCaptureSettings() const;
    void SendScreenCastSettings() const;
    // Constant rate below the threshold, variable rate (0, quality) from it on.
    void ApplyRate(const SourceProfile& profile) const;
    void SendCaptureRect(const RECT& rect) const;
    // `dropped` frees what `data` points to when the message cannot be delivered.
    void PostEngineEvent(WPARAM kind, LPARAM data, std::function<void()> dropped = {}) const;

    ScreenCaptureProxyNotify* m_notify; // not owned
    HWND m_captureWnd = nullptr;
    HWND m_mediaWnd = nullptr;
    IRtmpPublishManager* m_engine = nullptr; // released with the proxy
    bool m_fullScreen = false;
    std::string m_publishHost;
    std::string m_application;
    std::string m_stream;
    std::string m_textOption;
    SourceProfile m_desktop{};
    SourceProfile m_file{};
    SourceProfile m_camera{};
    int m_width = 0;
    int m_height = 0;
    int m_requestedWidth = 0;
    int m_requestedHeight = 0;
    bool m_typedOutputSize = false;
    int m_bFrameCount = 0;
    int m_audioSampleRate = 0;
    int m_audioBitRate = 0;
    int m_audioChannels = 0;
    int m_audioBitsPerSample = 0;
    int m_audioVolume = 0;
    bool m_audioFlag = false;
    std::atomic<bool> m_connected{false};
    int m_cameraIndex = 0;
    int m_micIndex = 0;
    std::string m_mediaFile;
    bool m_recording = false;
    std::vector<std::u16string> m_micNames;
    std::vector<std::u16string> m_cameraNames;
    SourceKind m_source = SourceKind::Desktop;
    mutable std::mutex m_rectLock; // guards m_captureRect
    RECT m_captureRect;
};
