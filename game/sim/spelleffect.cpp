// Spell effects (see spelleffect.h). The functions carry the casting
// module's spell_ prefix: they are the last step of a cast.
//
// Every effect changes only simulation state and draws only from stream 1
// (the names of summoned pets); alerts, console lines and sounds go to this
// machine's interface for its own team and feed nothing back.
#include "game/sim/spelleffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/combat.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/dcbsitem.h"
#include "game/sim/imports.h"
#include "game/sim/movfunc.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/imath.h"
#include "shared/core/text.h"
#include "shared/data/dmnamegen.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

// Damage is dealt in this order of types; a target that dies part-way
// keeps what it has taken.
static const int kDamageOrder[6] = {COMBAT_SLASH,   COMBAT_CRUSH,     COMBAT_PIERCE,
                                    COMBAT_MAGICAL, COMBAT_ELEMENTAL, COMBAT_POISON};
constexpr int kPetSearchRadius = 5;
constexpr int kSicknessSeconds = 100;
constexpr int kPetFollowRange = 4;  // cells a summoned pet keeps from its owner

static int UnitType(const DCB* r) { return r && r->def ? r->def->unit_type : 0; }
static bool IsHeroic(const DCB* r) { return UnitType(r) == UNITTYPE_KEST || UnitType(r) == UNITTYPE_KNIGHT; }
static bool IsLocal(const DCB* r) { return dcbs_HasAnyState(r) && r->extra->team == dcbs_GetLocalTeam(); }
static int Level(const DCB* r) { return dcbs_HasAnyState(r) ? r->extra->level : 1; }
static int Team(const DCB* r) { return dcbs_HasAnyState(r) ? r->extra->team : 0; }

/*
==============
Damage
==============
*/

// The spell of the caster's slot 4 or 5 at its rank is scaled by the
// caster's own damage when it launches a projectile: it is the caster's
// special weapon.
static bool IsWeaponSpecial(const DCB* caster, const Spell* s) {
    if (s->typeID != SPELLTYPE_PROJECTILE || !dcbs_HasAnyState(caster)) return false;
    return dcb_GetSlotSpell(caster, 4) == s || dcb_GetSlotSpell(caster, 5) == s;
}

void spell_DoDamageEffect(DCB* caster, const Spell* s, DCB* target, int ignoreArmour) {
    if (!s || !dcbs_HasAnyState(target)) return;
    bool scaled = IsWeaponSpecial(caster, s);
    for (int type : kDamageOrder) {
        float v = s->damage[type - 1];
        if (v <= 0.0f) continue;
        if (scaled) v = combat_ComputeDamage(caster, v, type, 0);
        float a = combat_ComputeArmorFactor(target, type, 0);
        int amount;
        if (!ignoreArmour)
            amount = (int)(v * (1.0f - a));
        else
            amount = a < 1.0f ? (int)std::nearbyint(v) : 0;  // ties to even in the default rounding mode
        if (amount == 0) continue;
        bool physical = type == COMBAT_SLASH || type == COMBAT_CRUSH || type == COMBAT_PIERCE;
        dcbs_ApplyDamage(caster, target, amount, physical ? DCBS_DAMAGE_CONTACT : 0);
        if (!dcbs_HasAnyState(target)) return;
    }
    DCBExtra* e = target->extra;
    if (s->mana > 0) dcbs_SetMana(target, e->mana - s->mana);
    if (s->stamina > 0) dcbs_SetStamina(target, e->stamina - s->stamina);
    for (int type : kDamageOrder) {
        float v = s->damage[type - 1];
        if (v < 0.0f) dcbs_SetHP(target, e->hitPoints + (int)-v);
    }
    if (s->mana < 0) dcbs_SetMana(target, e->mana - s->mana);
    if (s->stamina < 0) dcbs_SetStamina(target, e->stamina - s->stamina);
}

static void Lifetap(DCB* caster, const Spell* s, DCB* target) {
    for (int type : kDamageOrder) {
        float v = s->damage[type - 1];
        if (v <= 0.0f || !dcbs_HasAnyState(target)) continue;
        int amount = (int)(v * (1.0f - combat_ComputeArmorFactor(target, type, 0)));
        if (amount > target->extra->hitPoints) amount = target->extra->hitPoints;
        if (amount <= 0) continue;
        dcbs_ApplyDamage(caster, target, amount, 0);
        if (dcbs_HasAnyState(caster)) dcbs_SetHP(caster, caster->extra->hitPoints + amount);
    }
}

/*
==============
Buffs and debuffs
==============
*/

void spell_DoBuffDebuffEffect(DCB* caster, const Spell* s, DCB* target, int level) {
    if (!s || !dcbs_HasAnyState(target)) return;
    if (s->duration <= 0.0f) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Do Buff/Debuff Effect", "A buff/debuff must have a duration");
        return;
    }
    if (s->typeID == SPELLTYPE_SIEGE_BUFF && target->def && target->def->charclass == CHARCLASS_SIEGE) return;
    int good = 0, bad = 0;
    spell_CountParts(s, &good, &bad);
    if (bad > good) {
        dcbs_AddDebuff(caster, target, s->id, level, 0, 0);
        if (dcbs_HasAnyState(target)) dcbs_ApplyDamage(caster, target, 0, 0);
    } else {
        dcbs_AddBuff(caster, target, s->id, level, 0, 0);
    }
    if (dcbs_HasAnyState(target) && dcbs_HasAnyState(caster) && (target->flags & SPELL_CHARM) &&
        Team(target) != Team(caster))
        dcbs_ChangeTeam(target, Team(caster));
}

/*
==============
Fear and charm
==============
*/

// Drops the action of every unit and building of a team not allied to the
// given one that has the object as its interaction target.
static void DropActionsOn(const DCB* object, bool alliesToo) {
    for (int kind : {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING})
        dcbs_ForEach(kind, [&](DCB* r) {
            if (r == object || !r->extra || r->extra->interactionTarget != object) return;
            if (!alliesToo && teammgr_GetRelation(Team(r), Team(object)) >= ATTITUDE_ALLIED) return;
            aifunc_ClearAction(r);
        });
}

int spell_GetFleePoint(const DCB* caster, const DCB* target, float seconds, int32_t* x, int32_t* y) {
    *x = target->x >> 16;
    *y = target->y >> 16;
    int steps = (int)std::floor(objdef_GetSpeedLimit() * seconds + 0.5f);
    // A flee of no length leaves the target where it stands.
    if (steps <= 0) return 1;
    uint32_t angle = dcb_GetAngleBetween(caster->x, caster->y, target->x, target->y);
    int32_t sine, cosine;
    imath_SinCos(angle, &sine, &cosine);
    int width = dcbmap_GetWidth(), height = dcbmap_GetHeight();
    for (int n = steps; n >= 1; n--) {
        int32_t cx = (int32_t)(((int64_t)target->x + (int64_t)n * cosine) >> 16);
        int32_t cy = (int32_t)(((int64_t)target->y + (int64_t)n * sine) >> 16);
        *x = cx;
        *y = cy;
        if (cx >= 0 && cy >= 0 && cx < width && cy < height) return 1;
    }
    return width > 0 && height > 0;
}

void spell_DoFearEffect(DCB* caster, const Spell* s, DCB* target, int level) {
    if (!s || !dcbs_HasAnyState(target) || !dcbs_HasAnyState(caster)) return;
    if (target->def && (target->def->attrib & OBJDEF_IMMUNE_FEAR)) return;
    aifunc_SetInteractionTarget(target, nullptr);
    DropActionsOn(target, false);
    int32_t x, y;
    spell_GetFleePoint(caster, target, s->duration, &x, &y);
    movfunc_SetMovementTarget(target, MOVETARGET_POINT, nullptr, x, y, 0);
    dcbs_AddDebuff(caster, target, s->id, level, 0, 0);
}

static void CharmFollowUp(DCB* caster, DCB* target) {
    DropActionsOn(caster, true);
    aifunc_ClearAction(caster);
    // The alert is for the side that lost its hero, not the one that took it.
    if (!dcbs_HasAnyState(target) || IsLocal(target)) return;
    int type = UnitType(target);
    int alert = type == UNITTYPE_KEST     ? SPELL_ALERT_KEST_CHARMED
                : type == UNITTYPE_KNIGHT ? SPELL_ALERT_KNIGHT_CHARMED
                                          : 0;
    if (alert) simimports_Get()->postAlert(alert, (float)(target->x >> 16), (float)(target->y >> 16), 0, 0);
}

/*
==============
Resurrection, dispel, plat
==============
*/

// A team that has left the game raises no one: its fallen stay fallen. The
// cast is checked for this when it starts; the team can be eliminated in the
// frames before it lands.
static bool TeamInGame(int team) {
    const TeamRecord* t = teammgr_GetTeam(team);
    return t && !t->eliminated;
}

static void Resurrect(DCB* caster, DCB* target, int level) {
    if (!dcbs_HasAnyState(target) || !(target->flags & DCBF_DYING) || !IsHeroic(target)) return;
    if (teammgr_GetRelation(Team(caster), Team(target)) != ATTITUDE_SELF) return;
    if (!TeamInGame(Team(target))) return;
    int h = dcbs_GetMaxHitPoints(target);
    dcbs_ReviveDCB(target, 0);
    dcbs_SetHP(target, h >> 1);
    dcbs_AddBuff(caster, target, SPELL_ID_RISEN, level, 0, (h >> 1) / 1000 + 1);
    dcbs_AddDebuff(caster, caster, SPELL_ID_RESURRECTION_SICKNESS, level, 0, kSicknessSeconds);
    if (UnitType(target) == UNITTYPE_KEST) simimports_Get()->playGameMessage(SPELL_MESSAGE_KEST_RISEN);
}

static void Dispel(const Spell* s, DCB* target) {
    if (!dcbs_HasAnyState(target) || s->dispelMagic == 0.0f) return;
    DCBExtra* e = target->extra;
    BuffEntry* list = s->dispelMagic < 0.0f ? e->buffs : e->alternateBuffs ? e->alternateBuffs : e->buffs + 8;
    float strength = std::fabs(s->dispelMagic);
    for (int i = 0; i < 4; i++)
        if (list[i].spell) list[i].secondsLeft -= (int)(strength * list[i].spell->duration);
}

// A console line from a table text holding one whole-number conversion;
// a text of another shape is shown as it stands with the amount after it,
// so that a table can never feed the formatter what it does not expect.
static void PostAmountLine(int textID, const char* fallback, int amount) {
    const char* text = text_GetTextOr(textID, fallback);
    const char* at = strchr(text, '%');
    bool single = at && (at[1] == 'd' || at[1] == 'i') && !strchr(at + 1, '%');
    char line[256];
    if (single)
        snprintf(line, sizeof line, "%.*s%d%s", (int)(at - text), text, amount, at + 2);
    else
        snprintf(line, sizeof line, "%s %d", text, amount);
    simimports_Get()->addMessageLine(line, 0, 0);
}

static void StealPlat(const Spell* s, DCB* caster, DCB* target) {
    if (!dcbs_HasAnyState(caster) || !dcbs_HasAnyState(target)) return;
    TeamRecord* victim = teammgr_GetTeam(Team(target));
    TeamRecord* thief = teammgr_GetTeam(Team(caster));
    if (!victim || !thief) return;
    int amount = (int)s->var01;
    int before = victim->plat;
    int stolen = amount;
    victim->plat -= amount;
    if (victim->plat < 0) {
        stolen = before > 0 ? before : 0;
        victim->plat = 0;
    }
    if (IsLocal(target) && before > 100 && victim->plat < 100)
        simimports_Get()->postAlert(SPELL_ALERT_LOW_PLAT, (float)(target->x >> 16), (float)(target->y >> 16), 0, 0);
    thief->plat += stolen;
    if (IsLocal(caster)) PostAmountLine(SPELL_TEXT_PLAT_STOLEN, "You stole %d plat", stolen);
    if (IsLocal(target)) PostAmountLine(SPELL_TEXT_PLAT_LOST, "%d plat was stolen from you", stolen);
}

/*
==============
Summons
==============
*/

int spell_GetPetLevel(const DCB* caster) {
    int c = Level(caster) - (IsHeroic(caster) ? 10 : 0);
    if (c >= 1 && c <= 5) return 1;
    if (c >= 6 && c <= 10) return 6;
    if (c >= 11 && c <= 15) return 11;
    return 16;
}

static const ObjDef* SummonDef(const Spell* s, const char* caption, const char* nothing) {
    if (s->petUnitID == OBJDEF_ID_NONE) {
        REPORT_CAPTION(ERROR_LEVEL_DEBUG, caption, "%s", nothing);
        return nullptr;
    }
    const ObjDef* def = objdef_GetObjDefByID(s->petUnitID);
    if (!def) REPORT_CAPTION(ERROR_LEVEL_ASSET, caption, "Invalid unit def ID");
    return def;
}

// Creates the summoned object at the free cell nearest the caster.
static DCB* PlaceSummon(DCB* caster, const ObjDef* def, const char* name, int level) {
    int32_t x = caster->x >> 16, y = caster->y >> 16;
    int set = def->movetype == MOVETYPE_AIR ? COSTMAP_SET_AIR : COSTMAP_SET_GROUND;
    dcbs_FindFreeCellNear(set, &x, &y, 1, kPetSearchRadius);
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    if (name) snprintf(p.name, sizeof p.name, "%s", name);
    p.x = (float)x + 0.5f;
    p.y = (float)y + 0.5f;
    p.team = Team(caster);
    p.level = level;
    return dcbs_CreateNewDCB(def, &p, 1.0f);
}

// A summon whose armour carries a permanent spell lasts the spell's
// duration and holds that spell.
static void GiveArmourSpell(DCB* caster, const Spell* s, DCB* summoned) {
    const Equipment* armour = combat_GetArmor(summoned);
    if (!armour || armour->permSpellID == 0 || armour->permSpellID == SPELL_ID_NONE) return;
    summoned->extra->lifetime = (int32_t)(s->duration * 50.0f);
    dcbs_AddBuff(caster, summoned, armour->permSpellID, Level(caster), 0, 0);
}

static void TakeScriptTags(const DCB* caster, DCB* summoned) {
    memcpy(summoned->extra->scriptTags, caster->extra->scriptTags, sizeof summoned->extra->scriptTags);
}

DCB* spell_SummonPet(DCB* caster, const Spell* s) {
    if (!s || !dcbs_HasAnyState(caster)) return nullptr;
    const ObjDef* def = SummonDef(s, "Summon Pet", "Pet Summon Spell does not have a unit to summon");
    if (!def) return nullptr;
    // The name draws from stream 1: every peer names the pet alike.
    char name[DCBS_NAME];
    snprintf(name, sizeof name, "%s", dmnamegen_CreateName(0, 1));
    DCB* pet = PlaceSummon(caster, def, name, spell_GetPetLevel(caster));
    if (!pet) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Summon Pet", "Could not get a dcb for pet");
        return nullptr;
    }
    dcbs_AddPet(caster, pet);
    pet->extra->lifetime = 0;
    GiveArmourSpell(caster, s, pet);
    if (IsLocal(pet)) simimports_Get()->playUnitSound(pet, 6, 0);
    TakeScriptTags(caster, pet);
    // The order goes through the command queue, issued by no user: every
    // machine queues it in the same frame and runs it from the same record.
    int32_t id = pet->id;
    simimports_Get()->orderGuard(Team(caster), 1, &id, caster->id, 0, 0, kPetFollowRange, 0, 0);
    return pet;
}

DCB* spell_SummonUnit(DCB* caster, const Spell* s) {
    if (!s || !dcbs_HasAnyState(caster)) return nullptr;
    const ObjDef* def = SummonDef(s, "Summon unit", "Unit Summon Spell does not have a unit to summon");
    if (!def) return nullptr;
    DCB* unit = PlaceSummon(caster, def, nullptr, def->level);
    if (!unit) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Summon unit", "Could not get a dcb for unit");
        return nullptr;
    }
    DCBExtra* e = unit->extra;
    e->ownerID = caster->id;
    e->castTargetID = caster->extra->castTargetID;
    e->gatheredCount = 1;
    GiveArmourSpell(caster, s, unit);
    if (IsLocal(unit)) simimports_Get()->playUnitSound(unit, 6, 0);
    TakeScriptTags(caster, unit);
    return unit;
}

/*
==============
The dispatch
==============
*/

// The target comes to the caster until it stands within its shortest
// attack range. A target beyond its aggro radius has nothing else that would
// walk it there (its own target choice only looks that far), so it follows
// the caster as an attack order does; a movement target of kind "in range"
// would hold the caster and never walk.
static void Taunt(DCB* caster, DCB* target) {
    aifunc_SetInteractionTarget(target, caster);
    int lowest = 0, highest = 0;
    int range = dcb_CanIDamageTarget(target, caster, &lowest, &highest) ? lowest : 1;
    movfunc_SetMovementTarget(target, MOVETARGET_FOLLOW, caster, 0, 0, range);
}

static void Drain(DCB* caster, const Spell* s, DCB* target, int level) {
    int seconds = dcbs_AddDebuff(caster, target, s->id, level, 0, 0);
    // The caster holds the reversed entry for what the debuff gave; a debuff
    // the target shrugged off gives 0, which stands for the spell's own
    // duration.
    dcbs_AddBuff(caster, caster, s->id, level, 1, seconds);
    if (dcbs_HasAnyState(target)) dcbs_ApplyDamage(caster, target, 0, 0);
}

static void Transfuse(DCB* caster, const Spell* s, DCB* target) {
    int hp = target->extra->hitPoints + s->hps;
    if (hp < 0) {
        combat_HandleDeath(caster, target);
        if (!dcbs_HasAnyState(target)) return;
    } else {
        dcbs_SetHP(target, hp);
    }
    dcbs_SetMana(target, target->extra->mana + s->mana);
}

// Sends the caster at the target through the command queue, after what it
// is already ordered to do; like every order the simulation gives itself it
// is queued on every machine alike and never sent.
static void AttackOrder(DCB* caster, DCB* target) {
    int32_t id = caster->id;
    simimports_Get()->orderAttack(Team(caster), 1, &id, target->id, 1, 0);
}

static void Buff(DCB* caster, const Spell* s, DCB* target, int level) {
    spell_DoBuffDebuffEffect(caster, s, target, level);
}

void spell_DoSpellEffect(DCB* caster, const Spell* s, DCB** targetRef) {
    if (!s || !targetRef) return;
    DCB* target = *targetRef;
    if (!dcbs_HasAnyState(target) || !dcbs_HasAnyState(caster)) return;
    simimports_Get()->spellApplied(caster, target, s->id);
    int level = Level(caster);
    switch (s->typeID) {
    case SPELLTYPE_UNASSIGNED:
        REPORT_CAPTION(ERROR_LEVEL_DEBUG, "Do Spell Effect", "This spell has not been implemented, assign it a type");
        break;
    case SPELLTYPE_DAMAGE:
    case SPELLTYPE_SLAY_LESSER:
    case SPELLTYPE_AMBUSH: spell_DoDamageEffect(caster, s, target, 0); break;
    case SPELLTYPE_TRUE_DAMAGE: spell_DoDamageEffect(caster, s, target, 1); break;
    case SPELLTYPE_LIFETAP: Lifetap(caster, s, target); break;
    case SPELLTYPE_BUFF_DEBUFF:
    case SPELLTYPE_BUFF_DEBUFF_2:
    case SPELLTYPE_BUFF_DEBUFF_3:
    case SPELLTYPE_ARMOUR_PIERCING:
    case SPELLTYPE_SIEGE_BUFF: Buff(caster, s, target, level); break;
    case SPELLTYPE_DAMAGE_AND_BUFF:
        spell_DoDamageEffect(caster, s, target, 0);
        if (dcbs_HasAnyState(target)) Buff(caster, s, target, level);
        break;
    case SPELLTYPE_BUFF_AND_HEAL:
        Buff(caster, s, target, level);
        if (dcbs_HasAnyState(target)) dcbs_SetHP(target, target->extra->hitPoints + s->hps);
        break;
    case SPELLTYPE_BUFF_AND_MANA:
        Buff(caster, s, target, level);
        if (dcbs_HasAnyState(target)) dcbs_SetMana(target, target->extra->mana + s->mana);
        break;
    case SPELLTYPE_BUFF_AND_STAMINA:
        Buff(caster, s, target, level);
        if (dcbs_HasAnyState(target)) dcbs_SetStamina(target, target->extra->stamina + s->stamina);
        break;
    case SPELLTYPE_TAUNT: Taunt(caster, target); break;
    case SPELLTYPE_DRAIN: Drain(caster, s, target, level); break;
    case SPELLTYPE_FEAR: spell_DoFearEffect(caster, s, target, level); break;
    case SPELLTYPE_SUMMON_PET: spell_SummonPet(caster, s); break;
    case SPELLTYPE_SUMMON_PACK:
        for (int i = 0; i <= caster->extra->rank && i < 4; i++) spell_SummonPet(caster, s);
        break;
    case SPELLTYPE_CHARM:
        Buff(caster, s, target, level);
        CharmFollowUp(caster, target);
        break;
    case SPELLTYPE_SET_TRAP:
        if (caster->extra->petCount == 0) dcbs_SummonPet(caster->x >> 16, caster->y >> 16, caster, s->petUnitID);
        break;
    case SPELLTYPE_EVACUATE: {
        int x, y;
        if (dcbs_FindNearestRefinery(caster, &x, &y)) dcbs_TeleportDCB(target, x, y);
        break;
    }
    case SPELLTYPE_WEAPON_STRIKE: combat_ResolveAttack(caster, target, COMBAT_WEAPON_PRIMARY); break;
    case SPELLTYPE_RESURRECT: Resurrect(caster, target, level); break;
    case SPELLTYPE_PROJECTILE:
        if (DCB* p = dcbs_CreateProjectile(s->petUnitID, caster, target, target->x >> 16, target->y >> 16))
            *targetRef = p;
        break;
    case SPELLTYPE_DISPEL: Dispel(s, target); break;
    case SPELLTYPE_STEAL_PLAT: StealPlat(s, caster, target); break;
    case SPELLTYPE_TRANSFUSE: Transfuse(caster, s, target); break;
    case SPELLTYPE_BLINK: dcbs_TeleportDCB(caster, target->x >> 16, target->y >> 16); break;
    case SPELLTYPE_SUMMON_UNIT: spell_SummonUnit(caster, s); break;
    case SPELLTYPE_ATTACK_ORDER: AttackOrder(caster, target); break;
    default: break;  // 12, 22, 25, 29, 30, 36 and values outside 1..38 do nothing here
    }
}
