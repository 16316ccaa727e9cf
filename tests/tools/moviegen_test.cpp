// The intro's flight over a map's ground, drawn from a small ground made in
// code: sky above, the ground's own pictures below, water over the beds, a
// camera that moves from frame to frame and a title that comes in after the
// first second; and a ground that does not hold together is refused before
// anything is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/moviegen/moviegen.h"

namespace {

constexpr int kW = 160, kH = 120;

// A 64 x 64 cell ground, the size of the skirmish maps: green grass with a
// hill, a river of id 2 down the middle whose bed is brown.
MovieGenGround SmallGround() {
    constexpr int kSide = 64;
    MovieGenGround g;
    g.width = g.height = kSide;
    g.heights.assign((kSide + 1) * (kSide + 1), 50);
    for (int y = 0; y <= kSide; y++)
        for (int x = 0; x <= kSide; x++) {
            int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
            if (d < 64) g.heights[(size_t)y * (kSide + 1) + x] = (uint8_t)(50 + (64 - d) * 2);
        }
    g.ids.assign(kSide * kSide, 0);
    for (int y = 0; y < kSide; y++)
        for (int x = 30; x < 34; x++) g.ids[(size_t)y * kSide + x] = 2;
    g.textures.resize(3);
    g.textures[0].side = 4;
    for (int i = 0; i < 16; i++) g.textures[0].argb.push_back(i % 3 ? 0xFF3C8C28u : 0xFF48A030u);
    g.textures[2].side = 1;
    g.textures[2].argb = {0xFF785030u};
    g.waterId = 2;
    return g;
}

struct Frame {
    std::vector<uint8_t> px = std::vector<uint8_t>((size_t)kW * kH * 4);
    int R(int x, int y) const { return px[((size_t)y * kW + x) * 4 + 2]; }
    int G(int x, int y) const { return px[((size_t)y * kW + x) * 4 + 1]; }
    int B(int x, int y) const { return px[((size_t)y * kW + x) * 4]; }
};

Frame Draw(const MovieGenGround& g, int index) {
    const MovieGenSpec spec = {"ORU", kW, kH, 100, 25, 0, 1};
    Frame f;
    moviegen_DrawFlight(&spec, &g, index, f.px.data(), (size_t)kW * 4);
    return f;
}

TEST(MovieGenFlight, SkyAboveTheGroundsOwnPicturesWithWaterOverTheBeds) {
    MovieGenGround g = SmallGround();
    Frame f = Draw(g, 0);
    // The top row is sky: blue above red.
    for (int x = 0; x < kW; x += 16) EXPECT_GT(f.B(x, 0), f.R(x, 0) + 40) << x;
    // The bottom fifth is mostly the grass picture: green above red and blue.
    int green = 0, water = 0, total = 0;
    for (int y = kH * 4 / 5; y < kH; y++)
        for (int x = 0; x < kW; x++, total++) green += f.G(x, y) > f.R(x, y) + 30 && f.G(x, y) > f.B(x, y) + 30;
    EXPECT_GT(green, total / 2);
    // Somewhere the river shows as water: blue above green above red.
    for (int y = kH / 3; y < kH; y++)
        for (int x = 0; x < kW; x++) water += f.B(x, y) > f.G(x, y) && f.G(x, y) > f.R(x, y);
    EXPECT_GT(water, 20);
}

TEST(MovieGenFlight, TheCameraMovesAndTheTitleComesInAfterTheFirstSecond) {
    MovieGenGround g = SmallGround();
    auto titled = [](const Frame& f) {
        int n = 0;
        for (int y = 0; y < kH / 2; y++)
            for (int x = 0; x < kW; x++) n += f.R(x, y) == 236 && f.G(x, y) == 196 && f.B(x, y) == 96;
        return n;
    };
    Frame first = Draw(g, 0), later = Draw(g, 60);
    size_t changed = 0;
    for (size_t i = 0; i < first.px.size(); i++) changed += first.px[i] != later.px[i];
    EXPECT_GT(changed, first.px.size() / 4) << "the view moves";
    EXPECT_EQ(titled(first), 0);
    EXPECT_EQ(titled(Draw(g, 24)), 0);
    EXPECT_GT(titled(later), 20);
    // The same frame draws the same pixels.
    EXPECT_EQ(Draw(g, 60).px, later.px);
}

TEST(MovieGenFlight, AGroundThatDoesNotHoldTogetherIsRefused) {
    testsupport::TempFolder temp("moviegen_ground");
    const MovieGenSpec spec = {"ORU", 64, 48, 2, 25, 0, 1};
    struct Case {
        const char* what;
        void (*spoil)(MovieGenGround&);
        const char* error;
    };
    const Case cases[] = {
        {"heights short", [](MovieGenGround& g) { g.heights.pop_back(); }, "bad ground"},
        {"ids short", [](MovieGenGround& g) { g.ids.resize(10); }, "bad ground"},
        {"no cells", [](MovieGenGround& g) { g.width = 0; }, "bad ground"},
        {"picture short", [](MovieGenGround& g) { g.textures[0].argb.pop_back(); }, "bad ground picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieGenGround g = SmallGround();
        c.spoil(g);
        std::string path = temp / "flight.bik";
        char error[64] = "";
        EXPECT_EQ(moviegen_Write(path.c_str(), &spec, error, sizeof error, &g), 0);
        EXPECT_STREQ(error, c.error);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    MovieGenGround g = SmallGround();
    char error[64] = "";
    EXPECT_EQ(moviegen_Write((temp / "flight.bik").c_str(), &spec, error, sizeof error, &g), 1) << error;
}

}  // namespace
