#include "net/HttpReplyHead.h"

#include <strings.h>

std::string HttpReplyHead::StatusLine() const {
    return lines.empty() ? std::string() : lines[0];
}

std::size_t HttpReplyHead::RawSize(std::size_t unitBytes) const {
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
        if (colon != name.size() || strncasecmp(line.data(), name.data(), name.size()) != 0) {
            continue;
        }
        const std::size_t first = line.find_first_not_of(" \t", colon + 1);
        if (first == std::string::npos) {
            return std::string();
        }
        const std::size_t last = line.find_last_not_of(" \t");
        return line.substr(first, last - first + 1);
    }
    return std::nullopt;
}
