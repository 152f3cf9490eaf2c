/*
 * Turns number texts and products into ints without overflow by computing in 64 bits and clamping
 * to the int range at the end.
 */
#include "config/NumberText.h"

#include <climits>
#include <cstdint>

int AtoiLike(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos) {
        return 0;
    }
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    // Accumulate in 64 bits and stop growing once past the int range.
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Tested before the step: at most 2147483648 becomes at most 21474836489, and once the
        // test fails the value is past both int limits, so further digits cannot matter.
        if (magnitude <= std::int64_t{INT_MAX} + 1) {
            magnitude = magnitude * 10 + (text[at] - '0');
        }
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

int ClampedProduct(int a, int b) {
    const std::int64_t product = std::int64_t{a} * b;
    if (product > INT_MAX) {
        return INT_MAX;
    }
    return product < INT_MIN ? INT_MIN : static_cast<int>(product);
}
