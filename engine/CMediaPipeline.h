#pragma once

// Capture and encoding while a broadcast or a recording needs them: a video thread (the
// selected picture source, H.264, preview) and an audio thread (microphone, noise
// suppression, mixing of desktop and file sound, gain, AAC), both stamping packets with one
// media clock and handing them to the router. A device that fails is reported and replaced
// by the last picture or silence; the other goes on.

#include "CMediaClock.h"
#include "capture/CAudioRing.h"
#include "capture/CCaptureSchedule.h"
#include "capture/CDesktopSound.h"
#include "capture/CPulseMicrophone.h"
#include "capture/CVideoSourceSelector.h"
#include "encode/CAudioEncoder.h"
#include "encode/CAudioGain.h"
#include "encode/CVideoEncoder.h"
#include "output/CPacketRouter.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace rtmpcastrel {

struct PipelineSettings {
    VideoEncoderSettings video;
    AudioEncoderSettings audio;
    bool microphone = true;   // false: no microphone (silence)
    std::string source;       // PulseAudio source name; empty = the default source
    bool sourceExists = true; // false: the selected microphone does not exist
    ScreenRect rect;          // empty = whole screen
    bool fullScreen = false;
    uint32_t window = 0;        // capture this window instead of the rectangle
    LostWindowPicture lostWindow = LostWindowPicture::Last; // on air once that window closed
    uint32_t previewWindow = 0; // draw the outgoing picture here
    bool testPattern = false;   // start on the test-pattern camera
    bool noiseSuppression = false;
    bool audioMix = false;
    ScreenCastOptions screenCast;
};

class CMediaPipeline {
public:
    // onError receives "Audio.Capture.Error" or "Video.Capture.Error" (and the notice
    // "Video.Capture.WholeMonitor"); onLevel the peak.
    CMediaPipeline(CPacketRouter& router, std::function<void(const char*)> onError,
                   std::function<void(int32_t)> onLevel);
    ~CMediaPipeline();
    CMediaPipeline(const CMediaPipeline&) = delete;
    CMediaPipeline& operator=(const CMediaPipeline&) = delete;

    // Opens the screen and both encoders (false with Error() when an encoder cannot) and
    // starts the threads. An output size of 0 takes the captured area's size.
    bool Start(const PipelineSettings& settings);
    void Stop();
    const std::string& Error() const { return m_error; }

    const AVCodecParameters* VideoParameters() const { return m_video.Parameters(); }
    const AVCodecParameters* AudioParameters() const { return m_audio.Parameters(); }
    int32_t FrameRate() const { return m_openedFps; }
    int32_t OutputWidth() const { return m_outWidth; }
    int32_t OutputHeight() const { return m_outHeight; }

    void RequestKeyFrame() { m_keyRequested = true; }
    void SetRates(int32_t fps, int32_t keyFrameInterval);
    void SetVideoRate(int32_t bitRate, int32_t crf);
    // What the path allows now (0: no cap); taken between frames.
    void SetVideoRateCap(int32_t cap);
    // The room's video rate (a constant quality's ceiling) the encoder was opened with.
    int32_t VideoRateCeiling() const { return m_videoCeiling; }
    CVideoSourceSelector& Sources() { return *m_sources; }
    CAudioRing& FileSound() { return *m_fileSound; }
    CAudioGain& Gain() { return m_gain; }
    void EnableNoiseSuppression(bool on) { m_noiseSuppression = on; }
    bool EnableAudioMix(bool on);
    int64_t CapturedFrames() const { return m_captured.load(); }
    // Capture slots given up because the video thread fell too far behind.
    int64_t SkippedSlots() const { return m_skipped.load(); }

private:
    void VideoLoop(uint32_t previewWindow);
    void AudioLoop(PipelineSettings settings);
    void EncodeFrame(AVFrame* frame, int64_t ptsMs);
    bool WaitUntil(std::chrono::steady_clock::time_point when);
    bool Stopping();

    CPacketRouter& m_router;
    const std::function<void(const char*)> m_onError;
    const std::function<void(int32_t)> m_onLevel;
    CMediaClock m_clock;
    CVideoEncoder m_video;
    CAudioEncoder m_audio;
    CAudioGain m_gain;
    std::unique_ptr<CVideoSourceSelector> m_sources;
    std::unique_ptr<CAudioRing> m_fileSound;
    std::unique_ptr<CAudioRing> m_desktopRing;
    std::unique_ptr<CDesktopSound> m_desktop;
    CPulseMicrophone m_microphone; // read by the audio thread; Stop interrupts a waiting read
    std::atomic<bool> m_noiseSuppression{false};
    std::atomic<bool> m_mixing{false};
    std::string m_error;

    std::mutex m_mutex; // guards the live settings below and the stop flag's condition
    std::condition_variable m_wake;
    bool m_stop = false;
    int32_t m_fps = 5;
    int32_t m_openedFps = 5;
    int32_t m_keyInterval = 15;
    int32_t m_outWidth = 0;
    int32_t m_outHeight = 0;
    int32_t m_videoCeiling = 0;
    int32_t m_pendingBitRate = -1;
    int32_t m_pendingCrf = -1;
    int32_t m_pendingCap = -1;

    std::atomic<bool> m_keyRequested{true};
    std::atomic<int64_t> m_captured{0};
    std::atomic<int64_t> m_skipped{0};
    int64_t m_framesSinceKey = 0;
    std::thread m_videoThread;
    std::thread m_audioThread;
};

} // namespace rtmpcastrel
