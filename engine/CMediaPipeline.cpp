/*
 * Runs capture and encoding on two threads that Start creates and Stop joins. The video thread
 * waits for each slot of its schedule, fetches a picture and encodes it; the audio thread reads or
 * makes a block of samples, mixes in other sound and encodes it. Both pass their packets to
 * m_router and take their time from m_clock. Other threads leave new rates under m_mutex and the
 * video thread picks them up between frames, so the encoder's rate is changed only there.
 */
#include "CMediaPipeline.h"

#include "encode/CNoiseSuppressor.h"
#include "encode/ParameterScales.h"
#include "output/CPreviewWindow.h"
#include "platform/ProgramThread.h"

#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace rtmpcastrel {

namespace {

using Clock = std::chrono::steady_clock;

// Audio timestamps follow the sample count; when they wander this far from the media clock
// (a device clock running at another speed, a stall), they are set back to it.
constexpr int64_t kAudioResyncMs = 200;

} // namespace

CMediaPipeline::CMediaPipeline(CPacketRouter& router, std::function<void(const char*)> onError,
                               std::function<void(int32_t)> onLevel)
    : m_router(router), m_onError(std::move(onError)), m_onLevel(std::move(onLevel)) {}

CMediaPipeline::~CMediaPipeline() {
    Stop();
}

bool CMediaPipeline::Start(const PipelineSettings& requested) {
    PipelineSettings settings = requested;
    // The probe serves only to measure: when no output size is given it yields the size of the
    // area to capture, and 1280x720 is used if no screen opens.
    CScreenGrabber probe;
    const bool screen = probe.Open();
    if (settings.video.width <= 0 || settings.video.height <= 0) {
        const ScreenRect area = screen
                                    ? probe.Clip(settings.fullScreen ? ScreenRect{} : settings.rect)
                                    : ScreenRect{0, 0, 1280, 720};
        settings.video.width = EvenSize(area.width, 1280);
        settings.video.height = EvenSize(area.height, 720);
    }
    if (!m_video.Open(settings.video)) {
        m_error = m_video.Error();
        return false;
    }
    if (!m_audio.Open(settings.audio)) {
        m_error = m_audio.Error();
        return false;
    }
    m_videoCeiling = m_video.Ceiling();
    m_fps = m_openedFps = settings.video.fps;
    m_keyInterval = settings.video.keyFrameInterval;
    m_outWidth = settings.video.width;
    m_outHeight = settings.video.height;
    m_sources = std::make_unique<CVideoSourceSelector>(
        m_outWidth, m_outHeight, [this] { m_onError("Video.Capture.Error"); },
        [this] { m_onError("Video.Capture.WholeMonitor"); });
    if (!m_sources->OpenScreen(settings.screenCast) && !settings.testPattern) {
        m_onError("Video.Capture.Error");
    }
    m_sources->SetCaptureRect(settings.rect, settings.fullScreen);
    m_sources->SetWindow(settings.window);
    m_sources->SetLostWindowPicture(settings.lostWindow);
    if (settings.testPattern) {
        m_sources->UseTestPattern();
    }
    m_fileSound = std::make_unique<CAudioRing>(settings.audio.channels, settings.audio.sampleRate);
    m_desktopRing =
        std::make_unique<CAudioRing>(settings.audio.channels, settings.audio.sampleRate);
    m_desktop = std::make_unique<CDesktopSound>(*m_desktopRing, settings.audio.sampleRate,
                                                settings.audio.channels);
    m_noiseSuppression = settings.noiseSuppression;
    if (settings.audioMix) {
        EnableAudioMix(true);
    }
    // The threads start last: their loops use the encoders, m_sources and the sound rings without
    // checking that they exist.
    m_videoThread =
        StartProgramThread("eng-video", [this, preview = settings.previewWindow] { VideoLoop(preview); });
    m_audioThread = StartProgramThread("eng-audio", [this, settings] { AudioLoop(settings); });
    return true;
}

// Sets the flag, then ends both kinds of wait: m_wake for a loop pacing itself, Interrupt for a
// microphone read. It may run twice, as when the destructor follows an explicit Stop, since a
// joined thread is no longer joinable.
void CMediaPipeline::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_microphone.Interrupt();
    if (m_videoThread.joinable()) {
        m_videoThread.join();
    }
    if (m_audioThread.joinable()) {
        m_audioThread.join();
    }
    m_desktop.reset();
    if (m_sources) {
        m_sources->UseScreen(); // closes a camera or file source
    }
}

bool CMediaPipeline::EnableAudioMix(bool on) {
    if (!m_desktop) {
        return false;
    }
    const bool ok = m_desktop->Enable(on);
    m_mixing = on && ok;
    return ok;
}

void CMediaPipeline::SetRates(int32_t fps, int32_t keyFrameInterval) {
    std::lock_guard lock(m_mutex);
    m_fps = fps;
    m_keyInterval = keyFrameInterval;
}

void CMediaPipeline::SetVideoRate(int32_t bitRate, int32_t crf) {
    std::lock_guard lock(m_mutex);
    // A value from 0 up waits for EncodeFrame, which sets it back to -1, meaning nothing is
    // pending. A second call before the next frame replaces the first.
    m_pendingBitRate = bitRate;
    m_pendingCrf = crf;
}

void CMediaPipeline::SetVideoRateCap(int32_t cap) {
    std::lock_guard lock(m_mutex);
    m_pendingCap = cap;
}

// True when the time came, false when the pipeline is stopping. A stop set before the call is seen
// at once, without waiting.
bool CMediaPipeline::WaitUntil(Clock::time_point when) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_until(lock, when, [this] { return m_stop; });
}

bool CMediaPipeline::Stopping() {
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void CMediaPipeline::EncodeFrame(AVFrame* frame, int64_t ptsMs) {
    int32_t keyInterval = 0;
    {
        std::lock_guard lock(m_mutex);
        keyInterval = m_keyInterval;
        if (m_pendingBitRate >= 0) {
            m_video.SetRate(m_pendingBitRate, m_pendingCrf);
            m_pendingBitRate = -1;
        }
        if (m_pendingCap >= 0) {
            m_video.SetRateCap(m_pendingCap);
            m_pendingCap = -1;
        }
    }
    // With an interval of 15 a key frame sets the count to 0, the next 14 frames bring it to 14
    // and the one after is a key frame again. The exchange comes first so that a request is used
    // up even when a key frame is due anyway.
    const bool key = m_keyRequested.exchange(false) || m_framesSinceKey >= keyInterval - 1;
    for (const MediaPacket& packet : m_video.Encode(frame, ptsMs, key, &m_sources->Changes())) {
        m_router.Deliver(packet);
    }
    m_framesSinceKey = key ? 0 : m_framesSinceKey + 1;
    ++m_captured;
}

void CMediaPipeline::VideoLoop(uint32_t previewWindow) {
    std::unique_ptr<CPreviewWindow> preview =
        previewWindow ? std::make_unique<CPreviewWindow>(previewWindow) : nullptr;
    CCaptureSchedule schedule(m_clock.NowMs(), m_openedFps);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            schedule.SetRate(m_fps);
        }
        if (!WaitUntil(m_clock.Origin() + std::chrono::milliseconds(schedule.DueMs()))) {
            break;
        }
        if (AVFrame* picture = m_sources->NextPicture(schedule.DueMs())) {
            EncodeFrame(picture, schedule.Stamp());
            if (preview) {
                preview->Draw(picture, !m_sources->Changes().empty());
            }
        }
        schedule.Advance(m_clock.NowMs());
        m_skipped = schedule.Skipped();
    }
}

// Each timestamp is computed from the whole sample count since the anchor, so rounding does not
// add up: with 1024-sample frames at 44.1 kHz, 100 frames give 102400 * 1000 / 44100 = 2321 ms,
// where adding 23 ms a frame would give 2300.
void CMediaPipeline::AudioLoop(PipelineSettings settings) {
    const int32_t channels = settings.audio.channels;
    const int32_t rate = settings.audio.sampleRate;
    const int32_t frameSize = m_audio.FrameSize();
    std::vector<int16_t> samples(size_t(frameSize) * size_t(channels), 0);
    CNoiseSuppressor suppressor(frameSize, channels, rate);
    bool live = false;
    if (settings.microphone) {
        // Two AAC frames a fragment (46 ms at 44.1 kHz): half the wake-ups of one.
        live = settings.sourceExists &&
               m_microphone.Open(settings.source, rate, channels, 2 * frameSize);
        if (!live && !Stopping()) {
            m_onError("Audio.Capture.Error");
        }
    }
    int64_t anchorMs = m_clock.NowMs();
    int64_t sent = 0; // samples per channel since the anchor
    int frames = 0;
    while (!Stopping()) {
        if (live && !m_microphone.Read(samples.data(), frameSize)) {
            if (Stopping()) {
                break; // the stop interrupted the read: no device error
            }
            // From here on the loop sends silence; the device is not opened again.
            live = false;
            m_onError("Audio.Capture.Error");
        }
        if (!live) {
            // Silence (plus whatever is mixed in), paced by the media clock.
            std::fill(samples.begin(), samples.end(), int16_t{0});
            // A silent block is due at its end, as one read from a device would be: the first 1024
            // samples at 44.1 kHz come 23 ms after the anchor.
            const auto due = m_clock.Origin() +
                             std::chrono::milliseconds(anchorMs + (sent + frameSize) * 1000 / rate);
            if (!WaitUntil(due)) {
                break;
            }
        } else {
            suppressor.Enable(m_noiseSuppression);
            suppressor.Process(samples.data());
        }
        if (m_mixing) {
            m_desktopRing->MixInto(samples.data(), frameSize);
        }
        m_fileSound->MixInto(samples.data(), frameSize);
        // The block just read ends now: its first sample is one frame earlier.
        const int64_t endMs = m_clock.NowMs();
        int64_t ptsMs = anchorMs + sent * 1000 / rate;
        // Example: a 23 ms block that ends at 5000 ms began at 4977. If the count says 4700, the
        // gap of 277 ms moves the anchor to 4977 and the count starts over.
        if (live && std::abs(endMs - frameSize * 1000 / rate - ptsMs) > kAudioResyncMs) {
            anchorMs = endMs - int64_t{frameSize} * 1000 / rate;
            sent = 0;
            ptsMs = anchorMs;
        }
        int32_t peak = 0;
        for (const MediaPacket& packet : m_audio.Encode(samples.data(), ptsMs, m_gain, &peak)) {
            m_router.Deliver(packet);
        }
        sent += frameSize;
        if (++frames % 4 == 0) {
            m_onLevel(peak);
        }
    }
    m_microphone.Close();
}

} // namespace rtmpcastrel
