/*
 * Places a container's visible, non-floating items one after another along one axis, in two
 * passes. The first adds up gaps, paddings and fixed sizes and counts the items without a fixed
 * size; the second gives those an equal share of what is left and sets the rectangles. Axis maps
 * width and height to along and across, so one routine serves both directions.
 */
#include "ui/toolkit/controls/LinearLayout.h"

#include "ui/toolkit/controls/CControlUI.h"

#include <algorithm>

namespace {

struct Axis {
    bool horizontal;
    int Fixed(const CControlUI* c) const {
        return horizontal ? c->GetFixedWidth() : c->GetFixedHeight();
    }
    int Cross(const CControlUI* c) const {
        return horizontal ? c->GetFixedHeight() : c->GetFixedWidth();
    }
    int Min(const CControlUI* c) const { return horizontal ? c->GetMinWidth() : c->GetMinHeight(); }
    int Max(const CControlUI* c) const { return horizontal ? c->GetMaxWidth() : c->GetMaxHeight(); }
    // Padding before and after along the axis.
    int Before(const RECT& p) const { return horizontal ? p.left : p.top; }
    int After(const RECT& p) const { return horizontal ? p.right : p.bottom; }
};

} // namespace

void LayoutInLine(const std::vector<CControlUI*>& items, const RECT& inner, int childPadding,
                  bool horizontal) {
    const Axis axis{horizontal};
    std::vector<CControlUI*> flow;
    for (CControlUI* item : items) {
        if (item->IsVisible() && !item->IsFloat()) {
            flow.push_back(item);
        }
    }
    if (flow.empty()) {
        return;
    }
    const int length = horizontal ? inner.right - inner.left : inner.bottom - inner.top;
    // Gaps lie between items only; the early return above keeps size() - 1 from wrapping on an
    // empty list.
    int fixedTotal = childPadding * static_cast<int>(flow.size() - 1);
    int adjustable = 0;
    for (CControlUI* item : flow) {
        const RECT& pad = item->GetPadding();
        fixedTotal += axis.Before(pad) + axis.After(pad) + axis.Fixed(item);
        if (axis.Fixed(item) == 0) {
            ++adjustable;
        }
    }
    // With length 300, gaps of 10, one item fixed at 100 and two without a size, fixedTotal is 120
    // and each share 90. Content that is too long gives 0, not a negative size.
    const int share = adjustable > 0 ? std::max(0, (length - fixedTotal) / adjustable) : 0;
    int cursor = horizontal ? inner.left : inner.top;
    for (CControlUI* item : flow) {
        const RECT& pad = item->GetPadding();
        int size = axis.Fixed(item);
        if (size == 0) {
            // std::clamp needs low <= high, so a minimum above the maximum wins.
            size = std::clamp(share, axis.Min(item), std::max(axis.Min(item), axis.Max(item)));
        }
        cursor += axis.Before(pad);
        RECT rc;
        if (horizontal) {
            rc.left = cursor;
            rc.right = cursor + size;
            rc.top = inner.top + pad.top;
            rc.bottom =
                axis.Cross(item) > 0 ? rc.top + axis.Cross(item) : inner.bottom - pad.bottom;
        } else {
            rc.top = cursor;
            rc.bottom = cursor + size;
            rc.left = inner.left + pad.left;
            rc.right = axis.Cross(item) > 0 ? rc.left + axis.Cross(item) : inner.right - pad.right;
        }
        item->SetPos(rc, false);
        cursor += size + axis.After(pad) + childPadding;
    }
}
