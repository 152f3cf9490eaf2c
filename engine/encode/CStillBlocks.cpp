/*
 * Keeps one age per 16x16 block and turns the ages into rectangles of blocks that have stayed
 * unchanged long enough. A frame takes two steps in order: Changed or ChangedAll puts the touched
 * blocks at -1, then Settled adds one to every age and collects the blocks that have reached the
 * limit. AllSettled reads the ages without moving them, so it describes a finished frame only when
 * asked after Settled.
 */
#include "encode/CStillBlocks.h"

#include <algorithm>

namespace rtmpcastrel {

CStillBlocks::CStillBlocks(int32_t width, int32_t height, int32_t settleFrames)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_columns((m_width + kBlock - 1) / kBlock), m_rows((m_height + kBlock - 1) / kBlock),
      m_settleFrames(std::max(settleFrames, 1)), m_age(size_t(m_columns) * size_t(m_rows), 0) {}

void CStillBlocks::Changed(const std::vector<FitRect>& rects) {
    for (const FitRect& r : rects) {
        const int32_t left = std::clamp(r.left, 0, m_width);
        const int32_t top = std::clamp(r.top, 0, m_height);
        const int32_t right = std::clamp(r.left + r.width, 0, m_width);
        const int32_t bottom = std::clamp(r.top + r.height, 0, m_height);
        if (right <= left || bottom <= top) {
            continue; // outside the picture
        }
        // Rounded outwards, so a block touched by a single pixel counts: pixels 10 to 19 give
        // first 0 and last 2, which marks blocks 0 and 1.
        const int32_t first = left / kBlock;
        const int32_t last = (right + kBlock - 1) / kBlock;
        for (int32_t row = top / kBlock; row < (bottom + kBlock - 1) / kBlock; ++row) {
            // -1 rather than 0 because Settled raises it to 0 in the same frame: with a limit of
            // 2, the block settles at the second unchanged frame.
            std::fill_n(m_age.begin() + row * m_columns + first, last - first, -1);
        }
    }
}

void CStillBlocks::ChangedAll() {
    std::fill(m_age.begin(), m_age.end(), -1);
}

bool CStillBlocks::AllSettled() const {
    return std::all_of(m_age.begin(), m_age.end(),
                       [&](int32_t age) { return age >= m_settleFrames; });
}

std::vector<FitRect> CStillBlocks::Settled() {
    std::vector<FitRect> settled;
    std::vector<size_t> open; // rectangles that reach the row above, by index
    for (int32_t row = 0; row < m_rows; ++row) {
        std::vector<size_t> reaching;
        for (int32_t column = 0; column < m_columns;) {
            int32_t& age = m_age[size_t(row * m_columns + column)];
            // The cap stops the age of a long-still block from growing without end.
            age = std::min(age + 1, m_settleFrames);
            if (age < m_settleFrames) {
                ++column;
                continue;
            }
            int32_t end = column + 1;
            while (end < m_columns) {
                int32_t& next = m_age[size_t(row * m_columns + end)];
                next = std::min(next + 1, m_settleFrames);
                if (next < m_settleFrames) {
                    break;
                }
                ++end;
            }
            const FitRect run{column * kBlock, row * kBlock,
                              std::min(end * kBlock, m_width) - column * kBlock,
                              std::min((row + 1) * kBlock, m_height) - row * kBlock};
            const auto above = std::find_if(open.begin(), open.end(), [&](size_t i) {
                return settled[i].left == run.left && settled[i].width == run.width;
            });
            if (above != open.end()) {
                settled[*above].height = run.top + run.height - settled[*above].top;
                reaching.push_back(*above);
            } else {
                reaching.push_back(settled.size());
                settled.push_back(run);
            }
            column = end + 1; // the block at end (if any) was aged and is not settled
        }
        // Only rectangles touched in this row stay open, so none is extended across a gap.
        open = std::move(reaching);
    }
    return settled;
}

} // namespace rtmpcastrel
