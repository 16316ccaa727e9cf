// Spell casting (see spell.h), least form.
#include "game/sim/spell.h"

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
    (void)caster, (void)spellID, (void)target;
    return 0;
}

int32_t spell_EstimateDamage(const DCB* target, const Spell* spell) {
    (void)target;
    if (!spell) return 0;
    int32_t harm = 0, heal = 0;
    for (float d : spell->damage) {
        if (d > 0.0f) harm += (int32_t)d;
        if (d < 0.0f) heal += (int32_t)d;
    }
    return harm + heal;
}
