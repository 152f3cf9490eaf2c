#pragma once

#include <cstddef>
#include <string>

// Texts of the usage records keep at most this many bytes, as the collection service expects.
constexpr std::size_t kRecordTextBytes = 259;

// The part of a text that a usage record keeps.
inline std::string RecordText(const std::string& text) {
    return text.substr(0, kRecordTextBytes);
}
