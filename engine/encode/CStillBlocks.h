#pragma once

// Which 16x16 blocks of the outgoing picture have not changed for a while. The encoder
// lets such a block refine for a few frames after its last change and then tells x264 to
// leave it as it is (a much coarser quantizer makes it a skipped block): a still slide would
// otherwise be refined at an ever finer quantizer as the constant rate finds bits to spare,
// which is most of what a still picture costs.

#include "encode/CVideoScaler.h"

#include <cstdint>
#include <vector>

namespace rtmpcastrel {

class CStillBlocks {
public:
    static constexpr int32_t kBlock = 16;

    // settleFrames: how many frames a block goes on being refined after it changed.
    CStillBlocks(int32_t width, int32_t height, int32_t settleFrames);

    // This frame's changes in picture pixels, or everything (another source, a key frame).
    void Changed(const std::vector<FitRect>& rects);
    void ChangedAll();
    // Ends a frame: the blocks settled by now, as rectangles in pixels (rows of blocks
    // joined where they line up), clipped to the picture.
    std::vector<FitRect> Settled();
    // Whether every block was settled at the end of the last frame.
    bool AllSettled() const;

private:
    const int32_t m_width;
    const int32_t m_height;
    const int32_t m_columns;
    const int32_t m_rows;
    const int32_t m_settleFrames;
    std::vector<int32_t> m_age; // frames since each block last changed
};

} // namespace rtmpcastrel
