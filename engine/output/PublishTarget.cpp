#include "output/PublishTarget.h"

#include "output/RtmpUrl.h"

#include <cctype>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

namespace rtmpcastrel {

namespace {

constexpr const char* kSrtScheme = "srt://";
// What the SRT library accepts.
constexpr std::size_t kMaxStreamIdBytes = 512;
constexpr std::size_t kMinPassphrase = 10;
constexpr std::size_t kMaxPassphrase = 79;
constexpr int32_t kMaxLatencyMs = 60000;

// Gives -1 for a character that is no hex digit, which PercentDecode relies on.
int HexValue(char c) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// "%XX" as the byte; false for a broken escape or a NUL.
bool PercentDecode(const std::string& text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end is refused. "%41" gives 4 * 16
        // + 1 = 65, the letter A.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) {
            return false;
        }
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// At most five digits keep the value within 99999, so the sum cannot overflow before the range
// check.
bool ParseLatency(const std::string& text, int32_t* out) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int32_t value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > kMaxLatencyMs) {
        return false;
    }
    *out = value;
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// One "key=value" of an srt:// query into the target; false with *error.
bool TakeSrtOption(const std::string& pair, PublishTarget* target, std::string* error) {
    // Only the first '=' separates, so a value may hold more of them. The value is decoded after
    // the split at '&', which lets "%26" stand for a '&' inside it. A repeated option replaces the
    // earlier one.
    const std::size_t equals = pair.find('=');
    const std::string key = pair.substr(0, equals);
    std::string value;
    if (equals == std::string::npos || !PercentDecode(pair.substr(equals + 1), &value)) {
        *error = "srt:// option \"" + key + "\" needs a value";
        return false;
    }
    if (key == "streamid") {
        if (value.size() > kMaxStreamIdBytes) {
            *error = "srt:// streamid is longer than 512 bytes";
            return false;
        }
        target->streamId = value;
    } else if (key == "passphrase") {
        if (value.size() < kMinPassphrase || value.size() > kMaxPassphrase) {
            *error = "srt:// passphrase must have 10 to 79 characters";
            return false;
        }
        target->passphrase = value;
    } else if (key == "latency") {
        if (!ParseLatency(value, &target->latencyMs)) {
            *error = "srt:// latency must be milliseconds from 0 to 60000";
            return false;
        }
    } else {
        *error = "srt:// option \"" + key + "\" is not known (streamid, passphrase, latency)";
        return false;
    }
    return true;
}

std::optional<PublishTarget> ParseSrt(const std::string& url, std::string* error) {
    const std::string rest = url.substr(std::string(kSrtScheme).size());
    const std::size_t question = rest.find('?');
    const std::string address = rest.substr(0, question);
    RtmpHost host;
    // The host and port read as RTMP's do; SRT has no default port.
    const bool hasPort = address.find("]:") != std::string::npos ||
                         (address.find(':') != std::string::npos && address.front() != '[');
    // ParseRtmpHost drops everything from the first '/' and fills in port 1935 when none is given,
    // so both cases are refused before it is asked.
    if (address.find('/') != std::string::npos || !hasPort ||
        !ParseRtmpHost("rtmp://" + address, &host)) {
        *error = "srt:// needs host:port (no path)";
        return std::nullopt;
    }
    PublishTarget target;
    target.kind = PublishTarget::Kind::Srt;
    target.host = host.host;
    target.port = host.port;
    if (question != std::string::npos) {
        for (const std::string& pair : Split(rest.substr(question + 1), '&')) {
            if (!TakeSrtOption(pair, &target, error)) {
                return std::nullopt;
            }
        }
    }
    return target;
}

} // namespace

std::optional<PublishTarget> PublishTarget::Parse(const std::string& url, std::string* error) {
    if (url.rfind(kSrtScheme, 0) == 0) {
        return ParseSrt(url, error);
    }
    RtmpHost host;
    if (url.rfind("rtmp://", 0) != 0 && url.rfind("rtmps://", 0) != 0) {
        *error = "unknown scheme: use rtmp://, rtmps:// or srt://";
        return std::nullopt;
    }
    if (!ParseRtmpHost(url, &host)) {
        *error = "no usable host and port in the rtmp:// URL";
        return std::nullopt;
    }
    PublishTarget target;
    target.kind = host.secure ? Kind::Rtmps : Kind::Rtmp;
    target.host = host.host;
    target.port = host.port;
    const std::size_t slash = url.find('/', url.find("://") + 3);
    if (slash != std::string::npos) {
        target.path = url.substr(slash + 1);
        while (!target.path.empty() && target.path.back() == '/') {
            target.path.pop_back();
        }
    }
    return target;
}

// Looks at the scheme alone: a URL that Parse would refuse for its host still gives true.
bool PublishTarget::IsNetworkUrl(const std::string& target) {
    for (const char* scheme : {"rtmp://", "rtmps://", kSrtScheme}) {
        if (target.rfind(scheme, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string PublishTarget::Label() const {
    const char* scheme = kind == Kind::Srt ? "srt" : kind == Kind::Rtmps ? "rtmps" : "rtmp";
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(scheme) + "://" + (ipv6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

std::string PublishTarget::OpenUrl(const std::string& application,
                                   const std::string& stream) const {
    return kind == Kind::Srt ? Label() : Label() + "/" + application + "/" + stream;
}

// Adds nothing for RTMP. av_dict_set copies the values, so the dictionary, which stays the
// caller's, does not depend on this object.
void PublishTarget::AddOptions(AVDictionary** options) const {
    if (kind == Kind::Srt) {
        av_dict_set(options, "mode", "caller", 0);
        if (!streamId.empty()) {
            av_dict_set(options, "streamid", streamId.c_str(), 0);
        }
        if (!passphrase.empty()) {
            av_dict_set(options, "passphrase", passphrase.c_str(), 0);
        }
        // 0 is a real setting and is passed on; 120 ms becomes "120000".
        if (latencyMs >= 0) {
            // The library's unit is microseconds.
            av_dict_set(options, "latency", std::to_string(int64_t(latencyMs) * 1000).c_str(), 0);
        }
    }
}

} // namespace rtmpcastrel
