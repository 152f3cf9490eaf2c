#pragma once

// One encoded packet as it travels from an encoder to the sender and the recorder. The
// AVPacket is shared, never modified after the encoder hands it out: each output copies the
// timestamps it rebases.

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVPacket;

namespace rtmpcastrel {

struct MediaPacket {
    std::shared_ptr<const AVPacket> packet; // null only in tests of the queue policy
    bool video = false;
    bool key = false;
    int64_t dtsMs = 0;
    int64_t ptsMs = 0;
    size_t bytes = 0;
};

// Takes ownership of an AVPacket (freed with av_packet_free when the last holder lets go).
std::shared_ptr<const AVPacket> ShareAvPacket(AVPacket* packet);

} // namespace rtmpcastrel
