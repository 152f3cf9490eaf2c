/*
 * Turns blocks of 16-bit samples into AAC packets through libavcodec. Open builds the codec
 * context and a copy of its parameters for the outputs; Encode applies the gain while converting
 * one block to planar float, sends it to the codec and collects whatever packets are ready.
 * Without a successful Open, Encode returns no packets. The last timestamp is kept between calls
 * so that packets stay in order.
 */
#include "CAudioEncoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace rtmpcastrel {

CAudioEncoder::~CAudioEncoder() {
    avcodec_free_context(&m_context);
    avcodec_parameters_free(&m_parameters);
}

bool CAudioEncoder::Open(const AudioEncoderSettings& s) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) {
        m_error = "the AAC encoder is not available";
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_context->sample_rate = s.sampleRate;
    av_channel_layout_default(&m_context->ch_layout, s.channels);
    m_context->bit_rate = s.bitRate;
    m_context->time_base = AVRational{1, 1000};
    // Puts the codec configuration into the context's extradata instead of the stream, so the
    // parameters copied below carry it.
    m_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = avcodec_open2(m_context, codec, nullptr);
    if (result < 0) {
        m_error = "the AAC encoder refuses the settings (" + std::to_string(result) + ")";
        // Sets m_context back to null, so Encode returns nothing and FrameSize falls back to 1024.
        avcodec_free_context(&m_context);
        return false;
    }
    m_parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(m_parameters, m_context);
    return true;
}

int32_t CAudioEncoder::FrameSize() const {
    return m_context ? m_context->frame_size : 1024;
}

std::vector<MediaPacket> CAudioEncoder::Encode(const int16_t* interleaved, int64_t ptsMs,
                                               const CAudioGain& gain, int32_t* peak) {
    std::vector<MediaPacket> packets;
    if (!m_context) {
        return packets;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = m_context->frame_size;
    frame->sample_rate = m_context->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &m_context->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return packets;
    }
    *peak = gain.Process(interleaved, frame->nb_samples, m_context->ch_layout.nb_channels,
                         reinterpret_cast<float* const*>(frame->extended_data));
    // Timestamps must keep rising even when the caller's clock is set back: after 500, a block
    // stamped 480 goes out as 501. The initial -1 lets a first stamp of 0 through unchanged.
    ptsMs = std::max(ptsMs, m_lastPts + 1);
    m_lastPts = ptsMs;
    frame->pts = ptsMs;
    const int sent = avcodec_send_frame(m_context, frame);
    av_frame_free(&frame);
    if (sent < 0) {
        return packets;
    }
    // One frame can yield no packet, as the codec may hold samples back, or more than one. A
    // negative result, which includes "needs more input", ends the collection.
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (avcodec_receive_packet(m_context, packet) < 0) {
            av_packet_free(&packet);
            return packets;
        }
        MediaPacket out;
        out.video = false;
        out.key = true;
        out.dtsMs = packet->dts;
        out.ptsMs = packet->pts;
        out.bytes = size_t(packet->size);
        out.packet = ShareAvPacket(packet);
        packets.push_back(std::move(out));
    }
}

} // namespace rtmpcastrel
