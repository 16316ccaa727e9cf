// One simulation frame of a 256-against-256 battle on the demo skirmish
// map: two armies of warriors placed face to face on one stretch of open
// ground, left to find their targets by themselves. The frame renews the
// proximity lists' slice, runs every unit's target choice, attack step and
// movement, and the damage and deaths that follow. When a third of the
// armies has fallen they are placed again (outside the timing), so every
// measured frame is one of a full battle.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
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
#include "game/sim/teammgr.h"
#include "shared/data/objdef.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kWarrior = 10;
constexpr int kPerSide = 256;

struct Battlefield {
    bool ready = false;
    std::vector<BiastarPoint> cells[2];  // the open cells of each army's half, nearest the front first
    std::mt19937 random{11};
};

int CountLiving(int team) {
    int n = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
        if (u->extra->team == team && !(u->flags & DCBF_DYING)) n++;
    });
    return n;
}

// Every unit off the field, then each army on the cells of its half.
bool PlaceArmies(Battlefield& b) {
    std::vector<DCB*> all;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) { all.push_back(u); });
    for (DCB* u : all) dcbs_RemoveDCB(u);
    const ObjDef* def = objdef_GetObjDefByID(kWarrior);
    for (int side = 0; side < 2; side++) {
        int placed = 0;
        for (const BiastarPoint& p : b.cells[side]) {
            if (placed == kPerSide) break;
            if (dcbmap_GetDCBInSquare(p.x, p.y, MOVETYPE_GROUND)) continue;
            DCBPlacement place;
            memset(&place, 0, sizeof place);
            place.x = (float)p.x + 0.5f;
            place.y = (float)p.y + 0.5f;
            place.team = 1 + side;
            if (dcbs_CreateNewDCB(def, &place, 1.0f)) placed++;
        }
        if (placed < kPerSide) return false;
    }
    return true;
}

Battlefield& Get() {
    static Battlefield b;
    static bool tried = false;
    if (tried) return b;
    tried = true;
    testsupport::QuietErrors("bench");
    std::filesystem::path data = std::filesystem::path(ORU_SOURCE_DIR) / "data";
    if (chdir(data.c_str()) != 0) return b;
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return b;
    if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", 2, 7, 100)) return b;
    teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
    teammgr_SetRelation(2, 1, ATTITUDE_HOSTILE);
    // The front runs north to south through the first Kest; each army takes
    // the open cells of its side of it, nearest the front and the Kest first.
    DCB* kest = dcbs_GetDCBByID(2);
    CostMapContainer* c = costmapserver_Get();
    const RegionMap* regions = costmap_GetRegionMap(c, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    if (!kest || !regions) return b;
    int cx = kest->x >> 16, cy = kest->y >> 16;
    int own = regions->cells[cy * regions->width + cx];
    for (int y = 0; y < c->height; y++)
        for (int x = 0; x < c->width; x++)
            if (regions->cells[y * regions->width + x] == own) b.cells[x < cx ? 0 : 1].push_back({x, y});
    for (auto& side : b.cells)
        std::stable_sort(side.begin(), side.end(), [&](const BiastarPoint& p, const BiastarPoint& q) {
            auto d = [&](const BiastarPoint& a) { return (a.x - cx) * (a.x - cx) + 4 * (a.y - cy) * (a.y - cy); };
            return d(p) < d(q);
        });
    b.ready = PlaceArmies(b);
    return b;
}

void BM_FrameOfABattle(benchmark::State& state) {
    Battlefield& b = Get();
    if (!b.ready) {
        state.SkipWithError("the demo map or the armies did not start");
        return;
    }
    int64_t fighting = 0, living = 0, placements = 0;
    for (auto _ : state) {
        gameframe_Run();
        state.PauseTiming();
        int alive = 0;
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
            if (u->flags & DCBF_DYING) return;
            alive++;
            fighting += u->extra->interactionTarget != nullptr;
        });
        living += alive;
        if (CountLiving(1) < kPerSide * 2 / 3 || CountLiving(2) < kPerSide * 2 / 3) {
            if (!PlaceArmies(b)) state.SkipWithError("the armies could not be placed again");
            placements++;
        }
        state.ResumeTiming();
    }
    double n = (double)state.iterations();
    state.counters["living"] = (double)living / n;
    state.counters["with_target"] = (double)fighting / n;
    state.counters["new_battles"] = (double)placements;
}
BENCHMARK(BM_FrameOfABattle)->Unit(benchmark::kMicrosecond);

}  // namespace
