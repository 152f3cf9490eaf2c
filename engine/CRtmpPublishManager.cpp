/*
 * Holds the settings a caller makes and turns them into a running broadcast, a recording or both.
 * Setters store into m_settings under m_mutex and, where a change can be made live, pass it to the
 * pipeline; Start and EnableRecord create that pipeline on demand, and it is stopped once neither
 * a sender nor a recorder needs it. Packets go from the pipeline through m_router to the queues
 * and the recorder. Methods ending in Locked expect m_mutex to be held, while StopSession and
 * OpenSource take the caller's lock and release it around slow work, so state read before them may
 * have changed afterwards.
 */
#include "CRtmpPublishManager.h"

#include "FfmpegLog.h"

#include "capture/CVideoDeviceList.h"
#include "capture/wayland/RestoreToken.h"
#include "encode/ParameterScales.h"
#include "output/PublishTarget.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <json/json.h>
#include <malloc.h>
#include <optional>
#include <sys/stat.h>

namespace rtmpcastrel {

namespace {

constexpr int64_t kMaxQueueDelayMs = 1000;
// Every broadcast allocates its frame-sized buffers (1 to 4 MB) anew, on some twenty threads
// started anew (x264's own among them). glibc maps a block that large and unmaps it when
// freed, but after the first such free it raises its mapping threshold (up to 32 MB), so the
// next broadcasts' buffers are carved from the allocator arenas of the threads that ask for
// them, and an arena keeps what was freed in it: resident memory rose by some 30 MB over
// the first 20 broadcasts, arena by arena. A fixed threshold keeps every large buffer
// mapped and returned when freed: flat from the second broadcast.
constexpr int kMmapThresholdBytes = 512 * 1024;
// The buffer a caller passes for a reply must hold at least this many bytes, as its size is not
// passed along.
constexpr size_t kReplyBufferSize = 1024;

// A broadcast is ended by its presenter, never by an outage: no limit unless one is asked for.
int32_t ReconnectLimit() {
    const char* text = std::getenv("ZEL_ENGINE_RECONNECT_LIMIT");
    if (!text || !*text) {
        return -1;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a number: "10x" and "-5" give -1 (no limit), "0" gives 0 and "5000"
    // is held to 1000.
    return (*end == '\0' && value >= 0) ? static_cast<int32_t>(std::min(value, 1000L)) : -1;
}

// Converts by the length that each lead byte announces. A byte that cannot lead a sequence, or a
// sequence cut off by the end of the text, gives one U+FFFD and moves on by a single byte, so the
// loop always ends.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80         ? 1
                           : (c >> 5) == 6  ? 2
                           : (c >> 4) == 14 ? 3
                           : (c >> 3) == 30 ? 4
                                            : 0;
        if (length == 0 || i + size_t(length) > text.size()) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // The mask strips the length bits from the lead byte. For C3 A9 the length is 2, the mask
        // 0x7F >> 2 = 0x1F leaves 3, and (3 << 6) | 0x29 gives U+00E9.
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        }
        // Code points beyond 16 bits need a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
        // upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += size_t(length);
    }
    return out;
}

// The file's type bits; 0 when there is no such file. A FIFO or a device would block an
// open (or never end), so only regular files are played or recorded into.
mode_t FileType(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Copies at most 1023 bytes and then the terminating zero; longer text is cut. A null buffer is
// skipped, so the command still runs and only its answer is lost.
void WriteReply(char** reply, const std::string& text) {
    if (!reply || !*reply) {
        return;
    }
    const size_t length = std::min(text.size(), kReplyBufferSize - 1);
    std::memcpy(*reply, text.data(), length);
    (*reply)[length] = '\0';
}

} // namespace

CRtmpPublishManager::CRtmpPublishManager(IRtmpPublishManagerNotify* notify) : m_notifier(notify) {
    RouteFfmpegLog(EngineVerbose());
}

// Builds what a new pipeline is opened with. Values such as the frame rate are stored as the
// caller gave them and brought into range here, so a change to a setting that has no live path
// shows up with the next pipeline.
PipelineSettings CRtmpPublishManager::PipelineSettingsLocked() const {
    const ManagerSettings& s = m_settings;
    PipelineSettings p;
    const int32_t fps = ClampFps(s.fps);
    // 0: the pipeline takes the captured area's size.
    p.video.width = s.width > 0 && s.height > 0 ? EvenSize(s.width, 0) : 0;
    p.video.height = s.width > 0 && s.height > 0 ? EvenSize(s.height, 0) : 0;
    p.video.fps = fps;
    p.video.keyFrameInterval = KeyFrameInterval(s.keyFrameInterval, fps);
    // A bit rate above 0 wins and leaves crf at 0; with a bit rate of 0 the crf comes from the
    // quality.
    p.video.bitRate = s.bitRate > 0 ? std::min(s.bitRate, kMaxVideoBitRate * 4) : 0;
    p.video.crf = p.video.bitRate > 0 ? 0 : QualityToCrf(s.quality);
    p.video.qMin = ClampQmin(s.qMin);
    p.video.bframes = ClampBframes(s.bframes);
    p.audio.sampleRate = AudioSampleRate(s.sampleRate);
    p.audio.channels = AudioChannels(s.channels);
    p.audio.bitRate = AudioBitRate(s.audioBitRate, p.audio.channels);
    // Only an index of -1 means that no microphone is wanted. An index past the device list keeps
    // this true with sourceExists false, so the pipeline reports an audio error and sends silence.
    p.microphone = s.audioIndex != -1;
    p.source = s.audioSource;
    p.sourceExists = s.audioSourceExists;
    p.rect = s.rect;
    p.fullScreen = s.fullScreen;
    p.window = s.window;
    p.lostWindow = s.lostWindow;
    p.previewWindow = static_cast<uint32_t>(s.previewWindow);
    p.noiseSuppression = s.noiseSuppression;
    p.audioMix = s.audioMix;
    p.screenCast = s.screenCast;
    return p;
}

// Creates the pipeline for whichever of Start and EnableRecord comes first; the other then shares
// it, with the encoder settings it was opened with. m_pipeline is set only after a successful
// Start, so elsewhere a non-null pointer means that its encoders are open and its sources exist.
bool CRtmpPublishManager::EnsurePipelineLocked() {
    if (m_pipeline) {
        return true;
    }
    auto pipeline = std::make_shared<CMediaPipeline>(
        m_router, [this](const char* status) { m_notifier.Status(status); },
        [this](int32_t level) { m_notifier.AudioLevel(level); });
    ApplyGainLocked();
    // Set before Start, so the first block of sound already has the chosen volume.
    pipeline->Gain().SetVolume(VolumeFactor(m_settings.volume, m_settings.mute));
    pipeline->Gain().SetMagnify(MagnifyFactor(m_settings.magnifyGain, m_settings.magnifyMax));
    if (!pipeline->Start(PipelineSettingsLocked())) {
        std::fprintf(stderr, "RtmpCastrel: %s\n", pipeline->Error().c_str());
        return false;
    }
    m_pipeline = std::move(pipeline);
    return true;
}

// The sender and the recorder each keep the pipeline alive, and the last one to go takes it down.
// Call this after clearing either of them.
void CRtmpPublishManager::StopPipelineIfUnusedLocked() {
    if (m_pipeline && !m_sender && !m_recorder) {
        m_file.reset();
        m_pipeline->Stop();
        // Added after Stop, when the threads are joined and the counters no longer move, so that
        // the statistics keep their totals without a pipeline.
        m_capturedBefore += m_pipeline->CapturedFrames();
        m_skippedBefore += m_pipeline->SkippedSlots();
        m_pipeline.reset();
    }
}

void CRtmpPublishManager::ApplyGainLocked() {
    if (m_pipeline) {
        m_pipeline->Gain().SetVolume(VolumeFactor(m_settings.volume, m_settings.mute));
        m_pipeline->Gain().SetMagnify(MagnifyFactor(m_settings.magnifyGain, m_settings.magnifyMax));
    }
}

// Reaches the running encoder before its next frame. Without a pipeline nothing needs doing, as
// the next one reads the same settings.
void CRtmpPublishManager::ApplyRateLocked() {
    if (m_pipeline) {
        m_pipeline->SetVideoRate(m_settings.bitRate, QualityToCrf(m_settings.quality));
    }
}

// Returns false only when a broadcast is already running. A target that cannot be used, or a
// pipeline that does not open, returns true and is reported by the status
// NetConnection.Connect.Failed, so a caller has to watch the status and not just the result.
bool CRtmpPublishManager::Start() {
    std::unique_lock lock(m_mutex);
    if (m_sender && m_sender->Ended()) {
        StopSession(lock); // ended by itself; Start from its status callback starts anew
    }
    if (m_sender) {
        return false; // a broadcast is running
    }
    std::string error;
    const std::optional<PublishTarget> target = PublishTarget::Parse(m_settings.url, &error);
    // An SRT URL names its stream itself; RTMP needs the application and the stream.
    const bool named = target && (target->kind == PublishTarget::Kind::Srt ||
                                  (!m_settings.application.empty() && !m_settings.stream.empty()));
    if (!named) {
        std::fprintf(stderr, "RtmpCastrel: cannot publish: %s\n",
                     target ? "no application or stream" : error.c_str());
        m_notifier.Status("NetConnection.Connect.Failed");
        return true;
    }
    // A recording may have been using the pipeline for a while. If it has captured 500 frames, the
    // offset is -500 and the statistics start at -500 + 500 = 0, counting only what belongs to
    // this broadcast.
    m_capturedBefore = m_pipeline ? -m_pipeline->CapturedFrames() : 0;
    m_skippedBefore = m_pipeline ? -m_pipeline->SkippedSlots() : 0;
    if (!EnsurePipelineLocked()) {
        m_notifier.Status("NetConnection.Connect.Failed");
        return true;
    }
    CSendQueue::Listener listener;
    listener.onGrow = [this](size_t bytes) {
        m_notifier.EventInt("MaxSendBuffSize", static_cast<int64_t>(bytes));
    };
    listener.onDropped = [this](int64_t total) {
        // The callback takes 32 bits, so a larger total stays at INT32_MAX instead of wrapping
        // round.
        m_notifier.DroppedFrames(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    };
    // Each broadcast gets a new queue. StopSession leaves m_queue set, which keeps the
    // dropped-frame count readable until the next Start.
    m_queue = std::make_shared<CSendQueue>(kMaxQueueDelayMs, std::move(listener));
    m_router.SetQueue(m_queue);
    // Tells sessions apart for ReapSession. If session 3 ends and session 4 is started before the
    // queued task runs, the task carries 3, finds 4 and leaves the new session alone.
    const uint64_t generation = ++m_generation;
    // Shared: a stopping sender may still ask for a key frame while its thread is joined.
    std::shared_ptr<CMediaPipeline> pipeline = m_pipeline;
    // The end callback only queues the reaping on the notify thread. StopSession stops and
    // destroys the sender, which must not happen inside a callback the sender itself is making.
    m_sender = std::make_unique<CRtmpSender>(
        m_notifier, m_queue, [pipeline] { pipeline->RequestKeyFrame(); },
        [this, generation] { m_notifier.Task([this, generation] { ReapSession(generation); }); });
    SenderSettings settings;
    settings.target = *target;
    settings.caFile = m_settings.caFile;
    settings.application = m_settings.application;
    settings.stream = m_settings.stream;
    settings.reconnectLimit = ReconnectLimit();
    settings.frameRate = m_pipeline->FrameRate();
    settings.videoRate = m_pipeline->VideoRateCeiling();
    // A rate reported by the main sender caps the one video encoder, so it also shapes what the
    // extra destinations and a recording receive.
    m_sender->OnRate([pipeline](int32_t rate) { pipeline->SetVideoRateCap(rate); });
    m_sender->Start(settings, m_pipeline->VideoParameters(), m_pipeline->AudioParameters());
    StartExtrasLocked(settings, pipeline);
    return true;
}

// Starts one further destination for each entry. Each copies the main sender's settings and
// replaces only target, application and stream, so the CA file, the reconnect limit and the rates
// are the same for all.
void CRtmpPublishManager::StartExtrasLocked(const SenderSettings& own,
                                            const std::shared_ptr<CMediaPipeline>& pipeline) {
    std::vector<std::shared_ptr<CSendQueue>> queues;
    for (const ExtraTarget& extra : m_settings.extras) {
        SenderSettings settings = own;
        settings.target = extra.target;
        settings.application = extra.application;
        settings.stream = extra.stream;
        m_extras.push_back(std::make_unique<CExtraDestination>(
            m_notifier, settings, [pipeline] { pipeline->RequestKeyFrame(); }, kMaxQueueDelayMs));
        queues.push_back(m_extras.back()->Queue());
        m_extras.back()->Start(pipeline->VideoParameters(), pipeline->AudioParameters());
    }
    // Handed over as one list, even when empty, once each destination has been started.
    m_router.SetExtraQueues(std::move(queues));
}

// Ends the broadcast and keeps its last figures for the statistics. The lock must be held on entry
// and is held again on return, but is released while the threads are waited for. True means that
// the sender was still running; false covers both no session and one that had already ended.
bool CRtmpPublishManager::StopSession(std::unique_lock<std::mutex>& lock) {
    if (!m_sender) {
        return false;
    }
    // The router lets go of the queues first, so no new packets go to senders that are being
    // stopped.
    m_router.SetQueue(nullptr);
    m_router.SetExtraQueues({});
    // Moved into locals before the lock is released: another call that comes in meanwhile finds no
    // sender and cannot stop the same one twice.
    std::unique_ptr<CRtmpSender> sender = std::move(m_sender);
    std::vector<std::unique_ptr<CExtraDestination>> extras = std::move(m_extras);
    m_extras.clear();
    // The sender's thread may be in a name lookup that nothing interrupts: wait for it
    // without the lock.
    lock.unlock();
    const bool wasRunning = sender->Stop();
    m_lastExtras = Json::Value(Json::arrayValue);
    for (const std::unique_ptr<CExtraDestination>& extra : extras) {
        extra->Stop();
        m_lastExtras.append(extra->Figures());
    }
    extras.clear();
    lock.lock();
    // Read after Stop and before the sender is destroyed, so that these are the session's last
    // values.
    const SenderFigures& figures = sender->Figures();
    m_lastSent = figures.sentVideoFrames;
    m_lastReconnections = figures.reconnections;
    m_lastPublishStartMs = figures.publishStartMs;
    m_lastOutage = sender->Reconnection().Figures();
    sender.reset();
    // A pipeline that stays for a recording would otherwise keep the cap that the ended connection
    // had set.
    if (m_pipeline) {
        m_pipeline->SetVideoRateCap(0); // the recording, or the next broadcast, at the room's
    }
    StopPipelineIfUnusedLocked();
    return wasRunning;
}

// The closing status goes out only if the session was still running. With nothing to stop the call
// returns true without a status.
bool CRtmpPublishManager::Stop() {
    std::unique_lock lock(m_mutex);
    if (StopSession(lock)) {
        m_notifier.Status("NetConnection.Connect.Closed");
    }
    return true;
}

// Runs on the notify thread after a sender has ended by itself. It does nothing if the session has
// been stopped already, replaced by a newer one, or the manager is being released.
void CRtmpPublishManager::ReapSession(uint64_t generation) {
    std::unique_lock lock(m_mutex);
    if (!m_released && m_sender && generation == m_generation) {
        StopSession(lock);
    }
}

// Stops everything, delivers what is still queued and deletes the object, so no call may follow
// it. It must not be made from a notify callback: Drain waits until no callback is running and
// would wait for its own caller.
void CRtmpPublishManager::Release() {
    {
        std::unique_lock lock(m_mutex);
        if (StopSession(lock)) {
            m_notifier.Status("NetConnection.Connect.Closed");
        }
        if (m_recorder) {
            // Taken from the router before Close, so that no packet is handed to a recorder that
            // is being closed.
            m_router.SetRecorder(nullptr);
            m_recorder->Close();
            m_recorder.reset();
        }
        m_file.reset();
        StopPipelineIfUnusedLocked();
        m_released = true;
    }
    // Drained with m_mutex released, because a callback being delivered may call back into the
    // manager and need that lock.
    m_notifier.Drain();
    delete this;
}

// Figures come from the live sender while there is one, and otherwise from the copies StopSession
// made, so the last broadcast can still be read after its end. The offsets in m_capturedBefore and
// m_skippedBefore carry the pipeline's counts across its removal.
std::string CRtmpPublishManager::StatisticsLocked() const {
    const int64_t captured = m_capturedBefore + (m_pipeline ? m_pipeline->CapturedFrames() : 0);
    const SenderFigures* live = m_sender ? &m_sender->Figures() : nullptr;
    Json::Value value(Json::objectValue);
    value["captured"] = Json::Int64(captured);
    value["skipped"] = Json::Int64(m_skippedBefore + (m_pipeline ? m_pipeline->SkippedSlots() : 0));
    value["sent"] = Json::Int64(live ? live->sentVideoFrames.load() : m_lastSent);
    value["dropped"] = Json::Int64(m_queue ? m_queue->DroppedVideoFrames() : 0);
    value["reconnections"] = Json::Int64(live ? live->reconnections.load() : m_lastReconnections);
    value["publishStartMs"] =
        Json::Int64(live ? live->publishStartMs.load() : m_lastPublishStartMs);
    if (m_sender) {
        Json::Value extras(Json::arrayValue);
        for (const std::unique_ptr<CExtraDestination>& extra : m_extras) {
            extras.append(extra->Figures());
        }
        value["destinations"] = extras;
    } else {
        value["destinations"] = m_lastExtras;
    }
    const OutageFigures outage = m_sender ? m_sender->Reconnection().Figures() : m_lastOutage;
    value["reconnectAttempts"] = Json::Int64(outage.attempts);
    value["outageMs"] = Json::Int64(outage.totalMs);
    value["lastOutageMs"] = Json::Int64(outage.lastMs);
    value["liveAgainMs"] = Json::Int64(outage.recoveryMs);
    Json::StreamWriterBuilder builder;
    // An empty indentation puts the whole object on one line, which helps it fit the reply buffer.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Takes {"cmd":"...","params":{...}}. Missing params count as an empty object; a null pointer,
// text that does not parse, a cmd that is no string or params that are no object give false before
// any setting is touched.
bool CRtmpPublishManager::SendCommand(const char* json, char** reply) {
    if (!json) {
        return false;
    }
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* end = json + std::strlen(json);
    if (!reader->parse(json, end, &root, &errors) || !root.isObject() || !root["cmd"].isString()) {
        return false;
    }
    const Json::Value params = root.get("params", Json::Value(Json::objectValue));
    if (!params.isObject()) {
        return false;
    }
    return HandleCommand(root["cmd"].asString(), params, reply);
}

// Returns false for an unknown command or a refused value. The lock is held throughout, so a
// command's change to the settings and its change to the pipeline are seen together.
bool CRtmpPublishManager::HandleCommand(const std::string& cmd, const Json::Value& params,
                                        char** reply) {
    // A member that is missing or not an integer leaves the setting as it was, and the command
    // still succeeds.
    const auto intParam = [&params](const char* name, int32_t* out) {
        const Json::Value& v = params[name];
        if (v.isInt()) {
            *out = v.asInt();
        }
    };
    std::lock_guard lock(m_mutex);
    if (cmd == "ScreenCaptureSettings") {
        if (params["isFullScreen"].isBool()) {
            m_settings.fullScreen = params["isFullScreen"].asBool();
        }
        if (params["isFollowCursor"].isBool()) {
            m_settings.followCursor = params["isFollowCursor"].asBool();
        }
        if (m_pipeline) {
            m_pipeline->Sources().SetCaptureRect(m_settings.rect, m_settings.fullScreen);
        }
    } else if (cmd == "WindowShareSettings") {
        const Json::Value& closed = params["whenClosed"];
        // Checked before anything is stored, so another word leaves the present choice in place.
        if (closed != "last" && closed != "black") {
            return false;
        }
        m_settings.lostWindow =
            closed == "black" ? LostWindowPicture::Black : LostWindowPicture::Last;
        if (m_pipeline) {
            m_pipeline->Sources().SetLostWindowPicture(m_settings.lostWindow);
        }
    } else if (cmd == "ScreenCastSettings") {
        // These options are read when a pipeline opens the screen, so a running one goes on with
        // those it started with. Each member is optional.
        if (params["capture"].isString()) {
            m_settings.screenCast.path = ParseCapturePath(params["capture"].asString());
        }
        if (params["restoreTokenFile"].isString()) {
            m_settings.screenCast.restoreTokenFile = params["restoreTokenFile"].asString();
        }
    } else if (cmd == "SetBframeCount") {
        // Stored for the next pipeline, like qMin below; of the encoder settings here only the
        // quality reaches a running encoder.
        intParam("BframeCount", &m_settings.bframes);
    } else if (cmd == "SetVBRQuality") {
        intParam("Quality", &m_settings.quality);
        ApplyRateLocked();
    } else if (cmd == "SetAbrQmin") {
        intParam("qMin", &m_settings.qMin);
    } else if (cmd == "SetExtraDestinations") {
        std::string error;
        std::optional<std::vector<ExtraTarget>> extras = ExtraTarget::FromJson(params, &error);
        // The list is taken whole or not at all: if it is refused, the destinations set earlier
        // remain.
        if (!extras) {
            std::fprintf(stderr, "RtmpCastrel: extra destinations refused: %s\n", error.c_str());
            return false;
        }
        m_settings.extras = std::move(*extras); // from the next Start on
    } else if (cmd == "SetTlsCaFile") {
        if (!params["path"].isString()) {
            return false;
        }
        m_settings.caFile = params["path"].asString();
    } else if (cmd == "GetStatistics") {
        WriteReply(reply, StatisticsLocked());
    } else {
        return false;
    }
    return true;
}

// Besides the rates this brings the desktop back: a file or camera on air is replaced by the
// screen, and file sound still waiting in the ring is dropped so that it is not heard over it.
bool CRtmpPublishManager::SetDesktopRate(int32_t fps, int32_t keyFrameInterval) {
    std::lock_guard lock(m_mutex);
    m_settings.fps = fps;
    m_settings.keyFrameInterval = keyFrameInterval;
    if (m_pipeline) {
        m_file.reset();
        m_pipeline->Sources().UseScreen();
        m_pipeline->FileSound().Clear();
        m_pipeline->SetRates(ClampFps(fps), KeyFrameInterval(keyFrameInterval, fps));
    }
    return true;
}

// Choosing a rectangle also ends full-screen capture. The first argument is not used.
bool CRtmpPublishManager::SetCaptureRect(int32_t, int32_t width, int32_t height, int32_t left,
                                         int32_t top) {
    std::lock_guard lock(m_mutex);
    m_settings.rect = {left, top, width, height};
    m_settings.fullScreen = false;
    if (m_pipeline) {
        m_pipeline->Sources().SetCaptureRect(m_settings.rect, false);
    }
    return true;
}

bool CRtmpPublishManager::SetFullScreen(bool fullScreen) {
    std::lock_guard lock(m_mutex);
    m_settings.fullScreen = fullScreen;
    if (m_pipeline) {
        m_pipeline->Sources().SetCaptureRect(m_settings.rect, fullScreen);
    }
    return true;
}

bool CRtmpPublishManager::IsFullScreen() {
    std::lock_guard lock(m_mutex);
    return m_settings.fullScreen;
}

bool CRtmpPublishManager::ClearCaptureWindow() {
    return SetCaptureWindow(0);
}

// An id that is too large clears the window and gives false: 0x20000000 is stored as 0, which
// differs from what was asked for. Passing 0 clears it as well but gives true, which is what
// ClearCaptureWindow relies on.
bool CRtmpPublishManager::SetCaptureWindow(uintptr_t window) {
    // X11 window ids are 29-bit values; anything larger names no window.
    const bool portal = window == kDesktopChosenWindow;
    const uint32_t id = portal ? kPortalWindow : window <= 0x1FFFFFFF ? static_cast<uint32_t>(window) : 0;
    std::lock_guard lock(m_mutex);
    if (portal) {
        // A window chosen anew: the desktop's chooser asks, rather than the kept grant
        // bringing back the window shared before. Later broadcasts keep this choice.
        ForgetRestoreToken(WindowTokenPath(m_settings.screenCast.restoreTokenFile));
    }
    m_settings.window = id;
    if (m_pipeline) {
        m_pipeline->Sources().SetWindow(id);
    }
    return portal || id == window;
}

// Puts an opened source on air at its own rates, which are not stored in m_settings. The caller
// must hold the lock since OpenSource returned a source, as that is what guarantees that
// m_pipeline is set.
void CRtmpPublishManager::UseSourceLocked(std::shared_ptr<CDecodedSource> source, int32_t fps,
                                          int32_t keyFrameInterval) {
    m_pipeline->FileSound().Clear();
    m_pipeline->Sources().UseDecoded(std::move(source));
    m_pipeline->SetRates(ClampFps(fps), KeyFrameInterval(keyFrameInterval, fps));
    m_pipeline->RequestKeyFrame(); // a new picture starts a new group
}

// Opens a file or camera with the lock released, since opening may take long, and returns with it
// held again. The result is null if there is no pipeline, if the open fails, or if the pipeline
// was replaced meanwhile: the source was given the old one's output size and sound ring.
std::shared_ptr<CDecodedSource>
CRtmpPublishManager::OpenSource(CDecodedSource::Options options, bool fileSound,
                                std::unique_lock<std::mutex>& lock) {
    // This reference keeps the pipeline, and with it the sound ring the source points to, alive
    // until a rejected source has been closed.
    const std::shared_ptr<CMediaPipeline> pipeline = m_pipeline;
    if (!pipeline) {
        return nullptr;
    }
    options.outWidth = pipeline->OutputWidth();
    options.outHeight = pipeline->OutputHeight();
    options.sound = fileSound ? &pipeline->FileSound() : nullptr;
    auto source = std::make_shared<CDecodedSource>();
    lock.unlock();
    const bool opened = source->Open(options);
    lock.lock();
    if (!opened || m_pipeline != pipeline) {
        lock.unlock(); // closing waits for the source's thread
        source.reset();
        lock.lock();
        return nullptr;
    }
    return source;
}

// Needs a running pipeline; without one OpenSource gives null and the result is false. The path is
// checked before the lock is taken.
bool CRtmpPublishManager::PlayFile(const char* path, int32_t fps, int32_t keyFrameInterval) {
    if (!path || !S_ISREG(FileType(path))) {
        return false;
    }
    std::unique_lock lock(m_mutex);
    CDecodedSource::Options options;
    options.url = path;
    options.sampleRate = AudioSampleRate(m_settings.sampleRate);
    options.channels = AudioChannels(m_settings.channels);
    options.onEnd = [this] { m_notifier.EventText("cmd", "OnMtvCapturePlayComplete"); };
    std::shared_ptr<CDecodedSource> file = OpenSource(options, true, lock);
    if (!file) {
        return false; // the broadcast goes on with what it showed
    }
    m_file = file;
    UseSourceLocked(file, fps, keyFrameInterval);
    return true;
}

// m_file alone is not enough, as it stays set after the file has played to its end. The file must
// also still be running and be the source that is on air.
bool CRtmpPublishManager::IsFilePlaying() {
    std::lock_guard lock(m_mutex);
    return m_file && m_file->Running() && m_pipeline &&
           m_pipeline->Sources().CurrentDecoded() == m_file;
}

bool CRtmpPublishManager::StopFile() {
    std::lock_guard lock(m_mutex);
    // The screen comes back only if the file is still the current source; a source chosen since
    // then stays. The rates return to the stored desktop ones, because PlayFile had set its own.
    if (m_file && m_pipeline && m_pipeline->Sources().CurrentDecoded() == m_file) {
        m_pipeline->Sources().UseScreen();
        m_pipeline->FileSound().Clear();
        m_pipeline->SetRates(ClampFps(m_settings.fps),
                             KeyFrameInterval(m_settings.keyFrameInterval, m_settings.fps));
    }
    m_file.reset();
    return true;
}

// The index is stored even when the call fails. Without a pipeline the result is false and no
// status is sent; an index outside the list or a camera that does not open also reports
// Video.Capture.Error.
bool CRtmpPublishManager::SwitchToCamera(int32_t index, int32_t fps, int32_t keyFrameInterval) {
    const std::vector<VideoDevice> devices = CVideoDeviceList::Devices();
    std::unique_lock lock(m_mutex);
    m_settings.videoIndex = index;
    if (!m_pipeline) {
        return false;
    }
    if (index < 0 || size_t(index) >= devices.size()) {
        m_notifier.Status("Video.Capture.Error");
        return false;
    }
    const VideoDevice& device = devices[size_t(index)];
    // A device without a path is the built-in test pattern, so there is nothing to open.
    if (device.path.empty()) {
        m_file.reset();
        m_pipeline->Sources().UseTestPattern();
        m_pipeline->SetRates(ClampFps(fps), KeyFrameInterval(keyFrameInterval, fps));
        m_pipeline->RequestKeyFrame();
        return true;
    }
    CDecodedSource::Options options;
    options.url = device.path;
    options.camera = true;
    options.onEnd = [this] { m_notifier.Status("Video.Capture.Error"); };
    std::shared_ptr<CDecodedSource> camera = OpenSource(options, false, lock);
    if (!camera) {
        m_notifier.Status("Video.Capture.Error");
        return false;
    }
    // The file is let go only now that the camera is open, so a camera that fails leaves the file
    // on air.
    m_file.reset();
    UseSourceLocked(camera, fps, keyFrameInterval);
    return true;
}

bool CRtmpPublishManager::EnableNoiseSuppression(bool enable) {
    std::lock_guard lock(m_mutex);
    m_settings.noiseSuppression = enable;
    if (m_pipeline) {
        m_pipeline->EnableNoiseSuppression(enable);
    }
    return true;
}

bool CRtmpPublishManager::SetVolumeMagnify(int32_t gain, int32_t maxFactor) {
    std::lock_guard lock(m_mutex);
    m_settings.magnifyGain = gain;
    m_settings.magnifyMax = maxFactor;
    ApplyGainLocked();
    return true;
}

bool CRtmpPublishManager::SetVideoRate(int32_t bitRate, int32_t quality) {
    std::lock_guard lock(m_mutex);
    // A rate below 0 is stored as 0, which selects constant quality. Passed on as it is, it would
    // look to the pipeline like no pending change.
    m_settings.bitRate = std::max(bitRate, 0);
    m_settings.quality = quality;
    ApplyRateLocked();
    return true;
}

// The array and the strings belong to the manager and hold until the next call of this method or
// Release, so a caller copies what it wants to keep.
bool CRtmpPublishManager::GetVideoDevices(const char16_t*** names, int32_t* count) {
    if (!names || !count) {
        return false;
    }
    const std::vector<VideoDevice> devices = CVideoDeviceList::Devices();
    std::lock_guard lock(m_mutex);
    m_videoNames.clear();
    m_videoPointers.clear();
    for (const VideoDevice& device : devices) {
        m_videoNames.push_back(Utf8ToUtf16(device.name));
    }
    // The pointers are collected in a second pass: adding a name may move the ones already stored,
    // and a short string keeps its characters inside the object, so a pointer taken earlier could
    // go stale.
    for (const std::u16string& name : m_videoNames) {
        m_videoPointers.push_back(name.c_str());
    }
    *names = m_videoPointers.data();
    *count = static_cast<int32_t>(m_videoPointers.size());
    return true;
}

bool CRtmpPublishManager::GetAudioDevices(const char16_t*** names, int32_t* count) {
    if (!names || !count) {
        return false;
    }
    // Asking the sound server takes a moment: not under the lock.
    std::vector<AudioSource> sources = CPulseDeviceList::Sources();
    std::lock_guard lock(m_mutex);
    // Kept so that an index passed to SelectAudioDevice refers to the list the caller was shown,
    // even if devices have come or gone since.
    m_audioSources = std::move(sources);
    m_audioNames.clear();
    m_audioPointers.clear();
    for (const AudioSource& source : m_audioSources) {
        m_audioNames.push_back(Utf8ToUtf16(source.description));
    }
    for (const std::u16string& name : m_audioNames) {
        m_audioPointers.push_back(name.c_str());
    }
    *names = m_audioPointers.data();
    *count = static_cast<int32_t>(m_audioPointers.size());
    return true;
}

bool CRtmpPublishManager::SelectVideoDevice(int32_t index) {
    std::lock_guard lock(m_mutex);
    m_settings.videoIndex = index;
    return true;
}

// Picks the microphone for the next pipeline; a running one keeps its own. A negative index means
// no microphone and succeeds. With three sources, index 3 is stored as a source that does not
// exist and gives false, and the next pipeline then sends silence.
bool CRtmpPublishManager::SelectAudioDevice(int32_t index) {
    std::vector<AudioSource> sources;
    bool listed = false;
    {
        std::lock_guard lock(m_mutex);
        listed = !m_audioSources.empty();
        sources = m_audioSources;
    }
    // Only when no list has been fetched yet is the sound server asked, and that happens between
    // the two locks so that other calls are not held up.
    if (!listed && index >= 0) {
        sources = CPulseDeviceList::Sources();
    }
    std::lock_guard lock(m_mutex);
    if (!listed) {
        m_audioSources = sources;
    }
    m_settings.audioIndex = index < 0 ? -1 : index;
    m_settings.audioSourceExists = index < 0 || size_t(index) < sources.size();
    m_settings.audioSource =
        (index >= 0 && size_t(index) < sources.size()) ? sources[size_t(index)].name : "";
    return m_settings.audioSourceExists;
}

// The volume takes effect at once; sample rate, channels and bit rate wait for the next pipeline.
// The two unnamed arguments are not used.
bool CRtmpPublishManager::SetAudioParams(int32_t sampleRate, int32_t channels, int32_t,
                                         int32_t bitRate, int32_t volume, bool) {
    std::lock_guard lock(m_mutex);
    m_settings.sampleRate = sampleRate;
    m_settings.channels = channels;
    m_settings.audioBitRate = bitRate;
    m_settings.volume = volume;
    ApplyGainLocked();
    return true;
}

// Only stores. A running pipeline keeps its size, rates and preview window, and the new values
// count when the next one is opened.
bool CRtmpPublishManager::SetVideoParams(int32_t width, int32_t height, int32_t fps,
                                         int32_t bitRate, uintptr_t previewWindow,
                                         int32_t keyFrameInterval) {
    std::lock_guard lock(m_mutex);
    m_settings.width = width;
    m_settings.height = height;
    m_settings.fps = fps;
    m_settings.bitRate = std::max(bitRate, 0);
    m_settings.previewWindow = previewWindow;
    m_settings.keyFrameInterval = keyFrameInterval;
    return true;
}

// The values are stored even if the URL does not parse; false is an early notice, and Start parses
// the URL again. Null pointers count as empty text.
bool CRtmpPublishManager::SetPublishUrl(const char* url, const char* application,
                                        const char* stream) {
    std::lock_guard lock(m_mutex);
    m_settings.url = url ? url : "";
    m_settings.application = application ? application : "";
    m_settings.stream = stream ? stream : "";
    std::string error;
    return PublishTarget::Parse(m_settings.url, &error).has_value();
}

bool CRtmpPublishManager::SetVolume(int32_t volume, bool mute) {
    std::lock_guard lock(m_mutex);
    m_settings.volume = volume;
    m_settings.mute = mute;
    ApplyGainLocked();
    return true;
}

// Without a pipeline the wish is only stored and the result is true; with one the result says
// whether the desktop sound could be switched.
bool CRtmpPublishManager::EnableAudioMix(bool enable) {
    std::lock_guard lock(m_mutex);
    m_settings.audioMix = enable;
    return m_pipeline ? m_pipeline->EnableAudioMix(enable) : true;
}

bool CRtmpPublishManager::SetTextOption(const char* text) {
    std::lock_guard lock(m_mutex);
    m_settings.textOption = text ? text : "";
    return true;
}

// Takes effect with the next EnableRecord(true); a recording in progress goes on in its own file.
// An empty or null path gives false.
bool CRtmpPublishManager::SetRecordFile(const char* path) {
    std::lock_guard lock(m_mutex);
    m_settings.recordPath = path ? path : "";
    return !m_settings.recordPath.empty();
}

// Either value first closes a recording in progress, so enabling twice in a row starts a new
// recording at the stored path. Turning it off returns true even if nothing was being recorded.
bool CRtmpPublishManager::EnableRecord(bool enable) {
    std::unique_lock lock(m_mutex);
    std::shared_ptr<CFlvRecorder> previous = std::move(m_recorder);
    // The router drops the recorder before it is closed, so that closing does not meet new
    // packets.
    m_router.SetRecorder(nullptr);
    if (previous) {
        lock.unlock(); // closing writes to the disk
        previous->Close();
        previous.reset();
        lock.lock();
    }
    if (!enable) {
        StopPipelineIfUnusedLocked();
        return true;
    }
    const std::string path = m_settings.recordPath;
    // A FIFO or a device would block the open; a new file is fine.
    const mode_t type = FileType(path.c_str());
    // The path is judged before EnsurePipelineLocked, so a path that cannot be used does not start
    // capture.
    if (path.empty() || (type != 0 && !S_ISREG(type)) || !EnsurePipelineLocked()) {
        return false;
    }
    const std::shared_ptr<CMediaPipeline> pipeline = m_pipeline;
    auto recorder =
        std::make_shared<CFlvRecorder>([this] { m_notifier.EventText("cmd", "OnRecordError"); });
    lock.unlock();
    const bool opened = recorder->Open(path, pipeline->VideoParameters(),
                                       pipeline->AudioParameters(), pipeline->FrameRate());
    lock.lock();
    // The lock was released for the open, so the state is checked again: the recorder was given
    // this pipeline's parameters and may join the router only if that pipeline is still in use and
    // no other recorder has come first.
    if (opened && m_pipeline == pipeline && !m_recorder) {
        m_recorder = recorder;
        m_router.SetRecorder(recorder);
        // A decoder can only begin at a key frame, so one is requested instead of waiting for the
        // next regular one.
        m_pipeline->RequestKeyFrame();
        return true;
    }
    // The pipeline may have been started for this recording alone, and then nothing else would
    // stop it.
    StopPipelineIfUnusedLocked();
    lock.unlock();
    if (opened) {
        recorder->Close(); // the pipeline it was opened for is gone, or another came first
    }
    return false;
}

} // namespace rtmpcastrel

// Creates the manager, which is given back through Release and not with delete. The allocator
// threshold is set first and holds for the whole process, not just for this object.
extern "C" __attribute__((visibility("default"))) IRtmpPublishManager*
CreateRtmpPublishManager(IRtmpPublishManagerNotify* notify) {
    // A threshold the process set itself is left alone.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) {
        mallopt(M_MMAP_THRESHOLD, rtmpcastrel::kMmapThresholdBytes);
    }
    // An exception must not leave a function with C linkage that callers may use from other
    // languages, so a failed construction gives null.
    try {
        return new rtmpcastrel::CRtmpPublishManager(notify);
    } catch (...) {
        return nullptr;
    }
}
