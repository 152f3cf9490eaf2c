/*
 * Wraps one recording stream: Open connects it, Read blocks until the whole buffer is filled, and
 * the destructor frees it. A failure leaves PulseAudio's message in m_error.
 */
#include "capture/CPulseMicrophone.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace rtmpcastrel {

CPulseMicrophone::~CPulseMicrophone() {
    if (m_stream) {
        pa_simple_free(m_stream);
    }
}

bool CPulseMicrophone::Open(const std::string& source, int32_t sampleRate, int32_t channels,
                            int32_t fragmentFrames) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    m_channels = channels;
    // Short fragments (tens of milliseconds): reads return promptly, so the thread notices a
    // stop quickly.
    pa_buffer_attr attributes{};
    // The value -1 leaves the maximum buffer length to the server.
    attributes.maxlength = uint32_t(-1);
    // Counted in bytes: 882 stereo frames of 16-bit samples are 882 * 4 = 3528.
    attributes.fragsize = uint32_t(pa_frame_size(&spec) * size_t(fragmentFrames));
    int error = 0;
    m_stream = pa_simple_new(nullptr, "Zelcast", PA_STREAM_RECORD,
                             source.empty() ? nullptr : source.c_str(), "microphone", &spec,
                             nullptr, &attributes, &error);
    if (!m_stream) {
        m_error = pa_strerror(error);
        return false;
    }
    return true;
}

bool CPulseMicrophone::Read(int16_t* samples, int32_t frames) {
    if (!m_stream) {
        return false;
    }
    int error = 0;
    // Uses the channel count kept by Open, so samples must have room for frames * channels values.
    const size_t bytes = size_t(frames) * size_t(m_channels) * sizeof(int16_t);
    if (pa_simple_read(m_stream, samples, bytes, &error) < 0) {
        m_error = pa_strerror(error);
        return false;
    }
    return true;
}

} // namespace rtmpcastrel
