// The demo data set's ground pictures: the terrain textures of the five
// climates with their list files, the cloud shadows, the map sides' texture
// and the decal textures (selection rings, the shadow blob, the team ring,
// the aura, the glow). Written as DDS files with their mip chains through the
// game's own writer, from integer arithmetic and a seeded hash alone, so every
// build writes the same bytes.
//
// Each terrain texture is its own pattern over a noise of its own seed, so
// that a picture check can tell neighbouring textures apart by colour and by
// texture. Terrain textures are DXT1 with their mip chains, written through
// the editor's codec (the encoder the device layer holds), since the
// editor's thumbnails read DXT1 and DXT3 only. A list file's colour columns
// hold its texture's mean colour as the device decodes it, which the game's
// colour map uses; beside each texture goes its editor picture,
// textures/editor/b_<name>.bmp.
#include "tools/picgen/ground.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "shared/render/dxtcodec.h"
#include "shared/render/dxutil.h"
#include "tools/picgen/editorpics.h"
#include "tools/picgen/groundpalette.h"

uint32_t ground_Argb(int a, int r, int g, int b) {
    auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

int ground_Hash(int x, int y, int seed) {
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (int)((h ^ (h >> 16)) & 0xFF);
}

bool ground_WriteDDS(const std::string& path, const std::vector<uint32_t>& px, int side) {
    std::vector<uint8_t> file(dxutil_GetDDSFileSize((uint32_t)side, (uint32_t)side));
    if (file.empty() || !dxutil_WriteDDS(px.data(), (uint32_t)side, (uint32_t)side, file.data(), file.size()))
        return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
    return fclose(f) == 0 && ok;
}

namespace {

constexpr int kTerrainSide = 128;

// Smooth noise that wraps every `side` texels: corner hashes of a grid of
// `cell` texels, blended bilinearly. 0..255.
int Smooth(int x, int y, int cell, int side, int seed) {
    int cells = side / cell;
    int gx = x / cell, gy = y / cell, fx = x % cell, fy = y % cell;
    auto at = [&](int i, int j) { return ground_Hash((i % cells + cells) % cells, (j % cells + cells) % cells, seed); };
    int top = at(gx, gy) * (cell - fx) + at(gx + 1, gy) * fx;
    int bottom = at(gx, gy + 1) * (cell - fx) + at(gx + 1, gy + 1) * fx;
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

using Ground = groundpalette::Kind;

// The pattern's light factor at (x, y), in 1/256ths around 256.
int Pattern(int pattern, int x, int y, int seed) {
    int n = Smooth(x, y, 16, kTerrainSide, seed) - 128;  // broad shading
    int fine = ground_Hash(x, y, seed + 1) - 128;
    switch (pattern) {
    case 0: return 256 + n / 2 + ((ground_Hash(x, y / 4, seed + 2) > 200) ? 60 : 0) + fine / 6;  // blades
    case 1:
        return 256 + n / 3 +
               (((x + y / 3 + Smooth(x, y, 8, kTerrainSide, seed + 3) / 16) % 12 < 4) ? 40 : -20);  // stripes
    case 2: {                                                                                       // pebbles
        int cx = x % 16 - 8, cy = y % 16 - 8, r2 = cx * cx + cy * cy;
        int pebble = r2 < 30 + ground_Hash(x / 16, y / 16, seed) / 8 ? 50 : -30;
        return 256 + n / 3 + pebble + fine / 8;
    }
    case 3: {  // cracks
        int v = Smooth(x, y, 32, kTerrainSide, seed + 4);
        bool crack = (v / 4) % 16 == 0;
        return 256 + n / 2 + (crack ? -90 : 0) + fine / 5;
    }
    case 4: return 256 + n * 2 / 3 + (Smooth(x, y, 4, kTerrainSide, seed + 6) - 128) / 4 + fine / 8;  // blotches
    default: return 256 + n / 4 + (ground_Hash(x, y, seed + 5) > 230 ? 80 : 0);                       // speckles
    }
}

constexpr int kPictureSide = 32;  // the editor's b_ pictures

// A terrain texture as DXT1 with its mip chain, its editor picture, and its
// mean colour as the device decodes it.
bool WriteGround(const std::string& folder, const std::string& name, const Ground& g, int seed, int mean[3]) {
    std::vector<uint32_t> chain((size_t)kTerrainSide * kTerrainSide);
    for (int y = 0; y < kTerrainSide; y++)
        for (int x = 0; x < kTerrainSide; x++) {
            int f = Pattern(g.pattern, x, y, seed);
            int c[3] = {g.r * f / 256, g.g * f / 256, g.b * f / 256};
            for (int k = 0; k < 3; k++) c[k] = c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k];
            chain[(size_t)y * kTerrainSide + x] = ground_Argb(255, c[0], c[1], c[2]);
        }
    uint32_t levels = 1;
    for (uint32_t side = kTerrainSide, at = 0; side > 1; side /= 2, levels++) {
        size_t level = (size_t)side * side;
        chain.resize(at + level + level / 4);
        dxutil_HalveLevel(chain.data() + at, side, side, chain.data() + at + level);
        at += level;
    }
    std::string path = folder + "/" + name + ".dds";
    if (dxtcodec_WriteDds(path.c_str(), chain.data(), kTerrainSide, kTerrainSide, levels, D3DFMT_DXT1) != DXTCODEC_OK)
        return false;
    std::vector<uint8_t> blocks((size_t)(kTerrainSide / 4) * (kTerrainSide / 4) * 8);
    std::vector<uint32_t> shown((size_t)kTerrainSide * kTerrainSide);
    if (!d3d8_EncodeDXT(D3DFMT_DXT1, chain.data(), kTerrainSide, kTerrainSide, blocks.data()) ||
        !d3d8_DecodeDXTWith(D3DFMT_DXT1, blocks.data(), kTerrainSide, kTerrainSide, shown.data(), D3D8_DXT_DEVICE))
        return false;
    long sum[3] = {0, 0, 0};
    for (uint32_t v : shown)
        for (int k = 0; k < 3; k++) sum[k] += (v >> (16 - 8 * k)) & 0xFF;
    for (int k = 0; k < 3; k++) mean[k] = (int)(sum[k] / (kTerrainSide * kTerrainSide));
    // The editor's picture: every fourth texel of the decoded texture.
    std::vector<uint32_t> picture((size_t)kPictureSide * kPictureSide);
    constexpr int step = kTerrainSide / kPictureSide;
    for (int y = 0; y < kPictureSide; y++)
        for (int x = 0; x < kPictureSide; x++)
            picture[(size_t)y * kPictureSide + x] =
                shown[(size_t)y * step * kTerrainSide + (size_t)x * step] & 0xFFFFFF;
    return editorpics_WriteBmp(folder + "/editor/b_" + name + ".bmp", kPictureSide, kPictureSide, picture) == 0;
}

// A round picture: fn(distance from the centre in 0..1 of the radius) -> colour.
// Round pictures are ground decals, whose mesh reaches up to a terrain cell
// past the picture's square with the edge texels clamped across it: the
// outermost texels (two in 64, so that the first smaller level's edge is
// clear too) are left clear, or the shape's edge would be drawn out into
// lines along the cell. The shape's radius ends where that clear band begins.
template <class Fn>
bool WriteRound(const std::string& path, int side, Fn fn) {
    std::vector<uint32_t> px((size_t)side * side);
    int margin = side / 32 > 1 ? side / 32 : 1;
    double scale = (double)side / (double)(side - 2 * margin);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double dx = (x + 0.5) / side * 2.0 - 1.0, dy = (y + 0.5) / side * 2.0 - 1.0;
            uint32_t c = fn(std::sqrt(dx * dx + dy * dy) * scale, x, y);
            if (x < margin || y < margin || x >= side - margin || y >= side - margin) c &= 0x00FFFFFFu;
            px[(size_t)y * side + x] = c;
        }
    return ground_WriteDDS(path, px, side);
}

int Ramp(double d, double inner, double outer) {  // 255 inside a ring, fading at its edges
    double mid = (inner + outer) / 2, half = (outer - inner) / 2;
    double t = 1.0 - std::fabs(d - mid) / half;
    return t <= 0 ? 0 : (int)(t * 255.0 * 1.5 > 255 ? 255 : t * 255.0 * 1.5);
}

// The splats the object definitions name: the shadows under units and
// trees, the paved bases under each faction's buildings, the craters of
// ruined buildings and the mine's spoil ring. Shadows are dark with the
// shape in the alpha; bases and craters carry their own colours and fade
// at the edges so that they sit on any ground.
int WriteObjectSplats(const std::string& textures) {
    int failed = 0;
    failed |= !WriteRound(textures + "/unit_shadow.dds", 64, [](double d, int, int) {
        return ground_Argb(d >= 1.0 ? 0 : (int)(200.0 * (1.0 - d * d)), 0, 0, 0);
    });
    // A tree's shadow: a ragged crown, darker towards the trunk.
    failed |= !WriteRound(textures + "/tree_shadow.dds", 128, [](double d, int x, int y) {
        double edge = 0.75 + Smooth(x, y, 16, 128, 41) / 1024.0;
        int a = d >= edge ? 0 : (int)(210.0 * (1.0 - d / edge * 0.6));
        return ground_Argb(a - (ground_Hash(x, y, 42) > 215 ? 60 : 0), 8, 12, 6);
    });
    // Paving stones by faction, the joints darker, fading in the outer tenth.
    static const struct {
        const char* name;
        int r, g, b;
    } kBases[] = {{"base_jt", 150, 140, 120}, {"base_qm", 120, 100, 75}, {"base_vq", 105, 100, 120}};
    for (const auto& b : kBases) {
        const int side = 128;
        std::vector<uint32_t> px((size_t)side * side);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                int row = y / 16, joint = (x + (row % 2) * 8) % 16 == 0 || y % 16 == 0 ? -45 : 0;
                int shade = (ground_Hash((x + (row % 2) * 8) / 16, row, 51) - 128) / 6 + joint +
                            (ground_Hash(x, y, 52) - 128) / 12;
                int edge = std::min(std::min(x, y), std::min(side - 1 - x, side - 1 - y));
                int a = edge >= side / 10 ? 255 : edge * 255 / (side / 10);
                px[(size_t)y * side + x] = ground_Argb(a, b.r + shade, b.g + shade, b.b + shade);
            }
        failed |= !ground_WriteDDS(textures + "/" + b.name + ".dds", px, side);
    }
    // Craters: scorched black in the middle, a lighter rim of thrown earth.
    static const char* kCraters[] = {"crater_jt", "crater_qm", "crater_vq"};
    for (int i = 0; i < 3; i++)
        failed |= !WriteRound(textures + "/" + kCraters[i] + ".dds", 128, [&](double d, int x, int y) {
            int n = (ground_Hash(x, y, 61 + i) - 128) / 10;
            int rim = d > 0.7 && d < 0.9 ? 60 : 0;
            int a = d >= 1.0 ? 0 : d < 0.8 ? 230 : (int)(230.0 * (1.0 - d) / 0.2);
            return ground_Argb(a, 30 + rim + n, 25 + rim + n, 20 + rim / 2 + n);
        });
    // The mine's spoil: a ring of grey rubble round a dark shaft.
    failed |= !WriteRound(textures + "/mine_base.dds", 128, [](double d, int x, int y) {
        int rubble = ground_Hash(x / 3, y / 3, 71) / 3;
        int a = d >= 1.0 ? 0 : d < 0.85 ? 255 : (int)(255.0 * (1.0 - d) / 0.15);
        if (d < 0.3) return ground_Argb(a, 25, 22, 20);
        return ground_Argb(a, 90 + rubble, 85 + rubble, 80 + rubble);
    });
    return failed;
}

}  // namespace

int ground_WriteDemo(const std::string& run) {
    const std::string textures = run + "/textures";
    int failed = 0;
    mkdir((textures + "/editor").c_str(), 0755);
    for (int c = 0; c < groundpalette::kClimates; c++) {
        std::string list;  // rows only: the game's reader knows no heading
        for (int slot = 0; slot < groundpalette::kListRows; slot++) {
            // Slots 0 to 5 are the maps' own ground; the rest fill the editor's lists.
            Ground kind{};
            int seed = c * 16 + slot * 3 + 7;
            if (slot < groundpalette::kKinds) {
                kind = groundpalette::kKindsOf[c][slot];
            } else {
                int extra = -1;
                for (int e = 0; e < groundpalette::kExtraKinds; e++)
                    if (groundpalette::kExtraSlots[e] == slot) extra = e;
                char row[64];
                if (extra < 0) {
                    snprintf(row, sizeof row, "%d\tNOTUSED\t0\t0\t0\r\n", slot);
                    list += row;
                    continue;
                }
                const Ground& tint = groundpalette::kExtraTints[extra];
                const Ground& ground = groundpalette::kKindsOf[c][groundpalette::kGround];
                kind = Ground{tint.name, (3 * tint.r + ground.r) / 4, (3 * tint.g + ground.g) / 4,
                              (3 * tint.b + ground.b) / 4, tint.pattern};
                seed = c * 16 + 100 + extra * 5;
            }
            std::string name = std::string(groundpalette::kClimateNames[c]) + "_" + kind.name;
            int mean[3] = {0, 0, 0};
            if (!WriteGround(textures, name, kind, seed, mean)) {
                fprintf(stderr, "picgen: cannot write %s.dds\n", name.c_str());
                failed = 1;
            }
            char row[128];
            snprintf(row, sizeof row, "%d\t%s\t%d\t%d\t%d\r\n", slot, name.c_str(), mean[0], mean[1], mean[2]);
            list += row;
        }
        char none[64];
        snprintf(none, sizeof none, "%d\tNONE\t0\t0\t0\r\n", groundpalette::kListRows);
        list += none;
        std::string path = run + "/terrain_" + groundpalette::kClimateNames[c] + "_list.txt";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(list.data(), 1, list.size(), f) != list.size() || fclose(f) != 0) {
            fprintf(stderr, "picgen: cannot write %s\n", path.c_str());
            failed = 1;
        }
    }
    // Cloud shadows: white with soft grey clouds, wrapping at the edges.
    {
        const int side = 256;
        std::vector<uint32_t> px((size_t)side * side);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                int n = (Smooth(x, y, 64, side, 91) * 2 + Smooth(x, y, 32, side, 92)) / 3;
                int shade = n > 140 ? 255 - (n - 140) * 2 : 255;
                if (shade < 120) shade = 120;
                px[(size_t)y * side + x] = ground_Argb(255, shade, shade, shade);
            }
        failed |= !ground_WriteDDS(textures + "/clouds_default.dds", px, side);
    }
    // The map sides' texture: earth in layers.
    {
        const int side = 64;
        std::vector<uint32_t> px((size_t)side * side);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                int layer = (y / 8) % 2 ? 20 : 0, n = ground_Hash(x, y, 5) / 8;
                px[(size_t)y * side + x] = ground_Argb(255, 90 + layer + n, 70 + layer + n, 50 + n);
            }
        failed |= !ground_WriteDDS(textures + "/terrain_side.dds", px, side);
    }
    // Decals: white (the draw colour tints them) with the shape in the alpha.
    auto white = [](int a) { return ground_Argb(a, 255, 255, 255); };
    failed |=
        !WriteRound(textures + "/selection.dds", 64, [&](double d, int, int) { return white(Ramp(d, 0.78, 0.98)); });
    failed |= !WriteRound(textures + "/selection_large.dds", 128,
                          [&](double d, int, int) { return white(Ramp(d, 0.86, 0.98)); });
    failed |=
        !WriteRound(textures + "/teamring.dds", 64, [&](double d, int, int) { return white(Ramp(d, 0.6, 0.95)); });
    failed |= !WriteRound(textures + "/shadowblob.dds", 64,
                          [&](double d, int, int) { return white(d >= 1.0 ? 0 : (int)(255.0 * (1.0 - d * d))); });
    failed |= !WriteRound(textures + "/aura.dds", 128, [&](double d, int x, int y) {
        int spokes = ((x * 7 + y * 3) / 9) % 8 < 2 ? 60 : 0;  // marks that show the turning
        return ground_Argb(d >= 1.0 ? 0 : Ramp(d, 0.5, 1.0) + (d < 0.9 ? spokes : 0), 120, 200, 255);
    });
    // The objects' auras by faction (harmful red, beneficial green) and the
    // team ring's centre.
    static const struct {
        const char* name;
        int red, green, blue;
    } kAuras[] = {{"Aura_JT_Bad", 230, 60, 40},     {"Aura_JT_Good", 70, 220, 90}, {"Aura_VQ_Bad", 200, 40, 120},
                  {"Aura_VQ_Good", 120, 220, 160},  {"Aura_QM_Bad", 240, 90, 30},  {"Aura_QM_Good", 90, 200, 230},
                  {"Aura_JT_Center", 255, 255, 255}};
    for (const auto& a : kAuras)
        failed |= !WriteRound(textures + "/" + a.name + ".dds", 64, [&](double d, int, int) {
            return ground_Argb(d >= 1.0 ? 0 : Ramp(d, 0.55, 1.0), a.red, a.green, a.blue);
        });
    failed |= !WriteRound(textures + "/decalglow.dds", 64, [&](double d, int, int) {
        return ground_Argb(d >= 1.0 ? 0 : (int)(255.0 * (1.0 - d)), 255, 230, 160);
    });
    failed |= WriteObjectSplats(textures);
    return failed;
}
