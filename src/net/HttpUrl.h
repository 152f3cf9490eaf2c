#pragma once

#include <cstdint>
#include <string>

// A URL taken apart the way the HTTP client does it: everything up to the first "http://" or
// "https://" (whichever comes first) is dropped, and "https://" asks for TLS; the first "/"
// after that separates host and path (the path keeps its "/" and any query); a ":" in the host
// starts the port, read as a decimal number and taken modulo 2^16. Without ":" the port is 80,
// or 443 over TLS; without "/" the path is empty.
struct HttpUrl {
    std::string host;
    std::string path;
    std::uint16_t port = 80;
    bool secure = false;

    static HttpUrl Split(const std::string& url);
};
