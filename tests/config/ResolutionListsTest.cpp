/*
 * Checks which capture and output sizes are offered, and which desktop size is assumed when no X
 * display answers. The capture list is built from a desktop size passed in as numbers, so those
 * tests need no screen.
 */
#include "config/ResolutionLists.h"

#include "config/UserSettings.h"
#include "net/TextHelpers.h"
#include "platform/CXcbDesktopMetrics.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Sizes = std::vector<std::string>;

// Expected for every desktop in the cases, even one of 0 by 0.
const Sizes kFixed = {"320x240", "480x360", "640x360", "640x480", "960x540", "960x720"};

// Builds an expected list in the order the code under test must keep: fixed sizes, then those the
// desktop allows, then the full-screen entry last.
Sizes With(Sizes extra) {
    Sizes sizes = kFixed;
    sizes.insert(sizes.end(), extra.begin(), extra.end());
    sizes.push_back(Utf8ToAnsi("全屏"));
    return sizes;
}

// The limits are strict. A desktop 1280 wide does not get 1280x720, one of 1281 by 721 does. For
// 1920x1920 both sides must be above 1920: 3840 by 1080 fails on height, 1920 by 2160 on width,
// and 1921 by 1921 passes.
TEST(ResolutionListsTest, CaptureSizesDependOnTheDesktop) {
    const struct {
        const char* name;
        DesktopSize desktop;
        Sizes expected;
    } cases[] = {
        {"one full HD monitor", {1920, 1080}, With({"1280x720"})},
        {"1280 x 1024: width not above 1280", {1280, 1024}, With({})},
        {"exactly 1280 x 720", {1280, 720}, With({})},
        {"1281 x 721", {1281, 721}, With({"1280x720"})},
        {"two monitors side by side", {3840, 1080}, With({"1280x720"})},
        {"two monitors stacked: width not above 1920", {1920, 2160}, With({"1280x720"})},
        {"2560 x 2048", {2560, 2048}, With({"1280x720", "1920x1920"})},
        {"1921 x 1921", {1921, 1921}, With({"1280x720", "1920x1920"})},
        {"no desktop", {0, 0}, With({})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildCaptureSizeList(c.desktop), c.expected) << c.name;
    }
}

TEST(ResolutionListsTest, OutputResolutionsAscendByPixelCount) {
    const Sizes list = BuiltInOutputResolutionList();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front(), "320*240");
    EXPECT_EQ(list.back(), "1920*1080");
    long previous = 0;
    for (const std::string& entry : list) {
        std::size_t star = entry.find('*');
        ASSERT_NE(star, std::string::npos) << entry;
        long pixels = std::stol(entry.substr(0, star)) * std::stol(entry.substr(star + 1));
        // Strictly greater, so two entries with equal pixel counts fail too. The first entry,
        // 320*240, gives 76800 and the last, 1920*1080, gives 2073600.
        EXPECT_GT(pixels, previous) << entry;
        previous = pixels;
    }
}

TEST(ResolutionListsTest, FullScreenEntryIsInTheAnsiCodePage) {
    ASSERT_TRUE(SetAnsiCodePage("936"));
    // Compared with raw GBK bytes, since a literal in this source file would be in another
    // encoding.
    EXPECT_EQ(BuildCaptureSizeList({1920, 1080}).back(), "\xC8\xAB\xC6\xC1");
    SetAnsiCodePage("");
}

TEST(DesktopMetricsTest, WithoutADisplayTheDesktopIsFullHd) {
    ::unsetenv("DISPLAY");
    DesktopSize size = CXcbDesktopMetrics().VirtualDesktopSize();
    EXPECT_EQ(size.width, 1920);
    EXPECT_EQ(size.height, 1080);
    ::setenv("DISPLAY", ":9999", 1); // nobody there
    size = CXcbDesktopMetrics().VirtualDesktopSize();
    EXPECT_EQ(size.width, 1920);
}

} // namespace
