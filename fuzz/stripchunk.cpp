// Fuzz target: the river strip chunk's reader (strip_ReadChunk, the buffer
// form) over arbitrary bytes held in a buffer of exactly their length, on a
// small map with a valley, so that the strips' rows are built, fitted to the
// banks and snapped; then what it made is used as the drawing and the editor
// use it (visibility, picking, snapping again, clamping) and freed.
//
// Seeds: a few chunks of straight, one-sided, bank-fitted and meeting strips,
// written by
//
//   fuzz_stripchunk --seeds <folder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr int kTiles = 32;

void Start(void) {
    static bool started = false;
    if (started) return;
    testsupport::QuietErrors("fuzz_stripchunk");
    // Flat ground at 6.4 with a valley down the middle, 2.4 deep.
    if (!terrain_Allocate(kTiles, kTiles)) abort();
    for (int y = 0; y <= kTiles; y++)
        for (int x = 12; x <= 20; x++) terrain_SetHeightByte(x, y, 40);
    strip_InitTable();
    started = true;
}

// Every strip in use has its full rows, read through here; a free record
// has none. Then the first is built again with its ends snapped, and every
// strip's ends are snapped. (Building every strip again doubled the time of
// an input, most of it in the bank walks, for no code not reached here.)
void UseStrips(void) {
    strip_UpdateAllVisibility();
    int pickedStrip = -1, pickedPoint = -1;
    const float origin[3] = {32.0f, 32.0f, 50.0f}, down[3] = {0.0f, 0.1f, -1.0f};
    if (strip_PickPoint(origin, down, &pickedStrip, &pickedPoint)) {
        const Strip* s = strip_Get(pickedStrip);
        if (!s || !(s->flags & STRIP_IN_USE) || pickedPoint < 0 || pickedPoint >= s->spline.count) abort();
    }
    bool rebuilt = false;
    for (int i = 0; i < STRIP_MAX; i++) {
        Strip* s = strip_Get(i);
        if (!(s->flags & STRIP_IN_USE)) {
            if (s->centre || s->left || s->right || s->distances) abort();
            continue;
        }
        if (s->pointCount != STRIP_ROW_POINTS || !s->centre || !s->normals || !s->distances) abort();
        volatile float sum = 0.0f;
        for (int k = 0; k < 4 * s->pointCount; k++)
            sum = sum + s->centre[k] + s->left[k] + s->right[k] + s->innerLeft[k] + s->innerRight[k] + s->normals[k] +
                  s->sides[k];
        if (!rebuilt) strip_BuildGeometry(s, i, 1);
        rebuilt = true;
    }
    strip_SnapAllEnds();
}

std::vector<uint8_t> Chunk(const std::vector<std::vector<float>>& strips, const std::vector<uint32_t>& flags) {
    std::vector<uint8_t> out(4);
    byteorder_PutU32(out.data(), (uint32_t)strips.size());
    for (size_t s = 0; s < strips.size(); s++) {
        uint32_t points = (uint32_t)(strips[s].size() / 4);
        uint8_t head[12];
        byteorder_PutU32(head, points);
        byteorder_PutU32(head + 4, flags[s]);
        byteorder_PutU32(head + 8, (uint32_t)s);
        out.insert(out.end(), head, head + 12);
        for (uint32_t k = 0; k < points; k++) {
            uint8_t p[STRIP_POINT_BYTES] = {};
            for (int f = 0; f < 4; f++) byteorder_PutF32(p + 4 + 4 * f, strips[s][4 * k + f]);
            byteorder_PutF32(p + 28, 1.0f);  // up
            out.insert(out.end(), p, p + STRIP_POINT_BYTES);
        }
    }
    return out;
}

int WriteSeeds(const char* folder) {
    // A river down the valley in two strips meeting end to end, a one-sided
    // bank strip and a road across.
    std::vector<float> upper = {32, 2, 5, 4, 32, 12, 5, 4, 33, 22, 5, 5, 32, 32, 5, 4};
    std::vector<float> lower = {32, 32, 5, 4, 31, 42, 5, 4, 32, 52, 5, 5, 32, 62, 5, 4};
    std::vector<float> bank = {26, 4, 5, 2, 26, 30, 5, 2, 26, 60, 5, 2};
    std::vector<float> road = {2, 10, 6.5f, 3, 20, 10, 6.5f, 3, 44, 10, 6.5f, 3, 62, 10, 6.5f, 3};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"river", Chunk({upper, lower}, {STRIP_FIT_BANKS, STRIP_FIT_BANKS})},
        {"onesided", Chunk({bank}, {STRIP_ONE_SIDED})},
        {"crossing", Chunk({upper, lower, bank, road}, {STRIP_FIT_BANKS, 0, STRIP_ONE_SIDED, 0x5})},
    };
    for (const auto& seed : seeds) {
        std::string path = std::string(folder) + "/" + seed.name;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) != seed.bytes.size() || fclose(f) != 0)
            return fprintf(stderr, "%s: not written\n", path.c_str()), 1;
        printf("%s: %zu bytes\n", path.c_str(), seed.bytes.size());
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 3 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size > 1 << 16) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    int made = strip_ReadChunk(bytes.data(), (uint32_t)bytes.size());
    if (made < 0 || made > STRIP_MAX || made != strip_CountInUse()) abort();
    UseStrips();
    strip_MissionEnd();
    if (strip_CountInUse() != 0) abort();
    return 0;
}
