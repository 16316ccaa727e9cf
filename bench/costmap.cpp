// The cost map's full rebuild: a 256 x 256 map on rolling ground with steep
// steps and a lake, and 2,000 placed objects (units, buildings and trees),
// every Show box ticked,
// rebuilt by costmapwnd_RefreshAll (no device: the grid's passes alone),
// beside a plain loop that reads the same height corners (four a cost cell,
// with terrain_GetHeight) and walks the same 65,536 object slots, in the
// same run. The ratio of the two is the rebuild's cost over its reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>

#include "bench/editor_tables.h"
#include "editor/costmapwnd.h"
#include "editor/terr.h"
#include "platform/win32/windlg.h"
#include "shared/world/terrain.h"

namespace {

constexpr int kSide = 256;
constexpr int kObjects = 2000;
constexpr int kWarrior = 10, kGarrison = 45, kOakTree = 1600;

bool Prepare(void) {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here) || !benchsupport::ReadEditorTables()) return (ready = 0);
    const int ids[3] = {kWarrior, kGarrison, kOakTree};
    const ObjDef* defs[3] = {objdef_GetObjDefByID(kWarrior), objdef_GetObjDefByID(kGarrison),
                             objdef_GetObjDefByID(kOakTree)};
    if (!defs[0] || !defs[1] || !defs[2] || !terr_Init() || !terr_NewMap(kSide, kSide)) return (ready = 0);
    // Rolling ground with a steep step every 16 columns, and a lake.
    for (int r = 0; r <= kSide; r++)
        for (int c = 0; c <= kSide; c++)
            terrain_SetHeightByte(c, r, (uint8_t)(60 + (c / 4 + r / 6) % 6 + (c / 16) % 2 * 10));
    for (int r = 100; r < 140; r++)
        for (int c = 100; c < 140; c++) terrain_SetWaterCell(c, r, 8.0f, 0xFF0080FFu);
    for (int i = 0; i < kObjects; i++) {
        TerrObject* o = terr_GetObject(i * 30);
        o->id = ids[i % 3];
        o->definition = defs[i % 3];
        o->position[0] = 6.0f + (float)(i % 50) * 10.0f;
        o->position[1] = 6.0f + (float)(i / 50) * 12.5f;
        o->rotation[2] = (float)((i % 4) * 90);
    }
    if (!costmapwnd_Create(nullptr, nullptr)) return (ready = 0);
    HWND w = costmapwnd_GetWindow();
    for (int box = COSTMAPWND_SHOW_UNITS; box <= COSTMAPWND_SHOW_WATER; box++) CheckDlgButton(w, box, BST_CHECKED);
    ready = chdir(here) == 0 ? 1 : 0;
    return ready == 1;
}

void BM_CostMapRefreshAll(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    for (auto _ : state) costmapwnd_RefreshAll();
    int marked = 0;
    for (int y = 0; y < 2 * kSide; y++)
        for (int x = 0; x < 2 * kSide; x++) marked += costmapwnd_GetCell(x, y) != 0;
    state.counters["marked_cells"] = (double)marked;
}

void BM_PlainReadsOfTheSameCornersAndSlots(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int y = 0; y < 2 * kSide; y++)
            for (int x = 0; x < 2 * kSide; x++) {
                const float fx = (float)x, fy = (float)y;
                sum += terrain_GetHeight(fx, fy, 0) + terrain_GetHeight(fx + 1.0f, fy, 0) +
                       terrain_GetHeight(fx + 1.0f, fy + 1.0f, 0) + terrain_GetHeight(fx, fy + 1.0f, 0);
            }
        int used = 0;
        for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) used += terr_GetObject(slot)->id != 0;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(used);
    }
}

BENCHMARK(BM_CostMapRefreshAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadsOfTheSameCornersAndSlots)->Unit(benchmark::kMillisecond);

}  // namespace
