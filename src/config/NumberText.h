#pragma once

#include <string_view>

// Reads an integer like the C function atoi: leading blanks, an optional sign, decimal digits;
// 0 when there are none. Out-of-range values are clamped instead of being undefined.
int AtoiLike(std::string_view text);
