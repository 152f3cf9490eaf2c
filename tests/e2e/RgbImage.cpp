/*
 * Holds a picture in memory and measures it for the tests: mean colour, pixels of a given colour,
 * and differences from another picture. Mean and Count clip the area to the picture first, while
 * Differences counts what lies outside as different. Both ways keep the unchecked pixel access
 * within the buffer.
 */
#include "RgbImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zeltest {

RgbImage::RgbImage(int width, int height, std::vector<std::uint8_t> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {
    // The buffer must match the size exactly, or the picture becomes empty with size 0 x 0, so
    // later loops never read past its end.
    if (m_pixels.size() != static_cast<std::size_t>(width) * height * 3) {
        m_pixels.clear();
        m_width = m_height = 0;
    }
}

const std::uint8_t* RgbImage::At(int x, int y) const {
    // No bounds check: callers pass only coordinates inside the picture. At width 640, pixel 2,1
    // starts at byte (640 + 2) * 3 = 1926.
    return m_pixels.data() + (static_cast<std::size_t>(y) * m_width + x) * 3;
}

namespace {

// An area wholly outside comes out with its edges crossed, such as left 700 and right 640, and the
// callers' loops then do not run.
RECT Clip(const RECT& area, int width, int height) {
    return RECT{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
                std::min<LONG>(area.right, width), std::min<LONG>(area.bottom, height)};
}

} // namespace

Rgb RgbImage::Mean(const RECT& area) const {
    const RECT clip = Clip(area, m_width, m_height);
    double sum[3] = {0, 0, 0};
    long count = 0;
    for (int y = clip.top; y < clip.bottom; ++y) {
        for (int x = clip.left; x < clip.right; ++x) {
            const std::uint8_t* p = At(x, y);
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            ++count;
        }
    }
    // An area without pixels gives black instead of a division by zero.
    return count == 0 ? Rgb{} : Rgb{sum[0] / count, sum[1] / count, sum[2] / count};
}

int RgbImage::Count(const RECT& area, Rgb colour, int tolerance) const {
    const RECT clip = Clip(area, m_width, m_height);
    int count = 0;
    for (int y = clip.top; y < clip.bottom; ++y) {
        for (int x = clip.left; x < clip.right; ++x) {
            const std::uint8_t* p = At(x, y);
            if (std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
                std::abs(p[2] - colour.b) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

int RgbImage::Differences(const RECT& mine, const RgbImage& other, POINT theirs,
                          int tolerance) const {
    int count = 0;
    for (int y = mine.top; y < mine.bottom; ++y) {
        for (int x = mine.left; x < mine.right; ++x) {
            const int ox = theirs.x + (x - mine.left);
            const int oy = theirs.y + (y - mine.top);
            // Not clipped, so a missing part cannot pass as equal: a 10 x 10 area at x = 635 of a
            // 640 wide picture counts at least 50 differences.
            if (x < 0 || y < 0 || x >= m_width || y >= m_height || ox < 0 || oy < 0 ||
                ox >= other.m_width || oy >= other.m_height) {
                ++count;
                continue;
            }
            const std::uint8_t* a = At(x, y);
            const std::uint8_t* b = other.At(ox, oy);
            // The bytes are widened to int before the subtraction, so 10 - 250 is -240 and not a
            // wrapped value.
            if (std::abs(a[0] - b[0]) > tolerance || std::abs(a[1] - b[1]) > tolerance ||
                std::abs(a[2] - b[2]) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

bool Near(Rgb a, Rgb b, double tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(Rgb colour) {
    char text[64];
    std::snprintf(text, sizeof text, "rgb(%.0f, %.0f, %.0f)", colour.r, colour.g, colour.b);
    return text;
}

} // namespace zeltest
