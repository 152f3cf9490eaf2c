#include "encode/CVideoEncoder.h"

#include "encode/ParameterScales.h"

#include <algorithm>
#include <sched.h>
#include <string>
#include <thread>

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
        return static_cast<int>(std::thread::hardware_concurrency());
    }
    return CPU_COUNT(&set);
}

} // namespace

bool CVideoEncoder::Open(const VideoEncoderSettings& s) {
    AVCodecContext* context = m_codec.Allocate("libx264");
    if (!context) {
        m_error = "libx264 is not available";
        return false;
    }
    context->width = s.width;
    context->height = s.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 1000};
    context->framerate = AVRational{s.fps, 1};
    // The pipeline forces every key frame itself (the interval may change while live); this
    // only bounds x264's own choice.
    context->gop_size = 600;
    context->keyint_min = std::min(s.keyFrameInterval, 60);
    context->max_b_frames = s.bframes;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // FLV carries SPS/PPS in its header
    if (s.qMin > 0) {
        context->qmin = s.qMin;
    }
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    const int32_t defaultRate = DefaultVideoBitRate(s.width, s.height, s.fps);
    if (s.bitRate > 0) {
        context->bit_rate = s.bitRate;
        context->rc_max_rate = s.bitRate;
        context->rc_buffer_size = s.bitRate;
    } else if (s.crf > 0) {
        av_opt_set_double(context->priv_data, "crf", s.crf, 0);
        context->rc_max_rate = int64_t{defaultRate} * 3;
        context->rc_buffer_size = defaultRate * 3;
    } else {
        context->bit_rate = defaultRate;
        context->rc_max_rate = defaultRate;
        context->rc_buffer_size = defaultRate;
    }
    // At most one slice thread per core this process may run on (x264's own default is one
    // and a half per core, which only adds hand-overs when the process is held to a few cores).
    context->thread_count = SliceThreads(s.width, s.height, s.fps, AvailableCores());
    const int result = m_codec.Open();
    if (result < 0) {
        m_error = "libx264 refuses the settings (" + std::to_string(result) + ")";
        return false;
    }
    return true;
}

std::vector<MediaPacket> CVideoEncoder::Encode(AVFrame* frame, int64_t ptsMs, bool key) {
    AVCodecContext* context = m_codec.Get();
    if (!context) {
        return {};
    }
    // x264 needs strictly increasing timestamps.
    ptsMs = std::max(ptsMs, m_lastPts + 1);
    m_lastPts = ptsMs;
    frame->pts = ptsMs;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(context, frame) < 0) {
        return {};
    }
    return m_codec.Receive(true);
}

void CVideoEncoder::SetRate(int32_t bitRate, int32_t crf) {
    AVCodecContext* context = m_codec.Get();
    if (!context) {
        return;
    }
    // libx264 reconfigures itself when these change between frames.
    if (bitRate > 0 && context->bit_rate > 0) {
        context->bit_rate = bitRate;
        context->rc_max_rate = bitRate;
        context->rc_buffer_size = bitRate;
    } else if (crf > 0 && context->bit_rate == 0) {
        av_opt_set_double(context->priv_data, "crf", crf, 0);
    }
}

} // namespace rtmpcastrel
