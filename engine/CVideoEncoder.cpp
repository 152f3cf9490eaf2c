#include "CVideoEncoder.h"

#include "ParameterScales.h"

#include <algorithm>
#include <sched.h>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace rtmpcastrel {

namespace {

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 0; // x264 decides
    }
    return std::clamp(CPU_COUNT(&set), 1, 16);
}

} // namespace

CVideoEncoder::~CVideoEncoder() {
    avcodec_free_context(&m_context);
    avcodec_parameters_free(&m_parameters);
}

bool CVideoEncoder::Open(const VideoEncoderSettings& s) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        m_error = "libx264 is not available";
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_context->width = s.width;
    m_context->height = s.height;
    m_context->pix_fmt = AV_PIX_FMT_YUV420P;
    m_context->time_base = AVRational{1, 1000};
    m_context->framerate = AVRational{s.fps, 1};
    // The pipeline forces every key frame itself (the interval may change while live); this
    // only bounds x264's own choice.
    m_context->gop_size = 600;
    m_context->keyint_min = std::min(s.keyFrameInterval, 60);
    m_context->max_b_frames = s.bframes;
    m_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // FLV carries SPS/PPS in its header
    if (s.qMin > 0) {
        m_context->qmin = s.qMin;
    }
    av_opt_set(m_context->priv_data, "preset", "veryfast", 0);
    av_opt_set(m_context->priv_data, "tune", "zerolatency", 0);
    const int32_t defaultRate = DefaultVideoBitRate(s.width, s.height, s.fps);
    if (s.bitRate > 0) {
        m_context->bit_rate = s.bitRate;
        m_context->rc_max_rate = s.bitRate;
        m_context->rc_buffer_size = s.bitRate;
    } else if (s.crf > 0) {
        av_opt_set_double(m_context->priv_data, "crf", s.crf, 0);
        m_context->rc_max_rate = int64_t{defaultRate} * 3;
        m_context->rc_buffer_size = defaultRate * 3;
    } else {
        m_context->bit_rate = defaultRate;
        m_context->rc_max_rate = defaultRate;
        m_context->rc_buffer_size = defaultRate;
    }
    // One slice thread per core this process may run on (x264's own default is one and a half
    // per core, which only adds hand-overs when the process is held to a few cores).
    m_context->thread_count = AvailableCores();
    const int result = avcodec_open2(m_context, codec, nullptr);
    if (result < 0) {
        m_error = "libx264 refuses the settings (" + std::to_string(result) + ")";
        return false;
    }
    m_parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(m_parameters, m_context);
    return true;
}

std::vector<MediaPacket> CVideoEncoder::Encode(AVFrame* frame, int64_t ptsMs, bool key) {
    if (!m_context) {
        return {};
    }
    // x264 needs strictly increasing timestamps.
    ptsMs = std::max(ptsMs, m_lastPts + 1);
    m_lastPts = ptsMs;
    frame->pts = ptsMs;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_context, frame) < 0) {
        return {};
    }
    return Receive();
}

void CVideoEncoder::SetRate(int32_t bitRate, int32_t crf) {
    if (!m_context) {
        return;
    }
    // libx264 reconfigures itself when these change between frames.
    if (bitRate > 0 && m_context->bit_rate > 0) {
        m_context->bit_rate = bitRate;
        m_context->rc_max_rate = bitRate;
        m_context->rc_buffer_size = bitRate;
    } else if (crf > 0 && m_context->bit_rate == 0) {
        av_opt_set_double(m_context->priv_data, "crf", crf, 0);
    }
}

std::vector<MediaPacket> CVideoEncoder::Receive() {
    std::vector<MediaPacket> packets;
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (avcodec_receive_packet(m_context, packet) < 0) {
            av_packet_free(&packet);
            return packets;
        }
        MediaPacket out;
        out.video = true;
        out.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out.dtsMs = packet->dts;
        out.ptsMs = packet->pts;
        out.bytes = size_t(packet->size);
        out.packet = ShareAvPacket(packet);
        packets.push_back(std::move(out));
    }
}

} // namespace rtmpcastrel
