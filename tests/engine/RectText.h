/*
 * Joins rectangles of any type with left, top, width and height in list order; an empty list gives
 * an empty string.
 */
#pragma once

// Rectangles as "(left,top widthxheight)..." for readable expectations.

#include <string>
#include <vector>

template <typename Rect> std::string RectText(const std::vector<Rect>& rects) {
    std::string text;
    for (const Rect& r : rects) {
        text += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
    }
    return text;
}
