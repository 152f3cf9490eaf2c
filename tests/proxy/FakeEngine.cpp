/*
 * Plays a publish engine for tests: an engine call is turned into text, appended to m_calls by
 * Record and then answered, in several cases with a value the test set beforehand. The factory
 * hands out the test's own object, and the notify pointer given at creation is kept until Release.
 * State is shared between the test and the calling code, so it is guarded by m_lock. That mutex is
 * not recursive: Record and Devices take it themselves and must be called without it.
 */
#include "FakeEngine.h"

#include "publish/CEngineLoader.h"

#include <sstream>

namespace zeltest {

namespace {

void Append(std::ostringstream& out, bool value) {
    out << (value ? "true" : "false");
}
// Streaming a null char pointer is undefined behaviour, so null is written as a word instead,
// inside the same quotes as real text.
void Append(std::ostringstream& out, const char* text) {
    out << '"' << (text != nullptr ? text : "(null)") << '"';
}
// Takes the integer arguments: for them this template is an exact match and beats the conversion
// to bool, while bool and const char* values pick the plain overloads above.
template <typename T> void Append(std::ostringstream& out, T value) {
    out << value;
}

template <typename... Args> std::string Format(const char* name, Args... args) {
    std::ostringstream out;
    out << name << '(';
    // Empty before the first argument and a comma from then on, so Format("SetVolume", 80, true)
    // gives SetVolume(80,true). With no arguments the fold expands to nothing and leaves the
    // variable unused, hence the attribute.
    [[maybe_unused]] const char* separator = "";
    ((out << separator, Append(out, args), separator = ","), ...);
    out << ')';
    return out.str();
}

} // namespace

// A friend of FakeEngine, which lets the factory set private state. A second creation replaces the
// notify pointer of the first.
struct FakeEngineAccess {
    static void Created(FakeEngine& engine, IRtmpPublishManagerNotify* notify) {
        std::lock_guard lock(engine.m_lock);
        engine.m_notify = notify;
        ++engine.m_createCount;
    }
};

void FakeEngine::InstallFactory(FakeEngine& engine) {
    // The lambda holds a reference and returns the same object for each creation, so the engine
    // must outlive its use through the loader, and RemoveFactory must run before the engine is
    // destroyed.
    CEngineLoader::SetFactory([&engine](IRtmpPublishManagerNotify* notify) {
        FakeEngineAccess::Created(engine, notify);
        return static_cast<IRtmpPublishManager*>(&engine);
    });
}

void FakeEngine::RemoveFactory() {
    CEngineLoader::SetFactory({});
}

IRtmpPublishManagerNotify* FakeEngine::Notify() const {
    std::lock_guard lock(m_lock);
    return m_notify;
}

// Returns a copy, so the caller can walk the list without the lock while other threads go on
// recording.
std::vector<std::string> FakeEngine::Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
}

std::vector<std::string> FakeEngine::CallsOf(const std::string& prefix) const {
    std::lock_guard lock(m_lock);
    std::vector<std::string> matching;
    for (const std::string& call : m_calls) {
        // Searching backwards from position 0 can match only at the start of the text. The prefix
        // "SetVolume" also finds SetVolumeMagnify calls; "SetVolume(" does not.
        if (call.rfind(prefix, 0) == 0) {
            matching.push_back(call);
        }
    }
    return matching;
}

void FakeEngine::ClearCalls() {
    std::lock_guard lock(m_lock);
    m_calls.clear();
}

// Counts creations over the object's whole life: neither ClearCalls nor Release resets it.
int FakeEngine::CreateCount() const {
    std::lock_guard lock(m_lock);
    return m_createCount;
}

void FakeEngine::SetMicrophones(std::vector<std::u16string> names) {
    std::lock_guard lock(m_lock);
    // Frees the old strings, so name pointers handed out earlier by GetAudioDevices must not be
    // used after this.
    m_mics = std::move(names);
}

void FakeEngine::SetCameras(std::vector<std::u16string> names) {
    std::lock_guard lock(m_lock);
    m_cameras = std::move(names);
}

void FakeEngine::SetFullScreenAnswer(bool fullScreen) {
    std::lock_guard lock(m_lock);
    m_fullScreen = fullScreen;
}

void FakeEngine::SetFilePlayingAnswer(bool playing) {
    std::lock_guard lock(m_lock);
    m_filePlaying = playing;
}

void FakeEngine::SetRecordAnswer(bool accepted) {
    std::lock_guard lock(m_lock);
    m_recordAnswer = accepted;
}

void FakeEngine::SetCaptureRectInterlude(std::function<void()> interlude) {
    std::lock_guard lock(m_lock);
    m_captureRectInterlude = std::move(interlude);
}

// Locks for itself, so callers must not hold m_lock.
void FakeEngine::Record(std::string call) {
    std::lock_guard lock(m_lock);
    m_calls.push_back(std::move(call));
}

// Lends the caller pointers into the engine's own strings. They hold until the names are set
// again, and the array itself until the same device list is next requested. With no devices the
// count is 0 and the array pointer may be null.
bool FakeEngine::Devices(const std::vector<std::u16string>& from,
                         std::vector<const char16_t*>& array, const char16_t*** names,
                         int32_t* count) {
    std::lock_guard lock(m_lock);
    array.clear();
    for (const std::u16string& name : from) {
        array.push_back(name.c_str());
    }
    *names = array.data();
    *count = static_cast<int32_t>(array.size());
    return true;
}

bool FakeEngine::SendCommand(const char* json, char** reply) {
    // Commands are recorded compact, whatever layout the caller wrote.
    std::string compact;
    bool inString = false;
    for (const char* p = json; p != nullptr && *p != '\0'; ++p) {
        // A quote toggles the string state unless a backslash stands right before it. The p ==
        // json test keeps p[-1] from reading ahead of the buffer. Thus {"a b": 1} is recorded as
        // {"a b":1}, and a null json as empty text.
        if (*p == '"' && (p == json || p[-1] != '\\')) {
            inString = !inString;
        }
        if (inString || (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r')) {
            compact += *p;
        }
    }
    Record("SendCommand(" + compact + ")");
    // Nothing is written to reply here: the answer is true only if the caller already had a
    // non-null pointer in it.
    return reply != nullptr && *reply != nullptr;
}
bool FakeEngine::Start() {
    Record(Format("Start"));
    return true;
}
bool FakeEngine::Stop() {
    Record(Format("Stop"));
    return true;
}
bool FakeEngine::SetDesktopRate(int32_t fps, int32_t keyFrameInterval) {
    Record(Format("SetDesktopRate", fps, keyFrameInterval));
    return true;
}
bool FakeEngine::SetCaptureRect(int32_t reserved, int32_t width, int32_t height, int32_t left,
                                int32_t top) {
    std::function<void()> interlude;
    {
        std::lock_guard lock(m_lock);
        // Swapping with an empty function takes the interlude out under the lock, which is what
        // makes it run only once.
        interlude.swap(m_captureRectInterlude);
    }
    if (interlude) {
        // Runs without the lock, so the interlude may itself call the engine or read Calls().
        // Whatever it records comes before this SetCaptureRect.
        interlude();
    }
    Record(Format("SetCaptureRect", reserved, width, height, left, top));
    return true;
}
bool FakeEngine::SetFullScreen(bool fullScreen) {
    Record(Format("SetFullScreen", fullScreen));
    return true;
}
bool FakeEngine::IsFullScreen() {
    // Record must finish before the lock below is taken; the other order would lock m_lock twice
    // on one thread.
    Record(Format("IsFullScreen"));
    std::lock_guard lock(m_lock);
    return m_fullScreen;
}
bool FakeEngine::ClearCaptureWindow() {
    Record(Format("ClearCaptureWindow"));
    return true;
}
bool FakeEngine::SetCaptureWindow(uintptr_t window) {
    Record(Format("SetCaptureWindow", window));
    return true;
}
bool FakeEngine::PlayFile(const char* path, int32_t fps, int32_t keyFrameInterval) {
    Record(Format("PlayFile", path, fps, keyFrameInterval));
    return true;
}
bool FakeEngine::IsFilePlaying() {
    Record(Format("IsFilePlaying"));
    std::lock_guard lock(m_lock);
    return m_filePlaying;
}
bool FakeEngine::StopFile() {
    Record(Format("StopFile"));
    return true;
}
bool FakeEngine::SwitchToCamera(int32_t index, int32_t fps, int32_t keyFrameInterval) {
    Record(Format("SwitchToCamera", index, fps, keyFrameInterval));
    return true;
}
bool FakeEngine::EnableNoiseSuppression(bool enable) {
    Record(Format("EnableNoiseSuppression", enable));
    return true;
}
bool FakeEngine::SetVolumeMagnify(int32_t gain, int32_t maxFactor) {
    Record(Format("SetVolumeMagnify", gain, maxFactor));
    return true;
}
bool FakeEngine::SetVideoRate(int32_t bitRate, int32_t quality) {
    Record(Format("SetVideoRate", bitRate, quality));
    return true;
}
bool FakeEngine::GetVideoDevices(const char16_t*** names, int32_t* count) {
    Record(Format("GetVideoDevices"));
    // The members are passed by reference and first read inside Devices, under its lock. Cameras
    // and microphones have separate arrays, so fetching one list leaves the other intact.
    return Devices(m_cameras, m_cameraArray, names, count);
}
bool FakeEngine::GetAudioDevices(const char16_t*** names, int32_t* count) {
    Record(Format("GetAudioDevices"));
    return Devices(m_mics, m_micArray, names, count);
}
bool FakeEngine::SelectVideoDevice(int32_t index) {
    Record(Format("SelectVideoDevice", index));
    return true;
}
bool FakeEngine::SelectAudioDevice(int32_t index) {
    Record(Format("SelectAudioDevice", index));
    return true;
}
bool FakeEngine::SetAudioParams(int32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                                int32_t bitRate, int32_t volume, bool flag) {
    Record(Format("SetAudioParams", sampleRate, channels, bitsPerSample, bitRate, volume, flag));
    return true;
}
bool FakeEngine::SetVideoParams(int32_t width, int32_t height, int32_t fps, int32_t bitRate,
                                uintptr_t previewWindow, int32_t keyFrameInterval) {
    Record(Format("SetVideoParams", width, height, fps, bitRate, previewWindow, keyFrameInterval));
    return true;
}
bool FakeEngine::SetPublishUrl(const char* url, const char* application, const char* stream) {
    Record(Format("SetPublishUrl", url, application, stream));
    return true;
}
bool FakeEngine::SetVolume(int32_t volume, bool mute) {
    Record(Format("SetVolume", volume, mute));
    return true;
}
bool FakeEngine::EnableAudioMix(bool enable) {
    Record(Format("EnableAudioMix", enable));
    return true;
}
bool FakeEngine::SetTextOption(const char* text) {
    Record(Format("SetTextOption", text));
    return true;
}
bool FakeEngine::SetRecordFile(const char* path) {
    Record(Format("SetRecordFile", path));
    return true;
}
bool FakeEngine::EnableRecord(bool enable) {
    Record(Format("EnableRecord", enable));
    std::lock_guard lock(m_lock);
    // Switching recording off succeeds whatever the test set; the preset answer applies to
    // switching on.
    return !enable || m_recordAnswer;
}
void FakeEngine::Release() {
    Record(Format("Release"));
    // The test owns the object, so nothing is deleted: recorded calls and preset answers stay
    // readable after Release.
    std::lock_guard lock(m_lock);
    m_notify = nullptr; // like the engine: no callback after Release
}

} // namespace zeltest
