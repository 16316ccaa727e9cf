// The interface's share of a frame beside the simulation's: one interface
// tick (the controller's 10 ms update with its camera, pings, announcements
// and trace bookkeeping) plus the mini-map's object pass over the 768 unit
// and building records, measured in the same run as one simulation frame of
// the demo skirmish map with its unit partition full (512 units).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <random>

#include "game/play/gameframe.h"
#include "game/play/gamestart.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "shared/data/objdef.h"
#include "shared/world/objview.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kWarrior = 10;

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
    c3_BeginMission();
    automap_Init();
    automap_SetView(600, 10, 160, 160, 600, 10, 1, 1);
    for (int i = 0; i < 40; i++) automap_AddPing(20 + i, 30 + i, 0xFFFF0000u);
    // The headless start binds no draw functions; the mini-map marks only
    // drawn objects, so every unit and building gets an empty one.
    DCBSData* d = dcbs_GetData();
    for (int i = 0; i < AUTOMAP_OBJECTS; i++)
        if (d->slots[i].kind != 0) dcbs_GetView(&d->slots[i])->drawFunc = [](DCB*) {};
    // A few frames so that the fog has been revealed around the units.
    for (int i = 0; i < 8; i++) gameframe_Run();
    ready = CountUnits() == DCBS_OBJECTS;
    return ready;
}

void BM_SimulationFrame512Units(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the demo map or its units did not start");
        return;
    }
    for (auto _ : state) gameframe_Run();
}
BENCHMARK(BM_SimulationFrame512Units)->Unit(benchmark::kMicrosecond);

void BM_InterfaceTickAndMiniMap(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the demo map or its units did not start");
        return;
    }
    static AutomapMark marks[AUTOMAP_OBJECTS * 2 + 2 * AUTOMAP_ICONS];
    int64_t marked = 0;
    for (auto _ : state) {
        c3_Update();
        marked += automap_CollectMarks(fow_IsMapCreated(), 1, 1, marks, (int)(sizeof marks / sizeof marks[0]));
    }
    state.counters["marks"] = benchmark::Counter((double)marked, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InterfaceTickAndMiniMap)->Unit(benchmark::kMicrosecond);

}  // namespace
