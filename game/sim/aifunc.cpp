// Unit orders and the AI-function table. Everything here runs inside the
// simulation frame: no clock, no random draws.
#include "game/sim/aifunc.h"

#include <strings.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/sim/aiobject.h"
#include "game/sim/aiunit.h"
#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/movfunc.h"
#include "game/sim/proximitylist.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/util.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/gblock.h"
#include "shared/world/modelquery.h"

// Carries orders from issue to completion and turns them into paths and animations. An order is
// stored in the unit's extra record, then the unit's AI function is called with a player-command
// event; when the order is done, the next queued one takes its place and raises the same event.
// Path requests put the search result in the extra record as path and pathIndex, which change
// together. The animation code reads the action state, motion and flags to choose a loop. Nearly
// all state lives in the unit; this static record holds only the order serial and the buffers for
// unknown names.
static struct {
    int initialised;
    int32_t serial;
    // The names given for values out of range, one buffer per table.
    char commandName[32];
    char actionStateName[32];
    char eventName[32];
} ai = {0, 1, {}, {}, {}};

namespace {
struct AIName {
    const char* name;
    AIFunc fn;
};
}  // namespace

// Sets the callback timer only.
static void TestFunc(DCB* r, int) {
    if (r && r->extra) r->extra->callbackCountdown = 500;
}

static void DecorationFunc(DCB* r, int) {
    if (!r || !r->extra) return;
    r->extra->callbackCountdown = 500;
    aifunc_SetActionAnimation(r);
}

static void PropFunc(DCB* r, int event) {
    if (!r || !r->extra) return;
    // Only the callback event rearms the timer; other events just refresh the animation and leave
    // a running countdown alone.
    if (event == AIEVENT_CALLBACK) r->extra->callbackCountdown = 10000;
    aifunc_SetActionAnimation(r);
}

static void NothingFunc(DCB*, int) {}

// The table in match order; a null function is a name whose behaviour module
// has not registered yet.
static AIName aiTable[] = {
    {"Test", TestFunc},           {"Unit", nullptr},
    {"Building", nullptr},        {"Decoration", DecorationFunc},
    {"Harvester", nullptr},       {"Trap", nullptr},
    {"Dummy", nullptr},           {"Sound", nullptr},
    {"Projectile", nullptr},      {"Prop", PropFunc},
    {"Null", aifunc_NullFunc},    {"PlatMine", nullptr},
    {"DragRCaster", nullptr},     {"LigtBCaster", nullptr},
    {"DeadSplat", nullptr},       {"DeadMount", nullptr},
    {"MarkerSplat", nullptr},     {"HoETarget", nullptr},
    {"BbBTarget", nullptr},       {"BuildingDestruc", nullptr},
    {"EvacTarget", nullptr},      {"ICTargetFunc", nullptr},
    {"RepairEffect", nullptr},    {"ConstEffect", nullptr},
    {"AnimFadeProp", nullptr},    {"SimpleSpell", NothingFunc},
    {"GrvlRCaster", NothingFunc}, {"GranCCaster", nullptr},
    {"ProxyCaster", nullptr},     {"WarpGate", nullptr},
};

int aifunc_Init(void) {
    ai.serial = 1;
    aiunit_Register();
    aiobject_Register();
    // The movement table binds names from the same definitions, before any
    // object is made: it fills here, with this table.
    movfunc_Init();
    ai.initialised = 1;
    return 1;
}

void aifunc_Shutdown(void) { ai.initialised = 0; }

// Hands out the current serial and advances it. After INT32_MAX it wraps to 1, so zero and
// negative numbers are not given out, and aifunc_SetNextCommandID keeps to the same range.
int32_t aifunc_GetNextCommandID(void) {
    int32_t id = ai.serial;
    ai.serial = id == INT32_MAX ? 1 : id + 1;
    return id;
}

int32_t aifunc_PeekNextCommandID(void) { return ai.serial; }

void aifunc_SetNextCommandID(int32_t value) { ai.serial = value < 1 ? 1 : value; }

void aifunc_NullFunc(DCB* r, int) {
    if (r && r->extra) r->extra->callbackCountdown = 5000;
}

// Matches without regard to case and does not return null: an unknown name or an unfilled row
// gives the Null AI function. An unfilled Harvester row borrows aiTable[1], so the Unit row must
// stay second in the table.
AIFunc aifunc_GetAIFunc(const char* name) {
    if (!name) name = "";
    for (const AIName& a : aiTable)
        if (strcasecmp(a.name, name) == 0) {
            // "Harvester" is the unit AI under another name.
            if (strcasecmp(name, "Harvester") == 0 && !a.fn) return aiTable[1].fn ? aiTable[1].fn : aifunc_NullFunc;
            return a.fn ? a.fn : aifunc_NullFunc;
        }
    REPORT(ERROR_LEVEL_WARNING, "aifunc_GetAIFunc(): Unable to find match for %s", name);
    return aifunc_NullFunc;
}

// A later registration replaces an earlier one, and a null function returns the row to the Null
// AI. Function pointers fetched before the call do not change.
int aifunc_RegisterAIFunc(const char* name, AIFunc fn) {
    if (!name) return 0;
    for (AIName& a : aiTable)
        if (strcasecmp(a.name, name) == 0) {
            a.fn = fn;
            return 1;
        }
    return 0;
}

// The AI function runs at once, inside the caller, and may issue or finish orders itself. Callers
// therefore store the new order and queue completely before raising the event.
static void RaiseEvent(DCB* unit, int event) {
    if (unit->extra && unit->extra->aiFunc) unit->extra->aiFunc(unit, event);
}

// The ForceFire aim marker belongs to the order; it goes with it.
static void DropForceFireMarker(DCB* unit) {
    // Reads the kind of the current order, so it must run before that order is overwritten or
    // zeroed.
    if (unit->extra->command.kind == AIFUNC_FORCEFIRE) dcbs_RemoveForceFireMarker(unit);
}

static void ResetCurrentToOwnCell(DCB* unit) {
    DCBExtra* e = unit->extra;
    // Zeroing also makes the kind AIFUNC_NULL. The position is 16.16 fixed point, so the shift by
    // 16 leaves the cell the unit stands in.
    memset(&e->command, 0, sizeof e->command);
    e->command.x = unit->x >> 16;
    e->command.y = unit->y >> 16;
}

static void LeaveWorkStates(DCB* unit) {
    int s = unit->extra->actionState;
    // Only these three states end with the order; a unit that is attacking or casting keeps its
    // state when aifunc_CommandDone runs.
    if (s == ASTATE_HARVESTING || s == ASTATE_DUMPING || s == ASTATE_RECRUITING)
        aifunc_SetActionState(unit, ASTATE_NULL);
}

void aifunc_ClearCommands(DCB* unit) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    DropForceFireMarker(unit);
    movfunc_StopMovement(unit);
    // The path is killed while the pointer is still set; clearing the pointer first would skip the
    // release.
    if (e->path) movfunc_KillPath(unit);
    e->path = nullptr;
    e->pathIndex = 0;
    e->interactionTarget = nullptr;
    // Each change of interactionTarget in these functions is followed by this call, and a new
    // place that writes the field should keep the pair together.
    plistserver_NoteHead(unit);
    aifunc_SetActionState(unit, ASTATE_NULL);
    e->castCountdown = 0;
    e->onsetCountdown = 0;
    memset(e->queue, 0, sizeof e->queue);
    e->queueCount = 0;
    ResetCurrentToOwnCell(unit);
}

// A null order stops the unit and empties the queue, even when queue is set. The order must not
// point into the unit's own command or queue, because a direct order clears both before it is
// copied.
void aifunc_IssueCommand(DCB* unit, const UnitCommand* order, int queue) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    if (!order || order->kind == AIFUNC_NULL) {
        aifunc_ClearCommands(unit);
        RaiseEvent(unit, AIEVENT_PLAYER_COMMAND);
        return;
    }
    if (queue) {
        // An idle unit starts a queued order immediately. A busy one appends it without an event,
        // and when the queue is full the order is dropped silently.
        if (e->command.kind == AIFUNC_NULL) {
            e->command = *order;
            RaiseEvent(unit, AIEVENT_PLAYER_COMMAND);
        } else if (e->queueCount >= 0 && e->queueCount < DCBS_QUEUE) {
            e->queue[e->queueCount++] = *order;
        }
        return;
    }
    aifunc_ClearCommands(unit);
    e->command = *order;
    RaiseEvent(unit, AIEVENT_PLAYER_COMMAND);
}

void aifunc_CommandDone(DCB* unit) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    DropForceFireMarker(unit);
    movfunc_StopMovement(unit);
    e->interactionTarget = nullptr;
    plistserver_NoteHead(unit);
    e->castCountdown = 0;
    e->onsetCountdown = 0;
    LeaveWorkStates(unit);
    if (e->queueCount > 0) {
        // The count is clamped to the array before shifting. With A, B and C queued, A becomes
        // current, B and C move to slots 0 and 1, slot 2 is zeroed and the count is 2.
        int n = e->queueCount > DCBS_QUEUE ? DCBS_QUEUE : e->queueCount;
        e->command = e->queue[0];
        for (int i = 1; i < n; i++) e->queue[i - 1] = e->queue[i];
        memset(&e->queue[n - 1], 0, sizeof e->queue[0]);
        e->queueCount = n - 1;
        RaiseEvent(unit, AIEVENT_PLAYER_COMMAND);
        return;
    }
    // With nothing queued the unit falls back to a null order on its own cell, and no event is
    // raised.
    ResetCurrentToOwnCell(unit);
}

// Stops what the unit is doing but keeps its order and queue, unlike aifunc_ClearCommands.
void aifunc_ClearAction(DCB* unit) {
    if (!unit || !unit->extra) return;
    if (unit->kind == 1) movfunc_KillPath(unit);
    unit->extra->interactionTarget = nullptr;
    plistserver_NoteHead(unit);
    aifunc_SetActionState(unit, ASTATE_NULL);
}

void aifunc_SetActionState(DCB* unit, int state) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    // Setting the same state again must not restart actionFrames, so callers may repeat the call
    // freely.
    if (e->actionState == state) return;
    int previous = e->actionState;
    e->actionState = state;
    e->actionFrames = 0;
    if (previous == ASTATE_NULL) e->idleFrames = 0;
    // Idle variations play on track 0, so a unit that sets off ends one still running there.
    if (state == ASTATE_MOVING) gblock_EndTrack0(dcbs_GetVisual(unit));
}

void aifunc_SetInteractionTarget(DCB* unit, DCB* target) {
    if (!unit || !unit->extra) return;
    if (!target) {
        unit->extra->interactionTarget = nullptr;
        plistserver_NoteHead(unit);
        return;
    }
    if (unit->flags & DCBF_DYING) return;
    // A dying target is accepted only if its definition has unit type 2 or 3; without a definition
    // the type counts as 0 and is refused. A refusal leaves the previous target in place.
    if (target->flags & DCBF_DYING) {
        int type = target->def ? target->def->unit_type : 0;
        if (type != 2 && type != 3) return;
    }
    unit->extra->interactionTarget = target;
    plistserver_NoteHead(unit);
}

void aifunc_SetLastAttacker(DCB* unit, DCB* attacker) {
    if (!unit || !unit->extra) return;
    if (attacker && ((unit->flags & DCBF_DYING) || (attacker->flags & DCBF_DYING))) return;
    unit->extra->lastAttacker = attacker;
    unit->extra->attacked = 1;
}

void aifunc_SetLinkedObject(DCB* unit, int id) {
    if (unit && unit->extra) unit->extra->linkedObjectID = id;
}

// A value outside the table, or a hole in it such as command 9, is written to the buffer as
// "Unknown (9)". That text lasts only until the next unknown value of the same table.
static const char* NameOr(const char* const* names, int count, int value, char* buffer, int size) {
    if (value >= 0 && value < count && names[value]) return names[value];
    str_SafeSprintf(buffer, size, "Unknown (%i)", value);
    return buffer;
}

const char* aifunc_GetCommandName(int kind) {
    static const char* const names[] = {"Null",   "MoveTo",  "Attack",   "Harvest",   "Advance",   "Defend",
                                        "Patrol", "Recruit", "Special",  nullptr,     "StandFirm", "ForceFire",
                                        "LookAt", "UseItem", "DropItem", "PickupItem"};
    return NameOr(names, 16, kind, ai.commandName, sizeof ai.commandName);
}

const char* aifunc_GetActionStateName(int state) {
    static const char* const names[] = {"Null",    "Moving",     "Resolving Col",   "Attacking", "Harvesting",
                                        "Dumping", "Recruiting", "Waiting to Move", "Casting"};
    return NameOr(names, 9, state, ai.actionStateName, sizeof ai.actionStateName);
}

const char* aifunc_GetEventName(int event) {
    static const char* const names[] = {
        "Null",   "Callback",  "Center",      "Player Command", "Multiplayer Update", "Recruit Timer",  "Under Attack",
        "Update", "Autospell", "AttackTimer", "Spell Ready",    "Spell Onset",        "Projectile Hit", "Update Mine"};
    return NameOr(names, 14, event, ai.eventName, sizeof ai.eventName);
}

/*
==============
Path requests
==============
*/
static BiastarPath* PathOf(const DCB* u) { return (BiastarPath*)u->extra->path; }

static void DropPathRecord(DCB* unit) {
    biastar_FreePath(PathOf(unit));
    unit->extra->path = nullptr;
    unit->extra->pathIndex = 0;
}

// A whole path into the unit's own slot. A local request from a unit with no
// path comes here too: its local flag goes, since the search takes the
// temporary slot for a local request, and a unit must never own that slot
// (its next splice would build over its own path there).
static void GlobalPath(DCB* unit, BiastarPoint* goal, float* cost, int flags) {
    // The old path is released before the search, so a failed search leaves the unit with no path
    // and index 0.
    DropPathRecord(unit);
    BiastarPoint start = {unit->x >> 16, unit->y >> 16};
    int global = (flags & ~(int)COSTMAP_PATH_LOCAL) | (int)COSTMAP_PATH_GLOBAL;
    BiastarPath* path = cosmapserver_FindMovementPathNew(unit, &start, goal, cost, global);
    unit->extra->path = path;
    unit->extra->pathIndex = path ? 1 : 0;
}

// The first waypoint at or after c + 8 that nobody stands on.
static int FreeWaypointAhead(const DCB* unit, const BiastarPath* path, int c) {
    // Looks eight waypoints ahead but not past the last. With 30 points, c = 5 starts at 13 and c
    // = 25 gives 29. The last point is returned without an occupancy test, as is the first choice
    // for widths other than 1 and 3.
    int n = path->count, e = c + 8 < n - 1 ? c + 8 : n - 1;
    int width = unit->footprintWidth;
    if (width != 1 && width != 3) return e;
    int moveType = unit->def ? unit->def->movetype : 0;
    for (; e < n - 1; e++) {
        DCB* there = dcbmap_GetDCBInSquare(path->points[e].x, path->points[e].y, moveType);
        if (!there || there == unit) break;
    }
    return e;
}

// Splices the detour (local, ending on waypoint e) into the unit's path. The
// new path is built in a temporary slot and then moved into the unit's own
// slot: the old path lives in that slot and is read while copying.
static void Splice(DCB* unit, BiastarPath* local, int e) {
    DCBExtra* x = unit->extra;
    BiastarPath* old = PathOf(unit);
    int n = old->count, l = local->count;
    // The detour replaces points 0 to e. If it is longer than that stretch, the path must grow:
    // with n = 10, e = 3 and l = 6 the count is 12, and old points 4 to 9 land at 6 to 11.
    if (e + 1 < l) {
        int count = n + l - e - 1;
        BiastarPath* built = biastar_AllocPath(count, -2);
        // Nothing has been released yet, so the unit keeps its old path when no temporary slot is
        // free.
        if (!built) return;
        for (int i = 0; i < l; i++) built->points[i] = local->points[i];
        for (int i = e + 1; i < n; i++) built->points[l + i - e - 1] = old->points[i];
        built->cost = old->cost;
        DropPathRecord(unit);
        BiastarPath* own = biastar_AllocPath(count, dcbs_GetSlotIndex(unit));
        if (own) {
            for (int i = 0; i < count; i++) own->points[i] = built->points[i];
            own->cost = built->cost;
        }
        biastar_FreePath(built);
        x->path = own;
        x->pathIndex = own ? 1 : 0;
        return;
    }
    // A detour that fits is written over the old points so that it ends on e. With e = 9 and l = 4
    // it fills 6 to 9, and the index becomes 7, the point after the detour's start.
    for (int i = 0; i < l; i++) old->points[e - l + 1 + i] = local->points[i];
    x->pathIndex = e - l + 2;
}

static void LocalDetour(DCB* unit, float* cost, int flags) {
    DCBExtra* x = unit->extra;
    BiastarPath* path = PathOf(unit);
    int c = x->pathIndex, n = path->count;
    int e = FreeWaypointAhead(unit, path, c);
    // This happens when the unit is already heading for the last waypoint, leaving no later point
    // to rejoin.
    if (e <= c) {
        x->repathCounter++;
        return;
    }
    BiastarPoint start = {unit->x >> 16, unit->y >> 16};
    BiastarPoint goal = path->points[e];
    BiastarPath* local = cosmapserver_FindMovementPathNew(unit, &start, &goal, cost, flags);
    // The search may write back a different goal. Such a detour would not end on waypoint e, and
    // splicing it would leave a gap in the path.
    if (!local || local->count <= 1 || goal.x != path->points[e].x || goal.y != path->points[e].y) {
        biastar_FreePath(local);
        x->repathCounter++;
        return;
    }
    (void)n;
    DCB* blocker = x->blocker;
    // Compares the detour's length with the stretch it replaces. With c = 5 and e = 13, 11 points
    // give 3 and are taken at once; 12 give 4, and a blocker that has a path of its own makes the
    // unit refuse until repathCounter reaches 3.
    if (c + local->count - e < 4) {
        x->repathCounter = 0;
    } else if (blocker && blocker->extra && blocker->extra->path && x->repathCounter < 3) {
        biastar_FreePath(local);
        x->repathCounter++;
        return;
    } else if (blocker) {
        x->repathCounter = 0;
    }
    Splice(unit, local, e);
    biastar_FreePath(local);
}

void aifunc_GetMovementPath(DCB* unit, BiastarPoint* goal, float* cost, int flags) {
    if (!unit || !unit->extra || !goal || !cost) return;
    if (!(flags & (COSTMAP_PATH_GLOBAL | COSTMAP_PATH_LOCAL))) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "aifunc_GetMovementPath", "You must pass in an appropriate flag");
        return;
    }
    DCBExtra* x = unit->extra;
    // The cell is read once so that the footprint is lifted and put back on the same squares. The
    // early returns stand above this, since leaving in between would keep the unit unmarked.
    int32_t cx = unit->x >> 16, cy = unit->y >> 16;
    // Our own cells must not block our own search.
    dcbmap_MarkFootprint(cx, cy, unit, 0);
    // Global wins when both flags are set. A local request without a path also becomes a whole
    // search, but still counts as a repath.
    if (flags & COSTMAP_PATH_GLOBAL) {
        GlobalPath(unit, goal, cost, flags);
    } else if (x->path) {
        LocalDetour(unit, cost, flags);
    } else {
        GlobalPath(unit, goal, cost, flags);
        x->repathCounter++;
    }
    if (!(unit->flags & DCBF_DYING)) dcbmap_MarkFootprint(cx, cy, unit, DCBMAP_MARK);
    BiastarPath* path = PathOf(unit);
    x->pathChecksum = path ? (int32_t)util_Crc32(0, path->points, (size_t)path->count * sizeof(BiastarPoint)) : 0;
    x->pathFrame = dcbs_GetGameFrame();
}

void aifunc_PathToCell(DCB* unit, int32_t x, int32_t y) {
    if (!unit || !unit->extra || unit->kind != OBJDEF_TYPE_OBJECT) return;
    DCBExtra* e = unit->extra;
    movfunc_KillPath(unit);
    BiastarPoint goal = {x, y};
    float cost = 0.0f;
    aifunc_GetMovementPath(unit, &goal, &cost, (int)COSTMAP_PATH_GLOBAL | (int)BIASTAR_WANT_PATH);
    BiastarPath* path = PathOf(unit);
    // The search may settle on another cell than the one asked for. The order and the movement
    // target follow it, so that they agree with where the path ends.
    if (path && (goal.x != x || goal.y != y)) {
        e->command.x = goal.x;
        e->command.y = goal.y;
        movfunc_SetTargetPoint(unit, goal.x, goal.y);
    }
    e->globalPathFrames = 0;
    if (path && path->count > 1) {
        e->pathIndex = 1;
        // Turns the unit towards the centre of the first cell after the start. Adding 0x8000 is
        // half a cell: cell 5 becomes 360448, which is 5.5 in 16.16.
        unit->facing = dcb_GetAngleBetween(unit->x, unit->y, (path->points[1].x << 16) + 0x8000,
                                           (path->points[1].y << 16) + 0x8000);
    } else {
        DropPathRecord(unit);
    }
}

void aifunc_PathToObject(DCB* unit, DCB* object) {
    if (!unit || !unit->extra || unit->kind != OBJDEF_TYPE_OBJECT) return;
    movfunc_KillPath(unit);
    if (!object) {
        aifunc_SetActionState(unit, ASTATE_NULL);
        return;
    }
    int32_t x = object->x >> 16, y = object->y >> 16;
    dcbs_FindFreeCellFacing(unit, &x, &y, 1, 10);
    DCB* target = unit->extra->moveTarget ? unit->extra->moveTarget : object;
    // The free cell is sought around the object, but the distance is measured to moveTarget when
    // one is set. If the cell is not within moveDist2, no new path is requested.
    if (dcb_DistanceToFootprint((x << 16) + 0x8000, (y << 16) + 0x8000, target) < unit->extra->moveDist2) {
        aifunc_PathToCell(unit, x, y);
        unit->extra->globalPathFrames = 0;
    }
}

/*
==============
Action animation
==============
*/
enum : int {
    ANIM_IDLE = 1,
    ANIM_IDLE_VARIANT = 2,
    ANIM_ATTACK = 6,
    ANIM_RECRUIT = 7,
    ANIM_RUN = 8,
    ANIM_SPECIAL_WALK = 9,
    ANIM_DEATH = 11,
    ANIM_DEATH2 = 13,
    ANIM_SPRINT = 14,
    ANIM_CONSTRUCTION = 28,
    ANIM_PRODUCING = 32,
    ANIM_DEAD = 36,
};
constexpr uint32_t kFeignDeath = 0x8000000u;
constexpr uint32_t kMezStun = 0x3000000u;
constexpr int kWalkBuffSpellType = 11;

static void Loop(DCB* o, int state) { gblock_SetTrackState(dcbs_GetVisual(o), 1, state, 0, 0.25f); }

// The order of the tests is the priority: death, feigned death, motion, then action. Zero means no
// special state, and the caller turns it into idle.
static int UnitState(DCB* o) {
    DCBExtra* e = o->extra;
    if (o->flags & DCBF_DYING) return (o->flags & DCBF_DEATH2) ? ANIM_DEATH2 : ANIM_DEATH;
    if (o->flags & kFeignDeath) return ANIM_DEAD;
    if (e->inMotion) {
        for (const BuffEntry& b : e->buffs)
            if (b.spell && b.spell->typeID == kWalkBuffSpellType) return ANIM_SPECIAL_WALK;
        // Sprint is tested before the slow limit. With speedFixed 400, speed 201 sprints, 200 runs
        // and 63 idles; with speedFixed 100, speed 60 already sprints.
        if (o->def && e->currentSpeed > o->def->speedFixed / 2) return ANIM_SPRINT;
        return e->currentSpeed < 64 ? ANIM_IDLE : ANIM_RUN;
    }
    if (e->actionState == ASTATE_ATTACKING) return ANIM_ATTACK;
    if (e->actionState == ASTATE_RECRUITING) return ANIM_RECRUIT;
    return 0;
}

void aifunc_SetActionAnimation(DCB* o) {
    if (!o || !o->extra) return;
    int state = 0;
    switch (o->kind) {
    case OBJDEF_TYPE_OBJECT:
        if (o->extra->actionCountdown != 0) return;  // a one-shot animation plays
        state = UnitState(o);
        break;
    case OBJDEF_TYPE_BUILDING:
        if (o->flags & DCBF_DYING)
            state = (o->flags & DCBF_DEATH2) ? ANIM_DEATH2 : ANIM_DEATH;
        else if (o->flags & DCBF_CONSTRUCTING)
            state = ANIM_CONSTRUCTION;
        else if (o->extra->buildQueueCount > 0 && !o->extra->holdFlag)
            state = ANIM_PRODUCING;
        break;
    case OBJDEF_TYPE_PROP:
        if (o->extra->actionCountdown != 0) return;
        if (o->flags & DCBF_DYING) state = ANIM_DEATH;
        break;
    case OBJDEF_TYPE_DECORATION: state = ANIM_IDLE; break;
    default: return;
    }
    // The idle loop goes on track 1 even when a variation has just started on track 0.
    if (state == 0) {
        aifunc_PlayIdleVariation(o);
        state = ANIM_IDLE;
    }
    Loop(o, state);
}

void aifunc_PlayIdleVariation(DCB* o) {
    if (!o || !o->extra || !modelquery_HasModel(o->modelID) || (o->flags & kMezStun)) return;
    DCBExtra* e = o->extra;
    if (e->actionState != ASTATE_NULL) return;
    // Seen only, but the idle counter it resets is part of the record: a draw
    // every machine makes alike, never a simulation stream.
    int r = dcb_LocalDraw(o, 3);
    // The spread depends on the id. For id 7 the factor is 4, so a draw of 32767 adds 200 and
    // idleFrames must exceed 450; for id 4 at most 50 is added.
    double wait = (double)r / 32767.0 * (double)((o->id % 4) + 1) * 50.0;
    if (e->idleFrames <= 250 + (int)std::nearbyint(wait)) return;
    if (modelquery_GetStateSeconds(o->modelID, ANIM_IDLE) <= 0.0f) return;
    // Counts variants from state 2 up to state 5 and stops at the first without a duration, so one
    // after a gap is not used. It stays -1 when there are none.
    int highest = -1;
    while (highest < 3 && modelquery_GetStateSeconds(o->modelID, ANIM_IDLE_VARIANT + highest + 1) > 0.0f) highest++;
    if (highest < 0) return;
    int r2 = dcb_LocalDraw(o, 4);
    // Splits the draw into equal parts. With three variants the divisor is 10922, and a draw of
    // 32767 gives 3, which the next line brings back to 2.
    int variant = r2 / (32767 / (highest + 1));
    if (variant > highest) variant = highest;
    gblock_SetTrackState(dcbs_GetVisual(o), 0, ANIM_IDLE_VARIANT + variant, 0, 0.25f);
    e->idleFrames = 0;
}
