/*
 * Splits a URL text into secure flag, host, port and path without rejecting any input; a port
 * written after the host replaces the preset one.
 */
#include "net/HttpUrl.h"

#include <cctype>

namespace {

// The Windows wide-to-integer reading: leading blanks, an optional sign, decimal digits.
long long LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Reducing at each digit also prevents overflow on long input: "65616" goes from 6561 to
        // 65616 % 65536 = 80.
        value = (value * 10 + (text[i] - '0')) % 65536; // only the low 16 bits are kept
    }
    return negative ? -value : value;
}

} // namespace

HttpUrl HttpUrl::Split(const std::string& url) {
    static const std::string kPlain = "http://";
    static const std::string kSecure = "https://";
    std::string rest = url;
    HttpUrl parts;
    const std::size_t plain = rest.find(kPlain);
    const std::size_t secure = rest.find(kSecure);
    if (secure < plain) {
        rest.erase(0, secure + kSecure.size());
        parts.secure = true;
        parts.port = 443;
    } else if (plain != std::string::npos) {
        rest.erase(0, plain + kPlain.size());
    }
    const std::size_t slash = rest.find('/');
    parts.host = rest.substr(0, slash);
    if (slash != std::string::npos) {
        parts.path = rest.substr(slash);
    }
    if (const std::size_t colon = parts.host.find(':'); colon != std::string::npos) {
        // No digits after the colon give port 0, and the cast wraps negatives: "-1" becomes 65535.
        parts.port = static_cast<std::uint16_t>(LeadingNumber(parts.host.substr(colon + 1)));
        parts.host.erase(colon);
    }
    return parts;
}
