#pragma once

#include "publish/IRtmpPublishManager.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zeltest {

// A publish engine that records every call as one text, "Name(arg,arg,...)", in call order
// (texts quoted, bools as true/false). Callbacks are driven by the test through Notify().
// Any thread.
class FakeEngine final : public IRtmpPublishManager {
public:
    // Engines made through CEngineLoader come from `engine` until the object goes away.
    static void InstallFactory(FakeEngine& engine);
    static void RemoveFactory();

    FakeEngine() = default;
    ~FakeEngine() = default;
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    IRtmpPublishManagerNotify* Notify() const;
    std::vector<std::string> Calls() const;
    // Calls whose text starts with `prefix`.
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    void ClearCalls();
    int CreateCount() const;

    void SetMicrophones(std::vector<std::u16string> names);
    void SetCameras(std::vector<std::u16string> names);
    void SetFullScreenAnswer(bool fullScreen);
    void SetFilePlayingAnswer(bool playing);
    // What EnableRecord(true) answers (true unless set).
    void SetRecordAnswer(bool accepted);
    // Runs once, inside the next SetCaptureRect, before the call is recorded (the moment a real
    // engine has the rectangle but has not stored it yet).
    void SetCaptureRectInterlude(std::function<void()> interlude);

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
    friend struct FakeEngineAccess;
    void Record(std::string call);
    bool Devices(const std::vector<std::u16string>& from, std::vector<const char16_t*>& array,
                 const char16_t*** names, int32_t* count);

    mutable std::mutex m_lock;
    IRtmpPublishManagerNotify* m_notify = nullptr;
    int m_createCount = 0;
    std::vector<std::string> m_calls;
    std::vector<std::u16string> m_mics;
    std::vector<std::u16string> m_cameras;
    std::vector<const char16_t*> m_micArray;
    std::vector<const char16_t*> m_cameraArray;
    bool m_fullScreen = false;
    bool m_filePlaying = false;
    bool m_recordAnswer = true;
    std::function<void()> m_captureRectInterlude;
};

} // namespace zeltest
