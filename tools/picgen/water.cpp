// The water layers and the strip foam, drawn from integer arithmetic alone
// and written as DDS files with their mip chains through the game's writer.
//
// The first layer is near white with bright crests in broad waves, so the
// water shows the cells' own colour and its movement; the second is the same
// kind of picture at half alpha on other diagonals, so the two scroll against
// each other. Both wrap at their edges, as the layers repeat over the map.
#include "tools/picgen/water.h"

#include <cstdio>
#include <vector>

#include "tools/picgen/ground.h"

namespace {

constexpr int kSide = 128;

// A triangle wave of the period: 0 at the ends, 255 in the middle.
int Tri(int v, int period) {
    int p = ((v % period) + period) % period;
    return (p < period / 2 ? p : period - p) * 510 / period;
}

// Waves along (dx, dy) with a period that divides the side, crests bright.
std::vector<uint32_t> Layer(int dx, int dy, int period, int alpha, int seed) {
    std::vector<uint32_t> px((size_t)kSide * kSide);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            int wave = Tri(x * dx + y * dy, period);      // 0..255
            int cross = Tri(x * dy - y * dx, kSide / 2);  // a slower swell across
            int light = 150 + wave * 80 / 255 + cross * 25 / 255 + (ground_Hash(x, y, seed) - 128) / 16;
            px[(size_t)y * kSide + x] = ground_Argb(alpha, light, light + 5, light + 10);
        }
    return px;
}

}  // namespace

int picwater_WriteDemo(const std::string& run) {
    const std::string textures = run + "/textures";
    int failed = 0;
    failed |= !ground_WriteDDS(textures + "/water_layer0.dds", Layer(1, 1, 16, 255, 31), kSide);
    failed |= !ground_WriteDDS(textures + "/water_layer1.dds", Layer(1, -1, 32, 128, 37), kSide);
    // Foam: white, its alpha in flecks that thin toward the ribbon's edges.
    {
        const int side = 64;
        std::vector<uint32_t> px((size_t)side * side);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                int across = Tri(x, side);  // 0 at the edges, 255 in the middle
                int fleck = ground_Hash(x / 2, y / 2, 41);
                px[(size_t)y * side + x] = ground_Argb(120 + across / 3 + fleck / 8, 235, 240, 245);
            }
        failed |= !ground_WriteDDS(textures + "/riverstrip.dds", px, side);
    }
    if (failed) fprintf(stderr, "picgen: cannot write the water pictures\n");
    return failed;
}
