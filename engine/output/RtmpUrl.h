#pragma once

#include <cstdint>
#include <string>

namespace rtmpcastrel {

struct RtmpHost {
    std::string host; // name or address (IPv6 without brackets)
    int32_t port = 1935;
    bool secure = false; // rtmps: RTMP over TLS
};

// "rtmp://host[:port]" or "rtmps://host[:port]" (port 443 by default; a trailing "/..." is
// ignored; IPv6 as "[addr]:port"). False when the text is not of that form.
bool ParseRtmpHost(const std::string& url, RtmpHost* out);

} // namespace rtmpcastrel
