#pragma once

// An FFmpeg encoder's context and, once it is open, the codec parameters a muxer needs (with
// the global header). Shared by the audio and the video encoder; used by one thread.

#include "output/MediaPacket.h"

#include <cstdint>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVCodecParameters;

namespace rtmpcastrel {

class CCodecContext {
public:
    CCodecContext() = default;
    ~CCodecContext();
    CCodecContext(const CCodecContext&) = delete;
    CCodecContext& operator=(const CCodecContext&) = delete;

    // A fresh context of the encoder called `name`, for the caller to configure; null when
    // this FFmpeg has no such encoder.
    AVCodecContext* Allocate(const char* name);
    // Opens the configured context: 0, or FFmpeg's error code (the context is then freed).
    int Open();
    // Null until Allocate, and again after a failed Open.
    AVCodecContext* Get() const { return m_context; }
    const AVCodecParameters* Parameters() const { return m_parameters; }
    // Adds bytes to the global header the parameters carry; false when out of memory.
    bool AppendToHeader(const std::vector<uint8_t>& bytes);
    // Every packet the encoder has ready; audio packets all count as key packets.
    std::vector<MediaPacket> Receive(bool video);

private:
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_context = nullptr;
    AVCodecParameters* m_parameters = nullptr;
};

} // namespace rtmpcastrel
