/*
 * Demuxes and decodes on one thread, leaving scaled pictures in m_pictures and converted sound in
 * the caller's ring. Open builds all the contexts before it starts the thread; from then on Run
 * owns them without a lock, handing packets to DecodeVideo and DecodeAudio, which share m_decoded
 * and the clock in WaitFor. Close raises m_stop, joins and only then frees. Because it joins,
 * Close must not be called from onEnd, which runs on that same thread.
 */
#include "capture/CDecodedSource.h"

#include "capture/CDeviceLibrary.h"
#include "encode/CVideoScaler.h"
#include "platform/ProgramThread.h"

#include <cstdio>
#include <libyuv.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace rtmpcastrel {

namespace {

// The largest picture side taken from a file: a small file can declare a huge picture, and
// decoding one takes the memory of many.
constexpr int kMaxFileSide = 4096;

// libavformat polls this during blocking calls and gives up on 1, so Close need not sit out a
// stalled read. opaque must be the atomic m_stop.
int Interrupted(void* opaque) {
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

// Returns a context the caller owns, or null when the stream has no decoder or it does not open.
// Open then carries on with the other stream, if there is one.
AVCodecContext* OpenDecoder(AVFormatContext* input, int index) {
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Also when the pictures grow on the way: the decoder refuses larger ones.
    context->max_pixels = static_cast<int64_t>(kMaxFileSide) * kMaxFileSide;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    return context;
}

// Tests each side, where max_pixels bounds only the product: 8192x2048 has exactly 4096 * 4096
// pixels, yet is refused here.
bool WithinSaneSize(const AVStream* stream) {
    const AVCodecParameters* picture = stream->codecpar;
    return picture->width <= kMaxFileSide && picture->height <= kMaxFileSide;
}

} // namespace

CDecodedSource::~CDecodedSource() {
    Close();
}

bool CDecodedSource::Open(const Options& options) {
    // Before m_options is replaced, as a thread still running reads it. m_stop is cleared after
    // that, or the interrupt callback would abort the new open at once.
    Close();
    m_options = options;
    m_stop = false;
    const AVInputFormat* format = nullptr;
    if (options.camera) {
        CDeviceLibrary& devices = options.devices ? *options.devices : CDeviceLibrary::Shared();
        format = devices.FindInput("video4linux2");
        if (!format) {
            std::fprintf(stderr, "RtmpCastrel: %s\n", devices.Error().c_str());
            return false;
        }
    }
    // Allocated by hand so that the interrupt callback is already in place while
    // avformat_open_input itself blocks.
    m_input = avformat_alloc_context();
    m_input->interrupt_callback.callback = &Interrupted;
    m_input->interrupt_callback.opaque = &m_stop;
    // A file is a local file: no network protocol, nothing a crafted name could reach.
    AVDictionary* inputOptions = nullptr;
    if (!options.camera) {
        av_dict_set(&inputOptions, "protocol_whitelist", "file", 0);
    }
    const int opened = avformat_open_input(&m_input, options.url.c_str(), format, &inputOptions);
    // The open call leaves the options it did not use in the dictionary, so it is freed whether or
    // not the open succeeded.
    av_dict_free(&inputOptions);
    if (opened < 0) {
        return false; // avformat_open_input frees the context on failure
    }
    if (avformat_find_stream_info(m_input, nullptr) < 0) {
        Close();
        return false;
    }
    // Negative when the input has no such stream; no decoder is then opened for it.
    m_videoIndex = av_find_best_stream(m_input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (!options.camera && m_videoIndex >= 0 && !WithinSaneSize(m_input->streams[m_videoIndex])) {
        std::fprintf(stderr, "RtmpCastrel: %s: pictures larger than %dx%d are refused\n",
                     options.url.c_str(), kMaxFileSide, kMaxFileSide);
        Close();
        return false;
    }
    m_audioIndex =
        options.sound ? av_find_best_stream(m_input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    m_video = m_videoIndex >= 0 ? OpenDecoder(m_input, m_videoIndex) : nullptr;
    m_audio = m_audioIndex >= 0 ? OpenDecoder(m_input, m_audioIndex) : nullptr;
    if (!m_video && !m_audio) {
        Close();
        return false;
    }
    // From here on a non-null m_audio means m_swr is ready, which DecodeAudio relies on. If the
    // resampler cannot be set up, the decoder goes too, and Run skips the sound packets.
    if (m_audio) {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, options.channels);
        if (swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_S16, options.sampleRate,
                                &m_audio->ch_layout, m_audio->sample_fmt, m_audio->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            avcodec_free_context(&m_audio);
        }
    }
    m_decoded = av_frame_alloc();
    m_startUs = av_gettime_relative();
    m_firstMs = INT64_MIN;
    // Set before the thread starts: a very short file could end first, and its false would be
    // overwritten.
    m_running = true;
    m_thread = StartProgramThread("eng-decode", [this] { Run(); });
    return true;
}

// Works on a source that was never opened, is half open or is already closed, so Open uses it for
// its failures. The last picture stays in m_pictures.
void CDecodedSource::Close() {
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_running = false;
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    if (m_input) {
        avformat_close_input(&m_input);
    }
    sws_freeContext(m_sws);
    // sws_freeContext does not clear the pointer, unlike the other free calls here.
    m_sws = nullptr;
    swr_free(&m_swr);
    av_frame_free(&m_decoded);
}

// Waits until streamMs is due; false only when stopped. The first time seen becomes the clock's
// zero: after 1400, a picture at 1440 is due 40 ms after m_startUs. Sound asks 100 ms early, so if
// sound at 0 comes first, zero is -100 and a picture at 0 is due at 100 ms. Late frames return at
// once and are not dropped.
bool CDecodedSource::WaitFor(int64_t streamMs) {
    if (m_options.camera) {
        return !m_stop;
    }
    if (m_firstMs == INT64_MIN) {
        m_firstMs = streamMs;
    }
    const int64_t due = m_startUs + (streamMs - m_firstMs) * 1000;
    while (!m_stop) {
        const int64_t wait = due - av_gettime_relative();
        if (wait <= 0) {
            return true;
        }
        // Sleeps at most 20 ms at a time so that a stop is noticed soon: a 50 ms wait takes about
        // three naps.
        av_usleep(static_cast<unsigned>(std::min<int64_t>(wait, 20000)));
    }
    return false;
}

// Returns a new frame that the caller owns, or null on failure. The decoded frame stays the
// caller's to unreference.
AVFrame* CDecodedSource::ScaleFrame(const AVFrame* decoded) {
    const bool planar420 =
        decoded->format == AV_PIX_FMT_YUV420P || decoded->format == AV_PIX_FMT_YUVJ420P;
    if (planar420 && decoded->width == m_options.outWidth &&
        decoded->height == m_options.outHeight) {
        return av_frame_clone(decoded); // already what goes out: a reference, no copy
    }
    const FitRect fit =
        FitInto(decoded->width, decoded->height, m_options.outWidth, m_options.outHeight);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_options.outWidth;
    frame->height = m_options.outHeight;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // The fresh buffer is not initialised, so whatever the fitted picture leaves uncovered is
    // painted black first: 16 for luma, 128 for both chroma planes.
    if (fit.width != frame->width || fit.height != frame->height) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? frame->height : frame->height / 2;
            for (int y = 0; y < rows; ++y) {
                std::fill_n(frame->data[plane] + y * frame->linesize[plane], frame->linesize[plane],
                            uint8_t(plane == 0 ? 16 : 128));
            }
        }
    }
    // Chroma has half the resolution both ways, so a fit.left of 240 moves luma by 240 bytes and
    // chroma by 120.
    uint8_t* dst[4] = {frame->data[0] + fit.top * frame->linesize[0] + fit.left,
                       frame->data[1] + (fit.top / 2) * frame->linesize[1] + fit.left / 2,
                       frame->data[2] + (fit.top / 2) * frame->linesize[2] + fit.left / 2, nullptr};
    if (planar420) {
        // The common case (H.264 files): libyuv's scaler, cheaper than libswscale.
        libyuv::I420Scale(decoded->data[0], decoded->linesize[0], decoded->data[1],
                          decoded->linesize[1], decoded->data[2], decoded->linesize[2],
                          decoded->width, decoded->height, dst[0], frame->linesize[0], dst[1],
                          frame->linesize[1], dst[2], frame->linesize[2], fit.width, fit.height,
                          libyuv::kFilterBilinear);
        return frame;
    }
    // Reuses the context while sizes and formats stay the same and replaces it when they change
    // mid-stream. On failure the old one is already freed, so m_sws is rightly null.
    m_sws = sws_getCachedContext(m_sws, decoded->width, decoded->height,
                                 static_cast<AVPixelFormat>(decoded->format), fit.width, fit.height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws) {
        av_frame_free(&frame);
        return nullptr;
    }
    sws_scale(m_sws, decoded->data, decoded->linesize, 0, decoded->height, dst, frame->linesize);
    return frame;
}

void CDecodedSource::DecodeVideo() {
    // One packet may yield no frame or several; a negative result means the decoder wants more
    // input or is finished.
    while (avcodec_receive_frame(m_video, m_decoded) >= 0) {
        const AVRational base = m_input->streams[m_videoIndex]->time_base;
        const int64_t ts = m_decoded->best_effort_timestamp;
        // A picture without a timestamp goes out at once.
        if (ts != AV_NOPTS_VALUE && !WaitFor(av_rescale_q(ts, base, AVRational{1, 1000}))) {
            av_frame_unref(m_decoded);
            return;
        }
        if (AVFrame* scaled = ScaleFrame(m_decoded)) {
            m_pictures.Put(scaled);
        }
        av_frame_unref(m_decoded);
    }
}

void CDecodedSource::DecodeAudio() {
    std::vector<int16_t> converted;
    while (avcodec_receive_frame(m_audio, m_decoded) >= 0) {
        const AVRational base = m_input->streams[m_audioIndex]->time_base;
        const int64_t ts = m_decoded->best_effort_timestamp;
        // Sound goes into the ring a little ahead of its time; the ring bounds the rest.
        if (ts != AV_NOPTS_VALUE && !WaitFor(av_rescale_q(ts, base, AVRational{1, 1000}) - 100)) {
            av_frame_unref(m_decoded);
            return;
        }
        // An upper bound that counts samples the resampler still holds; negative on error, hence
        // the max with 0. 1024 samples at 48000 Hz make about 941 frames at 44100, so some 1882
        // values in stereo.
        const int capacity = swr_get_out_samples(m_swr, m_decoded->nb_samples);
        converted.resize(size_t(std::max(capacity, 0)) * size_t(m_options.channels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        const int frames =
            swr_convert(m_swr, out, capacity, const_cast<const uint8_t**>(m_decoded->extended_data),
                        m_decoded->nb_samples);
        if (frames > 0) {
            // sound is not null here: Open picks an audio stream only when it was given a ring.
            m_options.sound->Write(converted.data(), frames);
        }
        av_frame_unref(m_decoded);
    }
}

void CDecodedSource::Run() {
    AVPacket* packet = av_packet_alloc();
    while (!m_stop) {
        const int result = av_read_frame(m_input, packet);
        // The device has nothing ready yet, which is not an end; the pause keeps the loop from
        // spinning.
        if (result == AVERROR(EAGAIN)) {
            av_usleep(5000);
            continue;
        }
        if (result < 0) {
            break; // end of file, or the camera went away
        }
        if (packet->stream_index == m_videoIndex && m_video) {
            // A packet the decoder rejects is skipped, so one damaged spot does not end playback.
            if (avcodec_send_packet(m_video, packet) >= 0) {
                DecodeVideo();
            }
        } else if (packet->stream_index == m_audioIndex && m_audio) {
            if (avcodec_send_packet(m_audio, packet) >= 0) {
                DecodeAudio();
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // A stop seen here skips both the draining and onEnd.
    if (!m_stop) {
        // Drain what the decoders still hold, so the file plays to its last picture.
        if (m_video && avcodec_send_packet(m_video, nullptr) >= 0) {
            DecodeVideo();
        }
        // Cleared before the callback, so that onEnd already sees Running() as false.
        m_running = false;
        if (m_options.onEnd) {
            m_options.onEnd();
        }
    }
    m_running = false;
}

} // namespace rtmpcastrel
