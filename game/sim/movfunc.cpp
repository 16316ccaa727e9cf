// Least form of the movement layer (see movfunc.h).
#include "game/sim/movfunc.h"

#include <cstdio>
#include <strings.h>

#include "shared/core/error.h"

namespace {
struct MoveName {
    const char* name;
    MoveFunc fn;
};
}  // namespace

static MoveName movTable[] = {
    {"Test", nullptr},           {"Unit", nullptr},      {"KSword", nullptr},
    {"StandardCamera", nullptr}, {"Thrown", nullptr},    {"AttachedDCB", nullptr},
    {"Tracking", nullptr},       {"BbBTarget", nullptr}, {"OnHead", nullptr},
};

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

void movfunc_StopMovement(DCB* unit) {
    if (!unit || !unit->extra) return;
    DCBExtra* e = unit->extra;
    movfunc_KillPath(unit);
    e->moveTargetType = 0;
    e->moveTarget = nullptr;
    e->moveTargetX = e->moveTargetY = 0;
}

void movfunc_KillPath(DCB* unit) {
    if (!unit || !unit->extra || unit->kind != 1) return;
    DCBExtra* e = unit->extra;
    e->inMotion = 0;
    e->nextCellX = e->nextCellY = 0;
    e->path = nullptr;
    e->pathIndex = 0;
}
