#include "config/ExtraDestination.h"

namespace {

constexpr std::size_t kMaxUrlBytes = 1024;
constexpr std::size_t kMaxStreamBytes = 512;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

bool ExtraDestination::Parse(const std::string& value, ExtraDestination* out,
                             std::string* problem) {
    const std::string text = Trimmed(value);
    const std::size_t blank = text.find_first_of(" \t");
    ExtraDestination parsed{text.substr(0, blank),
                            blank == std::string::npos ? "" : Trimmed(text.substr(blank))};
    const bool srt = StartsWith(parsed.url, "srt://");
    const bool rtmp = StartsWith(parsed.url, "rtmp://") || StartsWith(parsed.url, "rtmps://");
    if (!srt && !rtmp) {
        *problem = "unknown scheme (use rtmp://, rtmps:// or srt://)";
        return false;
    }
    if (parsed.url.size() > kMaxUrlBytes || parsed.stream.size() > kMaxStreamBytes) {
        *problem = "longer than 1024 bytes of URL or 512 of key";
        return false;
    }
    const std::size_t hostStart = parsed.url.find("://") + 3;
    const std::size_t slash = parsed.url.find('/', hostStart);
    const bool hasApplication = slash != std::string::npos && slash > hostStart &&
                                parsed.url.find_first_not_of('/', slash) != std::string::npos;
    if (rtmp && (!hasApplication || parsed.stream.empty())) {
        *problem = "an rtmp:// destination needs host, application and stream key";
        return false;
    }
    if (srt && !parsed.stream.empty()) {
        *problem = "an srt:// destination names its stream in the URL (streamid=)";
        return false;
    }
    *out = parsed;
    return true;
}
