#pragma once

// What changed on the screen since the last picture, as the X server reported it: a few
// rectangles inside the capture area, each on even coordinates (a 2x2 block shares its
// chroma, so a patch converts exactly as the whole picture would), merged where a joint
// rectangle costs little more than the two. A new capture area, or the first picture,
// counts as changed everywhere.

#include "capture/ScreenRect.h"

#include <cstddef>
#include <vector>

namespace rtmpcastrel {

class CDamageRegion {
public:
    // More rectangles than this are taken as their bounding box: each costs a request.
    static constexpr size_t kMaxRects = 8;

    // A changed rectangle in screen coordinates.
    void Add(const ScreenRect& rect);
    // Everything changed (the picture went elsewhere, or changes could not be followed).
    void AddAll() { m_all = true; }
    // The changed parts of area, relative to its top-left corner, and forgets them; empty
    // when nothing in area changed.
    std::vector<ScreenRect> Take(const ScreenRect& area);

private:
    std::vector<ScreenRect> m_rects;
    ScreenRect m_area;
    bool m_all = true;
};

} // namespace rtmpcastrel
