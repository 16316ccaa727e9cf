// The computer player's state: its lists, its team records and the counts
// refreshed once a second (see playerai.h). The decisions that read them
// live in playeraitask.cpp.
//
// The lists follow the object registry: built from the objects in use once
// a mission's objects stand (the first turn or count; a saved game's objects
// replace the map's before it), then kept in step by the registry's notices
// as objects are made, removed or change sides. Either way they hold the
// registry's slot order, so every machine holds them alike and a loaded game
// goes on as the saved one would have.
#include "game/play/playerai.h"

#include <cstring>

#include "game/play/player.h"
#include "game/play/playeraiutil.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"

namespace {

// The first four special switches: a computer's units use their specials by themselves.
constexpr uint32_t kComputerSpecials = 0xF;

PlayerAIData ai;
int enabled = 1;
PlayerAIOrderTrace orderTrace;
char personalityText[PLAYERAI_PERSONALITY_TEXT];

enum : int { BLOWN_MINE = 0, BLOWN_BASE = 1, BLOWN_BUILDING = 2, BLOWN_UNIT = 3 };
const char* const blownText[4] = {"Mine list blown", "Base building list blown", "Building list blown",
                                  "Unit list blown"};

void Blown(int kind, int team) {
    uint32_t bit = 1u << (team & 15);
    if (ai.blownReported[kind] & bit) return;
    ai.blownReported[kind] |= bit;
    REPORT(ERROR_LEVEL_WARNING, "%s", blownText[kind]);
}

int TeamOf(const DCB* o) { return o->extra ? o->extra->team & 15 : 0; }

bool IsBaseDef(int id) {
    return id == OBJDEF_ID_RALLYHALL || id == OBJDEF_ID_ASSEMBLY_HALL || id == OBJDEF_ID_STRONGHOLD ||
           id == OBJDEF_ID_VOSSAN_DEN || id == OBJDEF_ID_QUELMOOR_LONGHOUSE || id == OBJDEF_ID_JEVRAN_INN;
}

// A live, listed object: a kind set, a definition, an id, not the ghost.
bool Listable(const DCB* o) { return o && o->def && o->id != 0 && o->id != DCBS_ID_GHOST && o->extra; }

// Where an object goes in a list of ids: the lists keep the registry's slot
// order (the order a walk of the objects in use gives), whether they were
// rebuilt or kept in step, so a game loaded from a file goes on alike.
template <typename IdOf>
int SlotPlace(const DCB* o, int count, IdOf idOf) {
    int i = count;
    while (i > 0) {
        const DCB* before = dcbs_GetDCBByID(idOf(i - 1));
        if (!before || before < o) break;
        i--;
    }
    return i;
}

void InsertID(int32_t* list, int32_t* count, int at, int32_t id) {
    memmove(&list[at + 1], &list[at], sizeof(int32_t) * (size_t)(*count - at));
    list[at] = id;
    (*count)++;
}

bool Listed(const int32_t* list, int count, int32_t id) {
    for (int i = 0; i < count; i++)
        if (list[i] == id) return true;
    return false;
}

void AddBase(int team, const DCB* b, const PlayerAIBaseList* before) {
    PlayerAIBaseList& list = ai.bases[team];
    for (int i = 0; i < list.count; i++)
        if (list.entries[i].building == b->id) return;
    if (list.count >= PLAYERAI_BASES) {
        Blown(BLOWN_BASE, team);
        return;
    }
    int at = SlotPlace(b, list.count, [&](int i) { return list.entries[i].building; });
    memmove(&list.entries[at + 1], &list.entries[at], sizeof(PlayerAIBaseEntry) * (size_t)(list.count - at));
    list.count++;
    PlayerAIBaseEntry& e = list.entries[at];
    memset(&e, 0, sizeof e);
    e.building = b->id;
    if (before)
        for (int i = 0; i < before->count; i++)
            if (before->entries[i].building == b->id) {
                e = before->entries[i];
                return;
            }
    int32_t x = b->x >> 16, y = b->y >> 16;
    dcbs_FindFreeCellNear(COSTMAP_SET_GROUND, &x, &y, 1, 10);
    for (int m = 0; m < ai.mineCount; m++) {
        DCB* mine = dcbs_GetDCBByID(ai.mines[m]);
        if (!mine) continue;
        float dx = (float)((mine->x >> 16) - x), dy = (float)((mine->y >> 16) - y);
        e.mineDistance2[m] = dx * dx + dy * dy;
    }
}

void AddBuilding(DCB* b, const PlayerAIBaseList* before) {
    int team = TeamOf(b);
    if (b->def->id == OBJDEF_ID_PLAT_MINE) {
        for (int i = 0; i < ai.mineCount; i++)
            if (ai.mines[i] == b->id) return;
        if (ai.mineCount >= PLAYERAI_MINES) {
            Blown(BLOWN_MINE, team);
            return;
        }
        int at = SlotPlace(b, ai.mineCount, [](int i) { return ai.mines[i]; });
        memmove(&ai.mineOwner[at + 1], &ai.mineOwner[at], sizeof(int32_t) * (size_t)(ai.mineCount - at));
        ai.mineOwner[at] = -1;
        InsertID(ai.mines, &ai.mineCount, at, b->id);
        return;
    }
    if (Listed(ai.buildings[team], ai.buildingCount[team], b->id)) return;
    if (ai.buildingCount[team] >= PLAYERAI_BUILDINGS) {
        Blown(BLOWN_BUILDING, team);
        return;
    }
    int at = SlotPlace(b, ai.buildingCount[team], [&](int i) { return ai.buildings[team][i]; });
    InsertID(ai.buildings[team], &ai.buildingCount[team], at, b->id);
    if (IsBaseDef(b->def->id)) AddBase(team, b, before);
}

void AddUnit(DCB* u) {
    int team = TeamOf(u);
    if (Listed(ai.units[team], ai.unitCount[team], u->id)) return;
    if (ai.unitCount[team] >= PLAYERAI_UNITS) {
        Blown(BLOWN_UNIT, team);
        return;
    }
    int at = SlotPlace(u, ai.unitCount[team], [&](int i) { return ai.units[team][i]; });
    InsertID(ai.units[team], &ai.unitCount[team], at, u->id);
}

void RemoveFrom(int32_t* list, int32_t* count, int id) {
    for (int i = 0; i < *count; i++)
        if (list[i] == id) {
            memmove(&list[i], &list[i + 1], sizeof(int32_t) * (size_t)(*count - i - 1));
            (*count)--;
            return;
        }
}

// The mines as they stood, with their owners, so a rebuild keeps an empty
// mine's last owner.
void KeepMineOwners(const int32_t* mines, const int32_t* owners, int count) {
    for (int i = 0; i < ai.mineCount; i++)
        for (int j = 0; j < count; j++)
            if (mines[j] == ai.mines[i]) ai.mineOwner[i] = owners[j];
}

}  // namespace

PlayerAIData* playerai_GetData(void) { return &ai; }

int playeraiutil_Check(const char* caption) {
    if (ai.initialised) return 1;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "playerai function called without being initalized first");
    return 0;
}

void playerai_SetOrderTrace(PlayerAIOrderTrace trace) { orderTrace = trace; }
PlayerAIOrderTrace playeraiutil_GetOrderTrace(void) { return orderTrace; }

void playerai_SetEnabled(int on) { enabled = on ? 1 : 0; }
int playerai_IsEnabled(void) { return enabled; }

// ---------------------------------------------------------------------------
// Life

int playerai_InitMission(void) {
    memset(&ai, 0, sizeof ai);
    return 1;
}

void playerai_Shutdown(void) { ai.initialised = 0; }

// The simulation's notices. Outside a mission (a test of the simulation
// alone) there is nothing to keep, and nothing to warn of.
static void UpgradeGained(int team, int upgrade) {
    if (ai.initialised) playerai_MarkUpgrade(team, upgrade);
}
static void ResearchEnded(int team, int upgrade) {
    if (ai.initialised) playerai_RemoveUpgradeFromBuildQueue(team, upgrade);
}
// Only while the computer plays: a run that hands its computer teams to a
// command file leaves their units' specials as the file sets them.
static void ListObject(DCB* object, int add) {
    if (ai.initialised && enabled) playerai_UpdateListsForDCB(object, add, 0);
}

// Each answers nothing outside a mission (ai.initialised), so the table
// holds them from start-up on.
void playerai_SimEntries(SimImports* imports) {
    imports->upgradeGained = UpgradeGained;
    imports->researchEnded = ResearchEnded;
    imports->listObject = ListObject;
    imports->countTeams = [] {
        if (playerai_IsEnabled() && ai.initialised) playerai_UpdateCounts();
    };
}

void playerai_StartMission(void) {
    memset(&ai, 0, sizeof ai);
    ai.initialised = 1;
}

void playerai_EndMission(void) { ai.initialised = 0; }

void playerai_PrepareMissionLists(void) {
    if (!playeraiutil_Check("playerai_PrepareMissionLists")) return;
    playerai_BuildBuildingLists();
    playerai_BuildUnitLists();
    for (int t = 0; t < PLAYERAI_TEAMS; t++)
        for (int i = 0; i < upgrade_GetCount(); i++) {
            const Upgrade* u = upgrade_GetUpgradeByIndex(i);
            if (u && teammgr_TeamHasUpgrade(t, u->id)) playerai_MarkUpgrade(t, u->id);
        }
}

// ---------------------------------------------------------------------------
// Lists

void playerai_UpdateListsForDCB(DCB* object, int add, int force) {
    if (!playeraiutil_Check("playerai_UpdateListsForDCB")) return;
    if (!Listable(object)) return;
    // Objects made while a map or a saved game loads are the mission's
    // lists to build; a loaded unit keeps the switches it was saved with.
    if (!force && (dcbs_IsLoading() || !dcbs_IsInMission())) return;
    int team = TeamOf(object);
    if (object->kind == OBJDEF_TYPE_OBJECT) {
        if (add) {
            AddUnit(object);
            // A computer team's new unit uses its first four specials by itself.
            const TeamRecord* t = teammgr_GetTeam(team);
            if (t && t->controller == TEAM_CONTROLLER_COMPUTER) object->flags |= kComputerSpecials;
        } else {
            RemoveFrom(ai.units[team], &ai.unitCount[team], object->id);
            PlayerAITeam& r = ai.teams[team];
            if (r.hero == object->id) r.hero = 0;
            for (int32_t& k : r.knights)
                if (k == object->id) k = 0;
        }
    } else if (object->kind == OBJDEF_TYPE_BUILDING) {
        if (add) {
            AddBuilding(object, nullptr);
        } else if (object->def->id == OBJDEF_ID_PLAT_MINE) {
            for (int i = 0; i < ai.mineCount; i++)
                if (ai.mines[i] == object->id) {
                    memmove(&ai.mines[i], &ai.mines[i + 1], sizeof(int32_t) * (size_t)(ai.mineCount - i - 1));
                    memmove(&ai.mineOwner[i], &ai.mineOwner[i + 1], sizeof(int32_t) * (size_t)(ai.mineCount - i - 1));
                    ai.mineCount--;
                    break;
                }
        } else {
            RemoveFrom(ai.buildings[team], &ai.buildingCount[team], object->id);
            PlayerAIBaseList& list = ai.bases[team];
            for (int i = 0; i < list.count; i++)
                if (list.entries[i].building == object->id) {
                    memmove(&list.entries[i], &list.entries[i + 1],
                            sizeof(PlayerAIBaseEntry) * (size_t)(list.count - i - 1));
                    list.count--;
                    break;
                }
        }
    }
}

static void BuildBuildingLists(bool keepBases) {
    static PlayerAIBaseList before[PLAYERAI_TEAMS];
    int32_t mines[PLAYERAI_MINES], owners[PLAYERAI_MINES];
    int oldMines = ai.mineCount;
    memcpy(mines, ai.mines, sizeof mines);
    memcpy(owners, ai.mineOwner, sizeof owners);
    // Only the used entries: the whole table is a quarter of a megabyte.
    if (keepBases)
        for (int t = 0; t < PLAYERAI_TEAMS; t++) {
            before[t].count = ai.bases[t].count;
            memcpy(before[t].entries, ai.bases[t].entries, sizeof(PlayerAIBaseEntry) * (size_t)ai.bases[t].count);
        }
    ai.mineCount = 0;
    memset(ai.buildingCount, 0, sizeof ai.buildingCount);
    for (PlayerAIBaseList& b : ai.bases) b.count = 0;
    // Mines first: a base entry measures its distance to every listed mine.
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* b) {
        if (Listable(b) && b->def->id == OBJDEF_ID_PLAT_MINE) AddBuilding(b, nullptr);
    });
    KeepMineOwners(mines, owners, oldMines);
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* b) {
        if (Listable(b) && b->def->id != OBJDEF_ID_PLAT_MINE) AddBuilding(b, keepBases ? &before[TeamOf(b)] : nullptr);
    });
}

void playerai_BuildBuildingLists(void) {
    if (!playeraiutil_Check("playerai_BuildBuildingLists")) return;
    BuildBuildingLists(false);
}

void playerai_BuildUnitLists(void) {
    if (!playeraiutil_Check("playerai_BuildUnitLists")) return;
    memset(ai.unitCount, 0, sizeof ai.unitCount);
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
        if (!Listable(u)) return;
        AddUnit(u);
    });
}

void playerai_RefreshLists(void) {
    if (!playeraiutil_Check("playerai_RefreshLists")) return;
    // Built once the mission's objects stand (after a saved game's replaced
    // them too): from then on the registry's notices keep them in step.
    if (ai.listsBuilt) return;
    BuildBuildingLists(true);
    playerai_BuildUnitLists();
    ai.listsBuilt = 1;
}

// ---------------------------------------------------------------------------
// Teams

void playerai_InitalizeTeamData(int team, int faction) {
    if (!playeraiutil_Check("playerai_InitalizeTeamData")) return;
    if (team < 0 || team >= PLAYERAI_TEAMS) return;
    PlayerAITeam& t = ai.teams[team];
    memset(&t, 0, sizeof t);
    t.faction = faction;
    int found = 0;
    int count = objdef_GetCount();
    for (int i = 0; i < count && found != 0x1F; i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        if (!d || d->mega_faction != faction) continue;
        int id = d->id;
        if (!(found & 1) && d->charclass == CHARCLASS_HARVESTER && d->type == OBJDEF_TYPE_OBJECT) {
            t.harvesterDef = id;
            found |= 1;
        }
        if (!(found & 2) && (id == OBJDEF_ID_DRUMMER || id == OBJDEF_ID_HERALD || id == OBJDEF_ID_SLAVER)) {
            t.reviverDef = id;
            found |= 2;
        }
        if (!(found & 4) &&
            (id == OBJDEF_ID_RALLYHALL || id == OBJDEF_ID_ASSEMBLY_HALL || id == OBJDEF_ID_STRONGHOLD)) {
            t.mainBaseDef = id;
            found |= 4;
        }
        if (!(found & 8) && id >= OBJDEF_ID_VOSSAN_DEN && id <= OBJDEF_ID_JEVRAN_INN) {
            t.forwardBaseDef = id;
            found |= 8;
        }
        if (!(found & 16) && (id == OBJDEF_ID_SENTRY_TOWER || id == OBJDEF_ID_EYE_TOWER || id == OBJDEF_ID_BASTION)) {
            t.towerDef = id;
            found |= 16;
        }
    }
    for (int32_t& w : t.weights) w = 1;
    int r = rand_WholeNumber(1, 7);
    t.personality = r <= 1 ? PLAYERAI_RUSHER : r <= 4 ? PLAYERAI_NORMAL_ATTACKER : PLAYERAI_SQUATTER;
    t.personality |= rand_WholeNumber(1, 3) == 0 ? PLAYERAI_BASE_EXPANDER : PLAYERAI_NORMAL_EXPANDER;
}

void playerai_ResetTeamData(int team) {
    if (!playeraiutil_Check("playerai_ResetTeamData")) return;
    if (team < 0 || team >= PLAYERAI_TEAMS) return;
    PlayerAITeam& t = ai.teams[team];
    t.faction = 0;
    t.harvesterDef = t.reviverDef = t.mainBaseDef = t.forwardBaseDef = t.towerDef = 0;
    memset(t.weights, 0, sizeof t.weights);
    t.personality = 0;
}

// ---------------------------------------------------------------------------
// The once-a-second counts

void playerai_PreUpdateTeamData(void) {
    if (!playeraiutil_Check("playerai_PreUpdateTeamData")) return;
    for (PlayerAITeam& t : ai.teams) {
        t.factionBits = 0;
        t.freeFighters = t.freeHarvesters = 0;
        t.hero = t.knights[0] = t.knights[1] = 0;
        // Only the computer's teams keep building and unit counts: nothing
        // reads another team's, and clearing them all costs more than the rest.
        if (!t.faction) continue;
        memset(t.buildings, 0, sizeof t.buildings);
        memset(t.units, 0, sizeof t.units);
        // What is being researched or queued is read again from the queues
        // below, so an entry lost with its building frees its upgrade.
        for (PlayerAIUpgradeStats& u : t.upgrades) u.beingResearched = u.queued = 0;
    }
}

// The unit partition's slot of an object, -1 outside it.
static int UnitSlot(const DCB* o) {
    const DCB* start = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    long s = o - start;
    return start && s >= 0 && s < DCBS_OBJECTS ? (int)s : -1;
}

static void NumberNeutral(DCB* u) {
    int slot = UnitSlot(u);
    if (slot < 0) return;
    auto groupOf = [](const DCB* o) { return playeraiutil_GroupOf(o); };
    if (groupOf(u)) return;
    int first = u->extra->proximityFirst, count = u->extra->proximityCount;
    int number = 0;
    for (int k = 0; k < count && !number; k++) {
        const DCB* n = proximitylist_GetNeighbour(u, first + k, PLIST_COLLIDE | PLIST_SIGHT | PLIST_AGGRO);
        if (n && n->kind == OBJDEF_TYPE_OBJECT && TeamOf(n) == TeamOf(u)) number = groupOf(n);
    }
    if (!number) {
        if (ai.groupCount >= PLAYERAI_GROUPS) {
            // One report: the unit stays without a group.
            if (!ai.groupsBlown) REPORT(ERROR_LEVEL_WARNING, "Neutral group list blown");
            ai.groupsBlown = 1;
            return;
        }
        ai.groupLeaders[ai.groupCount++] = u->id;
        number = ai.groupCount;
    }
    ai.groupOf[slot] = number;
    ai.groupOfID[slot] = u->id;
    for (int k = 0; k < count; k++) {
        const DCB* n = proximitylist_GetNeighbour(u, first + k, PLIST_COLLIDE | PLIST_SIGHT | PLIST_AGGRO);
        if (!n || n->kind != OBJDEF_TYPE_OBJECT || TeamOf(n) != TeamOf(u) || groupOf(n)) continue;
        int s = UnitSlot(n);
        if (s < 0) continue;
        ai.groupOf[s] = number;
        ai.groupOfID[s] = n->id;
    }
}

int playeraiutil_GroupOf(const DCB* unit) {
    int s = UnitSlot(unit);
    return s >= 0 && ai.groupOfID[s] == unit->id ? ai.groupOf[s] : 0;
}

void playerai_UpdateTeamData(DCB* o) {
    if (!playeraiutil_Check("playerai_UpdateTeamData")) return;
    if (!Listable(o)) return;
    int team = TeamOf(o);
    PlayerAITeam& t = ai.teams[team];
    if (o->kind == OBJDEF_TYPE_BUILDING) {
        if (!t.faction) return;
        int slot = playeraiutil_BuildingSlot(o->def);
        if (slot < 0 || (o->flags & DCBF_DYING)) return;
        if (o->flags & DCBF_CONSTRUCTING) {
            t.buildings[slot].unfinished++;
        } else {
            t.buildings[slot].completed++;
            t.factionBits |= 1 << (slot / BUILDTREE_SLOTS);
        }
        if (o->flags & DCBF_PRODUCING) {
            t.buildings[slot].producing++;
            int n = dcbs_GetBuildQueueCount(o);
            for (int i = 0; i < n; i++) {
                const ObjDef* d = o->extra->buildQueueDefs[i];
                const Upgrade* u = (const Upgrade*)o->extra->buildQueueUpgrades[i];
                int us = d ? playeraiutil_UnitIndex(d) : -1;
                int gs = u ? playeraiutil_UpgradeIndex(u) : -1;
                if (us >= 0) (i == 0 ? t.units[us].inProduction : t.units[us].queued)++;
                if (gs >= 0) (i == 0 ? t.upgrades[gs].beingResearched : t.upgrades[gs].queued) = 1;
            }
        }
        return;
    }
    if (o->kind != OBJDEF_TYPE_OBJECT) return;
    const TeamRecord* rec = teammgr_GetTeam(team);
    if (rec && rec->controller == TEAM_CONTROLLER_NONE && team == 0) NumberNeutral(o);
    if (o->def->unit_type == UNITTYPE_KEST) t.hero = o->id;
    if (o->def->unit_type == UNITTYPE_KNIGHT) {
        if (!t.knights[0])
            t.knights[0] = o->id;
        else if (!t.knights[1])
            t.knights[1] = o->id;
    }
    if (o->flags & DCBF_DYING) return;
    if (playeraiutil_IsFree(o)) {
        if (o->def->charclass == CHARCLASS_HARVESTER)
            t.freeHarvesters++;
        else
            t.freeFighters++;
    }
    int us = t.faction ? playeraiutil_UnitIndex(o->def) : -1;
    if (us >= 0) t.units[us].alive++;
}

static bool BuildingDone(const PlayerAITeam& t, int defID) {
    if (defID == 0 || defID == OBJDEF_ID_NONE) return true;
    int s = playeraiutil_BuildingSlot(objdef_GetObjDefByID(defID));
    return s >= 0 && t.buildings[s].completed > 0;
}

static bool DependenciesDone(const PlayerAITeam& t, const ObjDef* d) {
    return BuildingDone(t, d->dependency1) && BuildingDone(t, d->dependency2) && BuildingDone(t, d->dependency3) &&
           BuildingDone(t, d->dependency4);
}

// Whether the unit stands on a grid cell of the square. Its marks lie within
// its footprint around its cell, so only that neighbourhood is read rather
// than the whole square (the same answer at a small part of the cost).
static bool OnGridInSquare(const DCB* u, int left, int bottom, int right, int top, int width, int height) {
    int ux = u->x >> 16, uy = u->y >> 16;
    int fw = u->footprintWidth > u->footprintHeight ? u->footprintWidth : u->footprintHeight;
    int r = fw / 2 + 1;
    int x0 = ux - r > left ? ux - r : left, x1 = ux + r < right ? ux + r : right;
    int y0 = uy - r > bottom ? uy - r : bottom, y1 = uy + r < top ? uy + r : top;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= width) x1 = width - 1;
    if (y1 >= height) y1 = height - 1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (dcbmap_GetDCBInSquare(x, y, MOVETYPE_GROUND) == u || dcbmap_GetDCBInSquare(x, y, MOVETYPE_AIR) == u)
                return true;
    return false;
}

// Each listed mine that still holds plat: the highest team in the game with
// an object on the ground or air grid within 10 cells owns it, else none.
static void MineOwners(void) {
    int width = dcbmap_GetWidth(), height = dcbmap_GetHeight();
    if (width <= 0 || height <= 0) {
        for (int m = 0; m < ai.mineCount; m++) {
            DCB* mine = dcbs_GetDCBByID(ai.mines[m]);
            if (mine && mine->extra && mine->extra->carriedResource >= 1) ai.mineOwner[m] = -1;
        }
        return;
    }
    for (int m = 0; m < ai.mineCount; m++) {
        DCB* mine = dcbs_GetDCBByID(ai.mines[m]);
        if (!mine || !mine->extra || mine->extra->carriedResource < 1) continue;
        int cx = mine->x >> 16, cy = mine->y >> 16;
        int owner = -1;
        for (int t = PLAYERAI_TEAMS - 1; t >= 0 && owner < 0; t--) {
            const TeamRecord* r = teammgr_GetTeam(t);
            if (!r || !r->assigned || r->eliminated) continue;
            for (int i = 0; i < ai.unitCount[t] && owner < 0; i++) {
                const DCB* u = dcbs_GetDCBByID(ai.units[t][i]);
                if (u && OnGridInSquare(u, cx - 10, cy - 10, cx + 10, cy + 10, width, height)) owner = t;
            }
        }
        ai.mineOwner[m] = owner;
    }
}

void playerai_PostUpdateTeamData(void) {
    if (!playeraiutil_Check("playerai_PostUpdateTeamData")) return;
    for (int team = 0; team < PLAYERAI_TEAMS; team++) {
        PlayerAITeam& t = ai.teams[team];
        if (!t.faction) continue;
        BuildTreeSlot* own = buildtree_GetFactionSlots(t.faction);
        for (int s = 0; own && s < BUILDTREE_SLOTS; s++) {
            int slot = t.faction * BUILDTREE_SLOTS + s;
            t.buildings[slot].available = own[s].building && DependenciesDone(t, own[s].building) ? 1 : 0;
        }
        for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
            if (!(t.factionBits & (1 << f))) continue;
            BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
            for (int s = 0; slots && s < BUILDTREE_SLOTS; s++) {
                int slot = f * BUILDTREE_SLOTS + s;
                for (int k = 0; k < slots[s].unitCount && k < BUILDTREE_UNITS; k++) {
                    const ObjDef* d = slots[s].unitList[k].def;
                    t.units[slot * 3 + k].available = d && DependenciesDone(t, d) ? 1 : 0;
                }
                for (int c = 0; c < BUILDTREE_COLUMNS; c++)
                    for (int l = 0; l < BUILDTREE_LEVELS; l++) {
                        const Upgrade* u = slots[s].upgradeColumns[c][l].upgrade;
                        int gs = slot * 9 + c * 3 + l;
                        if (!u) {
                            t.upgrades[gs].available = 0;
                            continue;
                        }
                        bool ok = BuildingDone(t, u->researchBuilding);
                        for (const UpgradeDependency& dep : u->dependencies) {
                            ok = ok && BuildingDone(t, dep.buildingID);
                            if (dep.upgradeID != UPGRADE_ID_NONE && dep.upgradeID != 0) {
                                const Upgrade* need = upgrade_GetUpgradeByID(dep.upgradeID);
                                int ns = need ? playeraiutil_UpgradeIndex(need) : -1;
                                ok = ok && ns >= 0 && t.upgrades[ns].researched;
                            }
                        }
                        t.upgrades[gs].available = ok ? 1 : 0;
                    }
            }
        }
    }
    MineOwners();
}

void playerai_UpdateCounts(void) {
    if (!playeraiutil_Check("playerai_UpdateCounts")) return;
    playerai_RefreshLists();
    playerai_PreUpdateTeamData();
    for (int t = 0; t < PLAYERAI_TEAMS; t++)
        for (int i = 0; i < upgrade_GetCount(); i++) {
            const Upgrade* u = upgrade_GetUpgradeByIndex(i);
            if (u && ai.teams[t].faction && teammgr_TeamHasUpgrade(t, u->id)) playerai_MarkUpgrade(t, u->id);
        }
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [](DCB* o) { playerai_UpdateTeamData(o); });
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [](DCB* o) { playerai_UpdateTeamData(o); });
    playerai_PostUpdateTeamData();
    ai.counted = 1;
}

void playerai_MarkUpgrade(int team, int upgrade) {
    if (!playeraiutil_Check("playerai_MarkUpgrade")) return;
    const Upgrade* u = upgrade_GetUpgradeByID(upgrade);
    int gs = u ? playeraiutil_UpgradeIndex(u) : -1;
    if (team < 0 || team >= PLAYERAI_TEAMS || gs < 0) return;
    ai.teams[team].upgrades[gs].researched = 1;
}

void playerai_RemoveUpgradeFromBuildQueue(int team, int upgrade) {
    if (!playeraiutil_Check("playerai_RemoveUpgradeFromBuildQueue")) return;
    const Upgrade* u = upgrade_GetUpgradeByID(upgrade);
    int gs = u ? playeraiutil_UpgradeIndex(u) : -1;
    if (team < 0 || team >= PLAYERAI_TEAMS || gs < 0) return;
    ai.teams[team].upgrades[gs].beingResearched = 0;
    ai.teams[team].upgrades[gs].queued = 0;
}

// ---------------------------------------------------------------------------
// Script hooks. These run whether or not a mission was started (a script
// may steer a team before its first turn), so they do not check the flag.

static int ClampWeight(int value) { return value < 0 ? 0 : value > PLAYERAI_WEIGHT_MAX ? PLAYERAI_WEIGHT_MAX : value; }

void playerai_SetBuildingWeight(int team, int defID, int value) {
    if (!teammgr_IsValidTeamIndex(team)) return;
    const ObjDef* d = objdef_GetObjDefByID(defID);
    if (!d) return;
    int place = d->buildPos & 0xFF;
    if (place == 0) return;
    // A weight w gives 2^(w-1) chances: beyond 12 the sum of 13 slots would
    // pass the random bound, below 0 the shift is undefined.
    ai.teams[team].weights[place % BUILDTREE_SLOTS] = ClampWeight(value);
}

void playerai_SetPersonality(int team, int personality) {
    if (!teammgr_IsValidTeamIndex(team)) return;
    ai.teams[team].personality = personality;
    ai.teams[team].attackSize = 0;
}

const char* playerai_GetPersonalityText(int personality) {
    static const struct {
        int bit;
        const char* text;
    } parts[] = {{PLAYERAI_RUSHER, "Rusher"},
                 {PLAYERAI_NORMAL_ATTACKER, "Normal Attacker"},
                 {PLAYERAI_SQUATTER, "Squatter"},
                 {PLAYERAI_BASE_EXPANDER, ", Base Expander"},
                 {PLAYERAI_NORMAL_EXPANDER, ", Normal Expander"},
                 {PLAYERAI_NO_EXPANSION, ", No Expansion"}};
    personalityText[0] = 0;
    for (const auto& p : parts)
        if (personality & p.bit) str_SafeCat(personalityText, p.text, sizeof personalityText);
    return personalityText;
}

const char* playerai_GetCommandTypeText(int) { return ""; }
const char* playerai_GetCommandText(const void*) { return ""; }

// ---------------------------------------------------------------------------
// Saved games

// The team record keeps no building upgrade (it stays with the building that
// researched it), so their researched marks ride in the personality word's
// unused high bits, one per building upgrade of the build tree in stats
// order; the personality bits stay in the low byte. A file without them
// reads as nothing researched.
static int BuildingUpgradeMarks(int out[PLAYERAI_MARK_BITS]) {
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    int n = 0;
    for (int gs = 0; all && gs < PLAYERAI_UPGRADE_STATS && n < PLAYERAI_MARK_BITS; gs++) {
        const Upgrade* u = all[gs / 9].upgradeColumns[(gs % 9) / 3][gs % 3].upgrade;
        if (u && upgrade_UpgradesBuilding(u)) out[n++] = gs;
    }
    return n;
}

void playerai_GetSaveWords(uint32_t out[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS]) {
    int marks[PLAYERAI_MARK_BITS];
    int n = BuildingUpgradeMarks(marks);
    for (int t = 0; t < PLAYERAI_TEAMS; t++) {
        const PlayerAITeam& r = ai.teams[t];
        out[t][0] = (uint32_t)r.attackTarget;
        out[t][1] = (uint32_t)r.attackSize;
        uint32_t word = (uint32_t)r.personality & PLAYERAI_PERSONALITY_MASK;
        for (int k = 0; k < n; k++)
            if (r.upgrades[marks[k]].researched) word |= 1u << (PLAYERAI_MARK_SHIFT + k);
        int slot = player_FindSlotOfTeam(t);
        const PlayerSlot* s = player_GetSlot(slot);
        if (s && s->kind == 1 && r.faction != 0) {
            int difficulty = s->difficulty < 0 || s->difficulty > 2 ? 0 : s->difficulty;
            word |= (uint32_t)(difficulty + 1) << PLAYERAI_PLAYER_SHIFT;
        }
        out[t][2] = word;
        for (int w = 0; w < PLAYERAI_WEIGHTS; w++) out[t][3 + w] = (uint32_t)r.weights[w];
    }
}

void playerai_SetSaveWords(const uint32_t words[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS]) {
    int marks[PLAYERAI_MARK_BITS];
    int n = BuildingUpgradeMarks(marks);
    for (int t = 0; t < PLAYERAI_TEAMS; t++) {
        PlayerAITeam& r = ai.teams[t];
        int32_t target = (int32_t)words[t][0], size = (int32_t)words[t][1];
        r.attackTarget = target < 0 || target >= PLAYERAI_TEAMS ? 0 : target;
        r.attackSize = size < 0 ? 0 : size;
        r.personality = (int32_t)(words[t][2] & PLAYERAI_PERSONALITY_MASK);
        for (int k = 0; k < n; k++)
            if (words[t][2] & (1u << (PLAYERAI_MARK_SHIFT + k))) r.upgrades[marks[k]].researched = 1;
        for (int w = 0; w < PLAYERAI_WEIGHTS; w++) r.weights[w] = ClampWeight((int32_t)words[t][3 + w]);
    }
}

void playerai_ResumeSavedGame(const uint32_t words[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS]) {
    if (!playeraiutil_Check("playerai_ResumeSavedGame")) return;
    for (int t = 1; t < PLAYERAI_TEAMS; t++) {
        uint32_t saved = words[t][2] >> PLAYERAI_PLAYER_SHIFT;
        TeamRecord* team = teammgr_GetTeam(t);
        if (saved == 0 || !team || !team->assigned || team->eliminated) continue;
        int difficulty = (int)saved - 1;
        int slot = player_FindSlotOfTeam(t);
        const PlayerSlot* s = player_GetSlot(slot);
        // The set-up gave it to the computer already (a map's computer team).
        if (s && s->kind == 1 && s->difficulty == difficulty) continue;
        if (s) RemovePlayer(slot);
        team->controller = TEAM_CONTROLLER_COMPUTER;
        AddPlayer(team->name, t, 1, difficulty);
    }
    playerai_SetSaveWords(words);
}

// ---------------------------------------------------------------------------
// The state block of a saved game
//
// One walk over the block's words serves measuring, writing and reading, so
// the three cannot disagree on the layout: the mine list (count, then id and
// owner per mine), per team its base list (count, then per entry the
// building, 64 mine distances, the towers wanted and counted), per team its
// building list and its unit list (count, then ids), per team its record
// (faction, the five definitions, the 13 weights, faction bits, free
// fighters and harvesters, attack target and size, personality, hero, two
// knights, then the building, unit and upgrade stats, four words each), the
// neutral groups (count, leaders, then the group of each of 512 unit slots
// and the id it was given to), the four "blown" report words, the group
// list's report, and whether the counts ran and the lists were built.

namespace {

struct StateMeasure {
    uint32_t size = 0;
    bool ok = true;
    void I(int32_t&) { size += 4; }
    void U(uint32_t&) { size += 4; }
    void F(float&) { size += 4; }
    bool Count(int32_t, int) { return true; }
};

struct StateWriter {
    uint8_t* out;
    uint32_t capacity, at = 0;
    bool ok = true;
    void U(uint32_t& v) {
        if (at + 4 > capacity) {
            ok = false;
            return;
        }
        byteorder_PutU32(out + at, v);
        at += 4;
    }
    void I(int32_t& v) {
        uint32_t u = (uint32_t)v;
        U(u);
    }
    void F(float& v) {
        if (at + 4 > capacity) {
            ok = false;
            return;
        }
        byteorder_PutF32(out + at, v);
        at += 4;
    }
    bool Count(int32_t, int) { return ok; }
};

struct StateReader {
    const uint8_t* data;
    uint32_t size, at = 0;
    bool ok = true;
    void U(uint32_t& v) {
        if (!ok || size - at < 4) {
            ok = false;
            v = 0;
            return;
        }
        v = byteorder_GetU32(data + at);
        at += 4;
    }
    void I(int32_t& v) {
        uint32_t u;
        U(u);
        v = (int32_t)u;
    }
    void F(float& v) {
        if (!ok || size - at < 4) {
            ok = false;
            v = 0;
            return;
        }
        v = byteorder_GetF32(data + at);
        at += 4;
    }
    // A count read from the file: it bounds the entries that follow.
    bool Count(int32_t n, int capacity) {
        if (n < 0 || n > capacity) ok = false;
        return ok;
    }
};

template <typename IO>
void WalkStats(IO& io, int32_t* words, int count) {
    for (int i = 0; i < count; i++) io.I(words[i]);
}

template <typename IO>
void WalkTeam(IO& io, PlayerAITeam& r) {
    for (int32_t* w : {&r.faction, &r.harvesterDef, &r.reviverDef, &r.mainBaseDef, &r.forwardBaseDef, &r.towerDef})
        io.I(*w);
    for (int32_t& w : r.weights) io.I(w);
    for (int32_t* w : {&r.factionBits, &r.freeFighters, &r.freeHarvesters, &r.attackTarget, &r.attackSize,
                       &r.personality, &r.hero, &r.knights[0], &r.knights[1]})
        io.I(*w);
    static_assert(sizeof(PlayerAIBuildingStats) == 16 && sizeof(PlayerAIUnitStats) == 16 &&
                  sizeof(PlayerAIUpgradeStats) == 16);
    for (PlayerAIBuildingStats& s : r.buildings)
        for (int32_t* w : {&s.completed, &s.unfinished, &s.producing, &s.available}) io.I(*w);
    for (PlayerAIUnitStats& s : r.units)
        for (int32_t* w : {&s.alive, &s.inProduction, &s.queued, &s.available}) io.I(*w);
    for (PlayerAIUpgradeStats& s : r.upgrades)
        for (int32_t* w : {&s.researched, &s.beingResearched, &s.available, &s.queued}) io.I(*w);
}

template <typename IO>
bool WalkState(IO& io, PlayerAIData& d) {
    io.I(d.mineCount);
    if (!io.Count(d.mineCount, PLAYERAI_MINES)) return false;
    for (int i = 0; i < d.mineCount; i++) {
        io.I(d.mines[i]);
        io.I(d.mineOwner[i]);
    }
    for (PlayerAIBaseList& list : d.bases) {
        io.I(list.count);
        if (!io.Count(list.count, PLAYERAI_BASES)) return false;
        for (int i = 0; i < list.count; i++) {
            PlayerAIBaseEntry& e = list.entries[i];
            io.I(e.building);
            for (float& f : e.mineDistance2) io.F(f);
            io.I(e.towersWanted);
            io.I(e.towersCounted);
        }
    }
    for (int t = 0; t < PLAYERAI_TEAMS; t++) {
        io.I(d.buildingCount[t]);
        if (!io.Count(d.buildingCount[t], PLAYERAI_BUILDINGS)) return false;
        for (int i = 0; i < d.buildingCount[t]; i++) io.I(d.buildings[t][i]);
    }
    for (int t = 0; t < PLAYERAI_TEAMS; t++) {
        io.I(d.unitCount[t]);
        if (!io.Count(d.unitCount[t], PLAYERAI_UNITS)) return false;
        for (int i = 0; i < d.unitCount[t]; i++) io.I(d.units[t][i]);
    }
    for (PlayerAITeam& r : d.teams) WalkTeam(io, r);
    io.I(d.groupCount);
    if (!io.Count(d.groupCount, PLAYERAI_GROUPS)) return false;
    for (int i = 0; i < d.groupCount; i++) io.I(d.groupLeaders[i]);
    for (int32_t& g : d.groupOf) io.I(g);
    for (int32_t& g : d.groupOfID) io.I(g);
    for (uint32_t& b : d.blownReported) io.U(b);
    io.I(d.groupsBlown);
    io.I(d.counted);
    io.I(d.listsBuilt);
    return io.ok;
}

// What a block read from a file must hold before it is put back: owners and
// targets that are teams, lists naming objects in the game, counts that are
// counts.
const char* CheckState(const PlayerAIData& d) {
    auto live = [](int32_t id) { return id > 0 && dcbs_GetDCBByID(id) != nullptr; };
    auto flag = [](int32_t v) { return v == 0 || v == 1; };
    for (int i = 0; i < d.mineCount; i++) {
        if (!live(d.mines[i])) return "a mine that is not in the game";
        if (d.mineOwner[i] < -1 || d.mineOwner[i] >= PLAYERAI_TEAMS) return "a mine owner that is no team";
    }
    for (int t = 0; t < PLAYERAI_TEAMS; t++) {
        for (int i = 0; i < d.bases[t].count; i++) {
            const PlayerAIBaseEntry& e = d.bases[t].entries[i];
            if (!live(e.building)) return "a base building that is not in the game";
            if (e.towersWanted < 0 || e.towersCounted < 0) return "a negative tower count";
        }
        for (int i = 0; i < d.buildingCount[t]; i++)
            if (!live(d.buildings[t][i])) return "a building that is not in the game";
        for (int i = 0; i < d.unitCount[t]; i++)
            if (!live(d.units[t][i])) return "a unit that is not in the game";
        const PlayerAITeam& r = d.teams[t];
        if (r.faction < 0 || r.faction > 3) return "a faction out of range";
        if (r.attackTarget < 0 || r.attackTarget >= PLAYERAI_TEAMS || r.attackSize < 0)
            return "an attack plan out of range";
        for (int32_t w : r.weights)
            if (w < 0 || w > PLAYERAI_WEIGHT_MAX) return "a building weight out of range";
        if (r.freeFighters < 0 || r.freeHarvesters < 0) return "a negative unit count";
        for (const PlayerAIBuildingStats& b : r.buildings)
            if (b.completed < 0 || b.unfinished < 0 || b.producing < 0 || !flag(b.available)) return "a bad count";
        for (const PlayerAIUnitStats& u : r.units)
            if (u.alive < 0 || u.inProduction < 0 || u.queued < 0 || !flag(u.available)) return "a bad count";
        for (const PlayerAIUpgradeStats& u : r.upgrades)
            if (!flag(u.researched) || !flag(u.beingResearched) || !flag(u.available) || !flag(u.queued))
                return "a bad upgrade mark";
    }
    if (!flag(d.groupsBlown) || !flag(d.counted) || !flag(d.listsBuilt)) return "a flag that is neither 0 nor 1";
    return nullptr;
}

PlayerAIData stateScratch;  // a block read, checked before anything is put back

}  // namespace

uint32_t playerai_MeasureState(void) {
    StateMeasure m;
    WalkState(m, ai);
    return m.size;
}

uint32_t playerai_WriteState(uint8_t* out, uint32_t capacity) {
    if (!out) return 0;
    StateWriter w{out, capacity};
    return WalkState(w, ai) ? w.at : 0;
}

int playerai_ApplyState(const uint8_t* data, uint32_t size) {
    if (!playeraiutil_Check("playerai_ApplyState")) return 0;
    memset(&stateScratch, 0, sizeof stateScratch);
    StateReader r{data, data ? size : 0};
    const char* fault = nullptr;
    if (!WalkState(r, stateScratch))
        fault = "it is cut short or holds a count past its list";
    else if (r.at != size)
        fault = "it holds bytes past its end";
    else
        fault = CheckState(stateScratch);
    if (fault) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "playerai_ApplyState", "The saved computer player's state is refused: %s",
                       fault);
        return 0;
    }
    const PlayerAIData& s = stateScratch;
    ai.mineCount = s.mineCount;
    memcpy(ai.mines, s.mines, sizeof ai.mines);
    memcpy(ai.mineOwner, s.mineOwner, sizeof ai.mineOwner);
    memcpy(ai.bases, s.bases, sizeof ai.bases);
    memcpy(ai.buildingCount, s.buildingCount, sizeof ai.buildingCount);
    memcpy(ai.buildings, s.buildings, sizeof ai.buildings);
    memcpy(ai.unitCount, s.unitCount, sizeof ai.unitCount);
    memcpy(ai.units, s.units, sizeof ai.units);
    // A team the set-up gave another faction (or none) keeps the record the
    // set-up made; the definitions always stay the set-up's.
    for (int t = 0; t < PLAYERAI_TEAMS; t++) {
        PlayerAITeam& live = ai.teams[t];
        if (s.teams[t].faction != live.faction) continue;
        PlayerAITeam kept = live;
        live = s.teams[t];
        live.harvesterDef = kept.harvesterDef;
        live.reviverDef = kept.reviverDef;
        live.mainBaseDef = kept.mainBaseDef;
        live.forwardBaseDef = kept.forwardBaseDef;
        live.towerDef = kept.towerDef;
    }
    ai.groupCount = s.groupCount;
    memcpy(ai.groupLeaders, s.groupLeaders, sizeof ai.groupLeaders);
    memcpy(ai.groupOf, s.groupOf, sizeof ai.groupOf);
    memcpy(ai.groupOfID, s.groupOfID, sizeof ai.groupOfID);
    memcpy(ai.blownReported, s.blownReported, sizeof ai.blownReported);
    ai.groupsBlown = s.groupsBlown;
    ai.counted = s.counted;
    ai.listsBuilt = s.listsBuilt;
    return 1;
}
