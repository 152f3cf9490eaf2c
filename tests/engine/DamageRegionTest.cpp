// What changed on the screen, reduced to the rectangles a grab needs: clipped to the capture
// area, on even coordinates, merged where that costs little, everything on a new area.

#include "capture/CDamageRegion.h"

#include "RectText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace rtmpcastrel;

namespace {

// A region that has already reported its first (whole) picture of area.
CDamageRegion Settled(const ScreenRect& area) {
    CDamageRegion region;
    region.Take(area);
    return region;
}

} // namespace

TEST(DamageRegion, ChangesAreClippedToTheAreaAlignedAndMerged) {
    const ScreenRect area{100, 50, 640, 361}; // an odd height: the bottom edge stays odd
    struct Case {
        const char* what;
        std::vector<ScreenRect> damage; // screen coordinates
        std::string expected;           // relative to the area
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"outside the area", {{0, 0, 100, 50}, {740, 50, 10, 10}, {100, 411, 5, 5}}, ""},
        {"inside, widened to even edges", {{111, 61, 3, 3}}, "(10,10 4x4)"},
        {"across the top-left corner", {{90, 40, 20, 20}}, "(0,0 10x10)"},
        {"across the bottom-right corner", {{735, 405, 20, 20}}, "(634,354 6x7)"},
        {"overlapping ones become one", {{110, 60, 100, 100}, {150, 100, 100, 100}},
         "(10,10 140x140)"},
        {"neighbours become one", {{110, 60, 10, 10}, {120, 60, 10, 10}}, "(10,10 20x10)"},
        {"far apart stay apart", {{110, 60, 10, 10}, {700, 400, 10, 10}},
         "(10,10 10x10)(600,350 10x10)"},
        {"empty ones are ignored", {{110, 60, 0, 10}, {110, 60, 10, -1}}, ""},
    };
    for (const Case& c : cases) {
        CDamageRegion region = Settled(area);
        for (const ScreenRect& r : c.damage) {
            region.Add(r);
        }
        EXPECT_EQ(RectText(region.Take(area)), c.expected) << c.what;
    }
}

TEST(DamageRegion, ManyScatteredChangesBecomeTheirBoundingBox) {
    const ScreenRect area{0, 0, 1920, 1080};
    CDamageRegion region = Settled(area);
    for (int i = 0; i <= int(CDamageRegion::kMaxRects); ++i) {
        region.Add({200 * i, 100 * i, 4, 4}); // far enough apart never to merge in pairs
    }
    const int last = int(CDamageRegion::kMaxRects);
    EXPECT_EQ(RectText(region.Take(area)),
              "(0,0 " + std::to_string(200 * last + 4) + "x" + std::to_string(100 * last + 4) +
                  ")");
}

TEST(DamageRegion, TheFirstPictureANewAreaAndAForgottenOneAreWhole) {
    const ScreenRect area{10, 20, 320, 180};
    CDamageRegion region;
    EXPECT_EQ(RectText(region.Take(area)), "(0,0 320x180)") << "first";
    EXPECT_EQ(RectText(region.Take(area)), "") << "still";
    EXPECT_EQ(RectText(region.Take({12, 20, 320, 180})), "(0,0 320x180)") << "moved";
    EXPECT_EQ(RectText(region.Take({12, 20, 320, 180})), "") << "still again";
    region.Add({30, 30, 2, 2});
    region.AddAll();
    EXPECT_EQ(RectText(region.Take({12, 20, 320, 180})), "(0,0 320x180)") << "forgotten";
    region.Add({30, 30, 2, 2});
    EXPECT_EQ(RectText(region.Take({12, 20, 320, 180})), "(18,10 2x2)")
        << "changes are reported once";
    EXPECT_EQ(RectText(region.Take({12, 20, 320, 180})), "");
}
