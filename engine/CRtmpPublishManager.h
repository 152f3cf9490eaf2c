#pragma once

// The engine object behind IRtmpPublishManager. Keeps the settings, and while a broadcast or
// a recording runs, the media pipeline, the RTMP sender and the recorder. One mutex guards
// all of it; the engine's threads never take it (they report through the notifier), so every
// operation may be called from a callback. Nothing that waits on the outside world (opening
// a file or a camera) runs under it: a source is opened for the pipeline of that moment and
// used only if that pipeline still runs when the source is ready.

#include "CEventNotifier.h"
#include "CMediaPipeline.h"
#include "capture/CPulseDeviceList.h"
#include "output/CExtraDestination.h"
#include "output/CPacketRouter.h"
#include "output/CRtmpSender.h"
#include "output/ExtraTarget.h"
#include "publish/IRtmpPublishManager.h"

#include <json/json.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rtmpcastrel {

struct ManagerSettings {
    int32_t width = 640;
    int32_t height = 360;
    int32_t fps = 5;
    int32_t keyFrameInterval = 0;
    int32_t bitRate = 0;
    int32_t quality = 0;
    int32_t qMin = 0;
    int32_t bframes = 0;
    uintptr_t previewWindow = 0;
    int32_t sampleRate = 44100;
    int32_t channels = 2;
    int32_t audioBitRate = 0;
    int32_t volume = 80;
    bool mute = false;
    int32_t magnifyGain = 20;
    int32_t magnifyMax = 3;
    ScreenRect rect;
    bool fullScreen = false;
    uint32_t window = 0;
    LostWindowPicture lostWindow = LostWindowPicture::Last;
    bool followCursor = false;
    std::string url;
    std::string caFile;              // rtmps: authorities trusted besides the system's store
    std::vector<ExtraTarget> extras; // further destinations fed by the same encode
    std::string application;
    std::string stream;
    std::string textOption = "1000";
    std::string recordPath;
    int32_t audioIndex = -2; // -2: not chosen (system default), -1: none
    std::string audioSource;
    bool audioSourceExists = true;
    int32_t videoIndex = 0;
    bool noiseSuppression = false;
    bool audioMix = false;
    ScreenCastOptions screenCast = ScreenCastOptionsFromEnvironment();
};

class CRtmpPublishManager final : public IRtmpPublishManager {
public:
    explicit CRtmpPublishManager(IRtmpPublishManagerNotify* notify);
    CRtmpPublishManager(const CRtmpPublishManager&) = delete;
    CRtmpPublishManager& operator=(const CRtmpPublishManager&) = delete;

    bool SendCommand(const char* json, char** reply) override;
    bool Start() override;
    bool Stop() override;
    bool SetDesktopRate(int32_t fps, int32_t keyFrameInterval) override;
    bool SetCaptureRect(int32_t reserved, int32_t width, int32_t height, int32_t left,
                        int32_t top) override;
    bool SetFullScreen(bool fullScreen) override;
    bool IsFullScreen() override;
    bool ClearCaptureWindow() override;
    bool SetCaptureWindow(uintptr_t window) override;
    bool PlayFile(const char* path, int32_t fps, int32_t keyFrameInterval) override;
    bool IsFilePlaying() override;
    bool StopFile() override;
    bool SwitchToCamera(int32_t index, int32_t fps, int32_t keyFrameInterval) override;
    bool EnableNoiseSuppression(bool enable) override;
    bool SetVolumeMagnify(int32_t gain, int32_t maxFactor) override;
    bool SetVideoRate(int32_t bitRate, int32_t quality) override;
    bool GetVideoDevices(const char16_t*** names, int32_t* count) override;
    bool GetAudioDevices(const char16_t*** names, int32_t* count) override;
    bool SelectVideoDevice(int32_t index) override;
    bool SelectAudioDevice(int32_t index) override;
    bool SetAudioParams(int32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                        int32_t bitRate, int32_t volume, bool flag) override;
    bool SetVideoParams(int32_t width, int32_t height, int32_t fps, int32_t bitRate,
                        uintptr_t previewWindow, int32_t keyFrameInterval) override;
    bool SetPublishUrl(const char* url, const char* application, const char* stream) override;
    bool SetVolume(int32_t volume, bool mute) override;
    bool EnableAudioMix(bool enable) override;
    bool SetTextOption(const char* text) override;
    bool SetRecordFile(const char* path) override;
    bool EnableRecord(bool enable) override;
    void Release() override;

private:
    ~CRtmpPublishManager() = default;

    bool EnsurePipelineLocked();
    void StopPipelineIfUnusedLocked();
    // Stops the running session; true when it was still running (the caller owes "Closed").
    // Unlocks while the sender's thread is joined.
    bool StopSession(std::unique_lock<std::mutex>& lock);
    // The further destinations of the session just started, after its own.
    void StartExtrasLocked(const SenderSettings& own,
                           const std::shared_ptr<CMediaPipeline>& pipeline);
    void ReapSession(uint64_t generation);
    void ApplyGainLocked();
    void ApplyRateLocked();
    void UseSourceLocked(std::shared_ptr<CDecodedSource> source, int32_t fps,
                         int32_t keyFrameInterval);
    // Opens a file or camera for the running pipeline without the lock; null when there is no
    // pipeline, the source cannot be opened, or the pipeline changed meanwhile.
    std::shared_ptr<CDecodedSource> OpenSource(CDecodedSource::Options options, bool fileSound,
                                               std::unique_lock<std::mutex>& lock);
    bool HandleCommand(const std::string& cmd, const Json::Value& params, char** reply);
    std::string StatisticsLocked() const;
    PipelineSettings PipelineSettingsLocked() const;

    CEventNotifier m_notifier; // first: destroyed last, after every producer stopped
    std::mutex m_mutex;
    ManagerSettings m_settings;
    CPacketRouter m_router;
    std::shared_ptr<CMediaPipeline> m_pipeline; // shared with a source being opened for it
    std::shared_ptr<CSendQueue> m_queue;
    std::unique_ptr<CRtmpSender> m_sender;
    std::vector<std::unique_ptr<CExtraDestination>> m_extras;
    Json::Value m_lastExtras{Json::arrayValue}; // their figures once the session is over
    uint64_t m_generation = 0;
    std::shared_ptr<CFlvRecorder> m_recorder;
    int64_t m_capturedBefore = 0; // frames of pipelines already stopped, this broadcast
    int64_t m_skippedBefore = 0;  // and their capture slots given up
    int64_t m_lastSent = 0;
    int64_t m_lastReconnections = 0;
    int64_t m_lastPublishStartMs = -1;
    OutageFigures m_lastOutage;
    bool m_released = false;

    std::vector<AudioSource> m_audioSources;
    std::vector<std::u16string> m_audioNames;
    std::vector<const char16_t*> m_audioPointers;
    std::vector<std::u16string> m_videoNames;
    std::vector<const char16_t*> m_videoPointers;
    std::shared_ptr<CDecodedSource> m_file; // the media file of the last PlayFile
};

} // namespace rtmpcastrel
