// Unit movement (see movfunc.h). All motion is 16.16 fixed point and uses
// no random numbers, so every peer moves units identically. A step runs from
// movfunc_StartStepTo to the arrival at the next cell's centre; the next
// cell is reserved on the occupancy grid for the whole step so that two
// units never walk into one cell.
#include "game/sim/movfunc.h"

#include <strings.h>
#include <cstdio>

#include "game/sim/aifunc.h"
#include "game/sim/aura.h"
#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/movobject.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/imath.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/terrain.h"

namespace {
// Walks units across the map one cell at a time. movfunc_SetMovementTarget records a goal, and
// movfunc_UpdateMovementTarget compares the distance with the range and requests or drops a path.
// movfunc_StepAlongPath reserves the path's next cell and starts the step; movfunc_Unit then
// advances the position and, on arrival, moves pathIndex on and tells the unit's aiFunc. They
// share the unit's DCBExtra record: path and pathIndex say where to go, while inMotion and the
// next cell describe the step under way. The table of names and functions below lets movement
// functions be looked up by name.
struct MoveName {
    const char* name;
    MoveFunc fn;
};

// Dying and the control-loss statuses (mez, stun, fear, charm) stop a walk.
constexpr uint32_t kNoWalkFlags = 0x8b000100u;
// Units of this class walk at their plain definition speed in movfunc_DetermineSpeed, without
// modifiers or limits.
constexpr int kHarvesterClass = 17;
constexpr int kNoSpell = 131;

struct MovFuncState {
    int negativeSpeedWarned;  // the warning is given once a run
};
MovFuncState mf;
}  // namespace

// A name listed with nullptr is known but has no function yet, so looking it up returns null
// without a warning. Registration can only fill existing rows. "Test" must stay the first row,
// because registering "Unit" writes to row 0 as well.
static MoveName movTable[] = {
    {"Test", movfunc_Unit},      {"Unit", movfunc_Unit}, {"KSword", nullptr},
    {"StandardCamera", nullptr}, {"Thrown", nullptr},    {"AttachedDCB", nullptr},
    {"Tracking", nullptr},       {"BbBTarget", nullptr}, {"OnHead", nullptr},
};

static bool Walker(const DCB* u) { return u && u->extra && u->kind == OBJDEF_TYPE_OBJECT; }
// The shift rounds down, also below zero: 0x28000 (2.5) gives cell 2, and -1 gives cell -1 rather
// than 0.
static int32_t Cell(int32_t v) { return v >> 16; }
static int32_t Centre(int32_t cell) { return (cell << 16) + 0x8000; }
static BiastarPath* PathOf(const DCB* u) { return (BiastarPath*)u->extra->path; }
static int MoveTypeOf(const DCB* u) { return u->def ? u->def->movetype : 0; }

int movfunc_Init(void) {
    movobject_Register();
    return 1;
}
void movfunc_Shutdown(void) {}

// "null" asks for no function and returns quietly. An unlisted name also returns null, but with a
// warning. Case is ignored.
MoveFunc movfunc_GetMovementFunction(const char* name) {
    if (!name) name = "";
    if (strcasecmp(name, "null") == 0) return nullptr;
    for (const MoveName& m : movTable)
        if (strcasecmp(m.name, name) == 0) return m.fn;
    // A name from the data tables: a typo there leaves the object unmoved, the game goes on.
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Movement Function",
                   "Unknown movement function %s, assigning NULL move function", name);
    return nullptr;
}

// Returns 0 for a name the table lacks, and adds nothing. Registering "Unit" changes "Test" too,
// but registering "Test" leaves "Unit" as it was.
int movfunc_RegisterMovementFunction(const char* name, MoveFunc fn) {
    if (!name) return 0;
    for (MoveName& m : movTable)
        if (strcasecmp(m.name, name) == 0) {
            m.fn = fn;
            // "Unit" and "Test" are one function.
            if (strcasecmp(name, "Unit") == 0) movTable[0].fn = fn;
            return 1;
        }
    return 0;
}

// Leaves the path alone; callers that also want the walk to end must call movfunc_KillPath
// themselves.
static void ClearTarget(DCBExtra* e) {
    e->moveTargetType = MOVETARGET_NONE;
    e->moveTarget = nullptr;
    e->moveTargetX = e->moveTargetY = 0;
    e->moveRange = e->moveRange2 = e->moveDist2 = 0;
}

void movfunc_SetMovementTarget(DCB* unit, int type, DCB* target, int32_t x, int32_t y, int32_t range) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    // The old path goes before any test of the new target, so a call refused further down still
    // acts as a stop. The kind is checked here because movfunc_KillPath warns about anything that
    // is not a plain object.
    if (unit->kind == OBJDEF_TYPE_OBJECT) movfunc_KillPath(unit);
    ClearTarget(e);
    if (dcbs_IsSlowed(unit) || unit->kind == OBJDEF_TYPE_BUILDING || type == MOVETARGET_NONE) return;
    switch (type) {
    case MOVETARGET_POINT:
        e->moveTargetType = type;
        // Point targets are in whole cells, not 16.16: movfunc_UpdateMovementDist2 subtracts them
        // from the unit's cell.
        e->moveTargetX = x;
        e->moveTargetY = y;
        e->moveRange = range;
        e->moveRange2 = range * range;
        break;
    case MOVETARGET_FOLLOW:
    case MOVETARGET_IN_RANGE:
        if (!target || target == unit) return;
        e->moveTargetType = type;
        e->moveTarget = target;
        // MOVETARGET_IN_RANGE keeps the range only in its squared form; moveRange itself stays 0.
        e->moveRange = type == MOVETARGET_FOLLOW ? range : 0;
        e->moveRange2 = range * range;
        break;
    default: REPORT(ERROR_LEVEL_WARNING, "movfunc_SetMovementTarget(): Unknown eMoveFunc_MoveType"); return;
    }
    // ClearTarget left the distance at 0, which would read as already arrived, so it is measured
    // at once.
    movfunc_UpdateMovementDist2(unit);
}

void movfunc_StopMovement(DCB* unit) {
    if (!unit || !unit->extra) return;
    if (unit->kind == OBJDEF_TYPE_OBJECT) movfunc_KillPath(unit);
    ClearTarget(unit->extra);
}

void movfunc_UpdateMovementDist2(DCB* unit) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    switch (e->moveTargetType) {
    case MOVETARGET_NONE: e->moveDist2 = 0; break;
    case MOVETARGET_POINT: {
        int64_t dx = Cell(unit->x) - e->moveTargetX, dy = Cell(unit->y) - e->moveTargetY;
        // Squared in 64 bits and capped, so a far target compares as far instead of wrapping to a
        // negative number. A unit 3 cells off in x and 4 in y gets 25, which a range of 5 (squared
        // 25) just accepts.
        int64_t d = dx * dx + dy * dy;
        e->moveDist2 = d > INT32_MAX ? INT32_MAX : (int32_t)d;
        break;
    }
    case MOVETARGET_FOLLOW:
    case MOVETARGET_IN_RANGE: e->moveDist2 = dcb_DistanceToDCB(unit, e->moveTarget); break;
    default: REPORT(ERROR_LEVEL_WARNING, "movfunc_UpdateMovementDist2(): Unknown eMoveFunc_MoveType"); e->moveDist2 = 0;
    }
}

// Moves an existing point target without touching the path or the stored distance. A unit already
// walking keeps its old path until that ends or the new point comes into range;
// movfunc_UpdateMovementTarget then works with the new point.
void movfunc_SetTargetPoint(DCB* unit, int32_t x, int32_t y) {
    if (!unit || !unit->extra || unit->extra->moveTargetType != MOVETARGET_POINT) return;
    unit->extra->moveTargetX = x;
    unit->extra->moveTargetY = y;
}

void movfunc_KillPath(DCB* unit) {
    if (!unit || !unit->extra) return;
    if (unit->kind != OBJDEF_TYPE_OBJECT) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Kill Path", "Attempting to kill path for %s(%i) of type %s",
                       unit->extra->name, unit->id, objdef_GetTypeName((int)unit->kind));
        return;
    }
    DCBExtra* e = unit->extra;
    int32_t cx = Cell(unit->x), cy = Cell(unit->y);
    // Once the unit has crossed into the reserved cell, that cell is its own and must stay marked.
    // Before that, the reservation is released first and the own cell marked afterwards, so
    // squares shared by both footprints end up marked. A dying unit is not marked again.
    if (e->inMotion && (e->nextCellX != cx || e->nextCellY != cy)) {
        // Give back the reserved cell and stand on our own again.
        dcbmap_MarkFootprint(e->nextCellX, e->nextCellY, unit, 0);
        if (!(unit->flags & DCBF_DYING)) dcbmap_MarkFootprint(cx, cy, unit, DCBMAP_MARK);
    }
    // Without a path inMotion is left set, so a step begun by Settle still runs on to the centre
    // of the cell.
    if (e->path) {
        e->inMotion = 0;
        e->nextCellX = e->nextCellY = 0;
        biastar_FreePath(PathOf(unit));
        e->path = nullptr;
        e->pathIndex = 0;
    }
}

// Gives the point at pathIndex, the one the unit is heading for or will try next. When it returns
// 0, x and y are left unwritten.
int movfunc_GetNextPathPoint(const DCB* unit, int32_t* x, int32_t* y) {
    if (!unit || !unit->extra) return 0;
    const BiastarPath* path = PathOf(unit);
    int32_t i = unit->extra->pathIndex;
    if (!path || !path->points || i < 0 || i >= path->count) return 0;
    if (x) *x = path->points[i].x;
    if (y) *y = path->points[i].y;
    return 1;
}

int movfunc_StartStepTo(DCB* unit, int32_t x, int32_t y) {
    if (!Walker(unit)) return 0;
    int64_t dx = (int64_t)Centre(x) - unit->x, dy = (int64_t)Centre(y) - unit->y;
    // The limit is 2^26, the square of 8192, which is an eighth of a cell in 16.16. A unit closer
    // than that counts as standing on the centre: the function returns 0 and changes nothing.
    // Reserving the cell is the caller's job.
    if (dx * dx + dy * dy < ((int64_t)1 << 32) / 64) return 0;
    DCBExtra* e = unit->extra;
    e->inMotion = 1;
    e->nextCellX = x;
    e->nextCellY = y;
    e->stepHeading = dcb_GetAngleBetween(unit->x, unit->y, Centre(x), Centre(y));
    return 1;
}

static int32_t ApplyModifier(int32_t s, float m) { return (int32_t)((float)s + (float)s * m); }

int32_t movfunc_DetermineSpeed(DCB* unit, int* trend) {
    if (trend) *trend = 0;
    if (!unit || !unit->extra || !unit->def) return 0;
    DCBExtra* e = unit->extra;
    // A running countdown gives speed 0, so a unit caught in mid-step waits where it is with its
    // next cell still reserved.
    if (e->updateCountdown != 0) return 0;
    int32_t s = unit->def->speedFixed;
    if (unit->def->type != OBJDEF_TYPE_OBJECT || unit->def->charclass == kHarvesterClass) return s;
    const Equipment* worn[DCBS_ITEMS + 2] = {e->items[0], e->items[1],        e->items[2],
                                             e->items[3], e->upgradeSlots[0], e->upgradeSlots[1]};
    for (const Equipment* q : worn) {
        if (!q || q->permSpellID == kNoSpell) continue;
        const Spell* sp = spells_GetSpellByID(q->permSpellID);
        if (sp) s = ApplyModifier(s, sp->moveSpeed);
    }
    for (const BuffEntry& b : e->buffs)
        if (b.spell && b.spell->moveSpeed != 0.0f) s = ApplyModifier(s, b.spell->moveSpeed);
    float factor = aura_GetFactor(unit, AURA_MOVE_SPEED);
    s = (int32_t)((float)s * factor);
    // The limit is turned into 16.16 cells and the speed held between a quarter and twice of it. A
    // speed limit of 5 gives 0.1 cell, or 6553, so speeds stay within 1638 and 13106.
    int32_t limit = (int32_t)(objdef_GetSpeedLimit() * 0.02f * 65536.0f);
    if (s > 2 * limit) s = 2 * limit;
    if (s < limit / 4) s = limit / 4;
    // The trend reports the aura factor alone; items, buffs and the clamp do not show in it.
    if (trend) *trend = factor > 1.0f ? 1 : factor < 1.0f ? -1 : 0;
    // This command flag replaces the result with half the definition's speed, after the clamp, so
    // modifiers and limits no longer count.
    if (e->command.flags & 2u) s = unit->def->speedFixed / 2;
    if (s < 0 && !mf.negativeSpeedWarned) {
        mf.negativeSpeedWarned = 1;
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "DetermineSpeed", "Move speed is negative - this should not happen");
    }
    return s;
}

// The floating-point counterpart of movfunc_DetermineSpeed, for showing only. It ignores the
// update countdown, the command's half-speed flag and the harvester exception, so it can differ
// from the speed the unit really moves at. With base set, items, buffs and auras are left out.
float movfunc_GetDisplaySpeed(const DCB* unit, int base) {
    if (!unit || !unit->extra || !unit->def) return 0.0f;
    const DCBExtra* e = unit->extra;
    float s = unit->def->speed;
    if (base) {
        const Spell* aura = dcb_GetSlotSpell(unit, 0);
        (void)aura;  // the aura's row joins when auras carry their rank rows
    } else {
        const Equipment* worn[DCBS_ITEMS + 2] = {e->items[0], e->items[1],        e->items[2],
                                                 e->items[3], e->upgradeSlots[0], e->upgradeSlots[1]};
        for (const Equipment* q : worn) {
            const Spell* sp = q && q->permSpellID != kNoSpell ? spells_GetSpellByID(q->permSpellID) : nullptr;
            if (sp) s *= 1.0f + sp->moveSpeed;
        }
        for (const BuffEntry& b : e->buffs)
            if (b.spell && b.spell->moveSpeed != 0.0f) s *= 1.0f + b.spell->moveSpeed;
        s *= aura_GetFactor(unit, AURA_MOVE_SPEED);
    }
    float limit = objdef_GetSpeedLimit() * 0.02f;
    if (s > 2.0f * limit) s = 2.0f * limit;
    if (s < limit / 4.0f) s = limit / 4.0f;
    return s;
}

// Brings a resting unit to the middle of its cell, then turns it to the ordered facing. Units busy
// with any other action are left alone.
static void Settle(DCB* unit) {
    DCBExtra* e = unit->extra;
    if (e->actionState != ASTATE_NULL && e->actionState != ASTATE_MOVING) return;
    if (movfunc_StartStepTo(unit, Cell(unit->x), Cell(unit->y))) return;
    // Turns degrees into a 32-bit angle where the full circle is 2^32: 90 gives 16384, then
    // 0x40000000. The 64-bit product keeps large values from overflowing. A value of 0 means no
    // ordered facing, so the unit keeps its own.
    if (e->command.value != 0) unit->facing = (uint32_t)(((int64_t)e->command.value * 65536 / 360) * 65536);
}

static bool Gone(const DCB* target) { return !target || target->kind == 0; }

void movfunc_UpdateMovementTarget(DCB* unit) {
    if (!Walker(unit) || (unit->flags & kNoWalkFlags)) return;
    DCBExtra* e = unit->extra;
    // An attacking or casting unit keeps its target and path untouched by this update.
    if (e->actionState == ASTATE_ATTACKING || e->actionState == ASTATE_CASTING) return;
    movfunc_UpdateMovementDist2(unit);
    BiastarPath* path = PathOf(unit);
    switch (e->moveTargetType) {
    case MOVETARGET_NONE: Settle(unit); break;
    case MOVETARGET_POINT:
        if (path) {
            // Being in range is enough: the path is dropped even if points remain on it, and the
            // unit settles in the cell where it is.
            if (e->moveDist2 <= e->moveRange2) {
                movfunc_KillPath(unit);
                Settle(unit);
            }
        } else if (e->updateCountdown == 0) {
            if (e->moveDist2 > e->moveRange2)
                aifunc_PathToCell(unit, e->moveTargetX, e->moveTargetY);
            else
                Settle(unit);
        }
        break;
    case MOVETARGET_FOLLOW: {
        DCB* t = e->moveTarget;
        if (Gone(t)) {
            movfunc_KillPath(unit);
            // Drops the pointer as well, so later updates do not measure the distance to an object
            // that is gone.
            ClearTarget(e);
            break;
        }
        if (e->updateCountdown != 0) break;
        if (!path) {
            if (e->moveDist2 > e->moveRange2)
                aifunc_PathToObject(unit, t);
            else
                Settle(unit);
            break;
        }
        // Settling is left to a later update, which finds no path and a target in range.
        if (e->moveDist2 <= e->moveRange2) {
            movfunc_KillPath(unit);
            break;
        }
        const BiastarPoint& last = path->points[path->count - 1];
        int32_t ex = Centre(last.x), ey = Centre(last.y);
        int64_t toTarget = dcb_DistanceToFootprint(ex, ey, t);
        // The path now ends too far from the target, which has moved. Both distances are squares,
        // so the factor 4 means double: if the end misses the target by 3 cells, a unit within 6
        // cells of that end searches again, while one farther away walks on and saves the search.
        if (e->moveRange2 < toTarget) {
            if (4 * toTarget >= dcb_DistanceToFootprint(ex, ey, unit)) aifunc_PathToObject(unit, t);
        } else {
            DCB* standing = dcbmap_GetDCBInSquare(last.x, last.y, MoveTypeOf(unit));
            // The path's end is still good, but another unit stands there without moving and our
            // own next step is blocked, so waiting would not help.
            if (standing && standing != unit && standing->extra && standing->extra->actionState != ASTATE_MOVING &&
                e->blocker)
                aifunc_PathToObject(unit, t);
        }
        break;
    }
    case MOVETARGET_IN_RANGE:
        if (Gone(e->moveTarget)) {
            movfunc_KillPath(unit);
            ClearTarget(e);
        }
        break;
    default: break;
    }
}

// Starts the step to the path's next point, or finds the blocker on it.
static int TryStep(DCB* unit) {
    DCBExtra* e = unit->extra;
    BiastarPath* path = PathOf(unit);
    // A return of 1 means no detour is needed, not that a step began: having no path, waiting, or
    // being in mid-step all count. Only a blocked cell returns 0.
    if (!path || e->updateCountdown > 0 || (unit->flags & kNoWalkFlags) || e->inMotion) return 1;
    if (e->pathIndex < 0 || e->pathIndex >= path->count) {
        movfunc_KillPath(unit);
        return 1;
    }
    const BiastarPoint p = path->points[e->pathIndex];
    // Stored even when null, which clears the blocker of an earlier try; the follow logic in
    // movfunc_UpdateMovementTarget reads it.
    e->blocker = dcbmap_FindBlocker(p.x, p.y, unit, MoveTypeOf(unit));
    if (e->blocker) return 0;
    // The cell is marked before the step starts and stays marked until the unit leaves it or gives
    // up the path.
    dcbmap_MarkFootprint(p.x, p.y, unit, DCBMAP_MARK);
    if (!movfunc_StartStepTo(unit, p.x, p.y)) {
        // Already on that centre (a detour can start where we stand): take the point as reached.
        if (e->pathIndex < path->count - 1)
            e->pathIndex++;
        else
            movfunc_KillPath(unit);
    }
    return 1;
}

void movfunc_StepAlongPath(DCB* unit) {
    if (!Walker(unit)) return;
    DCBExtra* e = unit->extra;
    // Any action other than resting or moving ends the walk, which also returns the reserved cell.
    if (e->actionState != ASTATE_NULL && e->actionState != ASTATE_MOVING) movfunc_KillPath(unit);
    if (TryStep(unit)) return;
    // Most blockers move off by themselves, so a detour is searched only after the wait.
    if (e->localPathFrames < MOVFUNC_BLOCKER_WAIT) return;
    BiastarPoint goal = {e->nextCellX, e->nextCellY};
    float cost = 0.0f;
    aifunc_GetMovementPath(unit, &goal, &cost, (int)COSTMAP_PATH_LOCAL | (int)BIASTAR_WANT_PATH);
    // The wait starts over whether or not the search found a way round, which keeps a boxed-in
    // unit from searching on each call. The second TryStep uses a new path at once.
    e->localPathFrames = 0;
    TryStep(unit);
}

// Returns 0 when there is no cost layer for the move type or the unit is off the map; movfunc_Unit
// then takes a step of length 0.
static int32_t CostUnder(const DCB* unit) {
    int set = costmap_SetForMoveType(MoveTypeOf(unit));
    CostMapContainer* c = costmapserver_Get();
    if (set == COSTMAP_SET_NONE || !c->initialised) return 0;
    const uint8_t* layer = costmap_GetLayer(c, COSTMAP_LAYER_MAP, set, COSTMAP_UNIT_NORMAL);
    int32_t x = Cell(unit->x), y = Cell(unit->y);
    if (!layer || x < 0 || y < 0 || x >= c->width || y >= c->height) return 0;
    // Rows are a power of two apart: with a shift of 7, cell (3, 2) is at 2 * 128 + 3 = 259.
    return layer[(y << c->shift) + x];
}

// True when the value passes the mark in either direction: 0 to 64 crosses 64, but 64 to 128 does
// not.
static bool Crossed(int32_t before, int32_t after, int32_t mark) { return (before < mark) != (after < mark); }

void movfunc_Unit(DCB* unit) {
    if (!Walker(unit)) return;
    DCBExtra* e = unit->extra;
    int32_t frame = dcbs_GetGameFrame();
    // The height is refreshed every fourth frame for a resting unit and every second frame
    // otherwise.
    int mask = e->actionState == ASTATE_NULL ? 3 : 1;
    if ((frame & mask) == 0) {
        bool water = MoveTypeOf(unit) == MOVETYPE_AIR || (unit->def && (unit->def->attrib & OBJDEF_FLOATS));
        unit->z = terrain_GetHeightFixed(unit->x, unit->y, water ? 1 : 0);
    }
    if (!e->inMotion) {
        // The animation is reset only on the first frame after stopping, while the old speed is
        // still set.
        if (e->currentSpeed != 0) {
            e->currentSpeed = e->currentStep = 0;
            aifunc_SetActionAnimation(unit);
        }
        if (e->actionState == ASTATE_MOVING) aifunc_SetActionState(unit, ASTATE_NULL);
        if ((frame & 3) == 0 && e->actionState == ASTATE_NULL && e->command.kind == AIFUNC_DEFEND &&
            e->command.target) {
            DCB* t = dcbs_GetDCBByID(e->command.target);
            if (t) unit->facing = dcb_GetAngleBetween(unit->x, unit->y, t->x, t->y);
        }
        return;
    }
    if (e->actionState != ASTATE_MOVING) aifunc_SetActionState(unit, ASTATE_MOVING);
    e->currentSpeed = movfunc_DetermineSpeed(unit, nullptr);
    int32_t c = CostUnder(unit);
    int32_t before = e->currentStep;
    // A cost of 0 gives a reciprocal of 0 and so no movement, instead of a division by zero.
    int32_t reciprocal = c > 0 ? imath_Reciprocal(c) : 0;
    e->currentStep = (int32_t)(((int64_t)e->currentSpeed * reciprocal) >> 16) * 64;
    int32_t half = unit->def ? unit->def->speedFixed / 2 : 0;
    // The step is a multiple of 64, so crossing 64 means starting or stopping. The other mark is
    // half the definition's speed. The animation is chosen again only at these changes, not on
    // each frame.
    if (Crossed(before, e->currentStep, 64) || Crossed(before, e->currentStep, half)) aifunc_SetActionAnimation(unit);

    int32_t sine, cosine;
    // The move uses the facing from before this frame; the new heading is taken over further down
    // and steers the next move.
    imath_SinCos(unit->facing, &sine, &cosine);
    int32_t dx = (int32_t)(((int64_t)e->currentStep * cosine) >> 16);
    int32_t dy = (int32_t)(((int64_t)e->currentStep * sine) >> 16);
    int32_t cx = Cell(unit->x), cy = Cell(unit->y);
    // Leaving a cell gives it back, unless it is the cell reserved for this
    // step: the step still turns toward it (the facing lags one frame behind
    // the step heading), and nothing would mark it again on arrival.
    bool reserved = cx == e->nextCellX && cy == e->nextCellY;
    if ((Cell(unit->x + dx) != cx || Cell(unit->y + dy) != cy) && !reserved) dcbmap_MarkFootprint(cx, cy, unit, 0);
    unit->facing = e->stepHeading;
    unit->x += dx;
    unit->y += dy;

    int64_t rx = (int64_t)Centre(e->nextCellX) - unit->x, ry = (int64_t)Centre(e->nextCellY) - unit->y;
    int64_t step = e->currentStep;
    // More than one step remains, so the unit aims again from where it really is. With a step of
    // 6400 and 7000 left it goes on; with 6000 left it has arrived.
    if (rx * rx + ry * ry > step * step) {
        e->stepHeading = dcb_GetAngleBetween(unit->x, unit->y, Centre(e->nextCellX), Centre(e->nextCellY));
        return;
    }
    BiastarPath* path = PathOf(unit);
    if (!path) {
        // A settling step ends on the centre itself. Left up to a step short
        // of it, a unit whose step is longer than a quarter cell would settle
        // back and forth across the centre for ever, never within the eighth
        // of a cell that counts as standing on it.
        unit->x = Centre(e->nextCellX);
        unit->y = Centre(e->nextCellY);
    }
    // Cleared before movfunc_KillPath can run below; with inMotion still set, that function could
    // treat the step's cell as a reservation to give back.
    e->inMotion = 0;
    e->nextCellX = e->nextCellY = 0;
    if (!path) {
        aifunc_SetActionState(unit, ASTATE_NULL);
    } else if (e->pathIndex < path->count - 1) {
        // The state stays ASTATE_MOVING, so if movfunc_StepAlongPath starts the next step before
        // this function runs again, the walk goes on without a break in its animation.
        e->pathIndex++;
    } else {
        movfunc_KillPath(unit);
        aifunc_SetActionState(unit, ASTATE_NULL);
    }
    // Called last, when path, state and reservation are settled, so the handler can give a new
    // target or path without this function overwriting it. Settling steps report their arrival
    // here too.
    if (e->aiFunc) e->aiFunc(unit, AIEVENT_CENTER);
}
