// One simulation frame of the object pass with full unit, building and
// effect partitions and 16,384 decorations, and the per-frame checks.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/rand.h"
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

// Fills one shared world and times two things on it: the object update of a frame, and the sum of
// the checksums over that state. Setup places everything through Place, which zeroes the placement
// and marks it as an effect when the definition's type says so. Both benchmarks call Setup first,
// but only the first call builds, so later runs go on from the state that earlier ones left.
DCB* Place(int defID, float x, float y, int team) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.team = team;
    p.effect = def->type == OBJDEF_TYPE_EFFECT;
    return dcbs_CreateNewDCB(def, &p, 1.0f);
}

// The full world, made once.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    testsupport::QuietErrors("bench");
    file_Init(nullptr);
    std::filesystem::path data = std::filesystem::path(ORU_SOURCE_DIR) / "data";
    if (chdir(data.c_str()) != 0) abort();
    testsupport::LoadDemoTables();
    dcbs_Init();
    teammgr_Init();
    aifunc_Init();
    dcbs_ResetIDs();
    dcbs_SetInMission(1);
    rand_Seed(1, 1);
    // Rows of 64, one cell apart, with definitions and teams alternating: i = 65 gives definition
    // 10 at (3.5, 3.5) for team 2.
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        DCB* u = Place(i % 2 ? 10 : 21, 2.5f + i % 64, 2.5f + i / 64, 1 + i % 2);
        // Staggered starts, 1 to 40 here and 1 to 90 below, keep the countdowns from all running
        // out in the same frame.
        u->extra->attackCountdown = 1 + i % 40;
        u->extra->updateCountdown = 1 + i % 90;
    }
    // Sixteen to a row, four cells apart: i = 17 stands at (104.5, 6.5).
    for (int i = 0; i < DCBS_BUILDINGS; i++) Place(45, 100.5f + i % 16 * 4, 2.5f + i / 16 * 4, 1 + i % 2);
    for (int i = 0; i < DCBS_EFFECTS; i++) Place(590, 2.5f + i % 64, 40.5f + i / 64, 0);
    for (int i = 0; i < DCBS_DECORATIONS; i++) Place(1600, (float)(i % 128) + 0.5f, (float)(i / 128) + 0.5f, 0);
}

// The divisor for the per-object figures. Decorations are left out, though they stand in the world
// while the frame is timed.
constexpr int kUpdated = DCBS_OBJECTS + DCBS_BUILDINGS + DCBS_EFFECTS;

void BM_SimulationFrame(benchmark::State& state) {
    Setup();
    // Goes on from the stored frame number, so it keeps rising when the library calls this
    // function again with more iterations.
    int32_t frame = dcbs_GetGameFrame();
    for (auto _ : state) {
        dcbs_SetGameFrame(++frame);
        dcb_Update();
    }
    state.SetItemsProcessed(state.iterations() * kUpdated);
    // Rate and invert together give elapsed time divided by objects updated, in seconds: 1,000
    // objects in 500 microseconds would give 0.5 microseconds.
    state.counters["ns_per_object"] = benchmark::Counter((double)state.iterations() * kUpdated,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SimulationFrame)->Unit(benchmark::kMicrosecond);

void BM_GameStateCheck(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        // Adding the three results uses each of them, so no call can be dropped as dead code.
        uint32_t sum = dcbs_ComputeChecksum() + teammgr_ComputeTeamListCRC() + rand_GetState(1);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GameStateCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
