// The unit AI (see aiunit.h). Runs inside the simulation frame; it draws no
// random numbers of its own.
#include "game/sim/aiunit.h"

#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/movfunc.h"
#include "shared/core/error.h"
#include "shared/data/objdef.h"

namespace {
constexpr int kCallbackRest = 10000;
constexpr int kAdvanceRange = 4;
constexpr int kGiveUpRepaths = 10;
}  // namespace

static DCB* Live(int id) {
    DCB* t = id ? dcbs_GetDCBByID(id) : nullptr;
    return t && t->kind != 0 && !(t->flags & DCBF_DYING) ? t : nullptr;
}

static bool OnCell(const DCB* u, int32_t x, int32_t y) { return (u->x >> 16) == x && (u->y >> 16) == y; }

static void WalkTo(DCB* u, int32_t x, int32_t y) { movfunc_SetMovementTarget(u, 1, nullptr, x, y, 0); }

static bool WalkingToCell(const DCB* u) { return u->extra->moveTargetType == 1; }
static bool Following(const DCB* u) { return u->extra->moveTargetType == 2; }

static int ShortestRange(DCB* u, DCB* t, int otherwise) {
    int lo = 0, hi = 0;
    if (!dcb_CanIDamageTarget(u, t, &lo, &hi)) return otherwise;
    return lo;
}

static void Finish(DCB* u) { aifunc_CommandDone(u); }

static void StartOrder(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    switch (c.kind) {
    case AIFUNC_NULL: aifunc_ClearCommands(u); break;
    case AIFUNC_MOVETO:
    case AIFUNC_HARVEST:
    case AIFUNC_PICKUPITEM: break;
    case AIFUNC_ATTACK: {
        DCB* t = Live(c.target);
        if (!t) {
            Finish(u);
            return;
        }
        aifunc_SetInteractionTarget(u, t);
        movfunc_SetMovementTarget(u, 2, t, 0, 0, ShortestRange(u, t, kAdvanceRange));
        break;
    }
    case AIFUNC_ADVANCE:
    case AIFUNC_DEFEND: {
        if (!c.target) break;
        DCB* t = Live(c.target);
        if (!t) {
            Finish(u);
            return;
        }
        // Defend keeps the object to guard without walking yet.
        if (c.kind == AIFUNC_ADVANCE)
            movfunc_SetMovementTarget(u, 2, t, 0, 0, kAdvanceRange);
        else
            e->moveTarget = t;
        break;
    }
    case AIFUNC_STANDFIRM:
        c.x = u->x >> 16;
        c.y = u->y >> 16;
        break;
    case AIFUNC_PATROL:
        c.x2 = u->x >> 16;
        c.y2 = u->y >> 16;
        break;
    case AIFUNC_LOOKAT: {
        DCB* t = dcbs_GetDCBByID(c.target);
        if (t) u->facing = dcb_GetAngleBetween(u->x, u->y, t->x, t->y);
        Finish(u);
        break;
    }
    case AIFUNC_RECRUIT: aifunc_SetInteractionTarget(u, dcbs_GetDCBByID(c.target)); break;
    case AIFUNC_SPECIAL:
    case AIFUNC_FORCEFIRE:
    case AIFUNC_USEITEM:
    case AIFUNC_DROPITEM:
        // Casting, aim markers and items come with the spell and item modules.
        Finish(u);
        break;
    default:
        REPORT(ERROR_LEVEL_WARNING, "aifunc_DefaultFunc(): Invalid eAIFunc: %s", aifunc_GetCommandName(c.kind));
        Finish(u);
        break;
    }
}

// Patrol legs: bit 0 of the order's flags is the leg (0 toward x, y).
static void Patrol(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    if (e->moveDist2 != 0 && e->moveTargetType != 0) return;
    bool back = (c.flags & 1u) != 0;
    int32_t x = back ? c.x2 : c.x, y = back ? c.y2 : c.y;
    if (OnCell(u, x, y)) {
        c.flags ^= 1u;
        back = !back;
        x = back ? c.x2 : c.x;
        y = back ? c.y2 : c.y;
    }
    WalkTo(u, x, y);
}

// Returns 0 when the order ended.
static int UpdateOrder(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    switch (c.kind) {
    case AIFUNC_MOVETO:
        if (OnCell(u, c.x, c.y) && e->moveDist2 == 0 && !e->inMotion) {
            u->x = (c.x << 16) + 0x8000;
            u->y = (c.y << 16) + 0x8000;
            Finish(u);
            return 0;
        }
        if (!WalkingToCell(u)) WalkTo(u, c.x, c.y);
        break;
    case AIFUNC_ATTACK:
        if (!e->interactionTarget || e->interactionTarget->kind == 0) {
            Finish(u);
            return 0;
        }
        break;
    case AIFUNC_ADVANCE:
        if (c.target) {
            DCB* t = Live(c.target);
            if (!t || (Following(u) && e->moveDist2 <= e->moveRange2)) {
                Finish(u);
                return 0;
            }
            if (!Following(u)) movfunc_SetMovementTarget(u, 2, t, 0, 0, kAdvanceRange);
        } else if (OnCell(u, c.x, c.y)) {
            Finish(u);
            return 0;
        } else if (!WalkingToCell(u)) {
            WalkTo(u, c.x, c.y);
        }
        break;
    case AIFUNC_DEFEND:
        if (c.target) {
            DCB* t = Live(c.target);
            if (!t) {
                Finish(u);
                return 0;
            }
            if (!Following(u) && dcb_DistanceToDCB(u, t) > c.param * c.param)
                movfunc_SetMovementTarget(u, 2, t, 0, 0, c.param);
        } else if (!OnCell(u, c.x, c.y)) {
            WalkTo(u, c.x, c.y);
        }
        break;
    case AIFUNC_PATROL: Patrol(u); break;
    default: break;
    }
    return 1;
}

void aiunit_DefaultFunc(DCB* u, int event) {
    if (!u || !u->extra) return;
    DCBExtra* e = u->extra;
    if (event == AIEVENT_CALLBACK) e->callbackCountdown = kCallbackRest;
    if (u->flags & DCBF_DYING) {
        movfunc_StopMovement(u);
        aifunc_SetActionAnimation(u);
        return;
    }
    switch (event) {
    case AIEVENT_PLAYER_COMMAND: StartOrder(u); break;
    case AIEVENT_UNDER_ATTACK:
        // Answering attacks needs the combat rules' ranges and threat ratings.
        return;
    case AIEVENT_UPDATE:
        if ((e->command.kind == AIFUNC_MOVETO || e->command.kind == AIFUNC_ADVANCE) &&
            e->repathCounter > kGiveUpRepaths) {
            e->repathCounter = 0;
            Finish(u);
        }
        break;
    case AIEVENT_ATTACK_TIMER:
        if (!e->interactionTarget) aifunc_SetActionState(u, ASTATE_NULL);
        break;
    case AIEVENT_SPELL_READY:
    case AIEVENT_SPELL_ONSET: return;
    default: break;
    }
    if (!e->inMotion) {
        UpdateOrder(u);
        movfunc_UpdateMovementTarget(u);
        movfunc_StepAlongPath(u);
        // Waiting behind a blocker: look again next frame.
        if (e->path && !e->inMotion) e->callbackCountdown = 1;
    }
    aifunc_SetActionAnimation(u);
}

void aiunit_Register(void) {
    aifunc_RegisterAIFunc("Unit", aiunit_DefaultFunc);
    aifunc_RegisterAIFunc("Harvester", aiunit_DefaultFunc);
}
