// The data tables from outside: each table family's own row reader with its
// real header, over text in memory. The first byte chooses the table; the
// build tree takes the object definitions and the upgrades, split at the
// first form feed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/attrib.h"
#include "shared/data/buildtree.h"
#include "shared/data/combattables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/team.h"
#include "shared/data/upgrade.h"
#include "tests/support/quiet_errors.h"

namespace {

// The order is the input format: the first byte modulo kTables picks the entry, so a new table put
// in the middle makes stored inputs run another reader. kTables must stay last, as it is the
// count.
enum Table {
    kObjDef,
    kSoundSets,
    kMegaEquipment,
    kEquipment,
    kVisualItems,
    kMegaSpells,
    kSpells,
    kUpgrades,
    kExpLevels,
    kExpKills,
    kAttribValues,
    kCombatLevels,
    kCombatClasses,
    kTeamColours,
    kBuildTree,
    kTables
};

// A table read from text that holds no rows: the other tables of a family.
TableText Empty(const char* name) {
    // Static because the returned TableText points at it after the call ends; all empty tables
    // share this one byte, and the zero is put back on each call.
    static char none[1];
    none[0] = 0;
    return {name, none, 0};
}

// Every row a lookup can reach must be readable.
uint32_t Sum(const void* row, size_t size) {
    const uint8_t* p = (const uint8_t*)row;
    uint32_t sum = 0;
    // Null sums to 0, so a lookup's result can be passed in unchecked. The stride samples the row:
    // for 20 bytes it reads offsets 0, 7 and 14.
    for (size_t i = 0; p && i < size; i += 7) sum += p[i];
    return sum;
}

// Shutdown and Init come first so that the text is read into a fresh table, not on top of what the
// previous input left.
void ReadObjDefs(const TableText& text) {
    objdef_Shutdown();
    objdef_Init(nullptr);
    objdef_ReadText(text);
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        // Goes back through the row's own id, so that the lookup by id is exercised as well as the
        // one by index.
        if (d) Sum(objdef_GetObjDefByID(d->id), sizeof *d);
    }
}

void ReadUpgrades(const TableText& text) {
    upgrade_InitText(text);
    for (int i = 0; i < upgrade_GetCount(); i++) Sum(upgrade_GetUpgradeByID(i), sizeof(Upgrade));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_datatables");
        file_Init(nullptr);
        started = true;
    }
    if (size < 1 || size > (1 << 20)) return 0;
    // With 15 tables, a first byte of 17 gives 2, kMegaEquipment.
    int which = data[0] % kTables;
    // An exact-size copy with room for the reader's terminator only.
    std::vector<char> text(data + 1, data + size);
    // The length leaves the added zero out: a 5-byte input gives 4 characters of text and length
    // 4, and a 1-byte input gives an empty table.
    text.push_back(0);
    int length = (int)size - 1;
    TableText input{"fuzz.tab", text.data(), length};
    uint32_t sum = 0;
    switch (which) {
    case kObjDef: ReadObjDefs(input); break;
    case kSoundSets:
        objdef_Shutdown();
        objdef_Init(nullptr);
        objdef_ReadSoundSetText(input);
        // Starts one below the first id and ends one past the last, so both out-of-range sides are
        // asked for.
        for (int id = -1; id <= objdef_GetSoundSetCount(); id++)
            sum += Sum(objdef_GetSoundSetByID(id), sizeof(SoundSet));
        break;
    case kMegaEquipment:
    case kEquipment:
    case kVisualItems:
        equipment_InitText(which == kMegaEquipment ? input : Empty("megaequipment.tab"),
                           which == kEquipment ? input : Empty("equipment.tab"),
                           which == kVisualItems ? input : Empty("visualitem.tab"));
        // A fixed range, whatever the text held, so ids without a row are looked up too.
        for (int id = -1; id <= 256; id++) {
            sum += Sum(equipment_GetEquipmentByID(id), sizeof(Equipment));
            sum += Sum(equipment_GetVisualItemByID(id), sizeof(VisualItem));
            void* mega[5] = {};
            equipment_GetMegaEquipment(mega, id);
        }
        for (int i = 0; i < equipment_GetRandomItemCount(); i++) equipment_GetRandomItemAt(i);
        break;
    case kMegaSpells:
    case kSpells:
        spells_InitText(which == kMegaSpells ? input : Empty("megaspells.tab"),
                        which == kSpells ? input : Empty("Spells.tab"));
        for (int id = -1; id <= 256; id++) {
            const Spell* s = spells_GetSpellByID(id);
            sum += Sum(s, sizeof(Spell));
            if (s) spells_GetButtonFileName(s);
            void* mega[5] = {};
            spells_GetMegaSpell(mega, id);
        }
        break;
    case kUpgrades: ReadUpgrades(input); break;
    case kExpLevels:
    case kExpKills:
        exp_ReadText(which == kExpLevels ? input : Empty("explevel.tab"),
                     which == kExpKills ? input : Empty("expkill.tab"));
        for (int level = 0; level <= 32; level++) {
            sum += exp_GetExpForLevel(level) + (uint32_t)exp_GetExpAtPercent(level, 50);
            for (int type = -1; type < 8; type++) sum += (uint32_t)exp_GetKillExp(level, type);
        }
        // The sum wraps as unsigned and depends on the table, so the experience looked up varies
        // with the input.
        exp_GetLevelForExp(sum);
        break;
    case kAttribValues:
        attrib_ReadText(input);
        for (int kind = 0; kind < 4; kind++) attrib_GetRatingIndex(1.5f, kind);
        break;
    case kCombatLevels:
        combattables_ReadText(input);
        for (int level = -1; level <= 31; level++) sum += Sum(combattables_GetLevel(level), sizeof(CombatLevel));
        break;
    case kCombatClasses:
        combattables_ReadClassText(input);
        for (int c = -1; c <= 18; c++) sum += Sum(combattables_GetClass(c), sizeof(CombatClass));
        break;
    case kTeamColours:
        team_Init();
        team_ReadTeamColorsText(input);
        break;
    case kBuildTree: {
        // Only the input's own bytes are searched. For "ab", form feed, "cd" the length is 5 and
        // first is 2; the form feed becomes the zero that ends "ab", and the upgrades get "cd"
        // with length 5 - 2 - 1 = 2. Without a form feed everything goes to the object
        // definitions.
        char* split = (char*)memchr(text.data(), '\f', (size_t)length);
        int first = split ? (int)(split - text.data()) : length;
        if (split) *split = 0;
        ReadObjDefs({"objdef.tab", text.data(), first});
        ReadUpgrades(split ? TableText{"upgrades.tab", split + 1, length - first - 1} : Empty("upgrades.tab"));
        // Comes after both reads, since the tree is built on the definitions and upgrades they
        // leave.
        buildtree_Init();
        for (int faction = 0; faction < BUILDTREE_FACTIONS; faction++) {
            buildtree_GetFactionSlots(faction);
            for (int column = 0; column < 4; column++) buildtree_GetEquivalentEntry(faction, column);
        }
        buildtree_Shutdown();
        break;
    }
    default: break;
    }
    (void)sum;
    return 0;
}
