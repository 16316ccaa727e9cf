// One simulation frame of the demo skirmish map with its unit partition
// full (the map's units and warriors up to 512), every unit walking to a
// random cell of the ground the Kests stand on: steps, blockers, local
// detours and, for each unit that arrived, a new global path in the frame.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "game/sim/aifunc.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/regionmap.h"
#include "shared/data/objdef.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kWarrior = 10;

int CountUnits() {
    int n = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB*) { n++; });
    return n;
}

struct World {
    bool ready = false;
    std::vector<BiastarPoint> open;  // the Kests' region, as ground cells
    std::mt19937 random{5};
};

World& Get() {
    static World w;
    static bool tried = false;
    if (tried) return w;
    tried = true;
    testsupport::QuietErrors("bench");
    std::filesystem::path data = std::filesystem::path(ORU_SOURCE_DIR) / "data";
    if (chdir(data.c_str()) != 0) return w;
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return w;
    if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", 2, 7, 100)) return w;
    DCB* kest = dcbs_GetDCBByID(2);
    CostMapContainer* c = costmapserver_Get();
    const RegionMap* regions = costmap_GetRegionMap(c, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    if (!kest || !regions) return w;
    auto region = [&](int x, int y) { return regions->cells[y * regions->width + x]; };
    int own = region(kest->x >> 16, kest->y >> 16);
    for (int y = 0; y < c->height; y++)
        for (int x = 0; x < c->width; x++)
            if (region(x, y) == own) w.open.push_back({x, y});
    const ObjDef* def = objdef_GetObjDefByID(kWarrior);
    while (def && CountUnits() < DCBS_OBJECTS) {
        BiastarPoint p = w.open[w.random() % w.open.size()];
        if (dcbmap_GetDCBInSquare(p.x, p.y, MOVETYPE_GROUND)) continue;
        DCBPlacement place;
        memset(&place, 0, sizeof place);
        place.x = (float)p.x + 0.5f;
        place.y = (float)p.y + 0.5f;
        place.team = 1 + (int)(w.random() % 2);
        if (!dcbs_CreateNewDCB(def, &place, 1.0f)) break;
    }
    w.ready = CountUnits() == DCBS_OBJECTS;
    return w;
}

// Units without an order get a walk to a random cell, as a player's
// commands would give them at the frame's start: anywhere (reach 0), so
// that crowds jam the fords and the pass, or within reach cells of where
// they stand.
int OrderIdleUnits(World& w, int reach) {
    int ordered = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
        if (u->extra->command.kind != AIFUNC_NULL) return;
        BiastarPoint p = w.open[w.random() % w.open.size()];
        for (int tries = 0; reach > 0 && tries < 64; tries++) {
            if (std::abs(p.x - (u->x >> 16)) <= reach && std::abs(p.y - (u->y >> 16)) <= reach) break;
            p = w.open[w.random() % w.open.size()];
        }
        UnitCommand c;
        memset(&c, 0, sizeof c);
        c.kind = AIFUNC_MOVETO;
        c.serial = aifunc_GetNextCommandID();
        c.x = p.x;
        c.y = p.y;
        aifunc_IssueCommand(u, &c, 0);
        ordered++;
    });
    return ordered;
}

void BM_FrameOf512Walkers(benchmark::State& state) {
    World& w = Get();
    if (!w.ready) {
        state.SkipWithError("the demo map or its units did not start");
        return;
    }
    int reach = (int)state.range(0);
    // Into the thick of it: every unit under way and crowding.
    for (int i = 0; i < 200; i++) {
        OrderIdleUnits(w, reach);
        gameframe_Run();
    }
    int64_t orders = 0, moving = 0, paths = 0;
    for (auto _ : state) {
        int32_t before = dcbs_GetGameFrame();
        orders += OrderIdleUnits(w, reach);
        gameframe_Run();
        state.PauseTiming();
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
            moving += u->extra->inMotion != 0;
            paths += u->extra->pathFrame >= before;
        });
        state.ResumeTiming();
    }
    double n = (double)state.iterations();
    state.counters["moving"] = (double)moving / n;
    state.counters["new_orders"] = (double)orders / n;
    state.counters["paths_asked"] = (double)paths / n;
}
// Argument: the reach of the walks (0 anywhere). Each run goes on from the
// world the one before left.
BENCHMARK(BM_FrameOf512Walkers)->Arg(16)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
