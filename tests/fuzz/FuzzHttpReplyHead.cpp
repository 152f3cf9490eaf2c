// Any bytes as the lines of an HTTP reply head, as libcurl hands them over one by one: the
// parser never fails, a completed head starts with a status line, no kept line holds a line
// break, and a header value has no blanks around it.
#include "net/HttpReplyHead.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(const HttpReplyHead& head) {
    if (head.complete && head.StatusLine().rfind("HTTP/", 0) != 0) {
        std::abort();
    }
    std::size_t units = 1;
    for (const std::string& line : head.lines) {
        if (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            std::abort();
        }
        units += line.size() + 1;
    }
    if (head.RawSize(2) != units * 2) {
        std::abort();
    }
    for (const char* name : {"Content-Length", "Transfer-Encoding", ""}) {
        const std::optional<std::string> value = head.Value(name);
        if (value && !value->empty() &&
            (value->front() == ' ' || value->front() == '\t' || value->back() == ' ' ||
             value->back() == '\t')) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpReplyHead head;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        const bool wasComplete = head.complete;
        const bool completed = head.Feed(bytes.substr(0, length));
        if (completed && (wasComplete || !head.complete)) {
            std::abort(); // completes once, and only a head that was not complete
        }
        bytes.remove_prefix(length);
    }
    Check(head);
    return 0;
}
