/*
 * Checks the helpers that read named rectangles from a program's text output and measure colours
 * inside them. Parsing is tested on text alone, and the measuring on one small picture built by
 * hand, whose few colours make the expected values easy to work out. Regions may reach past the
 * picture's edge or be empty.
 */
#include "support/picture_regions.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Picture;
using testsupport::Region;

// 8 x 4: the left half red, the right half blue, one green pixel at (6, 1).
Picture Halves() {
    Picture p;
    p.width = 8;
    p.height = 4;
    p.pixels.assign(32, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) p.pixels[(size_t)(y * 8 + x)] = x < 4 ? 0xFF0000 : 0x0000FF;
    p.pixels[1 * 8 + 6] = 0x00FF00;
    return p;
}

// A word in place of a number, an extra word or a negative width drops the line, so two of the
// five names remain.
TEST(PictureRegions, RectLinesAreParsedByName) {
    std::string errors =
        "starting\nrect view 160 37 480 400\nrect minimap 4 37 154 154\nrect preview 4 x 1 1\n"
        "rect status 0 580 800 20 extra\nrect toolbar 0 0 -5 20\nrect view 160 37 680 400\n";
    auto rects = testsupport::ParseRects(errors);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects["view"], (Region{160, 37, 680, 400}));  // the last line of a name holds
    EXPECT_EQ(rects["minimap"], (Region{4, 37, 154, 154}));
}

TEST(PictureRegions, ChecksClipToThePicture) {
    Picture p = Halves();
    struct Case {
        Region r;
        bool any;
        uint32_t mean;
        double redShare;
    };
    const Case cases[] = {
        {{0, 0, 4, 4}, true, 0xFF0000, 1.0},
        {{0, 0, 8, 4}, true, 0x800878, 0.5},  // 15 blue and one green on the right
        {{2, 0, 4, 2}, true, 0x800080, 0.5},
        {{-4, 0, 8, 4}, true, 0xFF0000, 0.5},  // the half outside counts as not near
        {{8, 0, 4, 4}, false, 0, 0.0},
        {{0, 0, 0, 4}, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        uint32_t mean = 0;
        EXPECT_EQ(testsupport::MeanColour(p, c.r, &mean), c.any) << c.r.x << "," << c.r.w;
        if (c.any) {
            EXPECT_EQ(mean, c.mean) << c.r.x << "," << c.r.w;
        }
        // The colour asked for is 15, 8 and 8 away from pure red, within the tolerance of 16.
        EXPECT_DOUBLE_EQ(testsupport::ShareNear(p, c.r, 0xF00808, 16), c.redShare) << c.r.x << "," << c.r.w;
    }
    uint32_t at = 0;
    ASSERT_TRUE(testsupport::ColourAt(p, 6, 1, &at));
    EXPECT_EQ(at, 0x00FF00u);
    EXPECT_FALSE(testsupport::ColourAt(p, 8, 0, &at));
    EXPECT_FALSE(testsupport::ColourAt(p, 0, -1, &at));
}

}  // namespace
