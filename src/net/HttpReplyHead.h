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

    // Takes one line of a reply head as it came off the wire (its line break may still be on
    // it): a status line starts a new head (the one before was an interim 1xx reply), a blank
    // line ends a final reply's head, lines after the end (trailers) and before a status line
    // are ignored. True when this line completed the head.
    bool Feed(std::string_view line);

    std::string StatusLine() const;
    // Bytes that the raw headers take in a buffer of units of unitBytes each: every line ends
    // with a NUL and one more NUL ends the list.
    std::size_t RawSize(std::size_t unitBytes) const;
    // The value of the first header of that name (compared without case), blanks trimmed.
    std::optional<std::string> Value(std::string_view name) const;
};
