// Loading the demo data set's game tables at start-up, in the start-up
// order: sound sets, object definitions, upgrades, build tree, experience,
// spells, equipment, combat levels and attribute ratings.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/attrib.h"
#include "shared/data/buildtree.h"
#include "shared/data/combattables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "tests/support/demo_tables.h"
#include "tests/support/quiet_errors.h"

namespace {

// Times loading the whole demo table set, then the object definitions and the build tree on their
// own. Each case calls Setup first: its body runs once per program and makes the data folder the
// working directory, where the bare table names are looked up, or aborts if it can't. The tables
// are global, so each case unloads what it loaded before it ends.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    testsupport::QuietErrors("bench");
    file_Init(nullptr);
    // The demo data folder of the source tree, beside this file's folder.
    std::filesystem::path data = std::filesystem::path(ORU_SOURCE_DIR) / "data";
    if (chdir(data.c_str()) != 0) abort();
}

// Shuts the tables down in the reverse of the start-up order, with the object definitions last.
void UnloadTables() {
    attrib_Shutdown();
    combattables_Shutdown();
    equipment_Shutdown();
    spells_Shutdown();
    exp_Shutdown();
    buildtree_Shutdown();
    upgrade_Shutdown();
    objdef_Shutdown();
}

void BM_LoadDemoTables(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        testsupport::LoadDemoTables();
        benchmark::DoNotOptimize(objdef_GetCount());
        state.PauseTiming();
        UnloadTables();
        state.ResumeTiming();
    }
    // The last iteration left nothing loaded, so the set is loaded once more, untimed, to count
    // the objects.
    testsupport::LoadDemoTables();
    state.counters["objects"] = objdef_GetCount();
    UnloadTables();
}
BENCHMARK(BM_LoadDemoTables)->Unit(benchmark::kMicrosecond);

void BM_ObjDefReadFile(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        objdef_Init(&OBJDEF_GAME_SETTINGS);
        objdef_ReadSoundSetFile("soundcommandbindings.tab");
        objdef_ReadFile("objdef.tab");
        state.PauseTiming();
        objdef_Shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ObjDefReadFile)->Unit(benchmark::kMicrosecond);

void BM_BuildTreeInit(benchmark::State& state) {
    Setup();
    // The build tree is made from tables already in memory, so their loading stays out of the
    // timing.
    testsupport::LoadDemoTables();
    for (auto _ : state) benchmark::DoNotOptimize(buildtree_Init());
    UnloadTables();
}
BENCHMARK(BM_BuildTreeInit)->Unit(benchmark::kMicrosecond);

}  // namespace
