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

#include "shared/render/dxutil.h"

namespace {

constexpr int kSide = 128;

uint32_t Argb(int a, int r, int g, int b) {
    auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

int Hash(int x, int y, int seed) {
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (int)((h ^ (h >> 16)) & 0xFF);
}

// A triangle wave of the period: 0 at the ends, 255 in the middle.
int Tri(int v, int period) {
    int p = ((v % period) + period) % period;
    return (p < period / 2 ? p : period - p) * 510 / period;
}

bool WriteDDS(const std::string& path, const std::vector<uint32_t>& px, int side) {
    std::vector<uint8_t> file(dxutil_GetDDSFileSize((uint32_t)side, (uint32_t)side));
    if (file.empty() || !dxutil_WriteDDS(px.data(), (uint32_t)side, (uint32_t)side, file.data(), file.size()))
        return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
    return fclose(f) == 0 && ok;
}

// Waves along (dx, dy) with a period that divides the side, crests bright.
std::vector<uint32_t> Layer(int dx, int dy, int period, int alpha, int seed) {
    std::vector<uint32_t> px((size_t)kSide * kSide);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            int wave = Tri(x * dx + y * dy, period);      // 0..255
            int cross = Tri(x * dy - y * dx, kSide / 2);  // a slower swell across
            int light = 150 + wave * 80 / 255 + cross * 25 / 255 + (Hash(x, y, seed) - 128) / 16;
            px[(size_t)y * kSide + x] = Argb(alpha, light, light + 5, light + 10);
        }
    return px;
}

}  // namespace

int picwater_WriteDemo(const std::string& run) {
    const std::string textures = run + "/textures";
    int failed = 0;
    failed |= !WriteDDS(textures + "/water_layer0.dds", Layer(1, 1, 16, 255, 31), kSide);
    failed |= !WriteDDS(textures + "/water_layer1.dds", Layer(1, -1, 32, 128, 37), kSide);
    // Foam: white, its alpha in flecks that thin toward the ribbon's edges.
    {
        const int side = 64;
        std::vector<uint32_t> px((size_t)side * side);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                int across = Tri(x, side);  // 0 at the edges, 255 in the middle
                int fleck = Hash(x / 2, y / 2, 41);
                px[(size_t)y * side + x] = Argb(120 + across / 3 + fleck / 8, 235, 240, 245);
            }
        failed |= !WriteDDS(textures + "/riverstrip.dds", px, side);
    }
    if (failed) fprintf(stderr, "picgen: cannot write the water pictures\n");
    return failed;
}
