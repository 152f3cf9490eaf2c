/*
 * Reads the scheme, host and port from an RTMP URL. ParseRtmpHost picks the default port by
 * scheme, cuts the path off, splits host from port and lets ParsePort check the digits. The result
 * is built in a local value, so the caller's stays as it was on failure.
 */
#include "output/RtmpUrl.h"

#include <cctype>

namespace rtmpcastrel {

namespace {

bool ParsePort(const std::string& text, int32_t* port) {
    // Five digits at most keep value within 99999, free of overflow.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int32_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    *port = value;
    return true;
}

} // namespace

bool ParseRtmpHost(const std::string& url, RtmpHost* out) {
    static const std::string plain = "rtmp://";
    static const std::string secure = "rtmps://";
    RtmpHost parsed;
    std::string rest;
    if (url.compare(0, plain.size(), plain) == 0) {
        rest = url.substr(plain.size());
    } else if (url.compare(0, secure.size(), secure) == 0) {
        rest = url.substr(secure.size());
        parsed.secure = true;
        parsed.port = 443;
    } else {
        return false;
    }
    rest = rest.substr(0, rest.find('/'));
    std::string portText;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            return false;
        }
        // "[::1]:1936" has close at 4, so the host is "::1" and ":1936" remains; with nothing
        // after the bracket the default port stays.
        parsed.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && (after[0] != ':' || !ParsePort(after.substr(1), &parsed.port))) {
            return false;
        }
    } else {
        // An IPv6 address without brackets fails here: "::1" leaves ":1" as the port, which is no
        // number.
        const size_t colon = rest.find(':');
        parsed.host = rest.substr(0, colon);
        if (colon != std::string::npos && !ParsePort(rest.substr(colon + 1), &parsed.port)) {
            return false;
        }
    }
    if (parsed.host.empty()) {
        return false;
    }
    for (char c : parsed.host) {
        // Host names and addresses only: nothing that could change what the URL means.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
            c != '_') {
            return false;
        }
    }
    *out = parsed;
    return true;
}

} // namespace rtmpcastrel
