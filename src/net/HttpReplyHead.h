#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The status line and header lines of one HTTP reply, as they came, without line breaks.
struct HttpReplyHead {
    std::vector<std::string> lines; // the status line first
    bool complete = false;          // the blank line after the headers has arrived

    std::string StatusLine() const;
    // Bytes that the raw headers take in a buffer of units of unitBytes each: every line ends
    // with a NUL and one more NUL ends the list.
    std::size_t RawSize(std::size_t unitBytes) const;
    // The value of the first header of that name (compared without case), blanks trimmed.
    std::optional<std::string> Value(std::string_view name) const;
};
