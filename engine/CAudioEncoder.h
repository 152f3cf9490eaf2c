#pragma once

// AAC (FFmpeg's native encoder) from 16-bit interleaved samples in frames of FrameSize()
// samples; timestamps in milliseconds of the media clock. Used by one thread.

#include "CAudioGain.h"
#include "EncoderSettings.h"
#include "MediaPacket.h"

#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;

namespace rtmpcastrel {

class CAudioEncoder {
public:
    CAudioEncoder() = default;
    ~CAudioEncoder();
    CAudioEncoder(const CAudioEncoder&) = delete;
    CAudioEncoder& operator=(const CAudioEncoder&) = delete;

    bool Open(const AudioEncoderSettings& settings);
    int32_t FrameSize() const;
    // One frame of FrameSize() samples per channel; *peak receives the level 0..100.
    std::vector<MediaPacket> Encode(const int16_t* interleaved, int64_t ptsMs,
                                    const CAudioGain& gain, int32_t* peak);
    const AVCodecParameters* Parameters() const { return m_parameters; }
    const std::string& Error() const { return m_error; }

private:
    AVCodecContext* m_context = nullptr;
    AVCodecParameters* m_parameters = nullptr;
    int64_t m_lastPts = -1;
    std::string m_error;
};

} // namespace rtmpcastrel
