// The busiest frames a skirmish can have: on the demo skirmish map two armies
// of fighters, archers and casters start apart and advance on each other,
// fight, cast and die, among 256 buildings and a forest of 16,384
// decorations. The benchmark reports the mean and the 95th percentile of one
// simulation frame, and how many units were moving and fighting and how many
// projectiles were in flight on an average frame. The same runs with 64,
// 128 and 256 units a side, so that the growth with the armies' size shows.
//
// When a third of either army has fallen both are placed again and sent
// forward anew (outside the timing), so every measured frame is one of an
// advance or a full battle.
//
// The archers' bows strike at once; what flies is the casters' Shadow Bolt.
// A caster casts on its own only once a spell of its has recharged, so a
// caster whose bolt is ready (recharged, mana enough, no cast under way) is
// ordered to cast it at the nearest enemy within its reach as a player
// would, outside the timing.
//
// A frame is timed by the thread's processor time, not the wall clock: on a
// shared machine the wall clock also counts the time other programs held the
// core, which swamps the 95th percentile of a frame of a millisecond.
//
// The yardstick runs in the same program: a fixed amount of work that owes
// nothing to the game's records (a walk over as many plain records of a
// fixed size as the registry has slots, touching the same fields of each),
// so that a frame's time divided by the yardstick's compares across builds
// and machines even where the object records change their layout.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "bench/thread_seconds.h"
#include "game/play/gameframe.h"
#include "game/play/gamestart.h"
#include "game/play/player.h"
#include "game/sim/aifunc.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/regionmap.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "shared/data/objdef.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kMostPerSide = 256;
constexpr int kBuildings = 256;
constexpr int kDecorations = 16384;
constexpr int kGap = 12;  // cells between the armies' front ranks at the start
constexpr int kOakTree = 1600;
constexpr int kBuildingDefs[2] = {48, 45};  // a Stockade for the west, a Garrison for the east
// One army's make-up, repeated down its ranks: fighters, archers and casters.
constexpr int kShadowAdept = 32;  // its first spell is the Shadow Bolt, a projectile
constexpr int kBoltReach = 8;     // the bolt's range in cells
constexpr int kRanks[2][8] = {
    {10, 10, 11, 10, kShadowAdept, 10, 11, 10},  // Clan Warriors, Hunters, a Shadow Adept
    {21, 21, 22, 21, kShadowAdept, 21, 22, 21},  // Militia Spearmen, Longbowmen, a Shadow Adept
};

using benchsupport::ThreadSeconds;

struct Cell {
    int x, y;
};

struct Field {
    bool ready = false;
    int perSide = 0;
    int frontX = 0, frontY = 0;
    std::vector<Cell> ranks[2];    // the cells each army starts on, front rank first
    std::vector<int32_t> casters;  // this battle's living casters
    int buildings = 0, decorations = 0;
};

int CountLiving(int team) {
    int n = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
        if (u->extra->team == team && !(u->flags & DCBF_DYING)) n++;
    });
    return n;
}

DCB* Place(int defId, float x, float y, int team) {
    DCBPlacement place;
    memset(&place, 0, sizeof place);
    place.x = x;
    place.y = y;
    place.team = team;
    const ObjDef* def = objdef_GetObjDefByID(defId);
    return def ? dcbs_CreateNewDCB(def, &place, 1.0f) : nullptr;
}

// Every unit off the field, each army on its ranks, and both sent forward
// to the far side of the other's start.
bool PlaceArmies(Field& f) {
    f.casters.clear();
    std::vector<DCB*> all;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) { all.push_back(u); });
    for (DCB* u : all) dcbs_RemoveDCB(u);
    for (int side = 0; side < 2; side++) {
        std::vector<int32_t> ids;
        for (const Cell& c : f.ranks[side]) {
            if ((int)ids.size() == f.perSide) break;
            if (dcbmap_GetDCBInSquare(c.x, c.y, MOVETYPE_GROUND)) continue;
            DCB* u = Place(kRanks[side][ids.size() % 8], (float)c.x + 0.5f, (float)c.y + 0.5f, 1 + side);
            if (!u) continue;
            ids.push_back(u->id);
            if (u->def->id == kShadowAdept) f.casters.push_back(u->id);
        }
        if ((int)ids.size() < f.perSide) return false;
        int toX = f.frontX + (side == 0 ? 24 : -24);
        for (size_t i = 0; i < ids.size(); i += PLAYER_COMMAND_IDS) {
            int n = (int)std::min<size_t>(PLAYER_COMMAND_IDS, ids.size() - i);
            player_CommandAdvance(1 + side, n, &ids[i], 0, toX, f.frontY, 0, 0, 0);
        }
    }
    return true;
}

// The mission, the buildings and the forest, once per program; the armies'
// ranks for each size.
Field& Get(int perSide) {
    static Field f;
    static bool tried = false;
    static std::vector<Cell> open[2];  // each side's open cells, nearest the front first
    if (!tried) {
        tried = true;
        testsupport::QuietErrors("bench");
        if (chdir(ORU_SOURCE_DIR "/data") != 0) return f;
        if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return f;
        if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", 2, 7, 100)) return f;
        teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
        teammgr_SetRelation(2, 1, ATTITUDE_HOSTILE);
        // The front runs north to south through the first Kest, as in the
        // battle benchmark; the armies keep to the open ground of its region.
        DCB* kest = dcbs_GetDCBByID(2);
        CostMapContainer* c = costmapserver_Get();
        const RegionMap* regions = costmap_GetRegionMap(c, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
        if (!kest || !regions) return f;
        f.frontX = kest->x >> 16;
        f.frontY = kest->y >> 16;
        int own = regions->cells[f.frontY * regions->width + f.frontX];
        auto distance = [&](const Cell& a) {
            return (a.x - f.frontX) * (a.x - f.frontX) + 4 * (a.y - f.frontY) * (a.y - f.frontY);
        };
        std::vector<Cell> elsewhere;
        for (int y = 0; y < c->height; y++)
            for (int x = 0; x < c->width; x++) {
                if (regions->cells[y * regions->width + x] != own)
                    elsewhere.push_back({x, y});
                else if (std::abs(x - f.frontX) >= kGap / 2)
                    open[x < f.frontX ? 0 : 1].push_back({x, y});
            }
        for (auto& side : open)
            std::stable_sort(side.begin(), side.end(),
                             [&](const Cell& p, const Cell& q) { return distance(p) < distance(q); });
        // The battlefield is what the largest armies need, three times over;
        // the open cells beyond it take the buildings and the forest.
        std::vector<Cell> beyond = elsewhere;
        for (auto& side : open)
            if ((int)side.size() > 3 * kMostPerSide)
                beyond.insert(beyond.end(), side.begin() + 3 * kMostPerSide, side.end());
        std::mt19937 random(5);
        std::shuffle(beyond.begin(), beyond.end(), random);
        std::vector<uint8_t> used((size_t)c->width * c->height);
        for (const Cell& at : beyond) {
            if (f.buildings == kBuildings) break;
            if (at.x < 3 || at.y < 3 || at.x >= c->width - 3 || at.y >= c->height - 3) continue;
            bool clear = true;
            for (int dy = -2; dy <= 2 && clear; dy++)
                for (int dx = -2; dx <= 2 && clear; dx++) clear = !used[(at.y + dy) * c->width + at.x + dx];
            if (!clear) continue;
            int side = f.buildings & 1;
            if (!Place(kBuildingDefs[side], (float)at.x + 0.5f, (float)at.y + 0.5f, 1 + side)) continue;
            for (int dy = -2; dy <= 2; dy++)
                for (int dx = -2; dx <= 2; dx++) used[(at.y + dy) * c->width + at.x + dx] = 1;
            f.buildings++;
        }
        // The forest: a tree in every free cell beyond the battlefield, then
        // more between them until there are 16,384.
        for (int round = 0; f.decorations < kDecorations && round < 16; round++)
            for (const Cell& at : beyond) {
                if (f.decorations == kDecorations) break;
                if (used[at.y * c->width + at.x]) continue;
                float dx = (float)(round & 3) * 0.25f, dy = (float)(round >> 2) * 0.25f;
                if (Place(kOakTree, (float)at.x + 0.125f + dx, (float)at.y + 0.125f + dy, 0)) f.decorations++;
            }
    }
    if (f.perSide != perSide) {
        f.perSide = perSide;
        for (int side = 0; side < 2; side++) {
            size_t n = std::min(open[side].size(), (size_t)perSide * 2);
            f.ranks[side].assign(open[side].begin(), open[side].begin() + (long)n);
        }
        f.ready = PlaceArmies(f);
    }
    return f;
}

// Each caster whose bolt is ready and that has an enemy within its reach
// is ordered to cast it at the nearest; returns how many were ordered.
int OrderBolts(Field& f) {
    std::vector<DCB*> living;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
        if (!(u->flags & DCBF_DYING)) living.push_back(u);
    });
    int ordered = 0;
    for (size_t i = 0; i < f.casters.size();) {
        DCB* caster = dcbs_GetDCBByID(f.casters[i]);
        if (!caster || caster->kind != OBJDEF_TYPE_OBJECT || (caster->flags & DCBF_DYING)) {
            f.casters.erase(f.casters.begin() + (long)i);
            continue;
        }
        i++;
        const DCBExtra* e = caster->extra;
        if (e->command.kind == AIFUNC_SPECIAL || e->castCountdown > 0 || !spell_IsSpellSlotReady(caster, 0)) continue;
        DCB* nearest = nullptr;
        int64_t best = (int64_t)kBoltReach * kBoltReach << 16;  // squared, in 1/256 cells
        for (DCB* u : living) {
            if (u->extra->team == e->team) continue;
            int64_t dx = (u->x - caster->x) >> 8, dy = (u->y - caster->y) >> 8;
            int64_t d = dx * dx + dy * dy;
            if (d <= best) best = d, nearest = u;
        }
        if (!nearest) continue;
        player_CommandSpecial(e->team, caster->id, 0, nearest->id, 0, 0);
        ordered++;
    }
    return ordered;
}

void BM_BusyFrame(benchmark::State& state) {
    int perSide = (int)state.range(0);
    Field& f = Get(perSide);
    if (!f.ready) {
        state.SkipWithError("the demo map, its buildings or the armies did not start");
        return;
    }
    std::vector<double> seconds;
    int64_t moving = 0, fighting = 0, projectiles = 0, fired = 0, placements = 0, orders = 0;
    std::vector<int32_t> flying, flewBefore;
    for (auto _ : state) {
        double start = ThreadSeconds();
        gameframe_Run();
        double took = ThreadSeconds() - start;
        state.SetIterationTime(took);
        seconds.push_back(took);
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
            if (u->flags & DCBF_DYING) return;
            moving += u->extra->currentSpeed > 0;
            fighting += u->extra->interactionTarget != nullptr;
        });
        // In flight after the frame, and which of them are new (a bolt fired).
        flying.clear();
        dcbs_ForEach(OBJDEF_TYPE_PROJECTILE, [&](DCB* p) { flying.push_back(p->id); });
        projectiles += (int64_t)flying.size();
        for (int32_t id : flying) fired += std::find(flewBefore.begin(), flewBefore.end(), id) == flewBefore.end();
        flewBefore.swap(flying);
        orders += OrderBolts(f);
        if (CountLiving(1) < perSide * 2 / 3 || CountLiving(2) < perSide * 2 / 3) {
            if (!PlaceArmies(f)) state.SkipWithError("the armies could not be placed again");
            placements++;
        }
    }
    if (seconds.empty()) return;
    double n = (double)seconds.size();
    double mean = 0;
    for (double s : seconds) mean += s;
    std::sort(seconds.begin(), seconds.end());
    state.counters["mean_us"] = mean / n * 1e6;
    state.counters["p95_us"] = seconds[(size_t)(0.95 * (n - 1))] * 1e6;
    state.counters["moving"] = (double)moving / n;
    state.counters["fighting"] = (double)fighting / n;
    state.counters["projectiles"] = (double)projectiles / n;
    state.counters["buildings"] = f.buildings;
    state.counters["decorations"] = f.decorations;
    state.counters["new_battles"] = (double)placements;
    state.counters["cast_orders"] = (double)orders;
    state.counters["bolts_fired"] = (double)fired;
}
// A fixed number of frames for each size, so that two builds measure the
// very same frames and their figures compare.
BENCHMARK(BM_BusyFrame)->Arg(64)->Arg(128)->Arg(256)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The yardstick's record: 256 bytes, whatever the game's records hold.
struct YardRecord {
    uint32_t kind;
    int32_t x, y, z;
    int32_t counters[8];
    uint8_t rest[256 - 48];
};
static_assert(sizeof(YardRecord) == 256, "the yardstick's record has a fixed size");
constexpr int kYardRecords = 18944;  // as many as the registry's slots
constexpr int kYardPasses = 8;

void BM_Yardstick(benchmark::State& state) {
    std::vector<YardRecord> records(kYardRecords);
    std::mt19937 random(3);
    for (YardRecord& r : records) {
        memset(&r, 0, sizeof r);
        r.kind = random() % 4;  // three in four in use, as a busy registry
        r.x = (int32_t)(random() & 0xFFFFF);
        r.y = (int32_t)(random() & 0xFFFFF);
    }
    std::vector<double> seconds;
    uint64_t sum = 0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        for (int pass = 0; pass < kYardPasses; pass++)
            for (YardRecord& r : records) {
                if (r.kind == 0) continue;
                r.x += (r.y >> 8) - (r.x >> 8);
                r.y += (r.x >> 9) - (r.z >> 7);
                r.z = (r.z + r.x) & 0xFFFF;
                for (int32_t& c : r.counters) c += (c & 1) + 1;
                sum += (uint32_t)r.x ^ (uint32_t)r.counters[pass];
            }
        double took = ThreadSeconds() - start;
        state.SetIterationTime(took);
        seconds.push_back(took);
    }
    benchmark::DoNotOptimize(sum);
    double mean = 0;
    for (double s : seconds) mean += s;
    std::sort(seconds.begin(), seconds.end());
    state.counters["mean_us"] = mean / (double)seconds.size() * 1e6;
    state.counters["p95_us"] = seconds[(size_t)(0.95 * ((double)seconds.size() - 1))] * 1e6;
}
BENCHMARK(BM_Yardstick)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
