/*
 * Turns PulseAudio's callback-driven recording into blocking calls. The callbacks run on the
 * loop's own thread and only signal; Open (through Connect) and Read (through TakeFragment) wait
 * under the loop's lock and check the state again after each wake-up. Interrupt sets a flag that
 * lasts until Close, so to stop, call Interrupt, let the reader finish, then Close. m_loopLock
 * guards the m_loop pointer against Interrupt and is separate from the loop's own lock.
 */
#include "capture/CPulseMicrophone.h"

#include <algorithm>
#include <cstring>
#include <pulse/pulseaudio.h>

namespace rtmpcastrel {

namespace {

// Every state change of the context or the stream, and every arrived fragment, wakes
// whoever waits on the loop.
template <typename Object>
void WakeOnChange(Object*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

void WakeOnFragment(pa_stream* stream, size_t, void* loop) {
    WakeOnChange(stream, loop);
}

// 1 is ready, 0 still on the way, -1 failed or ended. An object not yet connected also gives -1,
// so ask only after the connect call.
int Settled(pa_context* context) {
    const pa_context_state_t state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
}

int Settled(pa_stream* stream) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(state) ? 0 : -1;
}

// With the loop locked: waits until `object` is ready (true), has failed or the wait was
// interrupted (false).
template <typename Object>
bool AwaitReady(pa_threaded_mainloop* loop, Object* object, const std::atomic<bool>& interrupted) {
    int settled = 0;
    // The wait releases the loop's lock while it sleeps. A wake-up may be for another change,
    // hence the loop.
    while ((settled = Settled(object)) == 0 && !interrupted) {
        pa_threaded_mainloop_wait(loop);
    }
    return settled > 0;
}

} // namespace

CPulseMicrophone::~CPulseMicrophone() {
    Release();
}

bool CPulseMicrophone::Open(const std::string& source, int32_t sampleRate, int32_t channels,
                            int32_t fragmentFrames) {
    // Not Close, which would forget an Interrupt that came before this call.
    Release();
    if (m_interrupted) {
        return Fail("interrupted");
    }
    m_channels = channels;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        return Fail("cannot create a PulseAudio main loop");
    }
    pa_threaded_mainloop_set_name(loop, "eng-microphone"); // its thread names itself
    {
        std::lock_guard hold(m_loopLock);
        m_loop = loop;
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Zelcast");
    if (!m_context) {
        Release();
        return Fail("cannot create a PulseAudio context");
    }
    pa_context_set_state_callback(m_context, WakeOnChange<pa_context>, m_loop);
    // Taken before the loop starts, so its thread cannot dispatch anything until Connect waits.
    pa_threaded_mainloop_lock(m_loop);
    const bool connected = pa_threaded_mainloop_start(m_loop) >= 0 &&
                           Connect(source, sampleRate, channels, fragmentFrames);
    // Must come before Release: stopping the loop joins its thread, which may need this lock.
    pa_threaded_mainloop_unlock(m_loop);
    if (!connected) {
        Release();
    }
    return connected;
}

bool CPulseMicrophone::Connect(const std::string& source, int32_t sampleRate, int32_t channels,
                               int32_t fragmentFrames) {
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
        !AwaitReady(m_loop, m_context, m_interrupted)) {
        return FailWithServerError();
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    m_stream = pa_stream_new(m_context, "microphone", &spec, nullptr);
    if (!m_stream) {
        return FailWithServerError();
    }
    pa_stream_set_state_callback(m_stream, WakeOnChange<pa_stream>, m_loop);
    pa_stream_set_read_callback(m_stream, WakeOnFragment, m_loop);
    // Short fragments (tens of milliseconds): the reader wakes for each one.
    pa_buffer_attr attributes{};
    // The largest value leaves the choice of maximum to the server.
    attributes.maxlength = uint32_t(-1);
    // In bytes: 882 stereo frames of 16 bits make 3528.
    attributes.fragsize = uint32_t(pa_frame_size(&spec) * size_t(fragmentFrames));
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(m_stream, source.empty() ? nullptr : source.c_str(),
                                 &attributes, flags) < 0 ||
        !AwaitReady(m_loop, m_stream, m_interrupted)) {
        return FailWithServerError();
    }
    return true;
}

bool CPulseMicrophone::Read(int16_t* samples, int32_t frames) {
    if (!m_stream) {
        return false;
    }
    char* out = reinterpret_cast<char*>(samples);
    std::size_t left = size_t(frames) * size_t(m_channels) * sizeof(int16_t);
    pa_threaded_mainloop_lock(m_loop);
    long taken = 0;
    // Goes on across fragments until the request is full. On false, the first part of samples may
    // already have been written.
    while (left > 0 && !m_interrupted && (taken = TakeFragment(out, left)) >= 0) {
        if (taken == 0) {
            pa_threaded_mainloop_wait(m_loop);
        }
        out += taken;
        left -= std::size_t(taken);
    }
    pa_threaded_mainloop_unlock(m_loop);
    return left == 0;
}

long CPulseMicrophone::TakeFragment(char* out, std::size_t bytes) {
    // Equal counts, 0 and 0 at the start included, mean no fragment is held. With 3528 bytes
    // delivered and 1764 asked for, the first call peeks and copies half; the second copies the
    // rest without peeking.
    if (m_fragmentUsed == m_fragmentBytes) {
        const void* data = nullptr;
        std::size_t length = 0;
        if (Settled(m_stream) < 0 || pa_stream_peek(m_stream, &data, &length) < 0) {
            FailWithServerError();
            return -1;
        }
        m_fragment = static_cast<const char*>(data);
        m_fragmentBytes = length;
        m_fragmentUsed = 0;
        // An empty buffer, with nothing to drop; a hole has no data but does have a length.
        if (length == 0) {
            return 0;
        }
    }
    const std::size_t n = std::min(bytes, m_fragmentBytes - m_fragmentUsed);
    if (m_fragment) {
        std::memcpy(out, m_fragment + m_fragmentUsed, n);
    } else {
        // A hole (samples the server lost): silence keeps the samples' count, and so the time.
        std::memset(out, 0, n);
    }
    m_fragmentUsed += n;
    if (m_fragmentUsed == m_fragmentBytes) {
        // Only after the copy, since the drop invalidates m_fragment.
        pa_stream_drop(m_stream);
        m_fragment = nullptr;
        m_fragmentBytes = m_fragmentUsed = 0;
    }
    return long(n);
}

void CPulseMicrophone::Interrupt() {
    // Set before looking for the loop: an Open that has not made one yet still finds the flag when
    // it checks.
    m_interrupted = true;
    std::lock_guard hold(m_loopLock);
    if (m_loop) {
        // Under the loop's lock, so a reader between its check and its wait cannot miss it.
        pa_threaded_mainloop_lock(m_loop);
        pa_threaded_mainloop_signal(m_loop, 0);
        pa_threaded_mainloop_unlock(m_loop);
    }
}

// Call it once no Read is running, as the loop and stream that Read uses are freed here.
void CPulseMicrophone::Close() {
    Release();
    m_interrupted = false;
}

void CPulseMicrophone::Release() {
    std::lock_guard hold(m_loopLock);
    if (!m_loop) {
        return;
    }
    // Stopped first, so no callback can run while the stream and context are released.
    pa_threaded_mainloop_stop(m_loop);
    if (m_stream) {
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
    m_fragment = nullptr;
    m_fragmentBytes = m_fragmentUsed = 0;
}

bool CPulseMicrophone::Fail(const char* what) {
    m_error = what;
    return false;
}

bool CPulseMicrophone::FailWithServerError() {
    // Reads m_context, so it has to run before Release. An interrupted wait is reported as such,
    // not as a server error.
    return Fail(m_interrupted ? "interrupted" : pa_strerror(pa_context_errno(m_context)));
}

} // namespace rtmpcastrel
