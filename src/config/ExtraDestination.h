#pragma once

#include <string>

// One further destination of the deployment's broadcasts: zelcast.ini [Destinations]
// Extra1 .. Extra8, each "URL" or "URL KEY": an rtmp:// or rtmps:// URL with its application
// and the stream key after a blank, or an srt:// URL that names its own stream.
struct ExtraDestination {
    std::string url;
    std::string stream;

    static constexpr int kMaxCount = 8;

    // False with *problem (naming no key or passphrase) when the value cannot be used.
    static bool Parse(const std::string& value, ExtraDestination* out, std::string* problem);
};
