#pragma once

// AAC (FFmpeg's native encoder) from 16-bit interleaved samples in frames of FrameSize()
// samples; timestamps in milliseconds of the media clock. Used by one thread.

#include "encode/CAudioGain.h"
#include "encode/CCodecContext.h"
#include "encode/EncoderSettings.h"
#include "output/MediaPacket.h"

#include <string>
#include <vector>

struct AVCodecParameters;

namespace rtmpcastrel {

class CAudioEncoder {
public:
    CAudioEncoder() = default;
    CAudioEncoder(const CAudioEncoder&) = delete;
    CAudioEncoder& operator=(const CAudioEncoder&) = delete;

    bool Open(const AudioEncoderSettings& settings);
    int32_t FrameSize() const;
    // One frame of FrameSize() samples per channel; *peak receives the level 0..100.
    std::vector<MediaPacket> Encode(const int16_t* interleaved, int64_t ptsMs,
                                    const CAudioGain& gain, int32_t* peak);
    const AVCodecParameters* Parameters() const { return m_codec.Parameters(); }
    const std::string& Error() const { return m_error; }

private:
    CCodecContext m_codec;
    int64_t m_lastPts = -1;
    std::string m_error;
};

} // namespace rtmpcastrel
