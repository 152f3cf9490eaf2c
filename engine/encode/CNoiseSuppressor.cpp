/*
 * Runs each channel of an interleaved block through its own speexdsp state: copied out to
 * m_channel, denoised in place, copied back. The states learn the noise from block to block, so
 * channels must not share one and blocks have to come in order.
 */
#include "encode/CNoiseSuppressor.h"

#include <speex/speex_preprocess.h>

namespace rtmpcastrel {

// speexdsp sizes a state for one block length, so frames is fixed for the object's life.
CNoiseSuppressor::CNoiseSuppressor(int32_t frames, int32_t channels, int32_t sampleRate)
    : m_frames(frames), m_channels(channels), m_channel(size_t(frames)) {
    for (int32_t c = 0; c < channels; ++c) {
        SpeexPreprocessState* state = speex_preprocess_state_init(frames, sampleRate);
        int on = 1;
        speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
        // -30 dB: strong enough for fans and hiss, mild enough to keep speech natural.
        int suppress = -30;
        speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
        m_states.push_back(state);
    }
}

CNoiseSuppressor::~CNoiseSuppressor() {
    for (SpeexPreprocessState* state : m_states) {
        speex_preprocess_state_destroy(state);
    }
}

void CNoiseSuppressor::Process(int16_t* interleaved) {
    // While switched off, the states see no audio and keep the noise estimate they had.
    if (!m_enabled) {
        return;
    }
    for (int32_t c = 0; c < m_channels; ++c) {
        for (int32_t i = 0; i < m_frames; ++i) {
            m_channel[size_t(i)] = interleaved[i * m_channels + c];
        }
        speex_preprocess_run(m_states[size_t(c)], m_channel.data());
        for (int32_t i = 0; i < m_frames; ++i) {
            interleaved[i * m_channels + c] = m_channel[size_t(i)];
        }
    }
}

} // namespace rtmpcastrel
