// Spell effects, least form: standing in until the effects of the spell
// types are built, a spell released on an object changes nothing.
#include "game/sim/spelleffect.h"

void spelleffect_DoSpellEffect(DCB* caster, DCB** target, const Spell* spell) {
    (void)caster, (void)target, (void)spell;
}
