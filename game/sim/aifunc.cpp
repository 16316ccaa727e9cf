// Unit orders and the AI-function table. Everything here runs inside the
// simulation frame: no clock, no random draws.
#include "game/sim/aifunc.h"

#include <cstring>
#include <strings.h>

#include "game/sim/movfunc.h"
#include "shared/core/error.h"
#include "shared/world/gblock.h"
#include "shared/data/objdef.h"
#include "shared/core/str.h"

static struct {
    int initialised;
    int32_t serial;
} ai = {0, 1};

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
    if (r && r->extra) r->extra->callbackCountdown = 500;
}

static void PropFunc(DCB* r, int event) {
    if (event == AIEVENT_CALLBACK && r && r->extra) r->extra->callbackCountdown = 10000;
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
    ai.initialised = 1;
    return 1;
}

void aifunc_Shutdown(void) { ai.initialised = 0; }

int32_t aifunc_GetNextCommandID(void) {
    int32_t id = ai.serial;
    ai.serial = id == INT32_MAX ? 1 : id + 1;
    return id;
}

void aifunc_SetNextCommandID(int32_t value) { ai.serial = value < 1 ? 1 : value; }

void aifunc_NullFunc(DCB* r, int) {
    if (r && r->extra) r->extra->callbackCountdown = 5000;
}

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

int aifunc_RegisterAIFunc(const char* name, AIFunc fn) {
    if (!name) return 0;
    for (AIName& a : aiTable)
        if (strcasecmp(a.name, name) == 0) {
            a.fn = fn;
            return 1;
        }
    return 0;
}

static void RaiseEvent(DCB* unit, int event) {
    if (unit->extra && unit->extra->aiFunc) unit->extra->aiFunc(unit, event);
}

// The ForceFire aim marker belongs to the order; it goes with it.
static void DropForceFireMarker(DCB* unit) {
    if (unit->extra->command.kind == AIFUNC_FORCEFIRE) dcbs_RemoveForceFireMarker(unit);
}

static void ResetCurrentToOwnCell(DCB* unit) {
    DCBExtra* e = unit->extra;
    memset(&e->command, 0, sizeof e->command);
    e->command.x = unit->x >> 16;
    e->command.y = unit->y >> 16;
}

static void LeaveWorkStates(DCB* unit) {
    int s = unit->extra->actionState;
    if (s == ASTATE_HARVESTING || s == ASTATE_DUMPING || s == ASTATE_RECRUITING)
        aifunc_SetActionState(unit, ASTATE_NULL);
}

void aifunc_ClearCommands(DCB* unit) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    DropForceFireMarker(unit);
    movfunc_StopMovement(unit);
    if (e->path) movfunc_KillPath(unit);
    e->path = nullptr;
    e->pathIndex = 0;
    e->interactionTarget = nullptr;
    aifunc_SetActionState(unit, ASTATE_NULL);
    e->castCountdown = 0;
    e->onsetCountdown = 0;
    memset(e->queue, 0, sizeof e->queue);
    e->queueCount = 0;
    ResetCurrentToOwnCell(unit);
}

void aifunc_IssueCommand(DCB* unit, const UnitCommand* order, int queue) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    if (!order || order->kind == AIFUNC_NULL) {
        aifunc_ClearCommands(unit);
        RaiseEvent(unit, AIEVENT_PLAYER_COMMAND);
        return;
    }
    if (queue) {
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
    e->castCountdown = 0;
    e->onsetCountdown = 0;
    LeaveWorkStates(unit);
    if (e->queueCount > 0) {
        int n = e->queueCount > DCBS_QUEUE ? DCBS_QUEUE : e->queueCount;
        e->command = e->queue[0];
        for (int i = 1; i < n; i++) e->queue[i - 1] = e->queue[i];
        memset(&e->queue[n - 1], 0, sizeof e->queue[0]);
        e->queueCount = n - 1;
        RaiseEvent(unit, AIEVENT_PLAYER_COMMAND);
        return;
    }
    ResetCurrentToOwnCell(unit);
}

void aifunc_ClearAction(DCB* unit) {
    if (!unit || !unit->extra) return;
    if (unit->kind == 1) movfunc_KillPath(unit);
    unit->extra->interactionTarget = nullptr;
    aifunc_SetActionState(unit, ASTATE_NULL);
}

void aifunc_SetActionState(DCB* unit, int state) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    if (e->actionState == state) return;
    int previous = e->actionState;
    e->actionState = state;
    e->actionFrames = 0;
    if (previous == ASTATE_NULL) e->idleFrames = 0;
    if (state == ASTATE_MOVING) gblock_EndTrack0(&unit->visual);
}

void aifunc_SetInteractionTarget(DCB* unit, DCB* target) {
    if (!unit || !unit->extra) return;
    if (!target) {
        unit->extra->interactionTarget = nullptr;
        return;
    }
    if (unit->flags & DCBF_DYING) return;
    if (target->flags & DCBF_DYING) {
        int type = target->def ? target->def->unit_type : 0;
        if (type != 2 && type != 3) return;
    }
    unit->extra->interactionTarget = target;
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

static const char* NameOr(const char* const* names, int count, int value, char* buffer, int size) {
    if (value >= 0 && value < count && names[value]) return names[value];
    str_SafeSprintf(buffer, size, "Unknown (%i)", value);
    return buffer;
}

const char* aifunc_GetCommandName(int kind) {
    static const char* const names[] = {"Null",   "MoveTo",  "Attack",   "Harvest",   "Advance",   "Defend",
                                        "Patrol", "Recruit", "Special",  nullptr,     "StandFirm", "ForceFire",
                                        "LookAt", "UseItem", "DropItem", "PickupItem"};
    static char buffer[32];
    return NameOr(names, 16, kind, buffer, sizeof buffer);
}

const char* aifunc_GetActionStateName(int state) {
    static const char* const names[] = {"Null",    "Moving",     "Resolving Col",   "Attacking", "Harvesting",
                                        "Dumping", "Recruiting", "Waiting to Move", "Casting"};
    static char buffer[32];
    return NameOr(names, 9, state, buffer, sizeof buffer);
}

const char* aifunc_GetEventName(int event) {
    static const char* const names[] = {
        "Null",   "Callback",  "Center",      "Player Command", "Multiplayer Update", "Recruit Timer",  "Under Attack",
        "Update", "Autospell", "AttackTimer", "Spell Ready",    "Spell Onset",        "Projectile Hit", "Update Mine"};
    static char buffer[32];
    return NameOr(names, 14, event, buffer, sizeof buffer);
}
