/*
 * Keeps the rectangles Add receives as they come and does the work in Take, which clips them to
 * the area, evens their edges, merges them and caps their number. The helpers after Relative count
 * on its clipping, so it has to run first. Nothing here locks, so the caller must keep Add and
 * Take from overlapping.
 */
#include "capture/CDamageRegion.h"

#include <algorithm>

namespace rtmpcastrel {

namespace {

// Up to this many pixels converted needlessly are cheaper than one more request.
constexpr int64_t kMergeSlack = 64 * 64;

int64_t Area(const ScreenRect& r) {
    return int64_t{r.width} * r.height;
}

// Adds in 32 bits, which is enough because callers pass only rectangles already clipped by
// Relative.
ScreenRect Bounds(const ScreenRect& a, const ScreenRect& b) {
    const int32_t left = std::min(a.left, b.left);
    const int32_t top = std::min(a.top, b.top);
    const int32_t right = std::max(a.left + a.width, b.left + b.width);
    const int32_t bottom = std::max(a.top + a.height, b.top + b.height);
    return {left, top, right - left, bottom - top};
}

// rect inside area, relative to area, widened to even edges (the area's own edge may be odd).
bool Relative(const ScreenRect& rect, const ScreenRect& area, ScreenRect* out) {
    // 64 bits, since a reported rectangle may lie anywhere and left + width could overflow 32.
    const int64_t left = std::max<int64_t>(rect.left, area.left) - area.left;
    const int64_t top = std::max<int64_t>(rect.top, area.top) - area.top;
    const int64_t right = std::min<int64_t>(int64_t{rect.left} + rect.width,
                                            int64_t{area.left} + area.width) - area.left;
    const int64_t bottom = std::min<int64_t>(int64_t{rect.top} + rect.height,
                                             int64_t{area.top} + area.height) - area.top;
    if (right <= left || bottom <= top) {
        return false;
    }
    // In an area 101 wide, edges 3 and 5 become 2 and 6; a right edge of 101 rounds to 102 and is
    // cut back to 101.
    const int32_t l = int32_t(left) & ~1;
    const int32_t t = int32_t(top) & ~1;
    const int32_t r = std::min(area.width, (int32_t(right) + 1) & ~1);
    const int32_t b = std::min(area.height, (int32_t(bottom) + 1) & ~1);
    *out = {l, t, r - l, b - t};
    return true;
}

bool SameArea(const ScreenRect& a, const ScreenRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Joins pairs until no join is worth it: overlapping ones always (a pixel is grabbed once).
void Merge(std::vector<ScreenRect>& rects) {
    bool joined = true;
    // A joined box may now reach rectangles already passed, so the scan starts over. Each join
    // removes one, so it ends.
    while (joined) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i) {
            for (size_t j = i + 1; j < rects.size() && !joined; ++j) {
                const ScreenRect box = Bounds(rects[i], rects[j]);
                const bool overlap = box.width < rects[i].width + rects[j].width &&
                                     box.height < rects[i].height + rects[j].height;
                // Two 16x16 squares 116 apart: the box is 132x16 = 2112, under 512 + 4096, so they
                // join. At 400 apart it is 6656 and they stay separate.
                if (overlap || Area(box) <= Area(rects[i]) + Area(rects[j]) + kMergeSlack) {
                    rects[i] = box;
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    joined = true;
                }
            }
        }
    }
}

} // namespace

void CDamageRegion::Add(const ScreenRect& rect) {
    if (rect.width > 0 && rect.height > 0) {
        m_rects.push_back(rect);
    }
}

std::vector<ScreenRect> CDamageRegion::Take(const ScreenRect& area) {
    std::vector<ScreenRect> changed;
    const bool all = m_all || !SameArea(area, m_area);
    m_all = false;
    m_area = area;
    if (all) {
        changed.push_back({0, 0, area.width, area.height});
    } else {
        for (const ScreenRect& rect : m_rects) {
            ScreenRect inside;
            if (Relative(rect, area, &inside)) {
                changed.push_back(inside);
            }
        }
        Merge(changed);
        if (changed.size() > kMaxRects) {
            ScreenRect box = changed.front();
            for (const ScreenRect& rect : changed) {
                box = Bounds(box, rect);
            }
            changed.assign(1, box);
        }
    }
    // Also dropped when everything changed: the full rectangle covers them.
    m_rects.clear();
    return changed;
}

} // namespace rtmpcastrel
