// The selection box's collection of the local team's units and buildings
// (the walk over the 768 unit and building records with their projection
// through the view) beside a plain loop that projects the same records'
// positions through the same view and tests the same box, in the same run,
// on the demo skirmish map with its unit partition full.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <random>

#include "game/play/gamestart.h"
#include "game/sim/dcbs.h"
#include "game/ui/c3.h"
#include "game/ui/c3input.h"
#include "shared/data/objdef.h"
#include "shared/render/view.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kWarrior = 10;
constexpr int kWidth = 1024, kHeight = 768;
View view;

int CountUnits() {
    int n = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB*) { n++; });
    return n;
}

bool Ready() {
    static bool tried = false, ready = false;
    if (tried) return ready;
    tried = true;
    testsupport::QuietErrors("bench");
    std::filesystem::path data = std::filesystem::path(ORU_SOURCE_DIR) / "data";
    if (chdir(data.c_str()) != 0) return false;
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return false;
    if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", 2, 7, 100)) return false;
    if (!c3_Init()) return false;
    c3_SetLocalPlayer(0, 1, 1);
    std::mt19937 random{7};
    const ObjDef* def = objdef_GetObjDefByID(kWarrior);
    for (int tries = 0; def && CountUnits() < DCBS_OBJECTS && tries < 100000; tries++) {
        DCBPlacement place;
        memset(&place, 0, sizeof place);
        place.x = (float)(8 + random() % 112) + 0.5f;
        place.y = (float)(8 + random() % 112) + 0.5f;
        place.team = 1 + (int)(random() % 2);
        dcbs_CreateNewDCB(def, &place, 1.0f);
    }
    // A view high over the map's middle looking down at it.
    view_SetPerspective(&view, 0, 0, kWidth, kHeight, 60.0f, 1.0f, 1000.0f);
    const float position[3] = {20.0f, 64.0f, 90.0f};
    view_SetViewFromAngles(&view, position, 0, 0x0C000000u, 0);
    c3_SetPickView(&view);
    ready = CountUnits() == DCBS_OBJECTS;
    return ready;
}

// The box over most of the screen: every record is projected and tested.
constexpr int kX0 = 100, kY0 = 80, kX1 = 900, kY1 = 700;

void BM_CollectUnitsInBox(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the demo map or its units did not start");
        return;
    }
    static DCB* out[DCBS_UNITS_AND_BUILDINGS];
    int64_t found = 0;
    for (auto _ : state) {
        int n = c3_CollectUnitsInBox(out, DCBS_UNITS_AND_BUILDINGS, kX0, kY0, kX1, kY1);
        benchmark::DoNotOptimize(out);
        found += n;
    }
    state.counters["found"] = benchmark::Counter((double)found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CollectUnitsInBox)->Unit(benchmark::kMicrosecond);

// The same positions through the same view matrix in a plain loop.
void BM_PlainProjectionLoop(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the demo map or its units did not start");
        return;
    }
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    DCB* buildings = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    static DCB* out[DCBS_UNITS_AND_BUILDINGS];
    int64_t found = 0;
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
            DCB* d = i < DCBS_OBJECTS ? &units[i] : &buildings[i - DCBS_OBJECTS];
            if (d->kind == 0 || !d->extra || d->extra->team != 1) continue;
            float p[3] = {(float)d->x / 65536.0f, (float)d->y / 65536.0f, (float)d->z / 65536.0f}, s[3];
            if (!view_ProjectToScreen(&view, s, p)) continue;
            if (s[0] >= kX0 && s[0] < kX1 && s[1] >= kY0 && s[1] < kY1) out[n++] = d;
        }
        benchmark::DoNotOptimize(out);
        found += n;
    }
    state.counters["found"] = benchmark::Counter((double)found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainProjectionLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
