#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// A picture as 8-bit RGB triplets, row by row.
class RgbImage {
public:
    RgbImage() = default;
    RgbImage(int width, int height, std::vector<std::uint8_t> pixels);

    bool Empty() const { return m_pixels.empty(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Mean colour inside `area` (clipped to the picture).
    Rgb Mean(const RECT& area) const;
    // Pixels inside `area` within `tolerance` (per channel) of `colour`.
    int Count(const RECT& area, Rgb colour, int tolerance) const;
    // Pixels that differ by more than `tolerance` in any channel between the same area of
    // this picture (at `mine`) and `other` (at `theirs`).
    int Differences(const RECT& mine, const RgbImage& other, POINT theirs, int tolerance) const;

private:
    const std::uint8_t* At(int x, int y) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
};

bool Near(Rgb a, Rgb b, double tolerance);
std::string Describe(Rgb colour);

} // namespace zeltest
