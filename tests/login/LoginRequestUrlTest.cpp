/*
 * Compares complete login request URLs with a table of expected strings. Each row supplies the
 * builder's four inputs and the whole URL it must return, and one parameterised test checks the
 * two for equality. The expected URLs share a prefix that ends just before the account, so a row
 * spells out the encoded account, the password value and the time.
 */
#include "account/LoginRequestUrl.h"

#include "net/TextHelpers.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

constexpr const char* kBase = "http://127.0.0.1:8780/dev_wx/wpd/index.php?r=login/ChatBlockAuth";
const std::string kPrefix = std::string(kBase) + "&a=getStream&id=";

struct UrlCase {
    // Also becomes the end of the gtest name, so it must be unique among the rows and use only
    // ASCII letters, digits and underscores.
    const char* name;
    std::string base;
    std::string account;
    std::string passwordValue;
    // Wider than the time in the URL, so a row can overflow it: 2147483653 exceeds the signed
    // 32-bit maximum and comes out as 2147483653 - 4294967296 = -2147483643.
    long long now;
    std::string expected;
};

// gtest finds this through argument-dependent lookup, so it must stay in UrlCase's namespace.
void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.name;
}

class LoginRequestUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(LoginRequestUrl, JoinsStripsAndEncodes) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(BuildLoginRequestUrl(c.base, c.account, c.passwordValue, c.now), c.expected);
}

const std::string kDigest = MD5Hex("secret"); // the typed password never travels

INSTANTIATE_TEST_SUITE_P(
    Requests, LoginRequestUrl,
    testing::Values(UrlCase{"TypedPassword", kBase, "zeldemo", kDigest, 1766300000,
                            kPrefix + "zeldemo&pwd=" + kDigest + "&type=pc&time=1766300000"},
                    // Blanks go everywhere, the base URL included, before anything is encoded.
                    UrlCase{
                        "BlanksRemoved",
                        " http://127.0.0.1:8780/dev_wx/wpd/index.php?r=login/\tChatBlockAuth\r\n",
                        "zel demo\t", "ab cd", 5, kPrefix + "zeldemo&pwd=abcd&type=pc&time=5"},
                    // An account cannot add or change query keys.
                    UrlCase{"QueryCharactersEncoded", kBase, "a&pwd=x#y", "v&type=q", 7,
                            kPrefix + "a%26pwd%3Dx%23y&pwd=v%26type%3Dq&type=pc&time=7"},
                    UrlCase{"NonAsciiBytesEncoded", kBase, "\xE5\xBC\xA0", kDigest, 7,
                            kPrefix + "%E5%BC%A0&pwd=" + kDigest + "&type=pc&time=7"},
                    UrlCase{"UnreservedKept", kBase, "A-z_0.9~", "", 7,
                            kPrefix + "A-z_0.9~&pwd=&type=pc&time=7"},
                    // The low 32 bits of the second count, as a signed number.
                    UrlCase{"TimeLow32BitsSigned", kBase, "u", "p", 2147483648LL + 5,
                            kPrefix + "u&pwd=p&type=pc&time=-2147483643"},
                    UrlCase{"TimeWrapsAt2To32", kBase, "u", "p", 4294967296LL + 9,
                            kPrefix + "u&pwd=p&type=pc&time=9"}),
    [](const testing::TestParamInfo<UrlCase>& param) { return std::string(param.param.name); });

} // namespace
