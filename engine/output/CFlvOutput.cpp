#include "output/CFlvOutput.h"

#include "output/RtmpUrl.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

namespace rtmpcastrel {

namespace {

constexpr int kVideoStream = 0;
constexpr int kAudioStream = 1;
constexpr int64_t kConnectTimeoutUs = CFlvOutput::kConnectTimeoutMs * 1000;

} // namespace

CFlvOutput::~CFlvOutput() {
    Close(false);
}

int CFlvOutput::Interrupted(void* opaque) {
    auto* self = static_cast<CFlvOutput*>(opaque);
    if (self->m_cancel && self->m_cancel->load()) {
        return 1;
    }
    const int64_t now = av_gettime_relative();
    for (const int64_t deadline : {self->m_closeDeadline.load(), self->m_openDeadline.load()}) {
        if (deadline != 0 && now > deadline) {
            return 1;
        }
    }
    return self->m_link.Stalled() ? 1 : 0;
}

int CFlvOutput::Open(const std::string& target, const AVCodecParameters* video,
                     const AVCodecParameters* audio, int32_t frameRate,
                     const std::atomic<bool>* cancel, const std::string& application,
                     const std::string& stream) {
    Close(false);
    m_cancel = cancel;
    m_isFile = !PublishTarget::IsNetworkUrl(target);
    const std::string muxer = m_isFile || !m_destination ? "flv" : m_destination->Muxer();
    const bool flv = muxer == "flv";
    int result = avformat_alloc_output_context2(&m_context, nullptr, muxer.c_str(), nullptr);
    if (result < 0) {
        return result;
    }
    m_context->interrupt_callback.callback = &CFlvOutput::Interrupted;
    m_context->interrupt_callback.opaque = this;
    m_closeDeadline = 0;
    for (const AVCodecParameters* parameters : {video, audio}) {
        AVStream* output = avformat_new_stream(m_context, nullptr);
        if (!output) {
            Close(false);
            return AVERROR(ENOMEM);
        }
        avcodec_parameters_copy(output->codecpar, parameters);
        output->time_base = AVRational{1, 1000};
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && frameRate > 0) {
            output->avg_frame_rate = AVRational{frameRate, 1}; // the header's "framerate"
        }
    }
    result = m_isFile ? avio_open2(&m_context->pb, target.c_str(), AVIO_FLAG_WRITE,
                                   &m_context->interrupt_callback, nullptr)
                      : OpenConnection(target, application, stream);
    if (result < 0) {
        Close(false);
        return result;
    }
    AVDictionary* muxerOptions = nullptr;
    // The trailer would seek back to fill these in: a file must not depend on it, and a
    // connection cannot seek.
    if (flv) {
        av_dict_set(&muxerOptions, "flvflags", "no_duration_filesize", 0);
    }
    result = avformat_write_header(m_context, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0) {
        Close(false);
        return result;
    }
    m_openDeadline = 0;
    m_headerWritten = true;
    m_base = INT64_MIN;
    m_lastDts[0] = m_lastDts[1] = INT64_MIN;
    if (m_isFile) {
        m_path = target;
        avio_flush(m_context->pb);
        m_whole = avio_tell(m_context->pb);
    }
    return 0;
}

int CFlvOutput::OpenConnection(const std::string& target, const std::string& application,
                               const std::string& stream) {
    m_openDeadline = av_gettime_relative() + kConnectTimeoutUs;
    m_tlsRefusal.clear();
    AVDictionary* options = nullptr;
    // A server that stops reading for this long counts as a broken connection.
    av_dict_set(&options, "rw_timeout", "8000000", 0);
    std::string url = target;
    const bool srt = m_destination && m_destination->kind == PublishTarget::Kind::Srt;
    int result = 0;
    if (srt) {
        av_dict_set(&options, "tcp_nodelay", "1", 0);
        av_dict_set(&options, "send_buffer_size", "262144", 0);
        m_destination->AddOptions(&options);
    } else {
        result = OpenGuard(application, stream, &url, &options);
    }
    if (result >= 0) {
        result = avio_open2(&m_context->pb, url.c_str(), AVIO_FLAG_WRITE,
                            &m_context->interrupt_callback, &options);
    }
    av_dict_free(&options);
    if (result >= 0 && m_guard) {
        m_guard->Opened();
        // The watch follows TCP only: SRT's own keep-alive notices a dead link.
        m_link.Attach(m_guard->ServerSocket());
    }
    return result;
}

int CFlvOutput::OpenGuard(const std::string& application, const std::string& stream,
                          std::string* url, AVDictionary** options) {
    if (!m_destination) {
        return AVERROR(EINVAL);
    }
    const auto deadline = CRtmpGuard::Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    m_guard = std::make_unique<CRtmpGuard>();
    if (!m_guard->Open(*m_destination, m_caFile, deadline, m_cancel)) {
        m_tlsRefusal = m_guard->TlsRefusal();
        m_guard.reset();
        return AVERROR(ECONNREFUSED);
    }
    // The server sees what it would see without the guard: its own address in tcUrl, and
    // the application and stream as they are (a "/" or "?" in them cannot move the split
    // between them that libavformat would make of the URL).
    *url = m_guard->LocalUrl() + "/" + application + "/" + stream;
    av_dict_set(options, "rtmp_tcurl", (m_destination->Label() + "/" + application).c_str(), 0);
    av_dict_set(options, "rtmp_app", application.c_str(), 0);
    av_dict_set(options, "rtmp_playpath", stream.c_str(), 0);
    // The loopback leg: no Nagle, and as little buffered as the guard's own leg.
    av_dict_set(options, "tcp_nodelay", "1", 0);
    av_dict_set(options, "send_buffer_size", "32768", 0);
    return 0;
}

bool CFlvOutput::Load(LinkLoad* load) const {
    if (!m_link.Load(load)) {
        return false;
    }
    load->waiting += m_guard ? m_guard->Held() : 0;
    return true;
}

void CFlvOutput::TruncateToLastPacket() {
    avio_closep(&m_context->pb);
    if (truncate(m_path.c_str(), m_whole) != 0) {
        std::fprintf(stderr, "RtmpCastrel: cannot cut %s back to its last whole packet\n",
                     m_path.c_str());
    }
}

int CFlvOutput::Write(const MediaPacket& media) {
    if (!m_context || !m_context->pb || !media.packet) {
        return AVERROR(EINVAL);
    }
    if (m_base == INT64_MIN) {
        // Every output starts with a video key frame; audio before it has no picture.
        if (!media.video || !media.key) {
            return 0;
        }
        m_base = media.dtsMs;
    }
    const int index = media.video ? kVideoStream : kAudioStream;
    const int64_t dts = media.dtsMs - m_base;
    if (dts < 0 || dts <= m_lastDts[index]) {
        return 0; // older than the start of this output, or out of order: not muxable
    }
    m_lastDts[index] = dts;
    AVPacket* packet = av_packet_clone(media.packet.get());
    if (!packet) {
        return AVERROR(ENOMEM);
    }
    packet->stream_index = index;
    packet->dts = dts;
    packet->pts = std::max(dts, media.ptsMs - m_base);
    packet->time_base = AVRational{1, 1000};
    av_packet_rescale_ts(packet, AVRational{1, 1000}, m_context->streams[index]->time_base);
    int result = av_write_frame(m_context, packet);
    av_packet_free(&packet);
    if (m_isFile) {
        if (result >= 0) {
            avio_flush(m_context->pb);
            result = m_context->pb->error;
        }
        if (result < 0) {
            TruncateToLastPacket();
            return result;
        }
        m_whole = avio_tell(m_context->pb);
    }
    return result < 0 ? result : 1;
}

void CFlvOutput::Close(bool writeTrailer) {
    if (!m_context) {
        return;
    }
    // Closing says goodbye to the server; a server that has stopped reading gets a second.
    m_closeDeadline = av_gettime_relative() + 1000000;
    if (!writeTrailer) {
        m_link.Abort();
        if (m_guard) {
            m_guard->Abort();
        }
    }
    m_link.Detach();
    if (writeTrailer && m_headerWritten && m_context->pb) {
        av_write_trailer(m_context);
    }
    if (m_context->pb) {
        avio_closep(&m_context->pb);
    }
    m_guard.reset(); // after libavformat's goodbye went through it
    avformat_free_context(m_context);
    m_context = nullptr;
    m_headerWritten = false;
    m_openDeadline = 0;
}

} // namespace rtmpcastrel
