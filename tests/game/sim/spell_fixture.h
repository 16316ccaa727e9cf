// Spells for the casting tests: the n-th ability of the demo table whose
// rank-1 spell exists, that spell cleared to a plain harmful spell at ground
// units (magical damage 5, range 5, cast 0.5 s, onset 0.2 s, recast 4 s)
// which a test then shapes. The table is loaded afresh for every test.
#pragma once
#include <cstring>

#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

namespace spelltest {

inline MegaSpell* Ability(int n) {
    for (int i = 0; i < spells_GetMegaSpellCount(); i++) {
        MegaSpell* m = spells_GetMegaSpellByIndex(i);
        Spell* s = m ? spells_GetSpellByID(m->rankID[0]) : nullptr;
        if (!s || s->id == SPELL_ID_NONE || n-- > 0) continue;
        int id = s->id;
        memset(s, 0, sizeof *s);
        s->id = id;
        s->targetFlags = SPELL_TARGET_GROUND;
        s->range = 5.0f;
        s->castTime = 0.5f;
        s->onsetTime = 0.2f;
        s->recastTime = 4.0f;
        s->petUnitID = OBJDEF_ID_NONE;
        s->damage[DAMAGE_MAGICAL] = 5.0f;
        return m;
    }
    return nullptr;
}

}  // namespace spelltest
