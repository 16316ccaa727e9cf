// The editor's map source against the game's map file, in the same run: a
// 256 x 256 map with 16,000 decorations saved as its source (text and two
// pictures) and opened again, beside the same map exported through the
// game's map writer and that file read whole by the game's map reader.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/editor_tables.h"
#include "editor/export.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "game/play/bmsload.h"
#include "game/play/bmssave.h"
#include "game/sim/teammgr.h"
#include "shared/core/binfile.h"
#include "shared/core/file.h"
#include "shared/data/objdef.h"

namespace {

constexpr int kSide = 256;
constexpr int kDecorations = 16000;
constexpr int kOakTree = 1600;

// The process id in the path keeps two runs at the same time from writing over each other's files;
// name is just the ending, so ".lxt" and ".bms" share one stem.
std::string Target(const char* name) { return std::string("/tmp/bench_mapsource_") + std::to_string(getpid()) + name; }

// Builds the map once for the whole program. ready is -1 before the first call, then 0 or 1, so a
// failed setup is not tried again and each benchmark skips.
bool Prepare(void) {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here) || !benchsupport::ReadEditorTables()) return (ready = 0);
    teammgr_Init();
    bmsload_Init();
    const ObjDef* tree = objdef_GetObjDefByID(kOakTree);
    if (!tree || !terr_Init() || !terr_NewMap(kSide, kSide)) return (ready = 0);
    for (int i = 0; i < kDecorations; i++) {
        TerrObject* o = terr_GetObject(i);
        o->id = kOakTree;
        o->definition = tree;
        o->unitid = i + 1;
        // Rows of 250, two units apart: object 0 stands at 4.5, 4.5, object 250 starts the second
        // row at 4.5, 6.5, and the last, 15999, stands at 502.5, 130.5.
        o->position[0] = 4.5f + (float)(i % 250) * 2.0f;
        o->position[1] = 4.5f + (float)(i / 250) * 2.0f;
        o->rotation[2] = (float)(i % 360);
        o->scale = 1.0f;
        o->level = 1;
        for (int k = 0; k < TERR_OBJECT_ITEMS; k++) o->items[k] = o->charges[k] = 1;
    }
    terr_SetObjectCount(kDecorations);
    // Back in the folder the program started in, the first save is made here, so opening has a
    // file to read even when the save benchmark is filtered out.
    ready = chdir(here) == 0 && terr_WriteLxt(Target(".lxt").c_str(), 0) ? 1 : 0;
    return ready == 1;
}

void Cleanup(void) {
    for (const char* end : {".lxt", "h.pcx", "t.pcx", "st.tab", "snd.tab", ".bms"}) unlink(Target(end).c_str());
}

void BM_SaveMapSource(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    for (auto _ : state)
        if (!terr_WriteLxt(Target(".lxt").c_str(), 0)) state.SkipWithError("the save failed");
}

void BM_OpenMapSource(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    // The count is compared too, so an open that loses decorations does not pass as a fast one.
    for (auto _ : state)
        if (!terr_OpenMap(Target(".lxt").c_str(), nullptr) || terr_GetObjectCount() != kDecorations)
            state.SkipWithError("the open failed");
}

void BM_ExportMapFile(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    for (auto _ : state)
        if (!export_WriteBms(Target(".bms").c_str())) state.SkipWithError("the export failed");
}

void BM_ReadExportedMapFile(benchmark::State& state) {
    // Exported anew at each call: the library may call this function several times, and Cleanup
    // deletes the file at the end of each.
    if (!Prepare() || !export_WriteBms(Target(".bms").c_str())) {
        state.SkipWithError("no export");
        return;
    }
    std::ifstream in(Target(".bms"), std::ios::binary);
    // Read before the loop, so the disk is not timed. The extra parentheses keep the line from
    // being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        if (!bmsload_LoadMapBuffer("bench.bms", bytes.data(), (uint32_t)bytes.size(), nullptr))
            state.SkipWithError("the game's reader refused the export");
        bmsload_FreeKept();
    }
    Cleanup();
}

}  // namespace

BENCHMARK(BM_SaveMapSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMapSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMapFile)->Unit(benchmark::kMillisecond);
// Stays last: its Cleanup also deletes the .lxt, which Prepare does not write a second time.
BENCHMARK(BM_ReadExportedMapFile)->Unit(benchmark::kMillisecond);
