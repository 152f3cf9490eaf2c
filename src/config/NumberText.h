#pragma once

#include <string_view>

// Reads an integer like the C function atoi: leading blanks, an optional sign, decimal digits;
// 0 when there are none. Out-of-range values are clamped instead of being undefined.
int AtoiLike(std::string_view text);

// a × b, stopped at the int range instead of overflowing (frame rates times seconds, bit rates
// in kbit/s times 1000: outside input may make either huge).
int ClampedProduct(int a, int b);
