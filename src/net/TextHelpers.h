#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Conversions between the program's wide text (UTF-16), its narrow "ANSI" text and UTF-8, and
// the two small codecs the program needs. All functions are reentrant and may be called from any
// thread.
//
// The ANSI code page is a setting (SetAnsiCodePage). Empty means the charset of the user's
// locale (LC_ALL / LC_CTYPE / LANG), where plain ASCII (the "C" locale) counts as UTF-8.

// Selects the narrow charset: "" (the locale's), a Windows code page number ("936" = GBK,
// "65001" = UTF-8, other numbers as "CPnnn") or an iconv charset name ("GB18030").
// Returns false and keeps the current one when iconv does not know the charset.
bool SetAnsiCodePage(const std::string& codePage);
// The iconv name of the charset in use ("UTF-8", "CP936" ...).
std::string AnsiCharset();

// ANSI to wide; a leading byte-order mark is dropped, the result ends at the first NUL.
// Bytes that are not valid in the charset become U+FFFD.
std::u16string AnsiToUnicode(const std::string& ansi);
std::u16string AnsiToUnicode(const char* ansi, std::size_t byteCount);
// Wide to ANSI up to the first NUL; characters the charset cannot hold become "?".
std::string UnicodeToAnsi(const std::u16string& wide);
std::string UnicodeToAnsi(const char16_t* wide);
// UTF-8 to wide up to the first NUL. Throws std::runtime_error whose what() is the text
// "Utf8ToUnicode出错：无效的UTF-8字符串。" in the ANSI code page when the input is not valid UTF-8.
std::u16string Utf8ToUnicode(const std::string& utf8);
// Wide to UTF-8 up to the first NUL; unpaired surrogates become U+FFFD. The byte count with
// the terminating NUL is result.size() + 1 (c_str() holds the NUL).
std::string UnicodeToUtf8(const std::u16string& wide);
// The program's narrow literals are written in UTF-8 in the source; this turns one into ANSI.
std::string Utf8ToAnsi(const std::string& utf8);
// ANSI text as UTF-8, for documents and peers that speak UTF-8 (JSON records, MQTT keys).
std::string AnsiToUtf8(const std::string& ansi);

// The text with A-Z turned into a-z and everything else as it is (names compared without
// regard to ASCII case: INI keys, control names).
std::string LowerAscii(std::string text);
std::u16string LowerAscii(std::u16string text);
// a == b without regard to ASCII case, compared in place (no lowered copies).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Standard-alphabet base64 without padding or whitespace tolerance: decodes the valid prefix
// of the input and ignores everything from the first "=" or foreign character on.
std::string Base64Decode(const std::string& text);
// The MD5 digest of every byte of the input as 32 lowercase hexadecimal digits.
std::string MD5Hex(const std::string& bytes);
