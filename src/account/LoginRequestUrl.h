#pragma once

#include <cstdint>
#include <string>

// The login request's URL: base URL, "&a=getStream&id=", the account, "&pwd=", the password
// value (the MD5 digest of the typed password, or the command line's value), "&type=pc&time=",
// the low 32 bits of `nowSeconds` as a signed number.
//
// Blanks (space, CR, LF, tab) are removed from every piece first. Then the account and the
// password value are percent-encoded, so that an "&", "=" or "#" in an account name cannot
// add or change query keys; the login service decodes them to the same bytes, and a
// hexadecimal digest comes through unchanged.
std::string BuildLoginRequestUrl(const std::string& baseUrl, const std::string& account,
                                 const std::string& passwordValue, std::int64_t nowSeconds);

// The text without spaces, carriage returns, line feeds and tabs.
std::string StripBlanks(const std::string& text);
// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX" (upper-case hexadecimal).
std::string EncodeQueryValue(const std::string& value);
