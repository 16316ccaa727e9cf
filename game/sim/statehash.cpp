// The full-state hash (see statehash.h for what is in and what is out).
//
// Every field is listed by hand below, in record order. A field added to an
// object or team record is out until it is listed here; one that moves to a
// record of its own (what is only seen or heard going to the view records)
// is simply not listed. The mix is one multiply a field, so that a run that
// prints the hash every frame stays close to one that does not.
#include "game/sim/statehash.h"

#include <cinttypes>
#include <cstring>

#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/rand.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"

namespace {

constexpr uint64_t kSeed = 0xC2B2AE3D27D4EB4Full;
// Flags each machine sets for itself: on screen, seen by its team.
constexpr uint32_t kLocalFlags = DCBF_IN_VIEW | DCBF_SEEN;

struct StateHashState {
    StateHashImports imports;
};
StateHashState sh;

int64_t IdOf(const DCB* r) { return r ? r->id : 0; }
template <typename T>
int64_t DefOf(const T* d) {
    return d ? d->id : 0;
}

void F(StateVisitor* v, const char* name, int64_t value) { statehash_Field(v, name, -1, value); }
void A(StateVisitor* v, const char* name, int i, int64_t value) { statehash_Field(v, name, i, value); }
void R(StateVisitor* v, const char* name, int i, float value) { statehash_FieldFloat(v, name, i, value); }

void VisitCommand(StateVisitor* v, const char* prefix, int index, const UnitCommand& c) {
    // Each word under its own name so that a dump says which one differs.
    static const char* const kNames[2][10] = {{"order.kind", "order.serial", "order.flags", "order.x", "order.y",
                                               "order.x2", "order.y2", "order.param", "order.target", "order.value"},
                                              {"queue.kind", "queue.serial", "queue.flags", "queue.x", "queue.y",
                                               "queue.x2", "queue.y2", "queue.param", "queue.target", "queue.value"}};
    const char* const* n = kNames[prefix[0] == 'q' ? 1 : 0];
    A(v, n[0], index, c.kind);
    A(v, n[1], index, c.serial);
    A(v, n[2], index, c.flags);
    A(v, n[3], index, c.x);
    A(v, n[4], index, c.y);
    A(v, n[5], index, c.x2);
    A(v, n[6], index, c.y2);
    A(v, n[7], index, c.param);
    A(v, n[8], index, c.target);
    A(v, n[9], index, c.value);
}

// A unit's, building's or other object's own state block.
void VisitExtra(StateVisitor* v, const DCBExtra* e) {
    F(v, "age", e->age);
    F(v, "lifetime", e->lifetime);
    F(v, "baseFrame", e->baseFrame);
    F(v, "deathFrames", e->deathFrames);
    F(v, "recruitCountdown", e->recruitCountdown);
    F(v, "idleFrames", e->idleFrames);
    F(v, "frameCounter", e->frameCounter);
    F(v, "actionCountdown", e->actionCountdown);
    F(v, "sightRange", e->sightRange);
    F(v, "charclass", e->charclass);
    F(v, "team", e->team);
    F(v, "teamBeforeConversion", e->teamBeforeConversion);
    for (int i = 0; i < 4; i++) A(v, "scriptTags", i, e->scriptTags[i]);
    F(v, "level", e->level);
    F(v, "race", e->race);
    F(v, "rank", e->rank);
    F(v, "buildTreeRow", e->buildTreeRow);
    F(v, "buildTreeSlot", e->buildTreeSlot);
    F(v, "petCount", e->petCount);
    F(v, "ownerID", e->ownerID);
    for (int i = 0; i < DCBS_MAX_PETS; i++) A(v, "pets", i, e->pets[i]);
    VisitCommand(v, "order", -1, e->command);
    F(v, "queueCount", e->queueCount);
    for (int i = 0; i < e->queueCount && i < DCBS_QUEUE; i++) VisitCommand(v, "queue", i, e->queue[i]);
    F(v, "lastAttacker", IdOf(e->lastAttacker));
    F(v, "actionState", e->actionState);
    F(v, "actionFrames", e->actionFrames);
    F(v, "attacked", e->attacked);
    // Movement and paths.
    F(v, "moveTargetType", e->moveTargetType);
    F(v, "moveTarget", IdOf(e->moveTarget));
    F(v, "moveTargetX", e->moveTargetX);
    F(v, "moveTargetY", e->moveTargetY);
    F(v, "inMotion", e->inMotion);
    F(v, "nextCellX", e->nextCellX);
    F(v, "nextCellY", e->nextCellY);
    F(v, "globalPathFrames", e->globalPathFrames);
    F(v, "localPathFrames", e->localPathFrames);
    F(v, "repathCounter", e->repathCounter);
    F(v, "stepHeading", e->stepHeading);
    F(v, "moveRange", e->moveRange);
    F(v, "moveRange2", e->moveRange2);
    F(v, "moveDist2", e->moveDist2);
    F(v, "currentSpeed", e->currentSpeed);
    F(v, "currentStep", e->currentStep);
    F(v, "blocker", IdOf(e->blocker));
    F(v, "pathIndex", e->pathIndex);
    F(v, "pathChecksum", e->pathChecksum);
    F(v, "pathFrame", e->pathFrame);
    R(v, "footprintRadius", -1, e->footprintRadius);
    // Production, construction, repair and rally.
    F(v, "constructionProgress", e->constructionProgress);
    F(v, "productionProgress", e->productionProgress);
    F(v, "holdFlag", e->holdFlag);
    F(v, "buildQueueCount", e->buildQueueCount);
    for (int i = 0; i < e->buildQueueCount && i < DCBS_BUILD_QUEUE; i++) {
        A(v, "buildQueueDef", i, DefOf(e->buildQueueDefs[i]));
        A(v, "buildQueueUpgrade", i, DefOf((const Upgrade*)e->buildQueueUpgrades[i]));
        A(v, "buildQueueTag", i, e->buildQueueTags[i]);
    }
    F(v, "rallyX", e->rallyX);
    F(v, "rallyY", e->rallyY);
    F(v, "rallyTarget", e->rallyTarget);
    F(v, "repairAmount", e->repairAmount);
    F(v, "repairCost", e->repairCost);
    F(v, "mineServedFrame", e->mineServedFrame);
    F(v, "mineServedCount", e->mineServedCount);
    for (int i = 0; i < DCBS_MINE_ACCESS_POINTS; i++) {
        const MineAccessPoint& p = e->access[i];
        A(v, "access.usable", i, p.usable);
        A(v, "access.x", i, p.x);
        A(v, "access.y", i, p.y);
        A(v, "access.occupant", i, p.occupantID);
    }
    F(v, "accessSetUp", e->accessSetUp);
    // Spells, buffs, the aura and items.
    F(v, "autocastCounter", e->autocastCounter);
    for (int i = 0; i < DCBS_BUFFS; i++) {
        const BuffEntry& b = e->buffs[i];
        if (!b.spell) continue;
        A(v, "buff.spell", i, DefOf(b.spell));
        A(v, "buff.level", i, b.level);
        A(v, "buff.secondsLeft", i, b.secondsLeft);
        A(v, "buff.caster", i, b.casterID);
        A(v, "buff.status", i, b.status);
        A(v, "buff.caller", i, b.caller);
    }
    F(v, "specialSwitches", e->specialSwitches);
    for (int i = 0; i < DCBS_SPELL_SLOTS; i++) {
        A(v, "spellSlot", i, DefOf(e->spellSlots[i]));
        A(v, "spellCooldown", i, e->spellCooldowns[i]);
    }
    F(v, "castCountdown", e->castCountdown);
    F(v, "onsetCountdown", e->onsetCountdown);
    F(v, "castSlot", e->castSlot);
    F(v, "castTarget", e->castTargetID);
    F(v, "gatheredCount", e->gatheredCount);
    for (int i = 0; i < e->gatheredCount && i < 8; i++) A(v, "gathered", i, e->gatheredTargets[i]);
    F(v, "auraSet", DefOf(e->auraSet));
    for (int i = 0; i < DCBS_FACTORS; i++) R(v, "factor", i, e->factors[i]);
    for (int i = 0; i < 3; i++) A(v, "equipmentSet", i, DefOf(e->equipmentSets[i]));
    for (int i = 0; i < DCBS_PENDING_SPELLS; i++) {
        if (!e->pendingSpells[i]) continue;
        A(v, "pendingSpell", i, DefOf(e->pendingSpells[i]));
        A(v, "pendingFrames", i, e->pendingFrames[i]);
    }
    for (int i = 0; i < DCBS_ITEMS; i++) A(v, "item", i, DefOf(e->items[i]));
    for (int i = 0; i < 2; i++) A(v, "upgradeSlot", i, DefOf(e->upgradeSlots[i]));
    // Health, mana, experience and combat.
    F(v, "hitPoints", e->hitPoints);
    F(v, "mana", e->mana);
    F(v, "stamina", e->stamina);
    F(v, "experience", e->experience);
    F(v, "attackCountdown", e->attackCountdown);
    F(v, "attackedBy", e->attackedBy);
    F(v, "interactionTarget", IdOf(e->interactionTarget));
    F(v, "linkedObjectID", e->linkedObjectID);
    F(v, "carriedResource", e->carriedResource);
    F(v, "hitPointPercent", e->hitPointPercent);
    F(v, "manaPercent", e->manaPercent);
    F(v, "staminaPercent", e->staminaPercent);
    for (int i = 0; i < 8; i++) A(v, "behaviourState", i, e->behaviourState[i]);
    F(v, "callbackCountdown", e->callbackCountdown);
    F(v, "scriptBehaviour", e->scriptBehaviour);
    F(v, "defenceRefID", e->defenceRefID);
    // Projectiles and effects.
    const ProjectileState& p = e->projectile;
    F(v, "projectile.groundX", p.groundX);
    F(v, "projectile.groundY", p.groundY);
    F(v, "projectile.targetX", p.targetX);
    F(v, "projectile.targetY", p.targetY);
    F(v, "projectile.vx", p.vx);
    F(v, "projectile.vy", p.vy);
    F(v, "projectile.speed", p.speed);
    F(v, "projectile.speed2", p.speed2);
    F(v, "projectile.verticalSpeed", p.verticalSpeed);
    F(v, "projectile.gravityStep", p.gravityStep);
    F(v, "projectile.target", p.targetID);
    F(v, "effectState", e->effectState);
    F(v, "effectObject", e->effectObject);
    F(v, "damageState", e->damageState);
}

void VisitObject(StateVisitor* v, const DCB* r) {
    statehash_Line(v, "object", r->id);
    F(v, "kind", r->kind);
    F(v, "def", DefOf(r->def));
    F(v, "flags", r->flags & ~kLocalFlags);
    F(v, "x", r->x);
    F(v, "y", r->y);
    F(v, "z", r->z);
    F(v, "facing", r->facing);
    F(v, "footprintWidth", r->footprintWidth);
    F(v, "footprintHeight", r->footprintHeight);
    if (dcbs_HasState(r)) VisitExtra(v, r->extra);
}

void VisitObjects(StateVisitor* v) {
    const DCBSData* d = dcbs_GetData();
    if (!d) return;
    for (int i = 0; i < DCBS_SLOTS; i++) {
        const DCB* r = &d->slots[i];
        // The mission camera is this machine's view.
        if (r->kind == 0 || r->id == DCBS_ID_CAMERA || (r->flags & DCBF_USER_CAMERA)) continue;
        VisitObject(v, r);
    }
}

void VisitTeams(StateVisitor* v) {
    for (int t = 0; t < TEAM_COUNT; t++) {
        const TeamRecord* r = teammgr_GetTeam(t);
        if (!r) continue;
        statehash_Line(v, "team", t);
        F(v, "attributes", r->attributes);
        F(v, "assigned", r->assigned);
        F(v, "megaFaction", r->megaFaction);
        F(v, "controller", r->controller);
        F(v, "plat", r->plat);
        F(v, "buildingCount", r->buildingCount);
        F(v, "unitCount", r->unitCount);
        F(v, "eliminated", r->eliminated);
        F(v, "buildingsMade", r->buildingsMade);
        F(v, "unitsMade", r->unitsMade);
        F(v, "unitCap", r->unitCap);
        F(v, "enemyBuildingsDestroyed", r->enemyBuildingsDestroyed);
        F(v, "enemyUnitsKilled", r->enemyUnitsKilled);
        F(v, "platHarvested", r->platHarvested);
        F(v, "unitsLost", r->unitsLost);
        F(v, "buildingsLost", r->buildingsLost);
        F(v, "buildingsConverted", r->buildingsConverted);
        F(v, "knightsMade", r->knightsMade);
        F(v, "knightsLost", r->knightsLost);
        F(v, "enemyKnightsKilled", r->enemyKnightsKilled);
        F(v, "kestsLost", r->kestsLost);
        F(v, "enemyKestsKilled", r->enemyKestsKilled);
        for (int i = 0; i < 3; i++) A(v, "levelRises", i, r->levelRises[i]);
        for (int i = 0; i < 3; i++) A(v, "rankRises", i, r->rankRises[i]);
        F(v, "experienceGained", r->experienceGained);
        F(v, "itemsFound", r->itemsFound);
        F(v, "kestCount", r->kestCount);
        F(v, "unitCapMaximum", r->unitCapMaximum);
        F(v, "baseUnitCap", r->baseUnitCap);
        F(v, "exitCounter", r->exitCounter);
        F(v, "requestedKest", r->requestedKest);
        F(v, "exitGoal", r->exitGoal);
        F(v, "upgradeCount", r->upgradeCount);
        for (int i = 0; i < r->upgradeCount && i < TEAM_UPGRADES; i++) A(v, "upgrade", i, r->upgrades[i].id);
        // This team's attitude toward every other.
        for (int o = 0; o < TEAM_COUNT; o++) A(v, "attitude", o, teammgr_GetRelation(t, o));
    }
}

void Visit(StateVisitor* v) {
    statehash_Line(v, "world", 0);
    F(v, "frame", dcbs_GetGameFrame());
    F(v, "nextID", dcbs_GetData() ? dcbs_GetData()->nextID : 0);
    F(v, "rand1", rand_GetState(1));
    VisitObjects(v);
    VisitTeams(v);
    if (sh.imports.visitAbove) sh.imports.visitAbove(v);
    if (v->out && v->lineOpen) fputc('\n', v->out);
    v->lineOpen = 0;
}

}  // namespace

void statehash_SetImports(const StateHashImports* imports) {
    if (imports)
        sh.imports = *imports;
    else
        sh.imports = StateHashImports{};
}

void statehash_Line(StateVisitor* v, const char* kind, int64_t id) {
    statehash_Mix(v, 0x5A17E11E00000000ull ^ (uint64_t)(uint8_t)kind[0] << 40 ^ (uint64_t)id);
    if (!v->out) return;
    if (v->lineOpen) fputc('\n', v->out);
    fprintf(v->out, "%s %" PRId64, kind, id);
    v->lineOpen = 1;
}

void statehash_FieldSlow(StateVisitor* v, const char* name, int index, int64_t value) {
    if (index >= 0)
        fprintf(v->out, " %s[%d]=%" PRId64, name, index, value);
    else
        fprintf(v->out, " %s=%" PRId64, name, value);
}

void statehash_FieldFloat(StateVisitor* v, const char* name, int index, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    statehash_Mix(v, bits);
    if (!v->out) return;
    if (index >= 0)
        fprintf(v->out, " %s[%d]=%.9g", name, index, (double)value);
    else
        fprintf(v->out, " %s=%.9g", name, (double)value);
}

uint64_t statehash_Compute(void) {
    StateVisitor v{kSeed, nullptr, 0};
    Visit(&v);
    return v.hash;
}

uint64_t statehash_Dump(FILE* out) {
    StateVisitor v{kSeed, out, 0};
    Visit(&v);
    return v.hash;
}
