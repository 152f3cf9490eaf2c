#include "encode/CVideoEncoder.h"

#include "encode/ParameterScales.h"

#include <algorithm>
#include <sched.h>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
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

// x264 adds this share of its quantizer range to a still block's quantizer: coarse enough
// that what is left to refine rounds to nothing and the block is skipped.
constexpr AVRational kStillQuantizerOffset{1, 2};

void MarkStill(AVFrame* frame, const std::vector<FitRect>& still) {
    if (still.empty()) {
        return;
    }
    AVFrameSideData* data = av_frame_new_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST,
                                                   still.size() * sizeof(AVRegionOfInterest));
    if (!data) {
        return; // out of memory: the frame is refined everywhere, as before
    }
    auto* regions = reinterpret_cast<AVRegionOfInterest*>(data->data);
    for (size_t i = 0; i < still.size(); ++i) {
        regions[i] = {sizeof(AVRegionOfInterest), still[i].top, still[i].top + still[i].height,
                      still[i].left, still[i].left + still[i].width, kStillQuantizerOffset};
    }
}

MediaPacket Packet(const std::vector<uint8_t>& bytes, int64_t pts, int64_t dts, int flags) {
    MediaPacket out;
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, int(bytes.size())) < 0) {
        av_packet_free(&packet);
        return out;
    }
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->pts = pts;
    packet->dts = dts;
    packet->flags = flags;
    out.video = true;
    out.key = (flags & AV_PKT_FLAG_KEY) != 0;
    out.ptsMs = pts;
    out.dtsMs = dts;
    out.bytes = bytes.size();
    out.packet = ShareAvPacket(packet);
    return out;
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
    m_constantRate = s.bitRate > 0 || s.crf <= 0;
    m_ceiling = s.bitRate > 0 ? s.bitRate : s.crf > 0 ? defaultRate * 3 : defaultRate;
    m_cap = 0;
    if (!m_constantRate) {
        av_opt_set_double(context->priv_data, "crf", s.crf, 0);
    }
    ApplyRate();
    // At most one slice thread per core this process may run on (x264's own default is one
    // and a half per core, which only adds hand-overs when the process is held to a few cores).
    context->thread_count = SliceThreads(s.width, s.height, s.fps, AvailableCores());
    const int result = m_codec.Open();
    if (result < 0) {
        m_error = "libx264 refuses the settings (" + std::to_string(result) + ")";
        return false;
    }
    // Half a second of refinement after a change, then a block is left alone.
    m_still = std::make_unique<CStillBlocks>(s.width, s.height, std::max(1, s.fps / 2));
    if (m_repeat.Open(context->extradata, size_t(std::max(context->extradata_size, 0))) &&
        !m_codec.AppendToHeader(m_repeat.ParameterSet())) {
        m_repeat = CRepeatFrame();
    }
    return true;
}

std::vector<MediaPacket> CVideoEncoder::Encode(AVFrame* frame, int64_t ptsMs, bool key,
                                               const std::vector<FitRect>* changed) {
    AVCodecContext* context = m_codec.Get();
    if (!context) {
        return {};
    }
    // x264 needs strictly increasing timestamps.
    ptsMs = std::max(ptsMs, m_lastPts + 1);
    m_lastPts = ptsMs;
    frame->pts = ptsMs;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // A key frame is refined anew everywhere, so none of it is left alone.
    if (key || !changed) {
        m_still->ChangedAll();
    } else {
        m_still->Changed(*changed);
    }
    const std::vector<FitRect> still = m_still->Settled();
    // Unchanged and refined everywhere: the last picture again, without x264.
    if (m_repeat.IsOpen() && changed && changed->empty() && !key && m_encoded &&
        m_still->AllSettled()) {
        MediaPacket repeated = Packet(m_repeat.Repeat(), ptsMs, ptsMs, 0);
        return repeated.packet ? std::vector<MediaPacket>{repeated} : std::vector<MediaPacket>{};
    }
    MarkStill(frame, still);
    const int sent = avcodec_send_frame(context, frame);
    av_frame_remove_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST);
    if (sent < 0) {
        return {};
    }
    m_encoded = true;
    std::vector<MediaPacket> packets = m_codec.Receive(true);
    if (m_repeat.IsOpen()) {
        for (MediaPacket& packet : packets) {
            packet = Renumbered(packet);
        }
    }
    return packets;
}

MediaPacket CVideoEncoder::Renumbered(const MediaPacket& packet) {
    const AVPacket* encoded = packet.packet.get();
    const std::vector<uint8_t> frame = m_repeat.Renumber(encoded->data, size_t(encoded->size));
    MediaPacket out = Packet(frame, encoded->pts, encoded->dts, encoded->flags);
    return out.packet ? out : packet;
}

void CVideoEncoder::SetRate(int32_t bitRate, int32_t crf) {
    AVCodecContext* context = m_codec.Get();
    if (!context) {
        return;
    }
    if (bitRate > 0 && m_constantRate) {
        m_ceiling = bitRate;
        ApplyRate();
    } else if (crf > 0 && !m_constantRate) {
        av_opt_set_double(context->priv_data, "crf", crf, 0);
    }
}

void CVideoEncoder::SetRateCap(int32_t cap) {
    m_cap = std::max(cap, 0);
    ApplyRate();
}

void CVideoEncoder::ApplyRate() {
    AVCodecContext* context = m_codec.Get();
    if (!context) {
        return;
    }
    // libx264 reconfigures itself when these change between frames; a buffer of one second
    // of the rate keeps each change within a second.
    const int32_t rate = m_cap > 0 ? std::min(m_ceiling, m_cap) : m_ceiling;
    if (m_constantRate) {
        context->bit_rate = rate;
    }
    context->rc_max_rate = rate;
    context->rc_buffer_size = rate;
}

} // namespace rtmpcastrel
