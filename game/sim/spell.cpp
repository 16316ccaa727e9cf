// Spell casting, least form (see spell.h).
#include "game/sim/spell.h"

#include <initializer_list>

#include "game/sim/combat.h"
#include "game/sim/unitstate.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

DCB* spell_ResolveTarget(DCB* caster, const Spell* spell, DCB* target) {
    (void)spell;
    return target ? target : caster;
}

int spell_CanCast(DCB* caster, int slot, const Spell* spell, DCB* target, int extraRange) {
    (void)caster, (void)slot, (void)spell, (void)target, (void)extraRange;
    return 0;
}

void spell_StartCast(DCB* caster, int slot, DCB* target) { (void)caster, (void)slot, (void)target; }

int spell_ApplyCast(DCB* caster, int slot, DCB* target) {
    (void)caster, (void)slot, (void)target;
    return 0;
}

int spell_CastSpellOnTarget(DCB* caster, int spellID, DCB* target) {
    (void)caster;
    (void)spellID;
    (void)target;
    return 0;
}

// A pet-summoning spell is rated by what its pet casts: the pet's first
// special at the rank this spell holds in its own mega spell.
static const Spell* StandIn(const Spell* s) {
    if (s->typeID != 21) return s;
    const ObjDef* pet = objdef_GetObjDefByID(s->petUnitID);
    const MegaSpell* petSet = pet ? spells_GetMegaSpellByID(pet->specialMegaID[0]) : nullptr;
    const MegaSpell* own = spells_FindMegaSpellOf(s->id);
    if (!petSet || !own) return s;
    for (int rank = 0; rank < 4; rank++)
        if (own->rankID[rank] == s->id) {
            const Spell* p = spells_GetSpellByID(petSet->rankID[rank]);
            return p ? p : s;
        }
    return s;
}

int spell_EstimateDamage(const DCB* target, const Spell* spell) {
    if (!spell) return 0;
    const Spell* s = StandIn(spell);
    bool any = false;
    for (float d : s->damage) any = any || d != 0.0f;
    if (!any && spell->typeID != 21) return 0;
    // Harm in the order slash, crush, pierce, magical, elemental, poison.
    static const int kOrder[DAMAGE_KINDS] = {DAMAGE_SLASH,   DAMAGE_CRUSH,     DAMAGE_PIERCE,
                                             DAMAGE_MAGICAL, DAMAGE_ELEMENTAL, DAMAGE_POISON};
    int total = 0;
    for (int k : kOrder) {
        float v = s->damage[k];
        if (v <= 0.0f) continue;
        if (target)
            total += (int)((1.0f - combat_ComputeArmorFactor(target, k + 1, 0)) * v);
        else
            total += (int)v;
    }
    for (int k : kOrder)
        if (s->damage[k] < 0.0f) total += (int)s->damage[k];
    return total;
}

int spell_IsBeneficial(const Spell* s) {
    if (!s) return 0;
    int good = 0, bad = 0;
    auto count = [&](float v) {
        if (v > 0.0f) good++;
        if (v < 0.0f) bad++;
    };
    for (float v : {(float)s->hps, s->hpRegen, (float)s->mana, s->manaRegen, (float)s->stamina, s->staminaRegen,
                    s->moveSpeed, s->attackSpeed})
        count(v);
    for (int k = 0; k < DAMAGE_KINDS; k++) {
        count(s->armor[k]);
        count(s->modifier[k]);
    }
    if (s->damageShield != 0) good++;
    if (s->effectFlags & SPELL_INVIS) good++;
    if (s->effectFlags & SPELL_FEIGN_DEATH) good++;
    if (s->petUnitID != 0 && s->petUnitID != OBJDEF_ID_NONE && s->typeID != 21) good++;
    for (uint32_t bit : {SPELL_MEZ, SPELL_STUN, SPELL_FEAR, SPELL_CHARM})
        if (s->effectFlags & bit) bad++;
    int score = 0;
    if (good + bad == 0)
        score = s->duration != 0.0f ? 1 : 0;
    else
        score = bad > good ? -1 : 1;
    int harm = s->typeID == 21 ? 1 : 0, heal = 0;
    for (float d : s->damage) {
        if (d > 0.0f) harm++;
        if (d < 0.0f) heal++;
    }
    if (s->typeID == 2)
        for (int v : {s->mana, s->stamina}) {
            if (v > 0) harm++;
            if (v < 0) heal++;
        }
    if (harm + heal > 0) score += heal > harm ? 1 : -1;
    if (s->typeID == 16 || s->typeID == 18 || s->typeID == 31) score++;
    if (s->typeID == 33) score--;
    if (s->typeID == 27 && s->dispelMagic > 0.0f) score++;
    if (s->typeID == SPELL_TYPE_PET_CASTER) return s->var01 == 1.0f;
    if (s->typeID == 28) score = 0;
    if (s->effectFlags & SPELL_DAMAGE_FRIENDLY) return 0;
    return score > 0;
}

void spell_AddItemHP(DCB* unit, const Equipment* item) {
    if (unit && unit->extra && item) dcbs_SetHP(unit, unit->extra->hitPoints + (int)item->hp);
}

void spell_AddItemMana(DCB* unit, const Equipment* item) {
    if (unit && unit->extra && item) dcbs_SetMana(unit, unit->extra->mana + (int)item->mana);
}

void spell_AddItemStamina(DCB* unit, const Equipment* item) {
    if (unit && unit->extra && item) dcbs_SetStamina(unit, unit->extra->stamina + (int)item->stamina);
}
