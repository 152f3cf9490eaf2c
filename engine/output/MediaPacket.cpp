/*
 * Gives a raw AVPacket shared ownership, with FFmpeg's own release function as the deleter.
 */
#include "output/MediaPacket.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace rtmpcastrel {

std::shared_ptr<const AVPacket> ShareAvPacket(AVPacket* packet) {
    return std::shared_ptr<const AVPacket>(packet, [](const AVPacket* p) {
        // av_packet_free needs a non-const pointer it can null.
        AVPacket* owned = const_cast<AVPacket*>(p);
        av_packet_free(&owned);
    });
}

} // namespace rtmpcastrel
