// The computer player's decisions: the tasks of one team's turn. Each reads
// the counts of playerai.cpp and acts only by queuing its team's commands,
// so every machine makes the same ones. The plat a task is given is a
// budget: it spends only what the budget covers and returns what it
// committed; the team's plat changes when the commands run.
#include <cstring>

#include "game/play/gameframe.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/playeraiutil.h"
#include "game/sim/aifunc.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"

namespace {

// Ids one command can carry. SendUnits splits longer lists by it, and playerai_Harvest and the
// escort of a reviver take at most this many units at once.
constexpr int MAX_PER_COMMAND = PLAYER_COMMAND_IDS;  // 12
// A reviver on its way to a fallen unit holds a Special order of the revive's
// slot aimed at it.
constexpr int ORDER_KIND_REVIVE = AIFUNC_SPECIAL;
constexpr int ORDER_PARAM_REVIVE = 0;  // the slot

// Dereferences the state block without a test, so it relies on the playeraiutil_Check call at the
// head of the tasks that read the block. A new task needs the same check before its first use of
// D() or T().
PlayerAIData& D(void) { return *playerai_GetData(); }
PlayerAITeam& T(int team) { return D().teams[team]; }
bool GoodTeam(int team) { return team >= 0 && team < PLAYERAI_TEAMS; }

// The lists hold object ids, not pointers, so an entry may name an object that is gone. Id 0 means
// none. A non-null result has both def and extra set, which is why callers read those two without
// testing them again.
DCB* Obj(int id) {
    DCB* o = id ? dcbs_GetDCBByID(id) : nullptr;
    return o && o->def && o->extra ? o : nullptr;
}

// Draws from stream 1, with results used as 0..n-1: callers index arrays of n entries with it, so
// n must be at least 1. The draws are part of the simulation, so adding one, dropping one or
// making one depend on something local to a machine shifts the later draws and parts the machines.
int Draw(int n) { return rand_WholeNumber(1, n); }

// Queues a command of the computer player and shows it to the trace.
void Queue(PlayerCommand c) {
    // Every machine makes these commands itself; marked as a user's, they would not be told apart
    // from orders that have to be sent and recorded.
    c.issuedByUser = 0;
    // The count is compared as well as the result, because only a command that really lengthened
    // the list may be shown to the trace.
    int before = player_GetCommandCount();
    if (!player_AddCommand(&c, 0) || player_GetCommandCount() == before) return;
    PlayerAIOrderTrace trace = playeraiutil_GetOrderTrace();
    if (!trace) return;
    // The stamped record: the last one equal to c but for its frame.
    for (int i = player_GetCommandCount() - 1; i >= 0; i--) {
        PlayerCommand q = *player_GetCommand(i);
        int32_t frame = q.frame;
        // The stored record carries its run frame while c does not, so the copy borrows c's frame
        // for the comparison and gets its own back before the trace sees it. The bytewise
        // comparison works because Cmd zeroes the whole record, fields a task never sets included.
        q.frame = c.frame;
        if (memcmp(&q, &c, sizeof q) == 0) {
            q.frame = frame;
            trace(&q);
            return;
        }
    }
}

// Fields a task leaves alone read as 0. The build command depends on it: for a building it carries
// a cell and no id, for a unit it carries the producer in ids[0] and no cell.
PlayerCommand Cmd(int kind, int team) {
    PlayerCommand c;
    memset(&c, 0, sizeof c);
    c.kind = kind;
    c.team = team;
    return c;
}

// Gives one order to a list of any length in batches of 12: 17 units become a command for 12 and
// one for 5, and a count of 0 queues nothing. The batches share the same target, cell, value and
// queued mark.
void SendUnits(int kind, int team, const int32_t* ids, int count, int target, int x, int y, int value, int queued) {
    for (int at = 0; at < count; at += MAX_PER_COMMAND) {
        PlayerCommand c = Cmd(kind, team);
        c.count = count - at < MAX_PER_COMMAND ? count - at : MAX_PER_COMMAND;
        for (int i = 0; i < c.count; i++) c.ids[i] = ids[at + i];
        c.target = target;
        c.x = x;
        c.y = y;
        c.value = value;
        c.queued = queued;
        Queue(c);
    }
}

// An unknown definition costs 0, so a caller that compares plat with the result must make sure by
// itself that there is something to build.
int Cost(int defID) {
    const ObjDef* d = objdef_GetObjDefByID(defID);
    return d ? d->cost : 0;
}

// Reads the building count of the team's record, not the computer player's own list, so the two
// may differ. playerai_Attack therefore tests the list's count as well before it draws from it.
bool InGameWithBuildings(int team) {
    const TeamRecord* r = teammgr_GetTeam(team);
    return r && r->assigned && !r->eliminated && r->buildingCount > 0;
}

// A live unit of the team, drawn at random from its list; null when none.
DCB* RandomLiveUnit(int team) {
    // The live units are gathered first so that a single draw gives each the same chance. Drawing
    // from the raw list could hit a dying unit or a stale id, and would need a varying number of
    // draws. With no live unit, nothing is drawn.
    int32_t live[PLAYERAI_UNITS];
    int n = 0;
    for (int i = 0; i < D().unitCount[team]; i++) {
        DCB* u = Obj(D().units[team][i]);
        if (u && !(u->flags & DCBF_DYING)) live[n++] = u->id;
    }
    return n ? Obj(live[Draw(n)]) : nullptr;
}

bool InGameWithUnitsOnly(int team) {
    const TeamRecord* r = teammgr_GetTeam(team);
    if (!r || !r->assigned || r->eliminated || r->buildingCount > 0) return false;
    for (int i = 0; i < D().unitCount[team]; i++) {
        DCB* u = Obj(D().units[team][i]);
        if (u && !(u->flags & DCBF_DYING)) return true;
    }
    return false;
}

// A team without a record counts as being at its cap, so nothing is ordered for it, and code that
// has passed this test can use the record without a null check.
bool AtUnitCap(int team) {
    const TeamRecord* r = teammgr_GetTeam(team);
    return !r || r->unitCount >= r->unitCap;
}

// Positions keep 16 fraction bits; the shift drops them and leaves the whole cell, so 0x00328000
// (50.5) gives 50.
int CellX(const DCB* o) { return o->x >> 16; }
int CellY(const DCB* o) { return o->y >> 16; }

// Adds up the counts of the last refresh, not the objects themselves, so a unit ordered since then
// is not in the sum yet. A definition without a unit index gives 0, which alone doesn't mean that
// it may be ordered; UnitAvailable turns such a definition down.
int TotalOfUnit(const PlayerAITeam& t, const ObjDef* d) {
    int us = playeraiutil_UnitIndex(d);
    if (us < 0) return 0;
    return t.units[us].alive + t.units[us].inProduction + t.units[us].queued;
}

bool UnitAvailable(const PlayerAITeam& t, const ObjDef* d) {
    int us = playeraiutil_UnitIndex(d);
    return us >= 0 && t.units[us].available;
}

bool Finished(const DCB* b) { return !(b->flags & (DCBF_DYING | DCBF_CONSTRUCTING)); }

// The team's finished main base with the shortest queue below limit entries.
DCB* ShortestMainBase(int team, int limit) {
    // Only a strictly shorter queue replaces the best so far, so of equal queues the first in the
    // building list wins. The result then depends only on the list order, which has to be the same
    // on every machine.
    DCB* best = nullptr;
    int bestCount = 0;
    for (int i = 0; i < D().buildingCount[team]; i++) {
        DCB* b = Obj(D().buildings[team][i]);
        if (!b || !Finished(b)) continue;
        int id = b->def->id;
        if (id != OBJDEF_ID_RALLYHALL && id != OBJDEF_ID_ASSEMBLY_HALL && id != OBJDEF_ID_STRONGHOLD) continue;
        int n = dcbs_GetBuildQueueCount(b);
        if (n >= limit) continue;
        if (!best || n < bestCount) {
            best = b;
            bestCount = n;
        }
    }
    return best;
}

// The free units of the team that are neither harvesters nor revivers.
int CollectFighters(int team, int32_t* out, int capacity) {
    const PlayerAITeam& t = T(team);
    int n = 0;
    for (int i = 0; i < D().unitCount[team] && n < capacity; i++) {
        DCB* u = Obj(D().units[team][i]);
        if (!u || !playeraiutil_IsFree(u)) continue;
        if (u->def->id == t.harvesterDef || u->def->id == t.reviverDef) continue;
        out[n++] = u->id;
    }
    return n;
}

// Picks count of the collected units at random, without repetition, to the front.
void DrawUnits(int32_t* ids, int collected, int count) {
    // A partial shuffle: step i swaps place i with a random place from i to the end. With 5
    // collected and 2 wanted, place 0 is drawn from 0..4 and place 1 from 1..4. count must not
    // exceed collected, or the draw's range would reach 0.
    for (int i = 0; i < count; i++) {
        int k = i + Draw(collected - i);
        int32_t s = ids[i];
        ids[i] = ids[k];
        ids[k] = s;
    }
}

// The fewest units an attack size is drawn as.
constexpr int kSmallestAttack = 6;

bool CanOrderFighter(int team);

// Whether the team waits for more free fighters before it attacks. It waits
// for the attack size, unless its army cannot grow any more (every fighter
// its buildings make has its ten, or the team is at its unit cap): a size
// drawn above what the team can field was never reached, and the team never
// attacked again. Then it goes with the free fighters it has, once they are
// as many as the smallest attack.
bool WaitsForFighters(int team) {
    const PlayerAITeam& t = T(team);
    if (t.freeFighters >= t.attackSize) return false;
    // With an attack size of 20, 5 free fighters wait in any case, while 8 wait only as long as
    // CanOrderFighter says that the army can still grow.
    return t.freeFighters < kSmallestAttack || CanOrderFighter(team);
}

void DrawAttackSize(PlayerAITeam& t) {
    // 0 marks a size that is used up, and the attack tasks set it after sending. A size not yet
    // reached stays, so a waiting team gathers towards one fixed number instead of drawing again
    // at each try.
    if (t.attackSize != 0) return;
    // Gives 6..11 units; a normal attacker gets 12..17 and a squatter 18..23. When both
    // personality bits are set, the normal attacker's addition applies alone.
    t.attackSize = Draw(6) + 6;
    if (t.personality & PLAYERAI_NORMAL_ATTACKER)
        t.attackSize += 6;
    else if (t.personality & PLAYERAI_SQUATTER)
        t.attackSize += 12;
}

// Tries three sources in turn, each only when the one before gave no candidate: the targets of
// teams with a relation above 1 to this one, then hostile teams with buildings, then hostile teams
// with units only. Returns 0 when there is nobody to attack.
int PickTeamToAttack(int team) {
    int candidates[PLAYERAI_TEAMS], n = 0;
    for (int s = 0; s < PLAYER_SLOTS; s++) {
        const PlayerSlot* p = player_GetSlot(s);
        if (!p || p->kind == 0 || p->team == team || !GoodTeam(p->team)) continue;
        if (teammgr_GetRelation(team, p->team) <= 1) continue;
        int target = T(p->team).attackTarget;
        // Joins an attack that such a team has already chosen, as long as the target still has
        // buildings. Two of them with the same target enter it twice, which doubles its chance in
        // the draw.
        if (target && InGameWithBuildings(target)) candidates[n++] = target;
    }
    if (n == 0)
        for (int s = 0; s < PLAYER_SLOTS; s++) {
            const PlayerSlot* p = player_GetSlot(s);
            if (!p || p->kind == 0 || p->team == team || !GoodTeam(p->team)) continue;
            if (teammgr_GetRelation(team, p->team) == 0 && InGameWithBuildings(p->team)) candidates[n++] = p->team;
        }
    // Once no hostile team has a building left, those that still have units
    // are hunted down: they keep their team in the game, and left alone the
    // game could never end.
    if (n == 0)
        for (int s = 0; s < PLAYER_SLOTS; s++) {
            const PlayerSlot* p = player_GetSlot(s);
            if (!p || p->kind == 0 || p->team == team || !GoodTeam(p->team)) continue;
            if (teammgr_GetRelation(team, p->team) == 0 && InGameWithUnitsOnly(p->team)) candidates[n++] = p->team;
        }
    if (n == 0) return 0;
    int chosen = candidates[Draw(n)];
    // 0 stands for no target in attackTarget, so team 0 cannot be expressed as one; callers take
    // this result as nothing found.
    if (chosen == 0) REPORT_CAPTION(ERROR_LEVEL_WARNING, "Pick team to attack", "Trying to attack team 0");
    return chosen;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placing buildings

int playerai_FindBuildSpot(int team, int defID, int x, int y, int* outX, int* outY) {
    // Walks a square spiral around the start and takes the first cell that passes the tests.
    // Nothing is reserved: the caller queues a build command for the cell.
    const ObjDef* def = objdef_GetObjDefByID(defID);
    CostMapContainer* c = costmapserver_Get();
    if (!def || !c || !c->initialised) return 0;
    uint8_t* layer = costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    if (!layer) return 0;
    // The spiral steps 6..9 cells at a time, one size for the whole search. This limits how many
    // cells are tested and keeps the tested ones apart.
    int s = Draw(4) + 6;
    int passes = c->width / s;
    int32_t cx = x, cy = y;
    // Moves the start to a free cell, as x and y are often the cell of a base or mine and so
    // occupied. The terrain value and region read below must come from open ground, or the
    // comparisons with them would fail all around.
    dcbs_FindFreeCellNear(COSTMAP_SET_GROUND, &cx, &cy, 1, 10);
    // The layer is indexed with this cell next, so a start outside the map must end the search
    // here.
    if (cx < 0 || cy < 0 || cx >= c->width || cy >= c->height) return 0;
    uint8_t startValue = layer[(cy << c->shift) + cx];
    // The spot must also be reachable from the start: a hilltop ringed by
    // cliffs has the same ground value, and a building put there could be
    // neither defended nor destroyed, so the game would never end.
    const RegionMap* regions = costmap_GetRegionMap(c, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    // The region test is used only when the map is in use and has the size of the cost map.
    // Otherwise cell numbers would not match, and the search relies on the ground value and the
    // placement test alone.
    bool byRegion = regions && regions->inUse && regions->width == c->width && regions->height == c->height;
    int startRegion = byRegion ? regions->cells[(cy << regions->xShift) + cx] : 0;
    // Leg j makes j steps along y and then j along x, with the direction turning at each j. From
    // (50, 50) with a step of 8 it tests (50, 42), (42, 42), (42, 50), (42, 58), (50, 58), (58,
    // 58) and so on. The start cell itself is not tested.
    for (int j = 1; j <= 2 * passes - 1; j++) {
        int sign = (j & 1) ? -1 : 1;
        for (int axis = 0; axis < 2; axis++)
            for (int m = 0; m < j; m++) {
                if (axis == 0)
                    cy += sign * s;
                else
                    cx += sign * s;
                // The step has been made before this test, so a cell outside the map is skipped
                // while the walk goes on. Ending the search here would lose the legs that come
                // back onto the map.
                if (cx < 0 || cy < 0 || cx >= c->width || cy >= c->height) continue;
                if (layer[(cy << c->shift) + cx] != startValue) continue;
                if (byRegion && regions->cells[(cy << regions->xShift) + cx] != startRegion) continue;
                // Comes last because the tests above are plain table reads that rule out many
                // cells before the full placement test is asked.
                if (!dcb_CanPlaceBuilding(nullptr, def, team, cx, cy, 0)) continue;
                // A spot in the first row or column is passed over and the search continues, so a
                // found spot has both coordinates above 0.
                if (cx > 0 && cy > 0) {
                    *outX = cx;
                    *outY = cy;
                    return 1;
                }
            }
    }
    return 0;
}

void playerai_BuildSpecificBuilding(int team, int defID, int x, int y) {
    // Does not look at the plat: callers compare the cost with their budget before calling. It
    // returns nothing either, so they count the cost as committed without learning whether a spot
    // was found.
    if (!playeraiutil_Check("playerai_BuildSpecificBuilding") || !GoodTeam(team)) return;
    const ObjDef* def = defID ? objdef_GetObjDefByID(defID) : nullptr;
    if (!def) return;
    int slot = playeraiutil_BuildingSlot(def);
    // The availability comes from the last refresh of the counts. A building not enabled yet is
    // turned down before the spot search, which would otherwise use up a random draw.
    if (slot < 0 || !T(team).buildings[slot].available) {
        REPORT(ERROR_LEVEL_DEBUG, "AI %s(%i) is trying to build a %s and that is not enabled yet",
               teammgr_GetTeamName(team), team, def->name);
        return;
    }
    int bx = 0, by = 0;
    if (!playerai_FindBuildSpot(team, defID, x, y, &bx, &by)) {
        REPORT(ERROR_LEVEL_DEBUG, "AI %s(%i) is trying to build %s but can't find a suitable spot",
               teammgr_GetTeamName(team), team, def->name);
        return;
    }
    PlayerCommand c = Cmd(PLAYER_CMD_BUILD, team);
    c.value = defID;
    c.x = bx;
    c.y = by;
    Queue(c);
}

static DCB* RandomBase(int team) {
    const PlayerAIBaseList& list = D().bases[team];
    if (list.count == 0) return nullptr;
    // Draws even when there is a single base, and can still return null when the entry's object is
    // gone; callers must test the result.
    return Obj(list.entries[Draw(list.count)].building);
}

// ---------------------------------------------------------------------------
// Buildings

int playerai_BuildFirstBuildings(int team, int plat) {
    if (!playeraiutil_Check("playerai_BuildFirstBuildings") || !GoodTeam(team)) return 0;
    const PlayerAITeam& t = T(team);
    // One row per faction, holding building definition ids in the order they are wanted and ended
    // by 0. Row 0 is a filler for faction 0, which returns before the table is read.
    static const int openings[4][3] = {{0}, {45, 0}, {60, 0}, {74, 78, 0}};
    if (t.faction < 1 || t.faction > 3) return 0;
    for (int i = 0; openings[t.faction][i]; i++) {
        int id = openings[t.faction][i];
        int slot = playeraiutil_BuildingSlot(objdef_GetObjDefByID(id));
        if (D().bases[team].count == 0 || slot < 0) continue;
        // An unfinished building counts as present, so the opening is not ordered again while it
        // is under construction.
        if (t.buildings[slot].completed || t.buildings[slot].unfinished) continue;
        DCB* base = RandomBase(team);
        int cost = Cost(id);
        // At most one building is ordered per call. An entry that cannot be paid for doesn't end
        // the loop, so a later and cheaper one in the row may be taken first.
        if (base && plat >= cost) {
            playerai_BuildSpecificBuilding(team, id, CellX(base), CellY(base));
            return cost;
        }
    }
    return 0;
}

int playerai_SlotWeight(int team, int s) {
    if (!GoodTeam(team) || s < 0 || s >= BUILDTREE_SLOTS) return 0;
    const PlayerAITeam& t = T(team);
    BuildTreeSlot* slots = buildtree_GetFactionSlots(t.faction);
    if (!slots || !slots[s].building) return 0;
    int w = t.weights[s];
    // Weights are kept within 0..12 where they are set; a bad one weighs nothing.
    if (w <= 0 || w > PLAYERAI_WEIGHT_MAX) return 0;
    int id = slots[s].building->id;
    if (id == OBJDEF_ID_RALLYHALL || id == OBJDEF_ID_ASSEMBLY_HALL || id == OBJDEF_ID_STRONGHOLD ||
        (id >= OBJDEF_ID_VOSSAN_DEN && id <= OBJDEF_ID_JEVRAN_INN))
        return 0;
    // The team's counts are indexed over the slots of all factions, 13 to a faction, while weights
    // are indexed 0..12. Slot 4 of faction 2 is therefore entry 30 of the counts.
    int slot = t.faction * BUILDTREE_SLOTS + s;
    int shift = t.buildings[slot].completed + t.buildings[slot].unfinished;
    // Weight 5 with two buildings gives 16 >> 2 = 4; weight 3 with three gives 4 >> 3 = 0, so the
    // slot drops out of the choice until a building is lost. The limit on shift is needed because
    // shifting an int by its full width or more is undefined.
    return shift >= 31 ? 0 : (1 << (w - 1)) >> shift;
}

int playerai_BuildRandomBuilding(int team, int plat) {
    if (!playeraiutil_Check("playerai_BuildRandomBuilding") || !GoodTeam(team)) return 0;
    const PlayerAITeam& t = T(team);
    BuildTreeSlot* slots = buildtree_GetFactionSlots(t.faction);
    if (!slots || t.faction == 0) return 0;
    int32_t weights[BUILDTREE_SLOTS] = {};
    int sum = 0;
    for (int s = 0; s < BUILDTREE_SLOTS; s++) {
        const ObjDef* b = slots[s].building;
        int slot = t.faction * BUILDTREE_SLOTS + s;
        // Buildings that are not available or cost more than the budget keep weight 0, so the draw
        // is shared among those that can be ordered now. The team doesn't save up here for a
        // dearer one.
        if (!b || !t.buildings[slot].available || b->cost > plat) continue;
        weights[s] = playerai_SlotWeight(team, s);
        sum += weights[s];
    }
    if (sum <= 0) return 0;
    int r = Draw(sum);
    int chosen = -1;
    // With weights 16, 0 and 4 the sum is 20. A draw of 15 falls to -1 at the first slot; a draw
    // of 16 is 0 after the first and second, and -4 at the third. The strict test below 0 keeps a
    // slot of weight 0 from being chosen.
    for (int s = 0; s < BUILDTREE_SLOTS && chosen < 0; s++) {
        r -= weights[s];
        if (r < 0) chosen = s;
    }
    if (chosen < 0) return 0;
    // The base is only the centre of the spot search, so new buildings spread over the team's
    // bases at random. Without a base nothing is built here.
    DCB* base = RandomBase(team);
    if (!base) return 0;
    const ObjDef* b = slots[chosen].building;
    playerai_BuildSpecificBuilding(team, b->id, CellX(base), CellY(base));
    return b->cost;
}

// ---------------------------------------------------------------------------
// Units

static bool Orderable(const PlayerAITeam& t, const ObjDef* d, int plat) {
    // At most ten of a unit type, counting those alive, in production and queued. UnitAvailable
    // also rejects a definition without a unit index, for which TotalOfUnit would read 0.
    return d && d->cost <= plat && UnitAvailable(t, d) && TotalOfUnit(t, d) < 10;
}

// A unit the random choice may order: harvesters and revivers have tasks of
// their own. A producer weighs only by these: weighed by its harvester and
// reviver too, a main base that makes nothing else was drawn as often as a
// barracks, ordered nothing, and the turn was lost.
static bool Candidate(const PlayerAITeam& t, const ObjDef* d, int plat) {
    return Orderable(t, d, plat) && d->id != t.harvesterDef && d->id != t.reviverDef;
}

namespace {
// Whether plat may still come in: a mine on the map has plat left.
bool PlatLeftToMine() {
    for (int i = 0; i < D().mineCount; i++) {
        const DCB* mine = Obj(D().mines[i]);
        if (mine && mine->extra->carriedResource >= 1) return true;
    }
    return false;
}

// Whether the team's army may still grow: a finished building of the team
// makes a fighter it may still order, or it has no such building yet (one
// is built or rebuilt in time). While a mine has plat left the price does
// not matter, the plat comes; once every mine is worked out only the team's
// own plat can pay, and a team that waited for fighters it could no longer
// buy never attacked again.
bool CanOrderFighter(int team) {
    if (AtUnitCap(team)) return false;
    const PlayerAITeam& t = T(team);
    const TeamRecord* record = teammgr_GetTeam(team);
    // The largest int stands for any price. The record cannot be null here, since AtUnitCap gives
    // true for a team without one and the function has then returned.
    int budget = PlatLeftToMine() ? INT32_MAX : record->plat;
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    bool producer = false;
    for (int i = 0; all && i < D().buildingCount[team]; i++) {
        DCB* b = Obj(D().buildings[team][i]);
        // A building under construction or dying counts as no building at all, so a team whose
        // only barracks is still going up goes on waiting for it.
        int slot = b && Finished(b) ? playeraiutil_BuildingSlot(b->def) : -1;
        if (slot < 0) continue;
        for (int k = 0; k < all[slot].unitCount && k < BUILDTREE_UNITS; k++) {
            const ObjDef* d = all[slot].unitList[k].def;
            if (!d || d->id == t.harvesterDef || d->id == t.reviverDef || !UnitAvailable(t, d)) continue;
            if (Candidate(t, d, budget)) return true;
            // Reached when the building makes a fighter that is available but already has its ten
            // or cannot be paid for. If that holds for all the fighters found, the result is false
            // and the wait for the attack size ends.
            producer = true;
        }
    }
    return !producer;
}
}  // namespace

int playerai_BuildRandomUnit(int team, int plat) {
    if (!playeraiutil_Check("playerai_BuildRandomUnit") || !GoodTeam(team)) return 0;
    if (AtUnitCap(team)) return 0;
    const PlayerAITeam& t = T(team);
    // Faction 0 gives the start of the whole tree, which is indexed by the slot numbers
    // playeraiutil_BuildingSlot returns, over all factions. Slots fetched with the team's own
    // faction are indexed 0..12 instead; the two must not be mixed.
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    DCB* producers[PLAYERAI_BUILDINGS];
    int weights[PLAYERAI_BUILDINGS];
    int n = 0, sum = 0;
    for (int i = 0; i < D().buildingCount[team] && n < PLAYERAI_BUILDINGS; i++) {
        DCB* b = Obj(D().buildings[team][i]);
        if (!b || !Finished(b)) continue;
        int slot = playeraiutil_BuildingSlot(b->def);
        int queued = dcbs_GetBuildQueueCount(b);
        // A building whose queue is full can take no more entries and is left out of the draw
        // altogether.
        if (slot < 0 || queued >= DCBS_BUILD_QUEUE) continue;
        bool anyAvailable = false, anyOrderable = false;
        for (int k = 0; k < all[slot].unitCount && k < BUILDTREE_UNITS; k++) {
            const ObjDef* d = all[slot].unitList[k].def;
            if (!d || !UnitAvailable(t, d)) continue;
            anyAvailable = true;
            anyOrderable = anyOrderable || Candidate(t, d, plat);
        }
        if (!anyAvailable) continue;
        // An empty queue is preferred only slightly: 63 against 62 with one entry and 60 with
        // more, so production spreads over the buildings almost evenly.
        int w = queued == 0 ? 63 : queued == 1 ? 62 : 60;
        if (!anyOrderable) w = 0;
        producers[n] = b;
        weights[n++] = w;
        sum += w;
    }
    if (sum <= 0) return 0;
    int r = Draw(sum);
    DCB* chosen = nullptr;
    for (int i = 0; i < n && !chosen; i++) {
        r -= weights[i];
        // A building of weight 0 has nothing to order: never chosen.
        if (r <= 0 && weights[i] > 0) chosen = producers[i];
    }
    // The producer is drawn before the unit, so a unit's chance depends on how many buildings make
    // it and on how many other candidates each of them has.
    if (!chosen) return 0;
    int slot = playeraiutil_BuildingSlot(chosen->def);
    const ObjDef* candidates[BUILDTREE_UNITS];
    int c = 0;
    for (int k = 0; k < all[slot].unitCount && k < BUILDTREE_UNITS; k++) {
        const ObjDef* d = all[slot].unitList[k].def;
        if (!Candidate(t, d, plat)) continue;
        candidates[c++] = d;
    }
    if (c == 0) return 0;
    const ObjDef* unit = candidates[Draw(c)];
    if (!AtUnitCap(team)) {
        PlayerCommand cmd = Cmd(PLAYER_CMD_BUILD, team);
        cmd.ids[0] = chosen->id;
        cmd.value = unit->id;
        Queue(cmd);
    }
    return unit->cost;
}

int playerai_CheckHarvesters(int team, int plat) {
    if (!playeraiutil_Check("playerai_CheckHarvesters") || !GoodTeam(team)) return 0;
    const PlayerAITeam& t = T(team);
    const ObjDef* h = objdef_GetObjDefByID(t.harvesterDef);
    if (!h) return 0;
    int m = 0;
    for (int i = 0; i < D().mineCount; i++) {
        DCB* mine = Obj(D().mines[i]);
        if (mine && D().mineOwner[i] == team && mine->extra->carriedResource >= 1) m++;
    }
    // Counts between one and two worked mines, so the team aims at 4 or 8 harvesters. The lower
    // bound keeps four wanted while it owns no mine with plat left, and further mines beyond the
    // second add none.
    m = m < 1 ? 1 : m > 2 ? 2 : m;
    if (TotalOfUnit(t, h) >= 4 * m || plat < h->cost) return 0;
    // Takes only a main base with fewer than 8 entries waiting, so harvesters are not put behind a
    // long queue.
    DCB* producer = ShortestMainBase(team, 8);
    if (!producer) return 0;
    if (!AtUnitCap(team)) {
        PlayerCommand c = Cmd(PLAYER_CMD_BUILD, team);
        c.ids[0] = producer->id;
        c.value = h->id;
        Queue(c);
    }
    return h->cost;
}

// ---------------------------------------------------------------------------
// Harvesting, repair, defence of the base

void playerai_Harvest(int team) {
    if (!playeraiutil_Check("playerai_Harvest") || !GoodTeam(team)) return;
    const PlayerAITeam& t = T(team);
    // Cheap tests first. The free harvester count is from the last refresh, so the list below is
    // still checked unit by unit and may turn out empty.
    if (t.freeHarvesters == 0 || D().unitCount[team] == 0 || D().bases[team].count == 0) return;
    int32_t ids[MAX_PER_COMMAND];
    int n = 0;
    for (int i = 0; i < D().unitCount[team] && n < MAX_PER_COMMAND; i++) {
        DCB* u = Obj(D().units[team][i]);
        if (u && u->def->charclass == CHARCLASS_HARVESTER && playeraiutil_IsFree(u)) ids[n++] = u->id;
    }
    int32_t mines[PLAYERAI_MINES];
    int m = 0;
    for (int i = 0; i < D().mineCount; i++) {
        DCB* mine = Obj(D().mines[i]);
        // Only mines that belong to the team and still hold plat are offered; an empty one would
        // leave the harvesters with nothing to bring back.
        if (mine && D().mineOwner[i] == team && mine->extra->carriedResource >= 1) mines[m++] = mine->id;
    }
    if (n == 0 || m == 0) return;
    PlayerCommand c = Cmd(PLAYER_CMD_HARVEST, team);
    c.count = n;
    for (int i = 0; i < n; i++) c.ids[i] = ids[i];
    // One command sends up to 12 harvesters to the same mine. Any left over stay free and are
    // picked up by a later turn.
    c.target = mines[Draw(m)];
    Queue(c);
}

void playerai_Repair(int team) {
    if (!playeraiutil_Check("playerai_Repair") || !GoodTeam(team)) return;
    for (int i = 0; i < D().buildingCount[team]; i++) {
        DCB* b = Obj(D().buildings[team][i]);
        // Buildings already under repair are skipped, as the task comes round often and would
        // otherwise queue the command again each time.
        if (!b || !Finished(b) || (b->flags & DCBF_REPAIRING)) continue;
        if (b->extra->hitPoints >= dcbs_GetMaxHitPoints(b)) continue;
        PlayerCommand c = Cmd(PLAYER_CMD_REPAIRBUILDING, team);
        c.ids[0] = b->id;
        Queue(c);
    }
}

void playerai_RespondToUnderAttack(int team) {
    if (!playeraiutil_Check("playerai_RespondToUnderAttack") || !GoodTeam(team)) return;
    if (T(team).freeFighters == 0 || (D().buildingCount[team] == 0 && D().unitCount[team] == 0)) return;
    DCB* attacked[PLAYERAI_BUILDINGS];
    int b = 0;
    for (int i = 0; i < D().buildingCount[team]; i++) {
        DCB* o = Obj(D().buildings[team][i]);
        if (o && o->extra->attacked) attacked[b++] = o;
    }
    if (b == 0) return;
    static int32_t ids[PLAYERAI_UNITS];
    int n = CollectFighters(team, ids, PLAYERAI_UNITS);
    // The fighters are split evenly over the attacked buildings, at most 12 to each, which is one
    // command. With 30 fighters and 4 buildings each gets 7 and 2 stay; with fewer fighters than
    // buildings the share is 0 and nobody is sent.
    int k = n / b;
    if (k > 11) k = 12;
    if (k < 1) return;
    for (int i = 0; i < b; i++)
        SendUnits(PLAYER_CMD_ADVANCE, team, ids + i * k, k, 0, CellX(attacked[i]), CellY(attacked[i]), 0, 0);
}

int playerai_CheckBaseDefenses(int team, int plat) {
    if (!playeraiutil_Check("playerai_CheckBaseDefenses") || !GoodTeam(team)) return 0;
    PlayerAITeam& t = T(team);
    PlayerAIBaseList& list = D().bases[team];
    const ObjDef* tower = objdef_GetObjDefByID(t.towerDef);
    int towerSlot = playeraiutil_BuildingSlot(tower);
    if (list.count == 0 || towerSlot < 0 || !t.buildings[towerSlot].available) return 0;
    for (int i = 0; i < list.count; i++) {
        PlayerAIBaseEntry& e = list.entries[i];
        e.towersCounted = 0;
        // Drawn once per base and then kept: 2..4 towers, or 4..6 for a squatter. The result is
        // never 0, so 0 can stand for not drawn yet. Drawing again at each call would let the
        // number wander.
        if (e.towersWanted == 0) e.towersWanted = Draw(3) + 2 + ((t.personality & PLAYERAI_SQUATTER) ? 2 : 0);
    }
    int32_t levelOne[PLAYERAI_BUILDINGS];
    int candidates = 0;
    for (int i = 0; i < D().buildingCount[team]; i++) {
        DCB* b = Obj(D().buildings[team][i]);
        if (!b || b->def->id != t.towerDef) continue;
        int nearest = -1;
        int32_t best = 0;
        for (int k = 0; k < list.count; k++) {
            DCB* base = Obj(list.entries[k].building);
            if (!base) continue;
            int32_t d = dcb_DistanceToDCB(b, base);
            if (nearest < 0 || d < best) {
                nearest = k;
                best = d;
            }
        }
        // A tower counts for the nearest base only, so one between two bases doesn't serve both.
        // Those under construction count too, which keeps them from being ordered twice.
        if (nearest >= 0) list.entries[nearest].towersCounted++;
        // Only finished towers still at level 1 or below can take the upgrade at the end of the
        // task.
        if (b->extra->level <= 1 && Finished(b) && candidates < PLAYERAI_BUILDINGS) levelOne[candidates++] = b->id;
    }
    for (int i = 0; i < list.count; i++) {
        // Without the price of a tower the task ends, so the upgrade below is reached only when a
        // tower could have been paid for and no base was given one.
        if (plat < tower->cost) return 0;
        PlayerAIBaseEntry& e = list.entries[i];
        if (e.towersCounted <= e.towersWanted) {
            DCB* base = Obj(e.building);
            if (!base) continue;
            playerai_BuildSpecificBuilding(team, tower->id, CellX(base), CellY(base));
            // One tower per call, for the first base in list order that lacks one. The next base
            // gets its turn at a later call, when the counts are made afresh.
            return tower->cost;
        }
    }
    if (candidates == 0) return 0;
    DCB* chosen = Obj(levelOne[Draw(candidates)]);
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    const Upgrade* u = all[towerSlot].upgradeColumns[0][0].upgrade;
    if (!chosen || !u || plat < u->researchCost) return 0;
    PlayerCommand c = Cmd(PLAYER_CMD_UPGRADE, team);
    c.ids[0] = chosen->id;
    c.value = u->id;
    Queue(c);
    return u->researchCost;
}

// ---------------------------------------------------------------------------
// Attacks

void playerai_Attack(int team) {
    if (!playeraiutil_Check("playerai_Attack") || !GoodTeam(team)) return;
    PlayerAITeam& t = T(team);
    DrawAttackSize(t);
    if (WaitsForFighters(team)) return;
    // The target is kept from one attack to the next and only replaced when no goal can be found
    // for it, so a team keeps at one enemy until nothing of it is left to aim at.
    if (!t.attackTarget) t.attackTarget = PickTeamToAttack(team);
    if (!t.attackTarget) return;
    int target = t.attackTarget;
    DCB* goal = nullptr;
    // Aims at a base first, then at any building, and at a lone unit when the target has no
    // buildings left.
    const PlayerAIBaseList& bases = D().bases[target];
    if (bases.count > 0)
        goal = Obj(bases.entries[Draw(bases.count)].building);
    else if (InGameWithBuildings(target) && D().buildingCount[target] > 0)
        goal = Obj(D().buildings[target][Draw(D().buildingCount[target])]);
    else if (InGameWithUnitsOnly(target))
        goal = RandomLiveUnit(target);
    // The target is out of the game or the drawn entry was stale. A new target is picked now, but
    // the attack itself waits for the next call, with the attack size kept.
    if (!goal) {
        t.attackTarget = PickTeamToAttack(team);
        return;
    }
    static int32_t ids[PLAYERAI_UNITS];
    int n = CollectFighters(team, ids, PLAYERAI_UNITS);
    // The decision to attack used the count of the last refresh, while n is what is free at this
    // moment. The smaller number is sent so that DrawUnits never draws past the collected units.
    int send = t.attackSize < n ? t.attackSize : n;
    DrawUnits(ids, n, send);
    SendUnits(PLAYER_CMD_ADVANCE, team, ids, send, 0, CellX(goal), CellY(goal), 0, 0);
    t.attackSize = 0;
}

void playerai_ExpansionAttack(int team) {
    if (!playeraiutil_Check("playerai_ExpansionAttack") || !GoodTeam(team)) return;
    PlayerAITeam& t = T(team);
    DrawAttackSize(t);
    if (WaitsForFighters(team)) return;
    int32_t free[PLAYERAI_MINES];
    int m = 0;
    // An owner of -1 marks a mine that no team holds.
    for (int i = 0; i < D().mineCount; i++)
        if (D().mineOwner[i] == -1 && Obj(D().mines[i])) free[m++] = D().mines[i];
    if (m == 0) return;
    DCB* mine = Obj(free[Draw(m)]);
    static int32_t ids[PLAYERAI_UNITS];
    int n = CollectFighters(team, ids, PLAYERAI_UNITS);
    int send = t.attackSize < n ? t.attackSize : n;
    DrawUnits(ids, n, send);
    for (int at = 0; at < send; at += MAX_PER_COMMAND) {
        int k = send - at < MAX_PER_COMMAND ? send - at : MAX_PER_COMMAND;
        SendUnits(PLAYER_CMD_ADVANCE, team, ids + at, k, mine->id, CellX(mine), CellY(mine), 0, 0);
        // The guard order is queued behind the advance for the same batch, so the units go to the
        // mine first and then stay there. Units guarding near a mine are what
        // playerai_CheckForwardBase looks for when it decides where to build.
        SendUnits(PLAYER_CMD_GUARD, team, ids + at, k, mine->id, CellX(mine), CellY(mine), 6, 1);
    }
    t.attackSize = 0;
}

int playerai_CheckForwardBase(int team, int plat) {
    if (!playeraiutil_Check("playerai_CheckForwardBase") || !GoodTeam(team)) return 0;
    const PlayerAITeam& t = T(team);
    int committed = 0;
    for (int m = 0; m < D().mineCount; m++) {
        DCB* mine = Obj(D().mines[m]);
        if (!mine) continue;
        bool guarded = false;
        for (int i = 0; i < D().unitCount[team] && !guarded; i++) {
            DCB* u = Obj(D().units[team][i]);
            // A defending unit within 100 of the mine is the sign that the site is held; without
            // one no forward base is built there.
            guarded = u && u->extra->command.kind == AIFUNC_DEFEND && dcb_DistanceToDCB(u, mine) < 100;
        }
        if (!guarded) continue;
        bool baseNear = false;
        for (int k = 0; k < D().bases[team].count && !baseNear; k++) {
            DCB* base = Obj(D().bases[team].entries[k].building);
            baseNear = base && dcb_DistanceToDCB(base, mine) <= 224;
        }
        if (baseNear) {
            for (int i = 0; i < D().unitCount[team]; i++) {
                DCB* u = Obj(D().units[team][i]);
                if (u && u->extra->command.kind == AIFUNC_DEFEND) aifunc_CommandDone(u);
            }
        } else {
            int cost = Cost(t.forwardBaseDef);
            // More than one mine can get a base in the same call, so what was committed for
            // earlier ones is taken off the budget first. The test of the definition matters
            // because Cost gives 0 for a missing one, which any budget would cover.
            if (t.forwardBaseDef && plat - committed >= cost) {
                playerai_BuildSpecificBuilding(team, t.forwardBaseDef, CellX(mine), CellY(mine));
                committed += cost;
            }
        }
    }
    return committed;
}

// ---------------------------------------------------------------------------
// Research, queues, knights, revival

int playerai_BuildUpgrade(int team, int plat) {
    if (!playeraiutil_Check("playerai_BuildUpgrade") || !GoodTeam(team) || plat < 250) return 0;
    const PlayerAITeam& t = T(team);
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    int candidates[32], n = 0;
    for (int gs = 0; gs < PLAYERAI_UPGRADE_STATS && n < 32; gs++) {
        // A slot has nine upgrades, three columns of three. Entry 130 is slot 14, and its
        // remainder 4 gives column 1, row 1; 14 / 13 is 1, so faction bit 1 must be set. The list
        // holds 32 candidates, taken in this order.
        int slot = gs / 9;
        if (!(t.factionBits & (1 << (slot / BUILDTREE_SLOTS)))) continue;
        const Upgrade* u = all[slot].upgradeColumns[(gs % 9) / 3][gs % 3].upgrade;
        const PlayerAIUpgradeStats& st = t.upgrades[gs];
        if (!u || st.researched || !st.available || st.beingResearched || st.queued || u->researchCost > plat) continue;
        // Tower upgrades belong to playerai_CheckBaseDefenses, which buys them once the bases have
        // their towers.
        if (u->researchBuilding == t.towerDef) continue;
        candidates[n++] = gs;
    }
    if (n == 0) return 0;
    int gs = candidates[Draw(n)];
    int slot = gs / 9;
    const Upgrade* u = all[slot].upgradeColumns[(gs % 9) / 3][gs % 3].upgrade;
    DCB* best = nullptr;
    int bestCount = 0;
    for (int i = 0; i < D().buildingCount[team]; i++) {
        DCB* b = Obj(D().buildings[team][i]);
        // The slot is compared, since the research must be queued at a building of the kind the
        // upgrade hangs on. The one with the shortest queue that still has room takes it.
        if (!b || !Finished(b) || playeraiutil_BuildingSlot(b->def) != slot) continue;
        int q = dcbs_GetBuildQueueCount(b);
        if (q < DCBS_BUILD_QUEUE && (!best || q < bestCount)) {
            best = b;
            bestCount = q;
        }
    }
    if (!best) return 0;
    PlayerCommand c = Cmd(PLAYER_CMD_UPGRADE, team);
    c.ids[0] = best->id;
    c.value = u->id;
    Queue(c);
    return u->researchCost;
}

int playerai_ManageBuildQueues(int team) {
    // Works only at the unit cap, when queued units would hold plat without being able to join the
    // army.
    if (!playeraiutil_Check("playerai_ManageBuildQueues") || !GoodTeam(team) || !AtUnitCap(team)) return 0;
    int refund = 0;
    for (int i = 0; i < D().buildingCount[team]; i++) {
        DCB* b = Obj(D().buildings[team][i]);
        if (!b) continue;
        // Goes from the last entry to the first so that removing one doesn't move those still to
        // be looked at. Entries without a definition are left in the queue.
        for (int k = dcbs_GetBuildQueueCount(b) - 1; k >= 0; k--)
            if (b->extra->buildQueueDefs[k]) refund += dcbs_RemoveFromBuildQueue(b, k);
    }
    // The entries were paid for: the team gets the plat back as a cancel would give it.
    if (TeamRecord* r = teammgr_GetTeam(team)) r->plat += refund;
    // The same amount goes back as budget, so the revival task that follows in the turn can spend
    // it.
    return refund;
}

int playerai_CheckKnighting(int team) {
    if (!playeraiutil_Check("playerai_CheckKnighting") || !GoodTeam(team)) return 0;
    int knights = 0;
    static int32_t candidates[PLAYERAI_UNITS];
    int n = 0;
    for (int i = 0; i < D().unitCount[team]; i++) {
        DCB* u = Obj(D().units[team][i]);
        if (!u) continue;
        // Fallen knights that are still listed count as well, because they may yet be revived.
        // Counting only the living would let the team go above two once they return.
        if (u->def->unit_type == UNITTYPE_KNIGHT) knights++;
        // Needs a troop with a knight form and a level of 6 or more.
        if (u->def->unit_type == UNITTYPE_TROOP && u->def->knightUnitID != 0 &&
            u->def->knightUnitID != OBJDEF_ID_NONE && u->extra->level > 5)
            candidates[n++] = u->id;
    }
    if (knights >= 2 || n == 0) return 0;
    PlayerCommand c = Cmd(PLAYER_CMD_KNIGHTUNIT, team);
    c.ids[0] = candidates[Draw(n)];
    Queue(c);
    return 1;
}

// Units of the team guarding one of its revivers finish that order.
static void ReleaseEscorts(int team, const int32_t* revivers, int nRevivers) {
    if (nRevivers == 0) return;
    for (int i = 0; i < D().unitCount[team]; i++) {
        DCB* u = Obj(D().units[team][i]);
        if (!u || (u->flags & DCBF_DYING) || u->extra->command.kind != AIFUNC_DEFEND) continue;
        for (int r = 0; r < nRevivers; r++)
            if (u->extra->command.target == revivers[r]) {
                aifunc_CommandDone(u);
                break;
            }
    }
}

// Finds the fallen hero and knights, leaves out those a reviver is already heading for, orders
// revivers if too few are free, and sends the free ones out with an escort. Only ordering revivers
// costs plat here.
int playerai_CheckReviveUnit(int team, int plat) {
    if (!playeraiutil_Check("playerai_CheckReviveUnit") || !GoodTeam(team)) return 0;
    const PlayerAITeam& t = T(team);
    static int32_t revivers[PLAYERAI_UNITS];
    int nRevivers = 0, freeCount = 0;
    // Room for one hero and two knights, the most that the search below keeps.
    int32_t needed[3];
    int nNeeded = 0;
    int32_t hero = 0, knights[2] = {0, 0};
    int nKnights = 0;
    for (int i = 0; i < D().unitCount[team]; i++) {
        DCB* u = Obj(D().units[team][i]);
        if (!u) continue;
        if (u->def->id == t.reviverDef && t.reviverDef) {
            revivers[nRevivers++] = u->id;
            if (playeraiutil_IsFree(u)) freeCount++;
        }
        if (!(u->flags & DCBF_DYING)) continue;
        if (u->def->unit_type == UNITTYPE_KEST && !hero) hero = u->id;
        if (u->def->unit_type == UNITTYPE_KNIGHT && nKnights < 2) knights[nKnights++] = u->id;
    }
    // The hero goes in first because free revivers are handed out in this order; with a single one
    // free, the knights wait.
    if (hero) needed[nNeeded++] = hero;
    for (int k = 0; k < nKnights; k++) needed[nNeeded++] = knights[k];
    if (nNeeded == 0) {
        // Nobody left to revive: the escorts sent with the revivers go back
        // to the team's free fighters. Left guarding, every revive kept up
        // to twelve of them for good and the attacks never gathered again.
        ReleaseEscorts(team, revivers, nRevivers);
        return 0;
    }
    for (int r = 0; r < nRevivers; r++) {
        const DCB* u = Obj(revivers[r]);
        const UnitCommand& c = u->extra->command;
        if (c.kind != ORDER_KIND_REVIVE || c.param != ORDER_PARAM_REVIVE) continue;
        for (int k = 0; k < nNeeded; k++)
            if (needed[k] == c.target) {
                // Closes the gap so that the order of the others, and with it the hero's
                // precedence, is kept. Without this step a second reviver would be sent to the
                // same fallen unit.
                memmove(&needed[k], &needed[k + 1], sizeof(int32_t) * (size_t)(nNeeded - k - 1));
                nNeeded--;
                break;
            }
    }
    int committed = 0;
    const ObjDef* rd = objdef_GetObjDefByID(t.reviverDef);
    if (rd && freeCount < nNeeded) {
        int us = playeraiutil_UnitIndex(rd);
        int coming = us >= 0 ? t.units[us].inProduction + t.units[us].queued : 0;
        // Revivers on their way out of the buildings count as if they were there. With 3 fallen, 1
        // coming and 1 free, one more is ordered.
        int more = nNeeded - coming - freeCount;
        for (int i = 0; i < more && plat - committed >= rd->cost && !AtUnitCap(team); i++) {
            DCB* producer = ShortestMainBase(team, 8);
            if (!producer) break;
            PlayerCommand c = Cmd(PLAYER_CMD_BUILD, team);
            c.ids[0] = producer->id;
            c.value = rd->id;
            Queue(c);
            committed += rd->cost;
        }
    }
    int next = 0;
    for (int r = 0; r < nRevivers && next < nNeeded; r++) {
        DCB* u = Obj(revivers[r]);
        if (!playeraiutil_IsFree(u)) continue;
        PlayerCommand c = Cmd(PLAYER_CMD_SPECIAL, team);
        c.ids[0] = u->id;
        c.value = 0;
        // Each free reviver takes the next fallen unit, so no two are sent to the same one in a
        // turn.
        c.target = needed[next++];
        Queue(c);
        static int32_t escort[PLAYERAI_UNITS];
        int n = CollectFighters(team, escort, PLAYERAI_UNITS);
        int k = n < MAX_PER_COMMAND ? n : MAX_PER_COMMAND;
        // The escort is drawn at random from the free fighters, up to 12, and guards the reviver
        // itself instead of a place. ReleaseEscorts finds these units later by that target.
        DrawUnits(escort, n, k);
        if (k > 0) SendUnits(PLAYER_CMD_GUARD, team, escort, k, u->id, CellX(u), CellY(u), 4, 1);
    }
    return committed;
}

// ---------------------------------------------------------------------------
// One turn

int playerai_RunTasks(int team, uint32_t due, int plat) {
    // A team the computer doesn't play gets its plat back unchanged. For the others, each task
    // sees only what the tasks before it left, so the order of the calls is also the order of
    // claims on the plat.
    if (!playeraiutil_Check("playerai_RunTasks") || !GoodTeam(team) || T(team).faction == 0) return plat;
    if (due & 0x2) {
        plat -= playerai_BuildFirstBuildings(team, plat);
        playerai_Harvest(team);
        playerai_Repair(team);
        playerai_RespondToUnderAttack(team);
    }
    if (due & 0x4) {
        plat -= playerai_BuildRandomUnit(team, plat);
        plat -= playerai_CheckHarvesters(team, plat);
    }
    if (due & 0x8) {
        int personality = T(team).personality;
        if (personality & PLAYERAI_NO_EXPANSION)
            playerai_Attack(team);
        else if (Draw((personality & PLAYERAI_NORMAL_EXPANDER) ? 5 : 3) != 0)
            playerai_Attack(team);
        else
            playerai_ExpansionAttack(team);
    }
    if (due & 0x10) {
        plat -= playerai_CheckBaseDefenses(team, plat);
        plat -= playerai_BuildRandomBuilding(team, plat);
        plat -= playerai_CheckForwardBase(team, plat);
        plat -= playerai_BuildUpgrade(team, plat);
    }
    if (due & 0x20) {
        // Runs before the revival so that plat from cancelled entries is already in the budget
        // when revivers are paid for.
        plat += playerai_ManageBuildQueues(team);
        playerai_CheckKnighting(team);
        plat -= playerai_CheckReviveUnit(team, plat);
    }
    return plat;
}
