/*
 * Pins down the conversions between narrow, UTF-8 and UTF-16 text, along with Base64, MD5 and
 * ASCII case folding, mostly through tables of input and expected output. The narrow conversions
 * depend on a code page set for the whole process, so a test selects it before converting and the
 * fixture puts it back afterwards. Bad input is treated differently by each direction: the narrow
 * conversions and UnicodeToUtf8 substitute a character, while Utf8ToUnicode throws.
 */
#include "net/TextHelpers.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace {

// Each test names the narrow charset it needs; the locale's one comes back afterwards.
class TextHelpersTest : public ::testing::Test {
protected:
    // Runs after a failed test as well, so a code page chosen in one test does not leak into the
    // next.
    void TearDown() override { SetAnsiCodePage(""); }
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // charset that was in use before.
    static void UseCodePage(const std::string& codePage) {
        ASSERT_TRUE(SetAnsiCodePage(codePage)) << codePage;
    }
};

// The texts are std::string so that decoded zero bytes count towards the comparison instead of
// ending it.
struct Base64Case {
    const char* name;
    std::string input;
    std::string decoded;
};

// Decoding stops at the first character outside the alphabet and keeps what it has. Each character
// carries 6 bits: the three in "YWI" make 18 bits and so two bytes, the two in "YQ" make 12 bits
// and one byte, and a single leftover has too few for a byte. Padding is therefore optional, and
// anything after it is ignored.
TEST_F(TextHelpersTest, Base64DecodesTheValidPrefix) {
    const Base64Case cases[] = {
        {"empty", "", ""},
        {"full group", "YWJj", "abc"},
        {"two groups", "YWJjZGVm", "abcdef"},
        {"padded two bytes", "YWI=", "ab"},
        {"unpadded two bytes", "YWI", "ab"},
        {"padded one byte", "YQ==", "a"},
        {"unpadded one byte", "YQ", "a"},
        {"single leftover adds nothing", "YWJjZ", "abc"},
        {"blank ends decoding", "YWJj ZGVm", "abc"},
        {"line break ends decoding", "YWJj\nZGVm", "abc"},
        {"dash ends decoding", "YWJj-ZGVm", "abc"},
        {"underscore ends decoding", "YWJj_ZGVm", "abc"},
        {"padding in the middle ends decoding", "YQ==YWJj", "a"},
        {"zero bytes come out", "AAAA", "\0\0\0"s},
        {"high bytes", "////", "\xff\xff\xff"},
        {"non-ASCII byte ends decoding", "YWJj\xc3\xa9YWJj", "abc"},
        {"credentials", "aWJ1lnPlWVFrbdLgt0H6bK==", "id=zeldemo&pwd=x"},
    };
    for (const Base64Case& c : cases) {
        EXPECT_EQ(Base64Decode(c.input), c.decoded) << c.name;
    }
}

// The digest is 32 small hex digits. The last row holds a NUL in the middle, which shows that the
// whole length is hashed and not just the text before the NUL.
TEST_F(TextHelpersTest, MD5HexMatchesTheReferenceDigests) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"a\0b"s, "70350f6027bce3713f6b76473084309b"},
    };
    for (const auto& [input, digest] : cases) {
        EXPECT_EQ(MD5Hex(input), digest) << input;
    }
}

TEST_F(TextHelpersTest, LocaleCharsetCountsAsciiAsUtf8) {
    const char* saved = std::getenv("LC_ALL");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards that
    // pointer only tells whether the variable was set at all.
    std::string savedValue = saved != nullptr ? saved : "";
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        ::setenv("LC_ALL", locale, 1);
        // The empty setting goes back to the locale's charset, so it has to follow the setenv
        // above to pick up the new value.
        UseCodePage("");
        EXPECT_EQ(AnsiCharset(), "UTF-8") << locale;
        // Were the plain C locale taken literally as ASCII, these characters could not be
        // converted.
        EXPECT_EQ(UnicodeToAnsi(u"全屏"), "全屏") << locale;
    }
    // An unset variable is removed again rather than set to "", since the two are different
    // states. The checks above do not leave the test early, so this line is reached even when they
    // fail.
    saved != nullptr ? ::setenv("LC_ALL", savedValue.c_str(), 1) : ::unsetenv("LC_ALL");
}

// A number becomes a CP name, as 936 becomes CP936, except for 65001 and 54936, which map to UTF-8
// and GB18030. A charset name is taken as it is.
TEST_F(TextHelpersTest, CodePageSettingNamesTheCharset) {
    const std::pair<const char*, const char*> cases[] = {
        {"936", "CP936"}, {"65001", "UTF-8"}, {"54936", "GB18030"}, {"GB18030", "GB18030"}};
    for (const auto& [codePage, charset] : cases) {
        UseCodePage(codePage);
        EXPECT_EQ(AnsiCharset(), charset) << codePage;
    }
    // Both an unknown name and an unknown number are refused. The loop ended on GB18030, which is
    // why the last check expects that charset.
    EXPECT_FALSE(SetAnsiCodePage("no-such-charset"));
    EXPECT_FALSE(SetAnsiCodePage("99999"));
    EXPECT_EQ(AnsiCharset(), "GB18030") << "a refused setting keeps the one in use";
}

struct AnsiCase {
    const char* name;
    std::string ansi;
    std::u16string wide;
};

TEST_F(TextHelpersTest, AnsiToUnicodeInUtf8) {
    UseCodePage("65001");
    const AnsiCase cases[] = {
        {"empty", "", u""},
        {"ASCII", "abc", u"abc"},
        {"Chinese", "全屏", u"全屏"},
        {"byte-order mark dropped", "\xEF\xBB\xBF聊天", u"聊天"},
        {"only the first mark dropped", "\xEF\xBB\xBF\xEF\xBB\xBFx", u"\uFEFFx"},
        {"ends at NUL", "ab\0cd"s, u"ab"},
        {"invalid byte replaced", "a\xFFz", u"a\uFFFDz"},
        {"truncated sequence replaced", "a\xE5", u"a\uFFFD"},
        {"supplementary character", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    // Bad bytes do not stop the conversion: in "a\xFFz" the middle byte becomes U+FFFD and z still
    // follows. A NUL does end it, even though the string is longer.
    for (const AnsiCase& c : cases) {
        EXPECT_EQ(AnsiToUnicode(c.ansi), c.wide) << c.name;
    }
    EXPECT_EQ(AnsiToUnicode("abcdef", 3), u"abc") << "pointer and count form";
    // A null pointer yields an empty text whatever the count says.
    EXPECT_EQ(AnsiToUnicode(nullptr, 4), u"");
}

// Code page 936 uses two bytes for a Chinese character and one for ASCII, so "1280x720全" takes 10
// bytes. These rows convert cleanly both ways; the lossy cases below are checked in one direction
// each.
TEST_F(TextHelpersTest, AnsiConversionsInCodePage936) {
    UseCodePage("936");
    const AnsiCase cases[] = {
        {"full screen", "\xC8\xAB\xC6\xC1", u"全屏"},
        {"chat", "\xC1\xC4\xCC\xEC", u"聊天"},
        {"mixed with ASCII", "1280x720\xC8\xAB", u"1280x720全"},
    };
    for (const AnsiCase& c : cases) {
        EXPECT_EQ(AnsiToUnicode(c.ansi), c.wide) << c.name;
        EXPECT_EQ(UnicodeToAnsi(c.wide), c.ansi) << c.name;
    }
    EXPECT_EQ(AnsiToUnicode("a\xC8"), u"a\uFFFD") << "a lead byte without its trail byte";
    // The character is a surrogate pair, two UTF-16 units, yet it gives one question mark and not
    // two.
    EXPECT_EQ(UnicodeToAnsi(u"a\U0001F600b"), "a?b") << "one default character per character";
    EXPECT_EQ(Utf8ToAnsi("聊天"), "\xC1\xC4\xCC\xEC");
}

TEST_F(TextHelpersTest, UnicodeToAnsiInUtf8) {
    UseCodePage("65001");
    EXPECT_EQ(UnicodeToAnsi(u"全屏"), "全屏");
    EXPECT_EQ(UnicodeToAnsi(u"ab\0cd"s), "ab") << "ends at NUL";
    // The substitute is "?" even though UTF-8 could hold U+FFFD; UnicodeToUtf8 writes U+FFFD for
    // the same fault.
    EXPECT_EQ(UnicodeToAnsi(u"a\xD800z"), "a?z") << "unpaired surrogate";
    // The cast gives nullptr a type, so the pointer overload is chosen.
    EXPECT_EQ(UnicodeToAnsi(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(UnicodeToAnsi(u"pointer form"), "pointer form");
}

TEST_F(TextHelpersTest, LongTextsSurviveBothWays) {
    for (const char* codePage : {"65001", "936"}) {
        UseCodePage(codePage);
        std::u16string wide;
        for (int i = 0; i < 5000; ++i) {
            // The text grows to 20000 UTF-16 units, which are 40000 bytes in UTF-8 and 30000 in
            // code page 936, so input and output lengths differ in both settings.
            wide += u"全屏ab";
        }
        EXPECT_EQ(AnsiToUnicode(UnicodeToAnsi(wide)), wide) << codePage;
        EXPECT_EQ(Utf8ToUnicode(UnicodeToUtf8(wide)), wide) << codePage;
    }
}

// Unlike AnsiToUnicode, this conversion keeps a leading byte-order mark as U+FEFF.
TEST_F(TextHelpersTest, Utf8ToUnicodeAcceptsValidText) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"全屏", u"全屏"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xEF\xBB\xBFx", u"\uFEFFx"},
        {"ab\0\xFF"s, u"ab"}, // the text ends at NUL, what follows is not looked at
    };
    for (const auto& [utf8, wide] : cases) {
        EXPECT_EQ(Utf8ToUnicode(utf8), wide) << utf8;
    }
}

TEST_F(TextHelpersTest, Utf8ToUnicodeThrowsTheMessageOnInvalidInput) {
    const std::pair<const char*, std::string> cases[] = {
        {"lone continuation byte", "a\x80"},
        {"overlong NUL", "\xC0\x80"},
        {"overlong slash", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"truncated at the end", "ok\xE5\x85"},
        {"invalid byte", "\xFF"},
    };
    // The exception's text is itself converted to the narrow charset, so the same bad inputs run
    // under two code pages and the expected message changes with them.
    for (const char* codePage : {"65001", "936"}) {
        UseCodePage(codePage);
        for (const auto& [name, utf8] : cases) {
            try {
                Utf8ToUnicode(utf8);
                ADD_FAILURE() << name << ": no exception";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), Utf8ToAnsi("Utf8ToUnicode出错：无效的UTF-8字符串。"))
                    << name;
            }
        }
    }
    // The message in code page 936, byte for byte.
    EXPECT_EQ(Utf8ToAnsi("Utf8ToUnicode出错：无效的UTF-8字符串。"),
              "Utf8ToUnicode\xB3\xF6\xB4\xED\xA3\xBA\xCE\xDE\xD0\xA7\xB5\xC4"
              "UTF-8\xD7\xD6\xB7\xFB\xB4\xAE\xA1\xA3");
}

TEST_F(TextHelpersTest, UnicodeToUtf8) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"全屏", "全屏"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"a\xDC00z", "a\xEF\xBF\xBDz"}, // unpaired surrogate
        {u"ab\0cd"s, "ab"},
    };
    for (const auto& [wide, utf8] : cases) {
        std::string result = UnicodeToUtf8(wide);
        EXPECT_EQ(result, utf8);
        EXPECT_EQ(result.c_str()[result.size()], '\0');
    }
    // The result is dropped on purpose: a longer text has to go through first for the empty one to
    // prove anything.
    UnicodeToUtf8(u"全屏");
    EXPECT_EQ(UnicodeToUtf8(u""), "") << "nothing is left of an earlier conversion";
}

} // namespace

// Bytes above 0x7F pass through unchanged, so the two bytes of É stay valid UTF-8 and are not
// turned into é.
TEST(LowerAscii, TurnsOnlyAsciiCapitalsIntoSmallLetters) {
    EXPECT_EQ(LowerAscii(std::string("Stream-ABC_z\xC3\x89")), "stream-abc_z\xC3\x89");
    EXPECT_EQ(LowerAscii(std::u16string(u"StartPubBtn Ä")), u"startpubbtn Ä");
}

TEST(LowerAscii, EqualsIgnoringAsciiCaseFoldsOnlyAsciiCapitals) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The pair "@[" and "`{" lies just outside A to Z and a to z, and its characters differ by
    // 0x20 exactly as capitals and small letters do. Folding by that bit without a range check
    // would call them equal.
    const Case cases[] = {
        {"LoginHost", "loginhost", true},   {"DUMP", "dump", true},
        {"Dump", "Dumps", false},           {"", "", true},
        {"@[", "`{", false},                {"\xC3\x89", "\xC3\xA9", false}, // É and é stay apart
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}
