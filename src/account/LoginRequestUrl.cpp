/*
 * Assembles the login address in a fixed order of work: a value loses its blanks before it is
 * percent-encoded, as a space already written as "%20" would no longer be found. The base URL is
 * only stripped and has to bring its own "?", since the first key added starts with "&".
 */
#include "account/LoginRequestUrl.h"

#include <algorithm>

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::string StripBlanks(const std::string& text) {
    std::string stripped = text;
    std::erase_if(stripped, [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
    return stripped;
}

std::string EncodeQueryValue(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        // Where char is signed, a byte above 0x7F would be negative and the shift would index
        // outside kHex; as unsigned, 0xE4 gives "%E4".
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string BuildLoginRequestUrl(const std::string& baseUrl, const std::string& account,
                                 const std::string& passwordValue, std::int64_t nowSeconds) {
    // From 2147483648 seconds on the number turns negative: that value is sent as -2147483648.
    const auto time = static_cast<std::int32_t>(static_cast<std::uint32_t>(nowSeconds));
    return StripBlanks(baseUrl) + "&a=getStream&id=" + EncodeQueryValue(StripBlanks(account)) +
           "&pwd=" + EncodeQueryValue(StripBlanks(passwordValue)) +
           "&type=pc&time=" + std::to_string(time);
}
