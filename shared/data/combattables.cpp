// Combat tables.
//
// level.tab fills the factor columns of the 31 level rows; the weapon and
// armour columns have no place in the file and stay 0. The class table has
// a reader but the game never loads one, so its lookups give 0.
#include "shared/data/combattables.h"

#include <strings.h>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

namespace {

// The column numbers here are the ones combattables_ReadLevelTableCB switches on, so the two must
// change together; the null name ends the list.
const FileHeader levelHeader[] = {{0, "Level"}, {1, "Hit Points"}, {2, "Mana"}, {3, "Stamina"}, {0, nullptr}};

// Columns 3 to 9 go to weaponFactor[0..6] and 10 to 15 to armorModifier[0..5], so the order here
// fixes the meaning of both arrays.
const FileHeader classHeader[] = {
    {0, "Class"},        {1, "Hit Points"},   {2, "Mana"},         {3, "1HS"},           {4, "2HS"},
    {5, "1HB"},          {6, "2HB"},          {7, "1HP"},          {8, "HTH"},           {9, "Ranged"},
    {10, "Slashing AF"}, {11, "Crushing AF"}, {12, "Piercing AF"}, {13, "Elemental AF"}, {14, "Magical AF"},
    {15, "Poi/Dis AF"},  {0, nullptr},
};

const char* const classKeywords[] = {"None", "Brd", "Qvd", "Clr", "Dru", "Enc", "Mag", "Mnk",
                                     "Nec",  "Pal", "Rng", "Rog", "Vrz", "Shm", "War", "Wiz"};

// Damage kinds 1..6 (pierce, slash, crush, magical, elemental, poison) in
// the armour modifier order slashing, crushing, piercing, elemental, magical, poison.
const int modifierOfKind[7] = {-1, 2, 0, 1, 4, 3, 5};

// Shared by both tables. One checksum field serves every parse; it is zeroed by
// combattables_Shutdown, which a level read calls first but a class read does not.
struct CombatState {
    CombatLevel* levels;
    CombatClass* classes;
    uint32_t checksum;
    // Cleared before a table is read, not by the row-end callbacks.
    CombatLevel levelRow;  // the callbacks' rows, kept between rows
    CombatClass classRow;
};

CombatState ct;

// Files the finished row under the level it holds, not under its row number in the text, so rows
// may come in any order.
void LevelRowEnd(int) { combattables_SetLevelRow(&ct.levelRow); }
void ClassRowEnd(int) { combattables_SetClassRow(&ct.classRow); }

int combattables_ReadLevelTableCB(int row, int column, const char* text) {
    static const TableHead head = {"combattables_ReadLevelTableCB", nullptr, 0, nullptr, LevelRowEnd, 0};
    // Events the shared table head handles end here; the switch sees only what it leaves over.
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: ct.levelRow.level = tablecell_Int(text); return 1;
    case 1: ct.levelRow.hitPoints = tablecell_Float(text); return 1;
    case 2: ct.levelRow.mana = tablecell_Float(text); return 1;
    case 3: ct.levelRow.stamina = tablecell_Float(text); return 1;
    default: return 1;
    }
}

// Type 0 is neutral and reads no column; types 1 to 7 sit one place lower in the array, so type 3
// reads factors[2]. Anything else gives 0.
float Factor(const float* factors, int weaponType) {
    if (weaponType == 0) return 1.0f;
    if (weaponType >= 1 && weaponType <= 7) return factors[weaponType - 1];
    return 0.0f;
}

float Modifier(const float* modifiers, int kind) {
    if (kind < 1 || kind > 6) return 0.0f;
    // Kind 1 (pierce) reads modifiers[2], kind 5 (elemental) modifiers[3]. The range check above
    // keeps out entry 0, whose -1 is no valid index.
    return modifiers[modifierOfKind[kind]];
}

// Reports results 1 and 2 with their own messages; any other nonzero result also returns 0, but
// without a report here.
int ReadTab(const TableText& text, const FileHeader* header, FileTableCallback callback) {
    int result = tabletext_Parse(text, header, callback, &ct.checksum);
    if (result == 1) {
        REPORT(ERROR_LEVEL_ERROR, "combattables_ReadFile(): Unable to open file %s", text.name);
    } else if (result == 2) {
        REPORT(ERROR_LEVEL_ERROR, "combattables_ReadFile(): Malloc fail on file_ParseTextFileMalloc");
    }
    return result == 0;
}

}  // namespace

// Allocates no table: rows that the callback passes to the setters are dropped unless the table
// already exists.
int combattables_ReadTabFile(const char* path, const FileHeader* header, FileTableCallback callback) {
    return ReadTab({path, nullptr, 0}, header, callback);
}

int combattables_ReadFile(void) { return combattables_ReadText({"level.tab", nullptr, 0}); }

int combattables_ReadText(const TableText& text) {
    // Frees the class table as well as the old levels, so a class table has to be read after the
    // level table to survive.
    combattables_Shutdown();
    ct.levels = (CombatLevel*)MEM_ALLOC(COMBAT_LEVELS * sizeof(CombatLevel), MEMA_ZERO, "CT:Level");
    if (ct.levels) memset(ct.levels, 0, COMBAT_LEVELS * sizeof(CombatLevel));
    memset(&ct.levelRow, 0, sizeof ct.levelRow);
    // The result is not passed on: the function returns 1 even when the text could not be read,
    // and the levels then stay zeroed.
    ReadTab(text, levelHeader, combattables_ReadLevelTableCB);
    return 1;
}

int combattables_ReadClassFile(const char* path) { return combattables_ReadClassText({path, nullptr, 0}); }

int combattables_ReadClassText(const TableText& text) {
    // Replaces only the class table and leaves the levels alone. Pointers from
    // combattables_GetClass are invalid from here on.
    if (ct.classes) MEM_FREE(ct.classes);
    ct.classes = (CombatClass*)MEM_ALLOC(COMBAT_CLASSES * sizeof(CombatClass), MEMA_ZERO, "CT:Class");
    if (!ct.classes) return 0;
    memset(ct.classes, 0, COMBAT_CLASSES * sizeof(CombatClass));
    memset(&ct.classRow, 0, sizeof ct.classRow);
    return ReadTab(text, classHeader, combattables_ReadClassTableCB);
}

int combattables_ReadClassTableCB(int row, int column, const char* text) {
    static const TableHead head = {"combattables_ReadClassTableCB", nullptr, 0, nullptr, ClassRowEnd, 0};
    // Done before the head sees the event, so both it and the keyword lookup get a string, never
    // null.
    if (!text) text = "";
    CombatClass& c = ct.classRow;
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: {
        // The count 16 must match the length of classKeywords.
        int charclass = tablehead_Keyword(classKeywords, 16, text, "combattables_ReadClassTableCB", "class type",
                                          classHeader, column, row);
        if (charclass >= 0) c.charclass = charclass;
        return 1;
    }
    case 1: c.hitPoints = tablecell_Float(text); return 1;
    case 2: c.mana = tablecell_Float(text); return 1;
    default:
        // Column 3 fills weaponFactor[0], read back as weapon type 1; column 15 fills
        // armorModifier[5], read back as damage kind 6.
        if (column >= 3 && column <= 9)
            c.weaponFactor[column - 3] = tablecell_Float(text);
        else if (column >= 10 && column <= 15)
            c.armorModifier[column - 10] = tablecell_Float(text);
        return 1;
    }
}

// The cleared pointers make a second call harmless and turn later lookups into null or 0.
int combattables_Shutdown(void) {
    if (ct.levels) MEM_FREE(ct.levels);
    if (ct.classes) MEM_FREE(ct.classes);
    ct.levels = nullptr;
    ct.classes = nullptr;
    ct.checksum = 0;
    return 0;
}

// Copies the row, so the caller may reuse its buffer at once. A level given twice keeps the later
// row.
void combattables_SetLevelRow(const CombatLevel* row) {
    if (!row) return;
    if (row->level < 0 || row->level >= COMBAT_LEVELS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Read Combat Level Data", "Level out of range (%i), disregarding entry",
                       row->level);
        return;
    }
    // Without a table the row is dropped silently, which lets a parse run on after a failed
    // allocation.
    if (ct.levels) ct.levels[row->level] = *row;
}

void combattables_SetClassRow(const CombatClass* row) {
    if (!row) return;
    if (row->charclass < 0 || row->charclass >= COMBAT_CLASSES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Read Combat Class Data", "Class out of range (%i), disregarding entry",
                       row->charclass);
        return;
    }
    if (ct.classes) ct.classes[row->charclass] = *row;
}

// A level the text never mentioned still yields a row, all zero. The pointer lasts until the next
// level read or shutdown.
const CombatLevel* combattables_GetLevel(int level) {
    if (!ct.levels || level < 0 || level >= COMBAT_LEVELS) return nullptr;
    return &ct.levels[level];
}

const CombatClass* combattables_GetClass(int charclass) {
    if (!ct.classes || charclass < 0 || charclass >= COMBAT_CLASSES) return nullptr;
    return &ct.classes[charclass];
}

// The row is checked before the weapon type, so a missing class gives 0 even for type 0, which
// otherwise gives 1.
float combattables_GetClassFactor(int charclass, int weaponType) {
    const CombatClass* c = combattables_GetClass(charclass);
    return c ? Factor(c->weaponFactor, weaponType) : 0.0f;
}

float combattables_GetLevelFactor(int level, int weaponType) {
    const CombatLevel* l = combattables_GetLevel(level);
    return l ? Factor(l->weaponFactor, weaponType) : 0.0f;
}

float combattables_GetClassModifier(int charclass, int damageKind) {
    const CombatClass* c = combattables_GetClass(charclass);
    return c ? Modifier(c->armorModifier, damageKind) : 0.0f;
}

// A return of 0 can mean a missing row, a kind outside 1 to 6 or a stored 0; callers cannot tell
// them apart.
float combattables_GetLevelModifier(int level, int damageKind) {
    const CombatLevel* l = combattables_GetLevel(level);
    return l ? Modifier(l->armorModifier, damageKind) : 0.0f;
}

uint32_t combattables_GetChecksum(void) { return ct.checksum; }
