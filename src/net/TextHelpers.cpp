/*
 * Converts text between UTF-16, the ANSI charset and UTF-8 through iconv, and adds ASCII case
 * folding, base64 decoding and MD5. The conversions cut their input at the first NUL and hand it
 * to Convert, which loops over iconv and asks a skip rule what to do with input it cannot take.
 * The rule decides the policy: skipping puts a replacement in the output, skipping nothing makes
 * the conversion fail. The ANSI charset is the one piece of shared state; it sits behind a mutex
 * and is resolved from the locale on first use unless SetAnsiCodePage came earlier.
 */
#include "net/TextHelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <openssl/evp.h>
#include <stdexcept>
#include <string_view>

namespace {

// The byte order is spelled out because plain "UTF-16" lets iconv write a byte-order mark of its
// own, which would end up as an extra first character.
constexpr const char* kWideCharset =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr char16_t kReplacementChar = u'\uFFFD';

bool IsKnownCharset(const std::string& charset) {
    iconv_t cd = iconv_open(kWideCharset, charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(cd);
    return true;
}

// The locale's charset from the environment (not the process's current locale, which changes
// when a toolkit calls setlocale), with plain ASCII counted as UTF-8.
std::string LocaleCharset() {
    // Stays empty when newlocale fails, for instance because the environment names a locale that
    // is not installed; the check below then falls back to UTF-8.
    std::string charset;
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc != static_cast<locale_t>(nullptr)) {
        // Copied into the string before freelocale, since the returned text belongs to the locale
        // object.
        charset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    }
    if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII" ||
        charset == "US-ASCII" || !IsKnownCharset(charset)) {
        return "UTF-8";
    }
    return charset;
}

// Only an all-digit name counts as a code page number: "1252" becomes "CP1252", while "GB18030"
// contains letters and goes to iconv as it stands. The two numbers with iconv names of their own
// must be tested before the prefix is added.
std::string CharsetForCodePage(const std::string& codePage) {
    if (codePage.empty()) {
        return LocaleCharset();
    }
    if (codePage.find_first_not_of("0123456789") != std::string::npos) {
        return codePage;
    }
    if (codePage == "65001") {
        return "UTF-8";
    }
    if (codePage == "54936") {
        return "GB18030";
    }
    return "CP" + codePage;
}

// The charset is meaningful only once resolved is true; both are read and written under the lock.
struct CharsetSetting {
    std::mutex lock;
    std::string charset;
    bool resolved = false;
};

// A function-local static is built on first use, so a conversion made while other globals are
// still being initialised finds a working mutex.
CharsetSetting& Setting() {
    static CharsetSetting setting;
    return setting;
}

// Bytes to skip at an input sequence that the target cannot take or the source does not
// allow; a replacement is written instead. Returning 0 makes the conversion fail.
using SkipRule = std::function<std::size_t(const char* at, std::size_t left)>;

std::size_t SkipNothing(const char*, std::size_t) {
    return 0;
}

// Narrow input is resumed one byte further on, so each stray byte costs one replacement: FF FE
// read as UTF-8 gives two U+FFFD.
std::size_t SkipOneByte(const char*, std::size_t left) {
    return left > 0 ? 1 : 0;
}

// One UTF-16 unit, or a whole surrogate pair so that one character gives one replacement.
std::size_t SkipOneWideChar(const char* at, std::size_t left) {
    // Less than one unit is left, an odd last byte: take it all so that the loop in Convert can
    // end.
    if (left < sizeof(char16_t)) {
        return left;
    }
    char16_t first = 0;
    std::memcpy(&first, at, sizeof first);
    // A high surrogate counts as a pair only if a low one follows. D83D DE00 skips 4 bytes and
    // gives one "?", while D83D followed by 0041 skips 2 and keeps the "A".
    if (first >= 0xD800 && first <= 0xDBFF && left >= 2 * sizeof(char16_t)) {
        char16_t second = 0;
        std::memcpy(&second, at + sizeof first, sizeof second);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            return 2 * sizeof(char16_t);
        }
    }
    return sizeof(char16_t);
}

// Converts all of in to out and returns false, with out empty, when iconv does not know the pair
// of charsets or the skip rule refuses. The replacement is appended as raw bytes, so it must
// already be in the target charset.
bool Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
             const SkipRule& skip, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::array<char, 4096> buffer{};
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    bool ok = true;
    while (ok) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        // Once the input is used up, the call with null input writes whatever returns a stateful
        // charset to its initial state. The loop therefore makes at least one such call, even for
        // empty input.
        std::size_t result = inLeft > 0 ? iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft)
                                        : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        int error = errno;
        out.append(buffer.data(), buffer.size() - outLeft);
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0 && outPtr == buffer.data()) {
                break; // input done and the shift state flushed
            }
            continue;
        }
        // The buffer was merely full; its contents are already in out and inPtr has moved on, so
        // the next round continues with an empty buffer.
        if (error == E2BIG) {
            continue;
        }
        // iconv leaves inPtr at the start of the offending sequence, which is where the skip rule
        // has to look. EILSEQ is a sequence it cannot convert, EINVAL one cut off by the end of
        // the input.
        std::size_t skipped = (error == EILSEQ || error == EINVAL) ? skip(inPtr, inLeft) : 0;
        if (skipped == 0 || skipped > inLeft) {
            ok = false;
            break;
        }
        out.append(replacement);
        inPtr += skipped;
        inLeft -= skipped;
    }
    iconv_close(cd);
    if (!ok) {
        out.clear();
    }
    return ok;
}

std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::u16string_view UpToNul(std::u16string_view text) {
    return text.substr(0, text.find(u'\0'));
}

std::u16string WideFromBytes(const std::string& bytes) {
    // The division drops an odd last byte, and copying avoids reading char16_t through a pointer
    // that may not be aligned for it.
    std::u16string wide(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(char16_t));
    return wide;
}

// A view of the same memory, not a copy: the wide text must outlive it.
std::string_view BytesOf(std::u16string_view wide) {
    return {reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t)};
}

std::string_view ReplacementWide() {
    // Static because the returned view points into it.
    static const char16_t replacement[] = {kReplacementChar};
    return BytesOf(std::u16string_view(replacement, 1));
}

// A failed conversion leaves bytes empty, so the caller gets an empty text rather than an error.
std::u16string NarrowToWide(std::string_view narrow, const std::string& charset) {
    std::string bytes;
    Convert(kWideCharset, charset.c_str(), UpToNul(narrow), ReplacementWide(), SkipOneByte, bytes);
    return WideFromBytes(bytes);
}

std::string WideToNarrow(std::u16string_view wide, const std::string& charset,
                         std::string_view replacement) {
    std::string narrow;
    Convert(charset.c_str(), kWideCharset, BytesOf(UpToNul(wide)), replacement, SkipOneWideChar,
            narrow);
    return narrow;
}

// Compares against the ASCII range instead of calling tolower, so the result does not depend on
// the process's locale.
template <typename Char> Char LowerAsciiChar(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Text> Text LoweredAscii(Text text) {
    for (auto& c : text) {
        c = LowerAsciiChar(c);
    }
    return text;
}

int Base64Value(char c) {
    std::size_t at = kBase64Alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

bool SetAnsiCodePage(const std::string& codePage) {
    // Worked out and tested before the lock is taken; an unknown charset returns without touching
    // the setting. An empty code page reads the locale here, once, and later changes to the
    // environment go unnoticed.
    std::string charset = CharsetForCodePage(codePage);
    if (!IsKnownCharset(charset)) {
        return false;
    }
    CharsetSetting& setting = Setting();
    std::lock_guard guard(setting.lock);
    setting.charset = charset;
    setting.resolved = true;
    return true;
}

std::string AnsiCharset() {
    CharsetSetting& setting = Setting();
    std::lock_guard guard(setting.lock);
    if (!setting.resolved) {
        setting.charset = LocaleCharset();
        setting.resolved = true;
    }
    // Returned by value, so the caller's copy stays intact when another thread changes the
    // setting.
    return setting.charset;
}

std::u16string AnsiToUnicode(const std::string& ansi) {
    return AnsiToUnicode(ansi.data(), ansi.size());
}

std::u16string AnsiToUnicode(const char* ansi, std::size_t byteCount) {
    if (ansi == nullptr || byteCount == 0) {
        return {};
    }
    std::u16string wide = NarrowToWide(std::string_view(ansi, byteCount), AnsiCharset());
    if (!wide.empty() && wide.front() == u'\uFEFF') {
        wide.erase(0, 1);
    }
    return wide;
}

std::string UnicodeToAnsi(const std::u16string& wide) {
    return WideToNarrow(wide, AnsiCharset(), "?");
}

std::string UnicodeToAnsi(const char16_t* wide) {
    return wide == nullptr ? std::string() : UnicodeToAnsi(std::u16string(wide));
}

std::u16string Utf8ToUnicode(const std::string& utf8) {
    std::string bytes;
    // SkipNothing turns the first invalid or cut-off sequence into a failure, unlike the other
    // conversions, which replace it.
    if (!Convert(kWideCharset, "UTF-8", UpToNul(utf8), {}, SkipNothing, bytes)) {
        throw std::runtime_error(Utf8ToAnsi("Utf8ToUnicode出错：无效的UTF-8字符串。"));
    }
    return WideFromBytes(bytes);
}

std::string UnicodeToUtf8(const std::u16string& wide) {
    return WideToNarrow(wide, "UTF-8", "\xEF\xBF\xBD");
}

std::string Utf8ToAnsi(const std::string& utf8) {
    std::string charset = AnsiCharset();
    if (charset == "UTF-8") {
        // Nothing is converted or checked in this case: invalid bytes pass through unchanged.
        return std::string(UpToNul(utf8));
    }
    return WideToNarrow(NarrowToWide(utf8, "UTF-8"), charset, "?");
}

// Collects four 6-bit values and writes them as three bytes. "TWFu" gives 19, 22, 5, 46 and so 77,
// 97, 110, which is "Man".
std::string Base64Decode(const std::string& text) {
    std::string out;
    std::array<int, 4> group{};
    std::size_t count = 0;
    for (char c : text) {
        int value = Base64Value(c);
        if (c == '=' || value < 0) {
            break;
        }
        group[count++] = value;
        if (count == group.size()) {
            out.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
            out.push_back(static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2)));
            out.push_back(static_cast<char>(((group[2] & 3) << 6) | group[3]));
            count = 0;
        }
    }
    // An incomplete last group still holds whole bytes: two values give one ("TQ==" is "M"), three
    // give two ("TWE=" is "Ma"). A single left-over value has only 6 bits and is dropped.
    if (count >= 2) {
        out.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
    }
    if (count == 3) {
        out.push_back(static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2)));
    }
    return out;
}

std::string MD5Hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        // An empty result means that OpenSSL refused the digest; it is never the hash of an empty
        // input.
        return {};
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x0A is written as "0a".
        hex.push_back(kHexDigits[digest[i] >> 4]);
        hex.push_back(kHexDigits[digest[i] & 15]);
    }
    return hex;
}

std::string AnsiToUtf8(const std::string& ansi) {
    return UnicodeToUtf8(AnsiToUnicode(ansi));
}

std::string LowerAscii(std::string text) {
    return LoweredAscii(std::move(text));
}

std::u16string LowerAscii(std::u16string text) {
    return LoweredAscii(std::move(text));
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Texts of different lengths are unequal before any character is looked at.
    return std::ranges::equal(a, b, {}, LowerAsciiChar<char>, LowerAsciiChar<char>);
}
