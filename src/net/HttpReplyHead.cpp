/*
 * Gathers the head of a reply line by line and answers questions about it. Feed must get the lines
 * in the order they arrive; the other methods read what it has stored so far and also work on an
 * empty head.
 */
#include "net/HttpReplyHead.h"

#include <strings.h>

namespace {

// "HTTP/1.1 100 Continue" and the other 1xx replies come before the real one.
bool IsInterim(const std::string& statusLine) {
    // Only the first digit of the code counts: in "HTTP/1.1 100 Continue" the blank is at 8 and
    // index 9 holds "1". A line without a code counts as final.
    const std::size_t blank = statusLine.find(' ');
    return blank != std::string::npos && blank + 1 < statusLine.size() &&
           statusLine[blank + 1] == '1';
}

} // namespace

bool HttpReplyHead::Feed(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.substr(0, 5) == "HTTP/") {
        *this = HttpReplyHead();
        lines.emplace_back(line);
        return false;
    }
    if (complete || lines.empty()) {
        return false;
    }
    if (!line.empty()) {
        lines.emplace_back(line);
        return false;
    }
    if (IsInterim(lines[0])) {
        return false; // the final reply's status line follows
    }
    complete = true;
    return true;
}

std::string HttpReplyHead::StatusLine() const {
    return lines.empty() ? std::string() : lines[0];
}

std::size_t HttpReplyHead::RawSize(std::size_t unitBytes) const {
    // Starts at 1 for the closing NUL. Lines of 15 and 4 characters give 1 + 16 + 5 = 22 units, or
    // 44 bytes at 2 bytes a unit.
    std::size_t units = 1;
    for (const std::string& line : lines) {
        units += line.size() + 1;
    }
    return units * unitBytes;
}

std::optional<std::string> HttpReplyHead::Value(std::string_view name) const {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t colon = line.find(':');
        // Requiring the colon at name.size() matches whole names only, and also proves the line
        // long enough for the comparison.
        if (colon != name.size() || strncasecmp(line.data(), name.data(), name.size()) != 0) {
            continue;
        }
        const std::size_t first = line.find_first_not_of(" \t", colon + 1);
        // A header without a value gives an empty string, not nullopt.
        if (first == std::string::npos) {
            return std::string();
        }
        const std::size_t last = line.find_last_not_of(" \t");
        return line.substr(first, last - first + 1);
    }
    return std::nullopt;
}
