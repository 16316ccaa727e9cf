// The object registry's visit (see dcbsvisit.h). Fields follow the records'
// order, so that a field added to a record has its place here plain to see.
#include "game/sim/dcbsvisit.h"

#include <cstddef>

#include "game/sim/dcbs.h"
#include "game/sim/statevisit.h"
#include "shared/data/objdef.h"

namespace {

// Flags each machine sets for itself: on screen, seen by its team.
constexpr uint32_t kLocalFlags = DCBF_IN_VIEW | DCBF_SEEN;

// Serves both the current order and the queued ones, which differ just in the name table passed
// in. The tables are matched by position: index 7 is the name reported for param, so a word added
// or moved here needs the same change in both tables.
void Command(StateVisit* v, const char* const names[10], UnitCommand* c) {
    statevisit_Word(v, names[0], &c->kind);
    statevisit_Word(v, names[1], &c->serial);
    statevisit_Word(v, names[2], &c->flags);
    statevisit_Word(v, names[3], &c->x);
    statevisit_Word(v, names[4], &c->y);
    statevisit_Word(v, names[5], &c->x2);
    statevisit_Word(v, names[6], &c->y2);
    statevisit_Word(v, names[7], &c->param);
    statevisit_Word(v, names[8], &c->target);
    statevisit_Word(v, names[9], &c->value);
}

// Each word of an order under its own name, so that a dump says which one differs.
constexpr const char* kOrder[10] = {"order.kind", "order.serial", "order.flags", "order.x",      "order.y",
                                    "order.x2",   "order.y2",     "order.param", "order.target", "order.value"};
// Kept apart from the current order's names, so that a difference in a waiting order is not taken
// for one in the order being carried out. The entry's index is not in the name but in the
// visitor's element.
constexpr const char* kQueue[10] = {"queue.kind", "queue.serial", "queue.flags", "queue.x",      "queue.y",
                                    "queue.x2",   "queue.y2",     "queue.param", "queue.target", "queue.value"};

// Hands over the field's own bytes by address and size. For a pointer field that is the pointer
// itself, not what it points to. Use it for values that can be made again from other state.
template <typename T>
void Derived(StateVisit* v, const char* name, T* p) {
    statevisit_Other(v, name, p, (int)sizeof *p, STATE_DERIVED);
}
// For fields that may differ from machine to machine. Game rules must not read such a field to
// decide anything shared, or the peers would drift apart while their compared state still looked
// equal at first.
template <typename T>
void Local(StateVisit* v, const char* name, T* p) {
    statevisit_Other(v, name, p, (int)sizeof *p, STATE_LOCAL);
}

}  // namespace

// Visits the part every record has, with or without an extra block. The kind goes first because
// the fade branch below depends on it: a visitor that fills the record in has then already set the
// kind when the branch is taken.
void dcbsvisit_Head(StateVisit* v, DCB* r) {
    statevisit_RecordWord(v, "kind", &r->kind);
    statevisit_Def(v, "def", &r->def, &statevisit_ObjDefs, STATEF_RECORD);
    statevisit_Other(v, "id", &r->id, (int)sizeof r->id, STATE_KEY);
    // The flags word mixes shared bits with the two that each machine sets for itself, so it goes
    // through the bits operation with a mask that tells them apart. A new flag that follows the
    // local view belongs in kLocalFlags.
    v->ops->bits(v, "flags", &r->flags, kLocalFlags);
    Derived(v, "extra", &r->extra);      // the slot's block
    Derived(v, "modelID", &r->modelID);  // the definition's model
    statevisit_Word(v, "x", &r->x);
    statevisit_Word(v, "y", &r->y);
    statevisit_Word(v, "z", &r->z);
    statevisit_Real(v, "heightOffset", &r->heightOffset);
    statevisit_Word(v, "facing", &r->facing);
    statevisit_Word(v, "tiltX", &r->tiltX);
    statevisit_Word(v, "tiltY", &r->tiltY);
    statevisit_Real(v, "scaleFactor", &r->scaleFactor);
    statevisit_Real(v, "scale", &r->scale);
    // An effect's phases step by its fade; the fades of the rest follow
    // what this machine sees of them (the object record keeps the level).
    if (r->kind == OBJDEF_TYPE_EFFECT) {
        statevisit_Real(v, "fade", &r->fade);
        statevisit_Real(v, "fadeTarget", &r->fadeTarget);
        statevisit_Word(v, "fadeFrame", &r->fadeFrame);
    } else {
        Local(v, "fade", &r->fade);
        Local(v, "fadeTarget", &r->fadeTarget);
        Local(v, "fadeFrame", &r->fadeFrame);
    }
    // The model's bounds and emitter, by the model and the scale.
    Derived(v, "boundRadius", &r->boundRadius);
    Derived(v, "boundCentre", &r->boundCentre);
    Derived(v, "bound2", &r->bound2);
    Derived(v, "emitterBone", &r->emitterBone);
    statevisit_Word(v, "footprintWidth", &r->footprintWidth);
    statevisit_Word(v, "footprintHeight", &r->footprintHeight);
    Derived(v, "cdFunc", &r->cdFunc);  // by the kind
}

// Reads r->extra without a test, so the caller must make sure the record has a block of its own,
// as dcbsvisit_Object does. Fields of every kind of object are visited whatever the record's kind,
// so a unit's building and projectile fields go through as well.
void dcbsvisit_Extra(StateVisit* v, DCB* r) {
    DCBExtra* e = r->extra;
    // Calls the word operation directly because the name needs the text flag and its buffer size:
    // it is one text of DCBS_NAME bytes, not a row of separate words.
    v->ops->word(v, "name", e->name, 1, STATEF_RECORD | STATEF_TEXT, DCBS_NAME);
    statevisit_Word(v, "age", &e->age);
    statevisit_Word(v, "lifetime", &e->lifetime);
    statevisit_Word(v, "baseFrame", &e->baseFrame);
    statevisit_Word(v, "deathFrames", &e->deathFrames);
    statevisit_Word(v, "recruitCountdown", &e->recruitCountdown);
    statevisit_Word(v, "idleFrames", &e->idleFrames);
    Local(v, "highlightCountdown", &e->highlightCountdown);
    Local(v, "highlightStyle", &e->highlightStyle);
    statevisit_Word(v, "frameCounter", &e->frameCounter);
    statevisit_Word(v, "actionCountdown", &e->actionCountdown);
    statevisit_Word(v, "sightRange", &e->sightRange);
    Local(v, "voiceState", &e->voiceState);
    Local(v, "voiceHandle", &e->voiceHandle);
    Local(v, "carriedEffect", &e->carriedEffect);  // what a carrier shows it carries
    Local(v, "groupBits", &e->groupBits);
    statevisit_Word(v, "charclass", &e->charclass);
    statevisit_Word(v, "team", &e->team);
    // A reference to another object goes through the object visit, not as a plain word, since an
    // address means nothing in another process.
    statevisit_Object(v, "interactionTarget", &e->interactionTarget);
    statevisit_Word(v, "teamBeforeConversion", &e->teamBeforeConversion);
    // The literal count has to follow the array's declared length: too small a count leaves words
    // unvisited, too large a one runs into the next field. The same holds for the other literal
    // counts below.
    statevisit_Word(v, "scriptTags", e->scriptTags, 4);
    statevisit_Word(v, "level", &e->level);
    statevisit_Word(v, "race", &e->race);
    statevisit_Word(v, "rank", &e->rank);
    statevisit_Word(v, "buildTreeRow", &e->buildTreeRow);
    statevisit_Word(v, "buildTreeSlot", &e->buildTreeSlot);
    statevisit_Word(v, "petCount", &e->petCount);
    statevisit_Word(v, "ownerID", &e->ownerID);
    statevisit_Word(v, "pets", e->pets, DCBS_MAX_PETS);
    Command(v, kOrder, &e->command);
    // The list visit handles the count and returns how many entries are in use. With a count of 2,
    // the loop visits entries 0 and 1, and the entries past them are left to the list visit.
    int queued = statevisit_List(v, "queueCount", &e->queueCount, e->queue, DCBS_QUEUE);
    for (int i = 0; i < queued; i++) {
        // All entries share the same field names, so the index must be set before the entry's
        // fields are visited; otherwise a report could not say which entry it means.
        v->element = i;
        Command(v, kQueue, &e->queue[i]);
    }
    // Back to -1, meaning no element, so that the single fields that follow are not reported as
    // part of the last queue entry. Each loop in this function needs the same reset after it.
    v->element = -1;
    statevisit_Object(v, "lastAttacker", &e->lastAttacker);
    statevisit_Word(v, "actionState", &e->actionState);
    statevisit_Word(v, "actionFrames", &e->actionFrames);
    statevisit_Word(v, "attacked", &e->attacked);
    // Movement.
    statevisit_Word(v, "moveTargetType", &e->moveTargetType);
    statevisit_Object(v, "moveTarget", &e->moveTarget);
    statevisit_Word(v, "moveTargetX", &e->moveTargetX);
    statevisit_Word(v, "moveTargetY", &e->moveTargetY);
    statevisit_Word(v, "inMotion", &e->inMotion);
    statevisit_Word(v, "nextCellX", &e->nextCellX);
    statevisit_Word(v, "nextCellY", &e->nextCellY);
    statevisit_Word(v, "globalPathFrames", &e->globalPathFrames);
    statevisit_Word(v, "localPathFrames", &e->localPathFrames);
    statevisit_Word(v, "repathCounter", &e->repathCounter);
    statevisit_Word(v, "stepHeading", &e->stepHeading);
    statevisit_Word(v, "moveRange", &e->moveRange);
    statevisit_Word(v, "moveRange2", &e->moveRange2);
    statevisit_Word(v, "moveDist2", &e->moveDist2);
    statevisit_Word(v, "currentSpeed", &e->currentSpeed);
    statevisit_Word(v, "currentStep", &e->currentStep);
    statevisit_Object(v, "blocker", &e->blocker);
    statevisit_Real(v, "aimAngle", &e->aimAngle);
    Derived(v, "headBone", &e->headBone);  // the model's
    Derived(v, "bodyBone", &e->bodyBone);
    // The glow levels are fades for the view. The aura bits they follow are in the flags word,
    // which the head visits.
    Local(v, "glowGood", &e->glowGood);
    Local(v, "glowBad", &e->glowBad);
    Local(v, "glowGoodFaction", &e->glowGoodFaction);
    Local(v, "glowBadFaction", &e->glowBadFaction);
    Local(v, "visualScale", &e->visualScale);
    Local(v, "visualScaleTarget", &e->visualScaleTarget);
    // Buildings: production, repair, rally, mines, collapse.
    statevisit_Word(v, "constructionProgress", &e->constructionProgress);
    statevisit_Word(v, "productionProgress", &e->productionProgress);
    statevisit_Word(v, "holdFlag", &e->holdFlag);
    // The build queue is three parallel arrays under one count. The list visit is given the tags,
    // so it accounts for the unused tags alone; the unused definitions and upgrades have to be
    // named separately after the loop.
    int building = statevisit_List(v, "buildQueueCount", &e->buildQueueCount, e->buildQueueTags, DCBS_BUILD_QUEUE);
    for (int i = 0; i < building; i++) {
        v->element = i;
        statevisit_Def(v, "buildQueueDef", &e->buildQueueDefs[i], &statevisit_ObjDefs, STATEF_RECORD);
        statevisit_Def(v, "buildQueueUpgrade", &e->buildQueueUpgrades[i], &statevisit_Upgrades, STATEF_RECORD);
        statevisit_Word(v, "buildQueueTag", &e->buildQueueTags[i]);
    }
    v->element = -1;
    // Relies on the count lying within 0..DCBS_BUILD_QUEUE, as a larger one would make the sizes
    // below negative. A full queue gives 0 and so two empty ranges; an empty queue marks both
    // whole arrays as unused.
    const int past = DCBS_BUILD_QUEUE - building;  // the room past the count (the tags' the list names)
    statevisit_Other(v, "buildQueueDefs", &e->buildQueueDefs[building], past * (int)sizeof e->buildQueueDefs[0],
                     STATE_UNUSED);
    statevisit_Other(v, "buildQueueUpgrades", &e->buildQueueUpgrades[building],
                     past * (int)sizeof e->buildQueueUpgrades[0], STATE_UNUSED);
    statevisit_Word(v, "rallyX", &e->rallyX);
    statevisit_Word(v, "rallyY", &e->rallyY);
    statevisit_Word(v, "rallyTarget", &e->rallyTarget);
    statevisit_Word(v, "repairAmount", &e->repairAmount);
    statevisit_Word(v, "repairCost", &e->repairCost);
    statevisit_Word(v, "mineServedFrame", &e->mineServedFrame);
    statevisit_Word(v, "mineServedCount", &e->mineServedCount);
    Derived(v, "scaffolding", &e->scaffolding);  // each piece's link, kept with the effects
    statevisit_Word(v, "collapseDirection", &e->collapseDirection);
    statevisit_Word(v, "collapseStarted", &e->collapseStarted);
    statevisit_Real(v, "tiltStep", &e->tiltStep);
    statevisit_Real(v, "sinkSpeed", &e->sinkSpeed);
    // The path and the neighbour lists: the movement part's block keeps the
    // path's points and each object's place in the lists, and the load
    // makes the pointers anew from them.
    Derived(v, "path", &e->path);
    // The index stays shared state although the path pointer does not: it is a position along the
    // path and keeps its meaning when the pointer is made anew.
    statevisit_Word(v, "pathIndex", &e->pathIndex);
    statevisit_Word(v, "pathChecksum", &e->pathChecksum);
    statevisit_Word(v, "pathFrame", &e->pathFrame);
    Derived(v, "proximityList", &e->proximityList);
    Derived(v, "proximityFirst", &e->proximityFirst);
    Derived(v, "proximityCount", &e->proximityCount);
    // Spells, buffs, the aura and items.
    statevisit_Word(v, "autocastCounter", &e->autocastCounter);
    statevisit_Real(v, "footprintRadius", &e->footprintRadius);
    // The buffs have no count: an entry is in use when its spell is set, and a removed one leaves
    // a hole among the others. So all DCBS_BUFFS entries are walked, and none may end the loop
    // early.
    for (int i = 0; i < DCBS_BUFFS; i++) {
        BuffEntry& b = e->buffs[i];
        v->element = i;
        // The spell goes first because it decides how the rest of the entry is visited.
        statevisit_Def(v, "buff.spell", &b.spell, &statevisit_Spells);
        // An empty entry's words are no state.
        if (!b.spell) {
            // Covers the bytes from level to the end of the entry, which relies on the spell lying
            // before level. A field added after level is covered here without a change, but still
            // needs its own line below for entries in use; one put between spell and level would
            // be missed.
            statevisit_Other(v, "buff", &b.level, (int)(sizeof b - offsetof(BuffEntry, level)), STATE_UNUSED);
            continue;
        }
        statevisit_Word(v, "buff.level", &b.level);
        statevisit_Word(v, "buff.secondsLeft", &b.secondsLeft);
        statevisit_Word(v, "buff.caster", &b.casterID);
        statevisit_Word(v, "buff.status", &b.status);
        statevisit_Word(v, "buff.caller", &b.caller);
    }
    v->element = -1;
    Derived(v, "alternateBuffs", &e->alternateBuffs);  // the second half of the buffs
    statevisit_Word(v, "specialSwitches", &e->specialSwitches);
    // The slots hold pointers into definition tables, so they are visited with the table that can
    // name the definition. The cooldowns are plain numbers, kept in an array of the same length.
    statevisit_Def(v, "spellSlot", e->spellSlots, &statevisit_MegaSpells, STATEF_RECORD, DCBS_SPELL_SLOTS);
    statevisit_Word(v, "spellCooldown", e->spellCooldowns, DCBS_SPELL_SLOTS);
    statevisit_Word(v, "castCountdown", &e->castCountdown);
    statevisit_Word(v, "onsetCountdown", &e->onsetCountdown);
    statevisit_Word(v, "castSlot", &e->castSlot);
    statevisit_Word(v, "castTarget", &e->castTargetID);
    // Handled like the order queue: the list visit takes the count and the room past it, the loop
    // takes the entries in use.
    int gathered = statevisit_List(v, "gatheredCount", &e->gatheredCount, e->gatheredTargets, 8);
    for (int i = 0; i < gathered; i++) {
        v->element = i;
        statevisit_Word(v, "gathered", &e->gatheredTargets[i]);
    }
    v->element = -1;
    statevisit_Def(v, "auraSet", &e->auraSet, &statevisit_MegaSpells, STATEF_RECORD);
    statevisit_Real(v, "factor", e->factors, DCBS_FACTORS);
    statevisit_Def(v, "equipmentSet", e->equipmentSets, &statevisit_MegaEquipment, STATEF_RECORD, 3);
    for (int i = 0; i < DCBS_PENDING_SPELLS; i++) {
        v->element = i;
        // As with the buffs, the spell decides: without one the frames beside it mean nothing and
        // are marked unused, so left-over numbers there do not count as a difference.
        statevisit_Def(v, "pendingSpell", &e->pendingSpells[i], &statevisit_Spells);
        if (e->pendingSpells[i])
            statevisit_Word(v, "pendingFrames", &e->pendingFrames[i]);
        else
            statevisit_Other(v, "pendingFrames", &e->pendingFrames[i], 4, STATE_UNUSED);
    }
    v->element = -1;
    // Items are visited through the equipment visit slot by slot, so empty slots keep their places
    // and an item stays in the slot it was in.
    statevisit_Def(v, "item", e->items, &statevisit_Equipment, STATEF_RECORD, DCBS_ITEMS);
    // The upgrade equipment, which the saved game's upgrade chunk keeps.
    statevisit_Def(v, "upgradeSlot", e->upgradeSlots, &statevisit_Equipment, STATEF_RECORD, 2);
    // Health, mana, experience and combat.
    statevisit_Word(v, "hitPoints", &e->hitPoints);
    statevisit_Word(v, "mana", &e->mana);
    statevisit_Word(v, "stamina", &e->stamina);
    statevisit_Word(v, "experience", &e->experience);
    statevisit_Word(v, "attackCountdown", &e->attackCountdown);
    statevisit_Word(v, "attackedBy", &e->attackedBy);
    statevisit_Word(v, "linkedObjectID", &e->linkedObjectID);
    statevisit_Word(v, "carriedResource", &e->carriedResource);
    Local(v, "loadLook", &e->loadLook);  // how full a carrier is drawn
    statevisit_Word(v, "hitPointPercent", &e->hitPointPercent);
    statevisit_Word(v, "manaPercent", &e->manaPercent);
    statevisit_Word(v, "staminaPercent", &e->staminaPercent);
    statevisit_Word(v, "updateCountdown", &e->updateCountdown);
    // The whole shake is local, its offset included, so a shared position must not be worked out
    // from it.
    Local(v, "shakeAmplitude", &e->shakeAmplitude);
    Local(v, "shakeDone", &e->shakeDone);
    Local(v, "shakeDuration", &e->shakeDuration);
    Local(v, "shakeAxes", &e->shakeAxes);
    Local(v, "shakeOffset", &e->shakeOffset);
    statevisit_Word(v, "behaviourState", e->behaviourState, 8);
    statevisit_Word(v, "callbackCountdown", &e->callbackCountdown);
    statevisit_Word(v, "scriptBehaviour", &e->scriptBehaviour);
    Derived(v, "aiFunc", &e->aiFunc);  // by the kind, the order and the state
    Derived(v, "moveFunc", &e->moveFunc);
    statevisit_Word(v, "markerValues", e->markerValues, 5);
    Local(v, "visibilityBits", &e->visibilityBits);  // what each team has seen, for the view
    statevisit_Word(v, "defenceRefID", &e->defenceRefID);
    // The projectile's state is a struct inside the block, so its words are listed one by one
    // under a common prefix; a field added to the struct is not visited until it has a line here.
    ProjectileState& p = e->projectile;
    statevisit_Word(v, "projectile.groundX", &p.groundX);
    statevisit_Word(v, "projectile.groundY", &p.groundY);
    statevisit_Word(v, "projectile.targetX", &p.targetX);
    statevisit_Word(v, "projectile.targetY", &p.targetY);
    statevisit_Word(v, "projectile.vx", &p.vx);
    statevisit_Word(v, "projectile.vy", &p.vy);
    statevisit_Word(v, "projectile.speed", &p.speed);
    statevisit_Word(v, "projectile.speed2", &p.speed2);
    statevisit_Word(v, "projectile.verticalSpeed", &p.verticalSpeed);
    statevisit_Word(v, "projectile.gravityStep", &p.gravityStep);
    statevisit_Word(v, "projectile.target", &p.targetID);
    // Each machine looks at the map through its own camera, so this is not compared.
    Local(v, "camera", &e->camera);
    statevisit_Real(v, "spiralRadius", &e->spiralRadius);
    statevisit_Word(v, "effectState", &e->effectState);
    statevisit_Real(v, "effectRate", &e->effectRate);
    statevisit_Word(v, "effectObject", &e->effectObject);
    statevisit_Real(v, "effectSaved", &e->effectSaved);
    statevisit_Word(v, "damageState", &e->damageState);
    // The access points have no count either, and each is visited in full whether usable or not.
    // The occupant is held twice, as an id and as a pointer: the id is the state, and the pointer
    // is found again from it.
    for (int i = 0; i < DCBS_MINE_ACCESS_POINTS; i++) {
        MineAccessPoint& a = e->access[i];
        v->element = i;
        statevisit_Word(v, "access.usable", &a.usable);
        statevisit_Word(v, "access.x", &a.x);
        statevisit_Word(v, "access.y", &a.y);
        statevisit_Word(v, "access.occupant", &a.occupantID);
        Derived(v, "access.occupantPointer", &a.occupant);  // by its id
    }
    v->element = -1;
    statevisit_Word(v, "accessSetUp", &e->accessSetUp);
}

// The entry point for a whole record. The head goes first, so that dcbs_HasOwnState is asked after
// a visitor that fills the record in has set the kind and the definition. Records without their
// own state stop at the head, which keeps the extra visit from reading a block that is not theirs.
void dcbsvisit_Object(StateVisit* v, DCB* r) {
    dcbsvisit_Head(v, r);
    if (dcbs_HasOwnState(r)) dcbsvisit_Extra(v, r);
}
