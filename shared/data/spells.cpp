// Spell tables.
//
// Spells.tab names its damage, armour and modifier columns in the order
// piercing, crushing, slashing while the rows keep pierce, slash, crush:
// each column id says where its value goes, so the file's column order
// plays no part. The spell named "None" is the empty spell: a mega spell
// rank that names it counts as no spell.
#include "shared/data/spells.h"

#include <strings.h>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

namespace {

// The numbers are the ids spells_ReadCB switches on, not positions: Crushing AF stands before
// Slashing AF but has the higher id, and Charm Effect, id 49, follows id 55. An id changed here
// must change in the switch too. The null name closes the list.
const FileHeader spellHeader[] = {
    {0, "Spell ID"},
    {1, "Spell"},
    {2, "Duration"},
    {3, "Type ID"},
    {4, "Target ID"},
    {5, "Mana Cost"},
    {6, "Stamina Cost"},
    {7, "Cast Time"},
    {8, "Recast Time"},
    {9, "Range"},
    {10, "Radius"},
    {11, "Ground"},
    {12, "Air"},
    {13, "Damage Shield"},
    {14, "HPs"},
    {15, "HP regen"},
    {16, "Mana"},
    {17, "Mana regen"},
    {18, "Stamina"},
    {19, "Stamina regen"},
    {20, "Move speed"},
    {21, "Attack speed"},
    {22, "Piercing Damage"},
    {23, "Crushing Damage"},
    {24, "Slashing Damage"},
    {25, "Magical Damage"},
    {26, "Elemental Damage"},
    {27, "Poison/Disease Damage"},
    {28, "Piercing AF"},
    {30, "Crushing AF"},
    {29, "Slashing AF"},
    {31, "Magical AF"},
    {32, "Elemental AF"},
    {33, "Poison/Disease AF"},
    {34, "Piercing Mod"},
    {36, "Crushing Mod"},
    {35, "Slashing Mod"},
    {37, "Magical Mod"},
    {38, "Elemental Mod"},
    {39, "Poison/Disease Mod"},
    {40, "Base Button Filename"},
    {41, "Caster Particle Mega-script ID"},
    {42, "Target Particle Mega-script ID"},
    {43, "ProcSpellID"},
    {44, "Mez Effect"},
    {45, "Stun Effect"},
    {46, "Invis Effect"},
    {47, "FD Effect"},
    {48, "Fear Effect"},
    {50, "Caster Visual Effects"},
    {51, "Target Visual Effects"},
    {52, "Pet Unit Def ID"},
    {53, "Auto Cast"},
    {54, "Only Targetable on Dead Units"},
    {55, "Only Targetable on Pet Units"},
    {49, "Charm Effect"},
    {56, "ProcPercentage"},
    {57, "Target Effect Time"},
    {58, "Spell Onset Time"},
    {59, "Force Fire"},
    {60, "Invisible buff"},
    {61, "Leave Effect"},
    {62, "Caster Sound Effect"},
    {63, "Target Sound Effect"},
    {64, "Combat ONLY"},
    {65, "Effects Buildings"},
    {66, "Dispell Magic"},
    {67, "Damage Friendly"},
    {68, "Text ID"},
    {69, "Var01"},
    {70, "Var02"},
    {71, "Var03"},
    {72, "Var04"},
    {0, nullptr},
};
// The count of 74 includes the closing null entry, so a new column needs this number raised along
// with a new case in the switch.
static_assert(sizeof spellHeader / sizeof spellHeader[0] == 74, "Spells.tab has 73 columns");

const FileHeader megaHeader[] = {
    {0, "Mega Spell ID"},   {1, "Mega Spell Name"}, {2, "Rank 1 Spell ID"}, {3, "Rank 2 Spell ID"},
    {4, "Rank 3 Spell ID"}, {5, "Rank 4 Spell ID"}, {0, nullptr},
};

// Where the damage columns 22..27 store: the column ids of crushing and
// slashing damage run the other way round from the kinds they fill. The
// armour (28..33) and modifier (34..39) column ids follow the kinds.
const int damageOfColumn[6] = {0 /* piercing */, 2 /* crushing */, 1 /* slashing */, 3, 4, 5};

// All the state of the module, in one static object that starts zeroed, so the counts are 0 and a
// search by name finds nothing before the first load. The callbacks fill row and megaRow one cell
// at a time.
struct SpellState {
    FLTable mega;
    FLTable spells;
    uint32_t spellChecksum;
    uint32_t megaChecksum;
    // Points into the rows of spells, so it must be cleared whenever that table is freed.
    const Spell* none;
    Spell row;
    MegaSpell megaRow;
    // Shared result buffer of spells_GetButtonFileName.
    char buttonName[260];
};

SpellState sp;

// Takes one cell at a time and parses it into sp.row by column id. It returns 1 on every path,
// including for an id it does not know.
int spells_ReadCB(int row, int column, const char* text) {
    // The head holds addresses within sp, which is static as well, so building it once is enough.
    static const TableHead head = {"spells_ReadCB", &sp.row, sizeof sp.row, &sp.spells, nullptr, 0};
    Spell& s = sp.row;
    if (!text) text = "";
    // A call that tablehead_HandleEvent answers with nonzero ends here and never reaches the
    // switch, so column is read as a cell's id only after this test.
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: s.id = tablecell_Int(text); return 1;
    case 1: tablecell_Text(s.name, sizeof s.name, text); return 1;
    case 2: s.duration = tablecell_Float(text); return 1;
    case 3: s.typeID = tablecell_Int(text); return 1;
    case 4: s.targetID = tablecell_Int(text); return 1;
    case 5: s.manaCost = tablecell_Int(text); return 1;
    case 6: s.staminaCost = tablecell_Int(text); return 1;
    case 7: s.castTime = tablecell_Float(text); return 1;
    case 8: s.recastTime = tablecell_Float(text); return 1;
    case 9: s.range = tablecell_Float(text); return 1;
    case 10: s.radius = tablecell_Float(text); return 1;
    // Ground and air share targetFlags, so each column passes its own bit along with the address
    // of the word. The yes/no columns further down do the same with effectFlags.
    case 11: tablecell_Flag(&s.targetFlags, SPELL_TARGET_GROUND, text); return 1;
    case 12: tablecell_Flag(&s.targetFlags, SPELL_TARGET_AIR, text); return 1;
    case 13: s.damageShield = tablecell_Int(text); return 1;
    case 14: s.hps = tablecell_Int(text); return 1;
    case 15: s.hpRegen = tablecell_Float(text); return 1;
    case 16: s.mana = tablecell_Int(text); return 1;
    case 17: s.manaRegen = tablecell_Float(text); return 1;
    case 18: s.stamina = tablecell_Int(text); return 1;
    case 19: s.staminaRegen = tablecell_Float(text); return 1;
    case 20: s.moveSpeed = tablecell_Float(text); return 1;
    case 21: s.attackSpeed = tablecell_Float(text); return 1;
    // Only the base name is stored; spells_GetButtonFileName adds the extension when asked.
    case 40: tablecell_Text(s.buttonName, sizeof s.buttonName, text); return 1;
    case 41: s.casterParticleID = tablecell_Int(text); return 1;
    case 42: s.targetParticleID = tablecell_Int(text); return 1;
    case 43: s.procSpellID = tablecell_Int(text); return 1;
    case 44: tablecell_Flag(&s.effectFlags, SPELL_MEZ, text); return 1;
    case 45: tablecell_Flag(&s.effectFlags, SPELL_STUN, text); return 1;
    case 46: tablecell_Flag(&s.effectFlags, SPELL_INVIS, text); return 1;
    case 47: tablecell_Flag(&s.effectFlags, SPELL_FEIGN_DEATH, text); return 1;
    case 48: tablecell_Flag(&s.effectFlags, SPELL_FEAR, text); return 1;
    case 49: tablecell_Flag(&s.effectFlags, SPELL_CHARM, text); return 1;
    case 50: s.casterVisual = tablecell_Int(text); return 1;
    case 51: s.targetVisual = tablecell_Int(text); return 1;
    case 52: s.petUnitID = tablecell_Int(text); return 1;
    case 53: tablecell_Flag(&s.effectFlags, SPELL_AUTO_CAST, text); return 1;
    case 54: tablecell_Flag(&s.effectFlags, SPELL_DEAD_TARGETS_ONLY, text); return 1;
    case 55: tablecell_Flag(&s.effectFlags, SPELL_PET_TARGETS_ONLY, text); return 1;
    case 56: s.procPercentage = tablecell_Int(text); return 1;
    case 57: s.targetEffectTime = tablecell_Float(text); return 1;
    case 58: s.onsetTime = tablecell_Float(text); return 1;
    case 59: tablecell_Flag(&s.effectFlags, SPELL_FORCE_FIRE, text); return 1;
    case 60: tablecell_Flag(&s.effectFlags, SPELL_INVISIBLE_BUFF, text); return 1;
    case 61: tablecell_Flag(&s.effectFlags, SPELL_LEAVE_EFFECT, text); return 1;
    case 62: tablecell_Text(s.casterSound, sizeof s.casterSound, text); return 1;
    case 63: tablecell_Text(s.targetSound, sizeof s.targetSound, text); return 1;
    case 64: tablecell_Flag(&s.effectFlags, SPELL_COMBAT_ONLY, text); return 1;
    case 65: tablecell_Flag(&s.effectFlags, SPELL_EFFECTS_BUILDINGS, text); return 1;
    case 66: s.dispelMagic = tablecell_Float(text); return 1;
    case 67: tablecell_Flag(&s.effectFlags, SPELL_DAMAGE_FRIENDLY, text); return 1;
    case 68: s.textID = tablecell_Int(text); return 1;
    case 69: s.var01 = tablecell_Float(text); return 1;
    case 70: s.var02 = tablecell_Float(text); return 1;
    case 71: s.var03 = tablecell_Float(text); return 1;
    case 72: s.var04 = tablecell_Float(text); return 1;
    default:
        // Three groups of six kinds, each rebased to 0. Crushing Damage, id 23, gives index 1 and
        // the map sends it to damage[2]; Slashing Damage, id 24, goes to damage[1]. Crushing AF,
        // id 30, lands in armor[2] and Crushing Mod, id 36, in modifier[2] with no map, so one
        // index means the same kind in all three arrays.
        if (column >= 22 && column <= 27)
            s.damage[damageOfColumn[column - 22]] = tablecell_Float(text);
        else if (column >= 28 && column <= 33)
            s.armor[column - 28] = tablecell_Float(text);
        else if (column >= 34 && column <= 39)
            s.modifier[column - 34] = tablecell_Float(text);
        return 1;
    }
}

// Works as spells_ReadCB does, but on its own scratch row and table, so the two loads share no row
// data.
int spells_ReadMegaCB(int row, int column, const char* text) {
    static const TableHead head = {"spells_ReadMegaCB", &sp.megaRow, sizeof sp.megaRow, &sp.mega, nullptr, 0};
    MegaSpell& m = sp.megaRow;
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: m.id = tablecell_Int(text); return 1;
    case 1: tablecell_Text(m.name, 64, text); return 1;  // the mega spell name keeps 63 characters
    default:
        // Rank 1 to 4 become rankID[0] to rankID[3]: Rank 3, id 4, goes to rankID[2]. These are
        // plain spell ids, turned into spells only when spells_GetMegaSpell is called, so the mega
        // table can be read before the spells exist.
        if (column >= 2 && column <= 5) m.rankID[column - 2] = tablecell_Int(text);
        return 1;
    }
}

}  // namespace

// Gives only the file names and leaves the load itself to spells_InitText, so both ways in share
// the same steps.
int spells_Init(void) { return spells_InitText({"megaspells.tab", nullptr, 0}, {"Spells.tab", nullptr, 0}); }

// Can be called again to reload: the old tables are freed first, so any Spell or MegaSpell pointer
// kept from before is no longer valid.
int spells_InitText(const TableText& mega, const TableText& spells) {
    spells_Shutdown();
    tabletext_ReadIndexed(mega, &sp.mega, sizeof(MegaSpell), "MegaSpells", megaHeader, spells_ReadMegaCB,
                          &sp.megaChecksum);
    tabletext_ReadIndexed(spells, &sp.spells, sizeof(Spell), "Spells", spellHeader, spells_ReadCB, &sp.spellChecksum);
    // Has to follow the read of the spell table, since the search walks its rows. If there is no
    // such row, the error is reported, sp.none stays null and the result is still 1;
    // spells_GetMegaSpell then has no empty spell to filter out.
    sp.none = spells_GetSpellByName("None");
    if (!sp.none) REPORT(ERROR_LEVEL_ERROR, "spells_Init(): Unable to find spellID None");
    return 1;
}

// Also runs at the start of each load, the first included, when both tables are still zeroed.
// Clearing none matters because it pointed into the rows just freed.
int spells_Shutdown(void) {
    file_FreeTable(&sp.mega);
    file_FreeTable(&sp.spells);
    sp.none = nullptr;
    sp.spellChecksum = 0;
    sp.megaChecksum = 0;
    return 0;
}

Spell* spells_GetSpellByID(int id) { return (Spell*)tablecell_Lookup(sp.spells, id); }
MegaSpell* spells_GetMegaSpellByID(int id) { return (MegaSpell*)tablecell_Lookup(sp.mega, id); }

// A linear walk comparing without case; of several rows with the same name the first wins. The
// result is the table's own row, not a copy, and lasts until the tables are freed.
Spell* spells_GetSpellByName(const char* name) {
    if (!name || !sp.spells.rows) return nullptr;
    for (int i = 0; i < sp.spells.count; i++) {
        Spell* s = (Spell*)sp.spells.rows + i;
        if (strcasecmp(s->name, name) == 0) return s;
    }
    return nullptr;
}

// A table with no rows counts as 0, so a loop over the indices does nothing before a load or after
// a shutdown.
int spells_GetSpellCount(void) { return sp.spells.rows ? sp.spells.count : 0; }
int spells_GetMegaSpellCount(void) { return sp.mega.rows ? sp.mega.count : 0; }
// The index is a row position, not a spell ID; use spells_GetSpellByID for an ID.
Spell* spells_GetSpellByIndex(int index) { return (Spell*)file_GetEntryByIndex(index, &sp.spells); }
MegaSpell* spells_GetMegaSpellByIndex(int index) { return (MegaSpell*)file_GetEntryByIndex(index, &sp.mega); }
const Spell* spells_GetNoneSpell(void) { return sp.none; }

// Fills all five slots: the mega spell, then ranks 1 to 4. An unknown megaID makes them all null.
void spells_GetMegaSpell(void* out[5], int megaID) {
    MegaSpell* m = spells_GetMegaSpellByID(megaID);
    out[0] = m;
    for (int i = 0; i < 4; i++) {
        Spell* s = m ? spells_GetSpellByID(m->rankID[i]) : nullptr;
        // Null also stands for the empty spell, recognised by its address in the table, not by its
        // name. Slots do not close up: if rank 2 names None, out[2] is null and rank 3 is still in
        // out[3].
        out[i + 1] = s && s != sp.none ? s : nullptr;
    }
}

// Searches in table order and returns the first mega spell with this ID in any rank. The stored
// IDs are compared directly, so the ID of the None spell is matched like any other.
MegaSpell* spells_FindMegaSpellOf(int spellID) {
    if (!sp.mega.rows) return nullptr;
    for (int i = 0; i < sp.mega.count; i++) {
        MegaSpell* m = (MegaSpell*)sp.mega.rows + i;
        for (int32_t rank : m->rankID)
            if (rank == spellID) return m;
    }
    return nullptr;
}

// A button name of "fire" gives "fire.tga". The text sits in one shared buffer that the next
// successful call overwrites, so copy it if it must last. A spell without a button name gives null
// and leaves the buffer alone.
const char* spells_GetButtonFileName(const Spell* spell) {
    if (!spell || !spell->buttonName[0]) return nullptr;
    str_SafeSprintf(sp.buttonName, sizeof sp.buttonName, "%s.tga", spell->buttonName);
    return sp.buttonName;
}

// Both checksums are handed to the table reads by address and are reset to 0 by spells_Shutdown.
uint32_t spells_GetChecksum(void) { return sp.spellChecksum; }
uint32_t spells_GetMegaChecksum(void) { return sp.megaChecksum; }
