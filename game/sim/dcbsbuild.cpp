// Bases: build queues, placement, construction, repair, rally points and the
// production step (see dcbsbuild.h).
//
// Every queue index is bounded by the table: a count restored from a file
// or set by a script may say anything, and an entry beyond the 15 places
// must never be read or written. What is shown or heard (alerts, voices,
// the HUD) is for the local team only and changes nothing simulated; the
// construction and repair effects are objects like any other and are made
// on every machine, whatever this machine's renderer can draw.
#include "game/sim/dcbsbuild.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/sim/aifunc.h"
#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/fow.h"
#include "game/sim/imports.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"
#include "shared/world/gblock.h"
#include "shared/world/terrain.h"

namespace {

// Track states handed to gblock_SetTrackState. 28 goes to the construction pieces, 29 to the
// repair effect; a building's own track 0 switches between 34 while its queue is worked and 35
// while it is empty or held.
constexpr int kStateAcknowledged = 28;
constexpr int kStateRepair = 29;
constexpr int kStateWorking = 34;
constexpr int kStateIdle = 35;
constexpr float kBlend = 0.25f;
// dcbs_StartBuild creates buildings with this facing and FootprintOf turns a definition's
// footprint by it. Change both together, or an oblong building may be tested on other cells than
// it will take.
constexpr uint32_t kBuildingFacing = 0xC0000000u;
// Progress at or above this value marks the free harvester of QueueFreeHarvester. TrainHead and
// dcbs_UpdateProductionAnimation compare against it to leave the building's track alone for that
// unit.
constexpr int32_t kFinishedProgress = 100000;
constexpr int kLowPlat = 100;
constexpr int kAlertBuildingDone = 2;
constexpr int kAlertUpgradeBuilding = 5;
constexpr int kAlertUpgradeUnits = 6;
constexpr int kAlertLowPlat = 14;
constexpr int kHudProduction = 4;
constexpr int kHudUpgrades = 6;
constexpr int kRepairEquipment = 1371;
// Repair amount and cost used when the equipment table has no row 1371; otherwise dcbs_StartRepair
// takes both from the row.
constexpr int32_t kRepairAmount = 3000;
constexpr int32_t kRepairCost = 2;
// Measured against the height at the footprint's low corner, not between neighbours, so two cells
// may differ by up to 4.04 when one lies above the corner and one below.
constexpr float kHeightTolerance = 2.02f;
// Squared distances, compared without taking a root: 49 is 7 times 7, and 625 below is 25 times
// 25.
constexpr int32_t kMineSpacing2 = 49;
constexpr int32_t kHeadquartersReach2 = 625;
constexpr int kRallyStep = 2, kRallyRadius = 20;
constexpr int kDefaultRallyRadius = 10;
constexpr int kGuardRally = 4;
// Round i of the walk in dcbs_ListNearbyOccupants covers 2 * i cells, so four rounds visit 2 + 4 +
// 6 + 8 = 20.
constexpr int kOccupantRounds = 4;

// Most functions here start with this test. Once it holds, the record is live and its extra block
// may be read without a further check.
bool IsBuilding(const DCB* r) { return dcbs_HasState(r) && r->kind == OBJDEF_TYPE_BUILDING; }
// Positions are 16.16 fixed point: 688128 / 65536 gives 10.5, the centre of cell 10.
float CellX(const DCB* r) { return (float)r->x / 65536.0f; }
float CellY(const DCB* r) { return (float)r->y / 65536.0f; }

// A real definition id: 0 and 383 both mean none in the tables.
const ObjDef* DefOrNone(int id) { return id == 0 || id == OBJDEF_ID_NONE ? nullptr : objdef_GetObjDefByID(id); }

// A payment by the team; the local team is warned when it drops below 100.
void Pay(int team, int32_t cost, const DCB* at) {
    TeamRecord* t = teammgr_GetTeam(team);
    if (!t) return;
    // The balance is not checked here, so it can go below zero; a caller that must refuse a
    // purchase does so first. The old value is kept because the warning depends on crossing the
    // mark: 150 less 60 leaves 90 and warns, while a further payment from 90 stays silent.
    int32_t before = t->plat;
    t->plat -= cost;
    if (team == dcbs_GetLocalTeam() && before > kLowPlat && t->plat < kLowPlat)
        simimports_Get()->postAlert(kAlertLowPlat, at ? CellX(at) : 0.0f, at ? CellY(at) : 0.0f, 0, 0);
}

// Looks the cost up in the definition or upgrade row, since the queue stores no price of its own.
// An entry with neither costs 0. The caller must keep i inside the queue.
int32_t EntryCost(const DCBExtra* e, int i) {
    if (e->buildQueueDefs[i]) return e->buildQueueDefs[i]->cost;
    if (e->buildQueueUpgrades[i]) return ((const Upgrade*)e->buildQueueUpgrades[i])->researchCost;
    return 0;
}

// An effect owned by the building at its position.
DCB* SpawnPiece(DCB* building, const ObjDef* def, uint32_t facing) {
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.x = CellX(building);
    p.y = CellY(building);
    p.team = building->extra->team;
    p.facing = facing;
    p.effect = 1;
    DCB* piece = dcbs_CreateNewDCB(def, &p, 1.0f);
    // The owner id is the piece's link back to its building; the caller keeps a pointer only if it
    // needs one.
    if (piece && piece->extra) piece->extra->ownerID = building->id;
    return piece;
}

// The footprint a record would have: its own, or the definition's at the
// centre of cell (x, y). Not cut to the grid: the playable test needs the
// whole of it.
void FootprintOf(const DCB* building, const ObjDef* def, int x, int y, int32_t* px, int32_t* py, int32_t rect[4]) {
    int32_t w, h;
    if (building) {
        *px = building->x;
        *py = building->y;
        // A record's own footprint is used as it stands, while the definition's, in the other
        // branch, still has to be turned to the building facing.
        w = building->footprintWidth;
        h = building->footprintHeight;
    } else {
        *px = x * 65536 + 32768;
        *py = y * 65536 + 32768;
        w = def->width;
        h = def->height;
        dcb_TurnFootprint(kBuildingFacing, &w, &h);
    }
    // The order is low x, high y, high x, low y, with both high edges exclusive. At cell 10 a
    // width of 3 gives 9 to 12, that is cells 9, 10 and 11; a width of 4 gives 8 to 12, one more
    // cell on the low side.
    rect[0] = (*px >> 16) - w / 2;
    rect[2] = rect[0] + w;
    rect[3] = (*py >> 16) - h / 2;
    rect[1] = rect[3] + h;
}

// A footprint-distance test from a point to another record, as the range
// tests measure it.
int32_t DistanceTo(int32_t x, int32_t y, const DCB* other) { return dcb_DistanceToFootprint(x, y, other); }

// The three tower kinds may lean on any finished base building of the team, other buildings only
// on a finished headquarters. self is skipped so that a building already in the block cannot vouch
// for its own place.
bool InReachOfBase(int team, int defID, int32_t x, int32_t y, const DCB* self) {
    bool tower = defID == OBJDEF_ID_SENTRY_TOWER || defID == OBJDEF_ID_EYE_TOWER || defID == OBJDEF_ID_BASTION;
    DCB* start = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    for (int i = 0; start && i < DCBS_BUILDINGS; i++) {
        const DCB* b = &start[i];
        if (b->kind == 0 || b == self || !b->def || !b->extra || b->extra->team != team) continue;
        // A base still going up gives no reach, so a chain of unfinished buildings cannot carry a
        // base across the map.
        if (b->flags & DCBF_CONSTRUCTING) continue;
        bool base = tower ? (b->def->attrib & OBJDEF_BASE_BUILDING) != 0 : dcbs_IsHeadquarters(b) != 0;
        if (base && DistanceTo(x, y, b) < kHeadquartersReach2) return true;
    }
    return false;
}

void RefreshFocus(const DCB* building) {
    // Only the interface is touched here, and only when it has this building in focus; nothing
    // simulated may depend on it.
    if (simimports_Get()->isFocus(building)) simimports_Get()->refreshHUDWindow(kHudProduction);
}

// A produced unit's place: the building's cell, or the nearest open one.
void UnitPlace(const DCB* building, const ObjDef* def, DCBPlacement* p) {
    int32_t x = building->x >> 16, y = building->y >> 16;
    int set = costmap_SetForMoveType(def->movetype);
    const CostMapContainer* c = costmapserver_Get();
    // Without a ready cost map, for other movement sets, or when the building's cell lies off the
    // map, the search is skipped and the unit appears in the building's own cell.
    if (c->initialised && (set == COSTMAP_SET_GROUND || set == COSTMAP_SET_AIR) && x >= 0 && y >= 0 && x < c->width &&
        y < c->height) {
        const uint8_t* layer = costmap_GetLayer(costmapserver_Get(), COSTMAP_LAYER_FINAL, set, COSTMAP_UNIT_NORMAL);
        // Rows of the layer are a power of two apart, hence the shift instead of a multiplication
        // by the width.
        if (layer && layer[(y << c->shift) + x] == COSTMAP_BLOCKED) {
            // The search works on copies: -1 in both means nothing was found, and the unit then
            // keeps the building's cell, blocked or not.
            int32_t fx = x, fy = y;
            dcbs_FindFreeCellSpiral(&fx, &fy, set, -1, 0, 1, kDefaultRallyRadius);
            if (fx != -1 || fy != -1) {
                x = fx;
                y = fy;
            }
        }
    }
    // Half a cell is added to put the unit at the cell's centre.
    p->x = (float)x + 0.5f;
    p->y = (float)y + 0.5f;
}

// Delivers the unit at the head of the queue: creates it, counts it, sends it to the rally point,
// then drops the entry. dcbs_UpdateProduction calls it once the build time has passed.
void TrainHead(DCB* b, TeamRecord* team, const ObjDef* head) {
    DCBExtra* e = b->extra;
    // The last unit the cap allows: the warning draws from the C library's
    // generator, which only chooses what is heard.
    if (team && dcbs_IsOnLocalTeam(b) && team->unitCount == team->unitCap - 1) {
        simimports_Get()->playGameMessage(rand() % 2 == 0 ? 4 : 5);
        simimports_Get()->addMessageLine(text_GetText(TEXT_UNIT_CAP_REACHED_ID), 5, 0);
    }
    // Saved now because dcbs_RemoveFromBuildQueue sets the progress to 0 for the head, and the
    // last line still needs to know whether this was the free harvester.
    int32_t progress = e->productionProgress;
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    UnitPlace(b, head, &p);
    p.team = e->team;
    p.level = (head->attrib & OBJDEF_DOESNT_LEVEL) ? 1 : dcbs_GetKestTrainingLevel(e->team);
    if (DCB* u = dcbs_CreateNewDCB(head, &p, 1.0f)) {
        // The tag given with the order wins, and 0 falls back to the building's own. The cast
        // keeps the low 8 bits.
        u->extra->scriptTags[0] = (uint8_t)(e->buildQueueTags[0] ? e->buildQueueTags[0] : e->scriptTags[0]);
        if (dcbs_IsOnLocalTeam(u)) simimports_Get()->playUnitSound(u, 6, 0);
        teammgr_CountProduced(u);
        // Raised before the animation update below, which compares the count with the cap and puts
        // the building on hold if the next entry is a unit too.
        if (team) team->unitCount++;
        dcbs_SendToRallyPoint(b, u);
    }
    // Guards against the building's record having been freed by the calls above; its queue must
    // not be touched then.
    if (b->kind == 0) return;
    dcbs_RemoveFromBuildQueue(b, 0);
    // An ordinary unit passes 1, so the track can move on to working or idle. The free harvester's
    // progress is past kFinishedProgress and passes 0, which leaves the track as it was.
    dcbs_UpdateProductionAnimation(b, progress < kFinishedProgress);
}

void ResearchHead(DCB* b, TeamRecord* team, const Upgrade* upgrade) {
    DCBExtra* e = b->extra;
    // The same team upgrade can sit in the queues of two buildings. The first to finish gets it,
    // and the second lands here and has its cost paid back instead of applying it twice.
    if (teammgr_TeamHasUpgrade(e->team, upgrade->id) || dcbs_BuildingCarriesUpgrade(b, upgrade)) {
        if (team) team->plat += upgrade->researchCost;
    } else {
        teammgr_AddUpgrade(e->team, upgrade->id);
        dcbs_ExecuteUpgrade(e->team, b, upgrade->id);
        if (dcbs_IsOnLocalTeam(b)) {
            simimports_Get()->postAlert(upgrade_UpgradesBuilding(upgrade) ? kAlertUpgradeBuilding : kAlertUpgradeUnits,
                                        CellX(b), CellY(b), 0, 0);
            simimports_Get()->refreshHUDWindow(kHudProduction);
            simimports_Get()->refreshHUDWindow(kHudUpgrades);
            simimports_Get()->refreshCommandPanel();
        }
    }
    if (b->kind == 0) return;
    dcbs_RemoveFromBuildQueue(b, 0);
    dcbs_UpdateProductionAnimation(b, 1);
}

// A finished headquarters trains one harvester of its faction for nothing,
// at once: its progress starts beyond any build time.
void QueueFreeHarvester(DCB* b) {
    int id = b->def ? b->def->id : 0;
    int harvester = id == OBJDEF_ID_STRONGHOLD      ? OBJDEF_ID_MULE_TRAIN
                    : id == OBJDEF_ID_RALLYHALL     ? OBJDEF_ID_PLAT_CART
                    : id == OBJDEF_ID_ASSEMBLY_HALL ? OBJDEF_ID_THRALL_HAULER
                                                    : 0;
    // The entry goes straight into the queue rather than through dcbs_StartBuild, which is why
    // nothing is paid. Buildings that are no headquarters leave here with harvester 0.
    if (!harvester || !dcb_AddToBuildQueue(b, harvester, 0, b->extra->scriptTags[0])) return;
    // Progress belongs to entry 0, so this finishes the harvester when the queue was empty before.
    // The next production step makes it 100001, beyond the build time; at the unit cap the
    // harvester waits with its progress kept.
    b->extra->productionProgress = kFinishedProgress;
    b->flags |= DCBF_PRODUCING;
    dcbs_UpdateProductionAnimation(b, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Queue

int dcbs_GetBuildQueueCount(const DCB* building) {
    if (!dcbs_HasState(building)) return 0;
    // The raw field is never used as a bound elsewhere in the queue code: -3 reads as 0 and 40 as
    // DCBS_BUILD_QUEUE.
    int n = building->extra->buildQueueCount;
    return n < 0 ? 0 : n > DCBS_BUILD_QUEUE ? DCBS_BUILD_QUEUE : n;
}

// Appends one entry and returns 1, or 0 when it is refused. A nonzero definitionId wins and
// upgradeId is then ignored. Nothing is paid here; that is the caller's part.
int dcb_AddToBuildQueue(DCB* building, int definitionId, int upgradeId, int tag) {
    if (!dcbs_HasState(building)) return 0;
    DCBExtra* e = building->extra;
    int n = dcbs_GetBuildQueueCount(building);
    if (n >= DCBS_BUILD_QUEUE) return 0;
    const ObjDef* def = nullptr;
    const Upgrade* upgrade = nullptr;
    if (definitionId != 0) {
        def = objdef_GetObjDefByID(definitionId);
        if (!def) return 0;
    } else {
        upgrade = upgrade_GetUpgradeByID(upgradeId);
        if (!upgrade) return 0;
        // The team record keeps no building upgrade: without this a building
        // would research its own upgrade again and again, its rank rising
        // each time past the last it has.
        if (dcbs_BuildingCarriesUpgrade(building, upgrade)) return 0;
    }
    // Exactly one of the two pointers is set, and both are written so that nothing stale stays in
    // the slot. EntryCost and dcbs_UpdateProduction tell units from upgrades by which one is
    // non-null.
    e->buildQueueDefs[n] = def;
    e->buildQueueUpgrades[n] = upgrade;
    e->buildQueueTags[n] = tag;
    e->buildQueueCount = n + 1;
    return 1;
}

// Returns what the entry costs and leaves the money alone, so a finished unit can be dropped
// without a refund and a cancelled one repaid by the caller. A bad index or a record that is no
// building gives 0.
int32_t dcbs_RemoveFromBuildQueue(DCB* building, int index) {
    if (!IsBuilding(building)) return 0;
    DCBExtra* e = building->extra;
    int n = dcbs_GetBuildQueueCount(building);
    if (index < 0 || index >= n) return 0;
    // Read before the shift below overwrites the entry.
    int32_t cost = EntryCost(e, index);
    // The research in progress ends (finished or cancelled): the computer
    // player stops counting it as being researched.
    if (index == 0 && !e->buildQueueDefs[0] && e->buildQueueUpgrades[0])
        simimports_Get()->researchEnded(e->team, ((const Upgrade*)e->buildQueueUpgrades[0])->id);
    // Closes the gap and keeps the order. With 4 entries and index 1, entries 2 and 3 move to 1
    // and 2, slot 3 is cleared and the count becomes 3.
    for (int i = index + 1; i < n; i++) {
        e->buildQueueDefs[i - 1] = e->buildQueueDefs[i];
        e->buildQueueUpgrades[i - 1] = e->buildQueueUpgrades[i];
        e->buildQueueTags[i - 1] = e->buildQueueTags[i];
    }
    e->buildQueueDefs[n - 1] = nullptr;
    e->buildQueueUpgrades[n - 1] = nullptr;
    e->buildQueueTags[n - 1] = 0;
    // Progress is kept for the head alone: dropping the head makes the next entry start from 0,
    // while dropping a later one leaves the running work untouched.
    if (index == 0) {
        building->flags &= ~(uint32_t)DCBF_PRODUCING;
        e->productionProgress = 0;
    }
    e->buildQueueCount = n - 1;
    return cost;
}

void dcbs_EmptyBuildQueue(DCB* building) {
    if (!IsBuilding(building) || dcbs_GetBuildQueueCount(building) == 0) return;
    int team = building->extra->team;
    TeamRecord* t = teammgr_GetTeam(team);
    // Ends after at most DCBS_BUILD_QUEUE passes, even from a wild stored count, because the first
    // removal writes back the bounded count less one.
    while (dcbs_GetBuildQueueCount(building) > 0) {
        int32_t refund = dcbs_RemoveFromBuildQueue(building, 0);
        // Team 0 gets no refund, just as dcbs_StartBuild does not hold it to its balance.
        if (t && team != 0) t->plat += refund;
    }
    building->extra->buildQueueCount = 0;
    dcbs_UpdateProductionAnimation(building, 1);
}

// ---------------------------------------------------------------------------
// Tests

int dcb_CanTeamBuildUnit(int team, const ObjDef* def, const DCB* slots) {
    // slots must point at the start of a building partition, as DCBS_BUILDINGS records are read
    // from it. Without a registry the answer is 0, the same as for a missing dependency.
    if (!def || !slots || !dcbs_GetData()) return 0;
    const DCB* ghost = &dcbs_GetData()->ghost;
    const int32_t deps[4] = {def->dependency1, def->dependency2, def->dependency3, def->dependency4};
    for (int32_t dep : deps) {
        if (dep == 0 || dep == OBJDEF_ID_NONE) continue;
        bool met = false;
        for (int i = 0; i < DCBS_BUILDINGS && !met; i++) {
            const DCB* b = &slots[i];
            if (b->kind == 0 || b == ghost || !b->def || !b->extra || b->def->id != dep) continue;
            // One finished building of the team meets a dependency; an unfinished one or another
            // team's leaves met false and the search goes on. Every dependency in use has to be
            // met.
            met = b->extra->team == team && !(b->flags & DCBF_CONSTRUCTING);
        }
        if (!met) return 0;
    }
    return 1;
}

/*
==================
dcb_CanPlaceBuilding

In order: inside the playable area; dry, level, unoccupied (and seen, when
asked) ground under every cell; no treasure chest under it; no blocked cell
around it; the spacing rules against other buildings; then either a
building that may stand anywhere or one in reach of its team's base.
==================
*/
int dcb_CanPlaceBuilding(const DCB* building, const ObjDef* def, int team, int x, int y, int checkFog) {
    // With a record given, its own definition, team and position replace the def, team, x and y
    // arguments. Without one, def must not be null.
    if (building) {
        if (!dcbs_HasState(building)) return 0;
        def = building->def;
        team = building->extra->team;
    }
    if (!def || !terrain_IsAllocated()) return 0;
    const CostMapContainer* c = costmapserver_Get();
    if (!c->initialised) return 0;
    int32_t px, py, r[4];
    FootprintOf(building, def, x, y, &px, &py, r);

    // 1. The playable area, which also keeps every cell below inside the grids.
    const TerrainSize* t = terrain_GetSize();
    // One terrain unit is two cells, so a low margin of 4 makes cell 8 the first allowed. The high
    // edges are exclusive and may equal the limit.
    if (r[0] < 2 * t->marginLowX || r[2] > 2 * (t->width - t->marginHighX)) return 0;
    if (r[3] < 2 * t->marginLowY || r[1] > 2 * (t->height - t->marginHighY)) return 0;
    if (r[0] < 0 || r[3] < 0 || r[2] > c->width || r[1] > c->height) return 0;
    if (r[2] > dcbmap_GetWidth() || r[1] > dcbmap_GetHeight()) return 0;
    float h0 = terrain_GetHeight((float)r[0], (float)r[3], 0);

    // 2. Every cell.
    int fogW = 0, fogH = 0;
    if (checkFog) {
        // A caller that asks for the fog test gets a refusal when there is no fog map, not a pass.
        if (!fow_IsMapCreated()) return 0;
        fow_GetMapSize(&fogW, &fogH);
    }
    for (int32_t cy = r[3]; cy < r[1]; cy++)
        for (int32_t cx = r[0]; cx < r[2]; cx++) {
            if (terrain_GetWaterType(cx, cy) != TERRAIN_TYPE_DRY) return 0;
            // Occupancy is looked up for ground movement whatever the building's own movement
            // type.
            if (dcbmap_GetDCBInSquare(cx, cy, MOVETYPE_GROUND)) return 0;
            if (checkFog && (cx >= fogW || cy >= fogH || fow_GetCell(cx, cy) > 127)) return 0;
            float d = terrain_GetHeight((float)cx, (float)cy, 0) - h0;
            if (d > kHeightTolerance || d < -kHeightTolerance) return 0;
        }

    // 3. Treasure chests.
    DCB* props = dcbs_GetPartitionStart(OBJDEF_TYPE_PROP);
    for (int i = 0; props && i < DCBS_PROPS; i++) {
        const DCB* p = &props[i];
        if (p->kind == 0 || !p->def || p->def->id != OBJDEF_ID_GROUND_ITEM) continue;
        int32_t cx = p->x >> 16, cy = p->y >> 16;
        // The high edges count here, unlike in the cell loop: with a footprint from 8 to 12 a
        // chest in cell 12 also prevents placement.
        if (cx >= r[0] && cx <= r[2] && cy >= r[3] && cy <= r[1]) return 0;
    }

    // 4. Nothing blocked one cell around.
    int set = costmap_SetForMoveType(def->movetype);
    // Other movement types are tested as ground, so that one of the two sets is always asked for.
    if (set != COSTMAP_SET_GROUND && set != COSTMAP_SET_AIR) set = COSTMAP_SET_GROUND;
    const uint8_t* layer = costmap_GetLayer(costmapserver_Get(), COSTMAP_LAYER_MAP, set, COSTMAP_UNIT_NORMAL);
    if (layer) {
        // The ring is clipped to the map, and the loop runs over the footprint too. A footprint
        // from 8 to 12 tests cells 7 to 12, since hx is exclusive.
        int32_t lx = r[0] - 1 < 0 ? 0 : r[0] - 1, ly = r[3] - 1 < 0 ? 0 : r[3] - 1;
        int32_t hx = r[2] + 1 > c->width ? c->width : r[2] + 1, hy = r[1] + 1 > c->height ? c->height : r[1] + 1;
        for (int32_t cy = ly; cy < hy; cy++)
            for (int32_t cx = lx; cx < hx; cx++)
                if (layer[(cy << c->shift) + cx] == COSTMAP_BLOCKED) return 0;
    }

    // 5. Spacing.
    DCB* start = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    for (int i = 0; start && i < DCBS_BUILDINGS; i++) {
        const DCB* b = &start[i];
        if (b->kind == 0 || b == building || !b->def || !b->extra) continue;
        // Measured from the new building's centre to the other's footprint, and squared, so the
        // limits below are squared as well.
        int32_t d2 = DistanceTo(px, py, b);
        bool same = b->extra->team == team;
        // var03 is the distance to keep from the team's buildings of the same definition, var04
        // from all of the team's buildings; 0 turns either off. A var03 of 5 refuses anything
        // below 25. The mine rule after them holds whichever team owns the mine.
        if (def->var03 != 0.0f && same && b->def->id == def->id && (float)d2 < def->var03 * def->var03) return 0;
        if (def->var04 != 0.0f && same && (float)d2 < def->var04 * def->var04) return 0;
        if (b->def->id == OBJDEF_ID_PLAT_MINE && d2 < kMineSpacing2) return 0;
    }

    // 6. and 7.
    if (def->attrib & OBJDEF_BASE_BUILDING) return 1;
    return InReachOfBase(team, def->id, px, py, building) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Effects

void dcb_SetupConstruction(DCB* building, float buildFraction) {
    if (!IsBuilding(building) || !building->def) return;
    // Clamped to 0 through 1. The comparisons are arranged so that a value that is not a number
    // becomes 0.
    float fraction = buildFraction > 0.0f ? (buildFraction < 1.0f ? buildFraction : 1.0f) : 0.0f;
    const ObjDef* def = building->def;
    // The building itself stays invisible while the pieces stand in for it;
    // dcbs_FinishConstruction turns it opaque again.
    dcb_SetAlpha(building, 0.0f, 1);
    DCBExtra* e = building->extra;
    const int ids[2] = {def->constructionEffect1, def->constructionEffect2};
    for (int piece = 0; piece < 2; piece++) {
        // The second piece belongs to one faction's buildings. It is made on
        // every machine; whether it can be drawn is the renderer's business.
        if (piece == 1 && def->mega_faction != 3) continue;
        const ObjDef* fx = DefOrNone(ids[piece]);
        if (!fx) continue;
        if (fx->type != OBJDEF_TYPE_EFFECT) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcb_SetupConstruction",
                           "Construction effect %s for %s is not an effect", fx->name, def->name);
            continue;
        }
        DCB* made = SpawnPiece(building, fx, kBuildingFacing);
        if (!made) continue;
        // The lifetime is the full build time whatever the fraction, as dcbs_FinishConstruction
        // removes the pieces when the building is done.
        made->extra->lifetime = dcb_GetBuildTimeFrames(def);
        gblock_SetTrackState(dcbs_GetVisual(made), piece, kStateAcknowledged, 0, kBlend);
        // The one-shot track (the first piece's) resumes where the building
        // stands; only the visual sees it, never the simulation.
        if (piece == 0) gblock_ShortenTrack0(dcbs_GetVisual(made), 1.0 - fraction);
        // The old piece goes only once its successor exists, so a failed creation leaves it in
        // place. Calling this again for the same building therefore does not pile up pieces.
        if (e->scaffolding[piece] && e->scaffolding[piece]->kind != 0) dcbs_RemoveDCB(e->scaffolding[piece]);
        e->scaffolding[piece] = made;
    }
}

DCB* dcb_SpawnRepairEffect(DCB* building) {
    if (!IsBuilding(building) || !building->def) return nullptr;
    const ObjDef* fx = DefOrNone(building->def->repairEffect1);
    if (!fx || fx->type != OBJDEF_TYPE_EFFECT) return nullptr;
    // Takes the building's actual facing, where construction pieces use the fixed one. The
    // building keeps no pointer to the effect; the owner id is the only link.
    DCB* made = SpawnPiece(building, fx, building->facing);
    if (made) gblock_SetTrackState(dcbs_GetVisual(made), 1, kStateRepair, 0, kBlend);
    return made;
}

// ---------------------------------------------------------------------------
// Production control

int dcbs_StartBuild(int team, int buildingId, int definitionId, int x, int y, int tag) {
    const ObjDef* def = objdef_GetObjDefByID(definitionId);
    if (!def) return DCBS_BUILD_NOTHING;
    TeamRecord* t = teammgr_GetTeam(team);
    if (!t) return DCBS_BUILD_NOTHING;
    // Having exactly the cost is enough. Team 0 may build without the money.
    if (team != 0 && def->cost > t->plat) return DCBS_BUILD_NOTHING;
    // A building is placed at once and buildingId is ignored. dcb_CanPlaceBuilding is not asked
    // here, so a caller that wants its rules applied must ask it first.
    if (def->type == OBJDEF_TYPE_BUILDING) {
        DCBPlacement p;
        memset(&p, 0, sizeof p);
        p.x = (float)x + 0.5f;
        p.y = (float)y + 0.5f;
        p.team = team;
        p.level = 1;
        p.facing = kBuildingFacing;
        DCB* b = dcbs_CreateNewDCB(def, &p, 1.0f);
        if (!b) return DCBS_BUILD_NOTHING;
        // Paid only once the record exists, so a failed creation costs nothing. The unit path
        // below likewise pays only after the entry is in the queue.
        Pay(team, def->cost, b);
        int32_t most = dcbs_GetMaxHitPoints(b);
        // Starts at a sixteenth of full health, 100 of 1600; dcbs_UpdateConstruction adds the
        // remaining fifteen sixteenths over the build time.
        dcbs_SetVitals(b, most / 16, b->extra->mana, b->extra->stamina);
        // While this flag is set the building meets no dependency and gives no base reach.
        b->flags |= DCBF_CONSTRUCTING;
        b->extra->scriptTags[0] = (uint8_t)tag;
        dcb_SetupConstruction(b, 0.0f);
        teammgr_CountProduced(b);
        return DCBS_BUILD_PLACED;
    }
    if (buildingId == 0) return DCBS_BUILD_NOTHING;
    DCB* b = dcbs_GetDCBByID(buildingId);
    if (!IsBuilding(b)) return DCBS_BUILD_NOTHING;
    if (!dcb_AddToBuildQueue(b, definitionId, 0, tag)) return DCBS_BUILD_QUEUE_FULL;
    dcbs_UpdateProductionAnimation(b, 1);
    Pay(team, def->cost, b);
    return DCBS_BUILD_QUEUED;
}

void dcbs_SetHoldProduction(DCB* building, int hold) {
    if (!IsBuilding(building)) return;
    DCBExtra* e = building->extra;
    // The old flag is kept so that the track changes only on a real switch; setting the same hold
    // twice does not restart the animation. With an empty queue the track is left alone.
    int was = e->holdFlag;
    e->holdFlag = hold ? 1 : 0;
    if (dcbs_GetBuildQueueCount(building) > 0) {
        if (was && !hold) gblock_SetTrackState(dcbs_GetVisual(building), 0, kStateWorking, 0, kBlend);
        if (!was && hold) gblock_SetTrackState(dcbs_GetVisual(building), 0, kStateIdle, 0, kBlend);
    }
    aifunc_SetActionAnimation(building);
}

void dcbs_UpdateProductionAnimation(DCB* building, int resume) {
    if (!IsBuilding(building)) return;
    DCBExtra* e = building->extra;
    int n = dcbs_GetBuildQueueCount(building);
    const TeamRecord* t = teammgr_GetTeam(e->team);
    // A unit at the head cannot be trained at the cap, so production is held here without waiting
    // for the next step. An upgrade at the head is not affected.
    if (t && t->unitCount >= t->unitCap && n > 0 && e->buildQueueDefs[0]) {
        if (!e->holdFlag) gblock_SetTrackState(dcbs_GetVisual(building), 0, kStateIdle, 0, kBlend);
        e->holdFlag = 1;
        aifunc_SetActionAnimation(building);
    }
    // Only counts 1 and 0 change the track: 1 means work may just have begun, 0 that it ended.
    // With more entries the working track is already running.
    if (e->productionProgress < kFinishedProgress && resume && !e->holdFlag) {
        if (n == 1) gblock_SetTrackState(dcbs_GetVisual(building), 0, kStateWorking, 0, kBlend);
        if (n == 0) gblock_SetTrackState(dcbs_GetVisual(building), 0, kStateIdle, 0, kBlend);
    }
    aifunc_SetActionAnimation(building);
    RefreshFocus(building);
}

void dcbs_FinishConstruction(DCB* building) {
    if (!IsBuilding(building)) return;
    aifunc_SetActionAnimation(building);
    dcb_SetAlpha(building, 1.0f, 1);
    if (dcbs_IsOnLocalTeam(building))
        simimports_Get()->postAlert(kAlertBuildingDone, CellX(building), CellY(building), 0, 0);
    // Taken by reference so that the null reaches the array and no pointer to a freed slot is
    // left. A piece may have ended by itself already, hence the kind test.
    for (DCB*& piece : building->extra->scaffolding) {
        if (piece && piece->kind != 0) dcbs_RemoveDCB(piece);
        piece = nullptr;
    }
}

void dcbs_StartRepair(DCB* building) {
    if (!IsBuilding(building)) return;
    DCBExtra* e = building->extra;
    e->repairAmount = kRepairAmount;
    e->repairCost = kRepairCost;
    if (const Equipment* row = equipment_GetEquipmentByID(kRepairEquipment)) {
        int32_t amount = (int32_t)row->hp, cost = (int32_t)row->mana;
        // Both values are cut to whole numbers and kept at 1 or more: a row value of 0.5 becomes 0
        // and then 1, so a repair always makes progress and always costs something.
        e->repairAmount = amount < 1 ? 1 : amount;
        e->repairCost = cost < 1 ? 1 : cost;
    }
    building->flags |= DCBF_REPAIRING;
    dcb_SpawnRepairEffect(building);
}

void dcbs_StopRepair(DCB* building) {
    if (!IsBuilding(building)) return;
    building->flags &= ~(uint32_t)DCBF_REPAIRING;
    // Ending a repair also lifts a production hold, and a waiting queue goes back to its working
    // track.
    dcbs_SetHoldProduction(building, 0);
}

void dcbs_SetDefaultRallyPoint(DCB* building) {
    if (!IsBuilding(building)) return;
    DCBExtra* e = building->extra;
    int32_t x = building->x >> 16, y = (building->y >> 16) - 1;
    dcbs_FindFreeCellFacing(building, &x, &y, 1, kDefaultRallyRadius);
    // Target 0 makes dcbs_SendToRallyPoint use the stored cell instead of an object.
    e->rallyTarget = 0;
    e->rallyX = x;
    e->rallyY = y;
}

/*
==================
dcbs_SendToRallyPoint

The orders are commands of the unit's team that no user issued: every peer
derives them alike, so none is sent.
==================
*/
void dcbs_SendToRallyPoint(DCB* building, DCB* unit) {
    // Orders name units by id, so a unit without one cannot be given any.
    if (!IsBuilding(building) || !dcbs_HasState(unit) || unit->id == 0) return;
    const DCBExtra* e = building->extra;
    int team = unit->extra->team;
    int32_t id = unit->id;
    if (e->rallyTarget == 0) {
        // Copies, so the search finds each unit its own free cell near the rally point without
        // moving the point itself.
        int32_t x = e->rallyX, y = e->rallyY;
        dcbs_FindFreeCellFacing(unit, &x, &y, kRallyStep, kRallyRadius);
        simimports_Get()->orderAdvance(team, 1, &id, 0, x, y, 0, 0, 0);
        return;
    }
    DCB* target = dcbs_GetDCBByID(e->rallyTarget);
    // If the rally object is gone or dying, the unit gets no order and stays where it was made.
    if (!target || target->kind == 0 || (target->flags & DCBF_DYING)) return;
    if (unit->def && unit->def->charclass == CHARCLASS_HARVESTER && target->def &&
        target->def->id == OBJDEF_ID_PLAT_MINE) {
        simimports_Get()->orderHarvest(team, 1, &id, target->id, 0, 0);
        return;
    }
    // The unit first walks to the target and then guards it; the guard order must come second.
    simimports_Get()->orderAdvance(team, 1, &id, target->id, target->x >> 16, target->y >> 16, 0, 0, 0);
    simimports_Get()->orderGuard(team, 1, &id, target->id, 0, 0, kGuardRally, 1, 0);
}

// ---------------------------------------------------------------------------
// Per-frame steps

void dcbs_UpdateConstruction(DCB* b) {
    if (!IsBuilding(b)) return;
    DCBExtra* e = b->extra;
    e->constructionProgress++;
    int32_t frames = dcb_GetBuildTimeFrames(b->def);
    int32_t most = dcbs_GetMaxHitPoints(b);
    // The 1 makes up for what the division drops. With 1000 at most and 300 frames, 938 / 300 is
    // 3: from 62 that would reach only 962, while 4 a frame gets past 1000. The amount is added to
    // the current value, so damage taken meanwhile still counts.
    if (frames > 0) dcbs_SetVitals(b, e->hitPoints + (most - most / 16) / frames + 1, e->mana, e->stamina);
    // A build time of 0 or less finishes on the first call, and the test above has then kept it
    // from dividing by zero.
    if (e->constructionProgress < frames) return;
    e->constructionProgress = 0;
    b->flags &= ~(uint32_t)DCBF_CONSTRUCTING;
    dcbs_FinishConstruction(b);
    QueueFreeHarvester(b);
}

void dcbs_UpdateProduction(DCB* b) {
    if (!IsBuilding(b)) return;
    DCBExtra* e = b->extra;
    // The flag is dropped here as well, for a queue that became empty by another way than removing
    // its head.
    if (dcbs_GetBuildQueueCount(b) == 0) {
        b->flags &= ~(uint32_t)DCBF_PRODUCING;
        return;
    }
    TeamRecord* team = teammgr_GetTeam(e->team);
    const ObjDef* head = e->buildQueueDefs[0];
    const Upgrade* upgrade = (const Upgrade*)e->buildQueueUpgrades[0];
    if (head && team) {
        // With a unit at the head the hold follows the cap: set when the count reaches it, cleared
        // when it falls below. A hold written elsewhere lasts only until this step. Acting on a
        // difference alone keeps the track from restarting every frame.
        bool atCap = team->unitCount >= team->unitCap;
        if (atCap != (e->holdFlag != 0)) {
            e->holdFlag = atCap ? 1 : 0;
            gblock_SetTrackState(dcbs_GetVisual(b), 0, atCap ? kStateIdle : kStateWorking, 0, kBlend);
            aifunc_SetActionAnimation(b);
        }
    } else if (upgrade && e->holdFlag) {
        // Research takes no place under the unit cap, so a hold left by a unit is lifted once an
        // upgrade comes to the head.
        e->holdFlag = 0;
        gblock_SetTrackState(dcbs_GetVisual(b), 0, kStateWorking, 0, kBlend);
        aifunc_SetActionAnimation(b);
    }
    // Held work keeps its progress and goes on from there later.
    if (e->holdFlag) return;
    // Counted before the comparisons, which ask for more than the time: a unit of 100 frames is
    // done on step 101, and an upgrade with researchTime 3 on step 151.
    e->productionProgress++;
    if (head && e->productionProgress > dcb_GetBuildTimeFrames(head))
        TrainHead(b, team, head);
    else if (!head && upgrade && e->productionProgress > upgrade->researchTime * 50)
        ResearchHead(b, team, upgrade);
    else if (!head && !upgrade) {
        // An empty entry (a row a file named that no longer exists) only
        // holds up the queue.
        dcbs_RemoveFromBuildQueue(b, 0);
    }
}

// ---------------------------------------------------------------------------
// Movement services

int dcbs_ListNearbyOccupants(const DCB* object, int x, int y, DCB** out, int* count) {
    if (!count) return 0;
    // count carries the size of out on entry and the number written on return; it is set to 0
    // first so that an early return leaves a valid value.
    int capacity = *count;
    *count = 0;
    if (!object || !object->def || !out || capacity <= 0) return 0;
    int w = dcbmap_GetWidth(), h = dcbmap_GetHeight();
    int n = 0;
    // Walks a square spiral outward. From (10, 10) it visits (11, 10), (11, 11), (10, 11), (9,
    // 11), (9, 10), (9, 9) and so on; the starting cell itself is not looked at.
    for (int i = 1; i <= kOccupantRounds; i++) {
        int step = (i & 1) ? 1 : -1;
        for (int k = 0; k < 2 * i; k++) {
            if (k < i)
                x += step;
            else
                y += step;
            // A cell off the map is skipped but the walk goes on, since a later part of the spiral
            // may come back inside.
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            DCB* o = dcbmap_GetDCBInSquare(x, y, object->def->movetype);
            if (!o || o == object) continue;
            if (n >= capacity) {
                *count = n;
                return n;
            }
            // Duplicates are not filtered: an occupant that fills two of the visited cells is
            // listed twice.
            out[n++] = o;
        }
    }
    *count = n;
    return n;
}

void dcbs_RepathUnitsInRect(int left, int top, int right, int bottom) {
    DCB* start = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    if (!start) return;  // no registry: nothing walks
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        DCB* u = &start[i];
        if (u->kind == 0 || !u->extra || !u->extra->path) continue;
        const BiastarPath* path = (const BiastarPath*)u->extra->path;
        if (!path->points || path->count < 1) continue;
        // Points already passed do not matter, so the check starts at the one the unit is heading
        // for.
        int from = u->extra->pathIndex < 0 ? 0 : u->extra->pathIndex;
        // The last point is left out: a path that meets the rectangle only at its destination is
        // kept.
        for (int k = from; k < path->count - 1; k++) {
            const BiastarPoint& p = path->points[k];
            // top is the larger y and bottom the smaller, and all four edges are inclusive.
            // Swapped arguments would match nothing.
            if (p.x >= left && p.x <= right && p.y >= bottom && p.y <= top) {
                const BiastarPoint& last = path->points[path->count - 1];
                aifunc_PathToCell(u, last.x, last.y);
                // One hit is enough, and the loop must end here because the request above may have
                // replaced the path it was reading.
                break;
            }
        }
    }
}
