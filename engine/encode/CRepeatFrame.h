#pragma once

// The H.264 frame that repeats the picture before it: one P slice of skipped macroblocks
// (no motion, no residual, no deblocking), a few bytes written here instead of a whole
// encode, which is what an unchanged picture costs x264 even when it skips every block. It
// goes through a picture parameter set of its own (CAVLC, so the slice is a single skip run),
// added to the stream's header. The repeated frame is a reference frame, as x264's P frames
// are: x264's next frame, which does not know of it, is renumbered to follow it, and
// predicts from it as from x264's own last picture (the pixels are the same).
// Only for the streams x264 writes here: one reference frame, no B-frames, picture order
// from the frame number; anything else leaves Open false and every frame to x264.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtmpcastrel {

class CRepeatFrame {
public:
    // header: the encoder's Annex B header (SPS and PPS). False when the stream does not fit.
    bool Open(const uint8_t* header, size_t size);
    bool IsOpen() const { return m_open; }
    // The Annex B picture parameter set the repeated frames refer to, for the stream's header.
    const std::vector<uint8_t>& ParameterSet() const { return m_pps; }
    // An Annex B frame repeating the last one, numbered after it.
    std::vector<uint8_t> Repeat();
    // An encoder's Annex B frame, its slices renumbered to follow the frames before it.
    std::vector<uint8_t> Renumber(const uint8_t* frame, size_t size);

    // The picture parameter set's id for the repeated frames (x264's own is 0).
    static constexpr uint32_t kPpsId = 1;

private:
    bool m_open = false;
    uint32_t m_frameNumBits = 0;
    uint32_t m_maxFrameNum = 0;
    uint32_t m_macroblocks = 0;
    uint32_t m_spsId = 0;
    uint32_t m_nextFrameNum = 0; // of the next non-IDR frame
    std::vector<uint8_t> m_pps;
};

} // namespace rtmpcastrel
