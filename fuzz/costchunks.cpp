// The cost chunks of a map from outside: COST and CSKY (and the old water
// chunk that stood in for them) through the map reader's handlers, then the
// region maps rebuilt from what they made and a path searched on each
// block.
//
// The target builds a small map of 16 x 16 tiles in memory around the input:
// the terrain size, a height map with a slope and a cliff, a texture map and
// water cells (deep, shallow and hot), then the input's chunks. Input:
//   flags       u8   bits 0-1: COST version (3: no COST chunk);
//                    bit 2: a CSKY chunk; bit 3: CSKY before COST;
//                    bit 4: water chunk version 1 (it makes the cost maps);
//                    bits 5-7: CSKY version
//   cost size   u16  little-endian; the COST chunk takes that many of the
//                    bytes that follow (fewer when the input ends), CSKY the rest
// A map of this size needs 32 x 32 = 1,024 bytes a cost chunk. Seeds are
// windows of the demo skirmish map's own cost chunks, written by
//
//   fuzz_costchunks --seeds <map.bms> <folder>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "game/play/bmsformat.h"
#include "game/play/bmsload.h"
#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/regionmap.h"
#include "game/sim/teammgr.h"
#include "shared/core/binfile.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "tests/support/file_bytes.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr int kTiles = 16;
constexpr int kCells = 2 * kTiles;  // cost cells a side
constexpr uint32_t kCostBytes = kCells * kCells;
constexpr uint32_t kWaterBytes = kTiles * 256 * 8;  // the water table's rows the map covers
constexpr size_t kMostBuilt = 1 << 18;              // the terrain chunks and at most 64 KB of input

void PutChunk(std::vector<uint8_t>* out, uint32_t id, uint32_t version, const uint8_t* data, size_t size) {
    size_t at = out->size();
    out->resize(at + 16 + size);
    byteorder_PutU32(out->data() + at, id);
    byteorder_PutU32(out->data() + at + 4, version);
    byteorder_PutU32(out->data() + at + 8, (uint32_t)size);
    byteorder_PutU32(out->data() + at + 12, 0);
    if (size) memcpy(out->data() + at + 16, data, size);
}

// The map's terrain chunks, without the water chunk's version: a gentle
// slope west to east, a cliff across the middle row, a deep pool, a
// shallow ford and a strip of hot liquid.
struct Ground {
    std::vector<uint8_t> gen, heights, textures, water;
    Ground() {
        gen.resize(BMS_GEN_SIZE);
        bmsformat_EncodeTerrainSize(kTiles, kTiles, 1, gen.data());
        heights.resize((kTiles + 1) * (kTiles + 1));
        for (int y = 0; y <= kTiles; y++)
            for (int x = 0; x <= kTiles; x++) {
                int h = 60 + 2 * x;
                if (y == kTiles / 2 && x < kTiles - 4) h += 40;    // the cliff
                if (x >= 3 && x <= 6 && y >= 2 && y <= 5) h = 20;  // the pool's bed
                heights[y * (kTiles + 1) + x] = (uint8_t)h;
            }
        textures.assign(kTiles * kTiles, 0);
        water.assign(kWaterBytes, 0);
        auto wet = [&](int x, int y, float level, uint32_t colour) {
            uint8_t* cell = water.data() + ((size_t)y * 256 + x) * 8;
            byteorder_PutF32(cell, level);
            byteorder_PutU32(cell + 4, colour);
        };
        for (int y = 2; y < 6; y++)
            for (int x = 3; x < 7; x++) wet(x, y, 5.0f, 0x9030608Au);  // deep
        for (int y = 11; y < 14; y++) {
            wet(2, y, 8.0f, 0x9030608Au);  // shallow over the slope's low end
            wet(3, y, 8.0f, 0xC0E04010u);  // hot
        }
    }
};

const Ground& TheGround(void) {
    static Ground g;
    return g;
}

void BuildMap(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    const Ground& g = TheGround();
    uint8_t flags = size ? data[0] : 0;
    uint32_t costSize = size >= 3 ? byteorder_GetU16(data + 1) : 0;
    const uint8_t* rest = data + (size >= 3 ? 3 : size);
    size_t restSize = size >= 3 ? size - 3 : 0;
    if (costSize > restSize) costSize = (uint32_t)restSize;

    out->clear();
    out->resize(16);
    byteorder_PutU32(out->data(), BINFILE_MAGIC);
    byteorder_PutU32(out->data() + 4, 0);  // a version-0 container carries no checksum
    byteorder_PutU32(out->data() + 8, BMS_USER_VALUE);
    byteorder_PutU32(out->data() + 12, 0);
    PutChunk(out, BMS_ID_GEN, 0, g.gen.data(), g.gen.size());
    PutChunk(out, BMS_ID_HMAP, 0, g.heights.data(), g.heights.size());
    PutChunk(out, BMS_ID_TMAP, 0, g.textures.data(), g.textures.size());
    PutChunk(out, BMS_ID_WCEL, (flags & 0x10) ? 1 : 2, g.water.data(), g.water.size());
    const uint32_t costVersion = flags & 3;
    const bool sky = (flags & 4) != 0, skyFirst = (flags & 8) != 0;
    const uint32_t skyVersion = (uint32_t)flags >> 5;
    if (sky && skyFirst) PutChunk(out, BMS_ID_CSKY, skyVersion, rest + costSize, restSize - costSize);
    if (costVersion != 3) PutChunk(out, BMS_ID_COST, costVersion, rest, costSize);
    if (sky && !skyFirst) PutChunk(out, BMS_ID_CSKY, skyVersion, rest + costSize, restSize - costSize);
}

// Whatever the chunks made: regions relabelled from the layers and a path
// from corner to corner of each block, whose points must be passable cells.
void UseGround(void) {
    CostMapContainer* c = costmapserver_Get();
    if (!c->initialised) return;
    costmapserver_RebuildRegions();
    for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR})
        for (int size : {COSTMAP_UNIT_NORMAL, COSTMAP_UNIT_LARGE}) {
            const uint8_t* layer = costmap_GetLayer(c, COSTMAP_LAYER_MAP, set, size);
            RegionMap* regions = costmap_GetRegionMap(c, set, size);
            if (!layer || !regions || !regions->cells) continue;
            biastar_SetGrid(layer, regions->cells, c->width, c->height);
            BiastarPoint start{2, 2}, goal{c->width - 3, c->height - 3};
            if (layer[(start.y << c->shift) + start.x] == COSTMAP_BLOCKED) continue;
            float cost = 0.0f;
            BiastarPath* path = biastar_FindPath(&start, &goal, &cost, BIASTAR_WANT_PATH, -1);
            if (!path) continue;
            for (int i = 0; i < path->count; i++) {
                const BiastarPoint& p = path->points[i];
                if (p.x < 0 || p.y < 0 || p.x >= c->width || p.y >= c->height ||
                    layer[(p.y << c->shift) + p.x] == COSTMAP_BLOCKED)
                    abort();
            }
            biastar_FreePath(path);
        }
}

void Start(void) {
    static bool started = false;
    if (started) return;
    testsupport::QuietErrors("fuzz_costchunks");
    // The game's own heap: a map's blocks of hundreds of kilobytes come from
    // its pool again at every load instead of fresh pages of the system's.
    mem_Init(0x6400000, 0x400000, MEM_GAME_FLAGS, nullptr);  // as the game starts it
    file_Init(nullptr);
    teammgr_Init();
    bmsload_Init();
    biastar_StartUp();
    started = true;
}

// Seeds: 32 x 32 windows of the map's COST and CSKY chunks, at the
// cost-cell corners given (the demo map's ford, pass and island).
int WriteSeeds(const char* mapPath, const char* folder) {
    std::vector<uint8_t> map = testsupport::ReadFileBytes(mapPath);
    const uint8_t* chunks[2] = {nullptr, nullptr};
    uint32_t side = 0;
    for (size_t at = 16; map.size() >= 16 && map.size() - at >= 16;) {
        uint32_t id = byteorder_GetU32(map.data() + at), size = byteorder_GetU32(map.data() + at + 8);
        if (size > map.size() - at - 16) break;
        if (id == BMS_ID_COST || id == BMS_ID_CSKY) {
            chunks[id == BMS_ID_CSKY] = map.data() + at + 16;
            for (side = 1; side * side < size; side <<= 1) {}
        }
        at += 16 + size;
    }
    if (!chunks[0] || !chunks[1] || side < (uint32_t)kCells) return fprintf(stderr, "%s: no cost chunks\n", mapPath), 1;
    const struct {
        const char* name;
        uint32_t x, y;
        uint8_t flags;
    } windows[] = {{"ford", 48, 16, 1 | 4},
                   {"pass", 16, 48, 1 | 4},
                   {"island", 80, 36, 1 | 4},
                   {"old", 48, 80, 0},
                   {"water", 16, 80, 0x10 | 3}};
    for (const auto& w : windows) {
        std::vector<uint8_t> seed = {w.flags, (uint8_t)kCostBytes, (uint8_t)(kCostBytes >> 8)};
        for (int which = 0; which < 2; which++)
            for (uint32_t y = 0; y < (uint32_t)kCells; y++) {
                const uint8_t* row = chunks[which] + (size_t)(w.y + y) * side + w.x;
                seed.insert(seed.end(), row, row + kCells);
            }
        std::string path = std::string(folder) + "/" + w.name;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(seed.data(), 1, seed.size(), f) != seed.size() || fclose(f) != 0)
            return fprintf(stderr, "%s: not written\n", path.c_str()), 1;
        printf("%s: %zu bytes\n", path.c_str(), seed.size());
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 4 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2], (*argv)[3]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size > 1 << 16) return 0;
    static std::vector<uint8_t> map;
    BuildMap(data, size, &map);
    // The map in a block kept from input to input (a fresh one each time cost
    // more than the reader), poisoned past the map's end so that a read
    // beyond it is caught as in a block of its exact size.
    static uint8_t* exact = nullptr;
    if (!exact && !(exact = (uint8_t*)malloc(kMostBuilt))) abort();
    if (map.size() > kMostBuilt) abort();
    ASAN_UNPOISON_MEMORY_REGION(exact, kMostBuilt);
    memcpy(exact, map.data(), map.size());
    ASAN_POISON_MEMORY_REGION(exact + map.size(), kMostBuilt - map.size());
    uint32_t checksum = 0;
    bmsload_LoadMapBuffer("costchunks.bms", exact, (uint32_t)map.size(), &checksum);
    UseGround();
    bmsload_FreeKept();
    return 0;
}
