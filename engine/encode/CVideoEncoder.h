#pragma once

// H.264 through libx264 (veryfast, zerolatency): constant rate (bitrate = maxrate = bufsize
// of one second) or a constant rate factor capped at three times the default rate.
// Timestamps are milliseconds of the media clock. Used by one thread.

#include "encode/CCodecContext.h"
#include "encode/CRepeatFrame.h"
#include "encode/CStillBlocks.h"
#include "encode/EncoderSettings.h"
#include "output/MediaPacket.h"

#include <memory>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVFrame;

namespace rtmpcastrel {

class CVideoEncoder {
public:
    CVideoEncoder() = default;
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    bool Open(const VideoEncoderSettings& settings);
    // Takes the frame's pixels (not ownership); key forces an IDR frame. changed: where the
    // picture differs from the last one (null: everywhere); blocks still for a while are
    // then left as they are, which makes a still picture cheap.
    std::vector<MediaPacket> Encode(AVFrame* frame, int64_t ptsMs, bool key,
                                    const std::vector<FitRect>* changed = nullptr);
    // Live rate change within the mode the encoder was opened with.
    void SetRate(int32_t bitRate, int32_t crf);
    // What the path allows (0: no cap): a constant rate runs at the lower of its own and the
    // cap, a constant quality is capped there. No key frame is forced.
    void SetRateCap(int32_t cap);
    // The highest rate the room lets the encoder reach: the constant rate, or the ceiling of
    // a constant quality.
    int32_t Ceiling() const { return m_ceiling; }
    // Codec parameters (with the SPS/PPS header) for a muxer; owned by the encoder.
    const AVCodecParameters* Parameters() const { return m_codec.Parameters(); }
    const std::string& Error() const { return m_error; }

private:
    MediaPacket Renumbered(const MediaPacket& packet);

    CCodecContext m_codec;
    void ApplyRate();

    std::unique_ptr<CStillBlocks> m_still;
    CRepeatFrame m_repeat; // open when unchanged frames are written without x264
    int64_t m_lastPts = -1;
    bool m_encoded = false; // x264 has a picture to repeat
    int32_t m_ceiling = 0;
    int32_t m_cap = 0;
    bool m_constantRate = true;
    std::string m_error;
};

} // namespace rtmpcastrel
