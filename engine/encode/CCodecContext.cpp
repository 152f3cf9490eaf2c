/*
 * Carries an encoder from lookup to packets: Allocate hands out a context, the caller configures
 * it, Open starts it and copies its parameters, and Receive drains it. Context and parameters are
 * owned here and freed together in the destructor.
 */
#include "encode/CCodecContext.h"

#include "platform/CThreadNameScope.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace rtmpcastrel {

CCodecContext::~CCodecContext() {
    // Both calls accept a pointer that is still null, so an object that was never opened is
    // destroyed the same way.
    avcodec_free_context(&m_context);
    avcodec_parameters_free(&m_parameters);
}

AVCodecContext* CCodecContext::Allocate(const char* name) {
    m_codec = avcodec_find_encoder_by_name(name);
    if (!m_codec) {
        return nullptr;
    }
    m_context = avcodec_alloc_context3(m_codec);
    return m_context;
}

int CCodecContext::Open() {
    // The encoder's slice threads start here, often on the program's UI thread: they are the
    // engine's and carry its name.
    int result = 0;
    {
        const CThreadNameScope name("eng-encode");
        result = avcodec_open2(m_context, m_codec, nullptr);
    }
    if (result < 0) {
        // Also sets the pointer to null, which is how Get shows the failure.
        avcodec_free_context(&m_context);
        return result;
    }
    // Copied only after opening, because the encoder writes its global header while it opens.
    m_parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(m_parameters, m_context);
    return 0;
}

bool CCodecContext::AppendToHeader(const std::vector<uint8_t>& bytes) {
    if (!m_parameters) {
        return false;
    }
    const size_t old = size_t(m_parameters->extradata_size);
    // The parameters free their extradata with FFmpeg's allocator, so it must come from there. The
    // zeroed padding is not counted in the size: 30 old and 8 new bytes give 38.
    auto* header = static_cast<uint8_t*>(
        av_mallocz(old + bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!header) {
        return false;
    }
    if (old) {
        std::memcpy(header, m_parameters->extradata, old);
    }
    std::memcpy(header + old, bytes.data(), bytes.size());
    // Released only once the copy is made, so a failed allocation leaves the old header intact.
    av_free(m_parameters->extradata);
    m_parameters->extradata = header;
    m_parameters->extradata_size = int(old + bytes.size());
    return true;
}

std::vector<MediaPacket> CCodecContext::Receive(bool video) {
    std::vector<MediaPacket> packets;
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        // Needing more input, end of stream and a real error all end the loop alike, with the
        // packets gathered so far.
        if (avcodec_receive_packet(m_context, packet) < 0) {
            av_packet_free(&packet);
            return packets;
        }
        MediaPacket out;
        out.video = video;
        out.key = !video || (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // Taken over without rescaling, so the context's time base has to be milliseconds.
        out.dtsMs = packet->dts;
        out.ptsMs = packet->pts;
        out.bytes = size_t(packet->size);
        out.packet = ShareAvPacket(packet);
        packets.push_back(std::move(out));
    }
}

} // namespace rtmpcastrel
