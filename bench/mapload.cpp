// Loading a map: the demo skirmish map read whole from memory through the map
// reader (header, terrain, hull grid, water table, cost maps, region maps and
// objects), and the terrain steps that every load repeats on their own. The
// fuzz targets of the map reader and the cost chunks run these paths
// thousands of times a second, and the game at every mission start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/play/bmsload.h"
#include "game/sim/costmap.h"
#include "game/sim/teammgr.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/world/terrain.h"

namespace {

const std::vector<uint8_t>& DemoMapBytes() {
    static std::vector<uint8_t> bytes;
    static bool read = false;
    if (read) return bytes;
    read = true;
    FILE* f = fopen(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    mem_Init(0x6400000, 0x400000, MEM_GAME_FLAGS, nullptr);  // as the game starts it
    file_Init(nullptr);
    teammgr_Init();
    bmsload_Init();
}

// The whole map, loaded and let go again, as a mission start and end do.
void LoadDemoMap(benchmark::State& state) {
    Start();
    const std::vector<uint8_t>& bytes = DemoMapBytes();
    if (bytes.empty()) {
        state.SkipWithError("the demo map is missing");
        return;
    }
    for (auto _ : state) {
        int ok = bmsload_LoadMapBuffer("Twin Fords.bms", bytes.data(), (uint32_t)bytes.size(), nullptr);
        if (!ok) {
            state.SkipWithError("the demo map did not load");
            break;
        }
        benchmark::DoNotOptimize(costmapserver_Get()->width);
        bmsload_FreeKept();
    }
}
BENCHMARK(LoadDemoMap)->Unit(benchmark::kMicrosecond);

// The terrain steps of a load on a map of the given side: a new terrain,
// its hull grid and a water table wet in its first rows.
void TerrainSteps(benchmark::State& state) {
    Start();
    const int side = (int)state.range(0);
    std::vector<uint8_t> heights((size_t)(side + 1) * (side + 1));
    for (size_t i = 0; i < heights.size(); i++) heights[i] = (uint8_t)(40 + (i * 7919) % 90);
    std::vector<uint8_t> water((size_t)side * 256 * 8, 0);
    for (int y = 0; y < side; y += 3)
        for (int x = 0; x < side; x += 5) {
            uint8_t* cell = &water[((size_t)y * 256 + x) * 8];
            float level = 9.0f;
            memcpy(cell, &level, 4);
        }
    for (auto _ : state) {
        terrain_Allocate(side, side);
        terrain_SetHeightMap(heights.data(), (uint32_t)heights.size());
        terrain_ComputeHullHeights();
        terrain_SetWaterCells(water.data(), (uint32_t)water.size());
        benchmark::DoNotOptimize(terrain_GetHullGrid()[0]);
        terrain_Free();
    }
}
BENCHMARK(TerrainSteps)->Arg(16)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
