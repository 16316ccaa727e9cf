// Every data table reads the same rows, checksum and reports from text in
// memory as from its file: the demo table, and the same table cut short in
// the middle of a row with a stray column added.
#include "support/tables_fixture.h"

#include <fstream>
#include <functional>
#include <sstream>

#include "shared/data/team.h"

using namespace tabletest;

namespace {

// Loads each demo table twice, once from a file on disk and once from a buffer in memory, and
// compares what the module then holds. kCases supplies, for each table, the two ways of loading
// and a function that prints the loaded state as a string. The one test at the end runs each case
// on the intact demo text and on a damaged copy. The modules keep their tables globally, so they
// are unloaded before each load, and the first state is saved as text before the second load
// replaces it.
std::string ReadDemo(const std::string& name) {
    std::ifstream in(std::string(ORU_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo table damaged: an unknown column, and the last rows cut off in
// the middle of a row with no line break after it.
std::string Damaged(const std::string& demo) {
    std::string text = demo;
    size_t lf = text.find('\n');
    // The extra header goes at the end of the first line, or at the end of the text if it has no
    // line feed.
    text.insert(lf == std::string::npos ? text.size() : lf, "\tStray Column");
    // The cut starts at two thirds and moves on to the next tab, which is dropped too. With 90
    // bytes the search starts at 60; a tab at 64 leaves bytes 0 to 63. If no tab follows, nothing
    // is cut.
    size_t cut = text.size() * 2 / 3;
    while (cut < text.size() && text[cut] != '\t') cut++;
    return text.substr(0, cut);
}

// Prints the count, then the ID and name of each row; an index without a row is skipped. Row is
// deduced from the getter passed in, so one function serves the different row types.
template <typename Row>
void Rows(std::ostringstream& out, int count, Row* (*byIndex)(int)) {
    out << count << ":";
    for (int i = 0; i < count; i++)
        if (const Row* r = byIndex(i)) out << r->id << "," << r->name << ";";
    out << "\n";
}

TableText Nothing(const char* file) {
    // Static, so the pointer outlives the call, and zeroed, so a reader finds a terminator at
    // once. The table is empty, not null.
    static char none[1];
    return {file, none, 0};
}

// Both readers must leave the module in a condition that state can print, since the test compares
// only that string and the reports. A column that state doesn't print can differ unnoticed unless
// a report or a printed checksum shows it.
struct Case {
    const char* file;
    const char* others[2];  // the family's other tables, read empty
    std::function<void()> readFile;
    std::function<void(const TableText&)> readText;
    std::function<std::string()> state;
};

const Case kCases[] = {
    {"objdef.tab",
     {},
     [] {
         // Both readers of this case reset the definitions first, so the two loads start alike.
         objdef_Init(nullptr);
         objdef_ReadFile("objdef.tab");
     },
     [](const TableText& t) {
         objdef_Init(nullptr);
         objdef_ReadText(t);
     },
     [] {
         std::ostringstream out;
         out << objdef_GetChecksum() << "\n";
         Rows(out, objdef_GetCount(), objdef_GetObjDefByIndex);
         return out.str();
     }},
    {"soundcommandbindings.tab",
     {},
     [] {
         objdef_Init(nullptr);
         objdef_ReadSoundSetFile("soundcommandbindings.tab");
     },
     [](const TableText& t) {
         objdef_Init(nullptr);
         objdef_ReadSoundSetText(t);
     },
     [] {
         std::ostringstream out;
         out << objdef_GetSoundSetCount() << ":";
         // Sound sets are probed by ID from 0 to 63; a set with a higher ID shows only in the
         // count.
         for (int id = 0; id < 64; id++)
             if (const SoundSet* s = objdef_GetSoundSetByID(id)) out << s->id << s->baseName << s->yes << s->extra3;
         return out.str();
     }},
    {"megaequipment.tab",
     {"equipment.tab", "visualitem.tab"},
     [] { equipment_Init(); },
     [](const TableText& t) { equipment_InitText(t, Nothing("equipment.tab"), Nothing("visualitem.tab")); },
     [] {
         std::ostringstream out;
         Rows(out, equipment_GetMegaCount(), equipment_GetMegaByIndex);
         return out.str();
     }},
    {"equipment.tab",
     {"megaequipment.tab", "visualitem.tab"},
     [] { equipment_Init(); },
     [](const TableText& t) { equipment_InitText(Nothing("megaequipment.tab"), t, Nothing("visualitem.tab")); },
     [] {
         std::ostringstream out;
         Rows(out, equipment_GetEquipmentCount(), equipment_GetEquipmentByIndex);
         // The random item count has its own getter, so it is added after the rows.
         out << equipment_GetRandomItemCount();
         return out.str();
     }},
    {"visualitem.tab",
     {"megaequipment.tab", "equipment.tab"},
     [] { equipment_Init(); },
     [](const TableText& t) { equipment_InitText(Nothing("megaequipment.tab"), Nothing("equipment.tab"), t); },
     [] {
         std::ostringstream out;
         Rows(out, equipment_GetVisualItemCount(), equipment_GetVisualItemByIndex);
         return out.str();
     }},
    {"megaspells.tab",
     {"Spells.tab"},
     [] { spells_Init(); },
     [](const TableText& t) { spells_InitText(t, Nothing("Spells.tab")); },
     [] {
         std::ostringstream out;
         out << spells_GetMegaChecksum() << "\n";
         Rows(out, spells_GetMegaSpellCount(), spells_GetMegaSpellByIndex);
         return out.str();
     }},
    {"Spells.tab",
     {"megaspells.tab"},
     [] { spells_Init(); },
     [](const TableText& t) { spells_InitText(Nothing("megaspells.tab"), t); },
     [] {
         std::ostringstream out;
         out << spells_GetChecksum() << "\n";
         Rows(out, spells_GetSpellCount(), spells_GetSpellByIndex);
         return out.str();
     }},
    {"upgrades.tab",
     {},
     [] { upgrade_Init(); },
     [](const TableText& t) { upgrade_InitText(t); },
     [] {
         std::ostringstream out;
         out << upgrade_GetChecksum() << "\n";
         Rows(out, upgrade_GetCount(), upgrade_GetUpgradeByIndex);
         return out.str();
     }},
    {"explevel.tab",
     {"expkill.tab"},
     [] { exp_ReadFile(); },
     [](const TableText& t) { exp_ReadText(t, Nothing("expkill.tab")); },
     [] {
         std::ostringstream out;
         out << exp_GetChecksum() << ":";
         // Levels 0 to 31 are printed, 32 values in a fixed order, so a value that lands on
         // another level changes the string.
         for (int level = 0; level <= 31; level++) out << exp_GetExpForLevel(level) << ",";
         return out.str();
     }},
    {"expkill.tab",
     {"explevel.tab"},
     [] { exp_ReadFile(); },
     [](const TableText& t) { exp_ReadText(Nothing("explevel.tab"), t); },
     [] {
         std::ostringstream out;
         // 32 levels by 8 types gives 256 values.
         for (int level = 0; level <= 31; level++)
             for (int type = 0; type < 8; type++) out << exp_GetKillTableValue(level, type) << ",";
         return out.str();
     }},
    {"attribvalues.tab",
     {},
     [] { attrib_ReadFile(); },
     [](const TableText& t) { attrib_ReadText(t); },
     [] {
         std::ostringstream out;
         for (int i = 0; i < ATTRIB_RATINGS; i++)
             if (const AttribRating* r = attrib_GetRating(i))
                 out << r->id << "," << r->attack << "," << r->defense << ";";
         return out.str();
     }},
    {"level.tab",
     {},
     [] { combattables_ReadFile(); },
     [](const TableText& t) { combattables_ReadText(t); },
     [] {
         std::ostringstream out;
         out << combattables_GetChecksum() << ":";
         for (int level = 0; level < COMBAT_LEVELS; level++)
             if (const CombatLevel* l = combattables_GetLevel(level))
                 out << l->hitPoints << "," << l->mana << "," << combattables_GetLevelFactor(level, 3) << ";";
         return out.str();
     }},
    {"combatclass.tab",
     {},
     [] { combattables_ReadClassFile("combatclass.tab"); },
     [](const TableText& t) { combattables_ReadClassText(t); },
     [] {
         std::ostringstream out;
         // The same checksum getter serves the level.tab case; it can be compared here because
         // both loads start from unloaded tables.
         out << combattables_GetChecksum() << ":";
         for (int c = 0; c < COMBAT_CLASSES; c++)
             if (const CombatClass* k = combattables_GetClass(c))
                 out << k->hitPoints << "," << k->weaponFactor[2] << "," << k->armorModifier[5] << ";";
         return out.str();
     }},
    {"teamcolors.tab",
     {},
     [] { team_ReadTeamColors("teamcolors.tab"); },
     [](const TableText& t) { team_ReadTeamColorsText(t); },
     [] {
         std::ostringstream out;
         // The colours are a plain global array, read directly.
         for (uint32_t c : team_Colors) out << c << ",";
         return out.str();
     }},
};

class TableTextReaders : public TableTest {};

TEST_F(TableTextReaders, TheTextReadsAsItsFile) {
    for (const Case& c : kCases) {
        std::string demo = ReadDemo(c.file);
        // A demo file that can't be opened reads as an empty string, and two empty loads would
        // agree without testing anything.
        ASSERT_FALSE(demo.empty()) << c.file;
        for (const std::string& text : {demo, Damaged(demo)}) {
            SCOPED_TRACE(std::string(c.file) + (text == demo ? "" : " (damaged)"));
            UnloadAll();
            // The colours are cleared by hand here and again before the second load; otherwise
            // those left by the first load could pass for a correct second one.
            memset(team_Colors, 0, sizeof team_Colors);
            Write(c.file, text);
            // The file route also reads the sibling tables, so they are written empty to match the
            // empty texts of the memory route. This also replaces rows an earlier case wrote, such
            // as megaequipment.tab before the equipment.tab case. Unused entries of others are
            // null.
            for (const char* other : c.others)
                if (other) Write(other, "");
            ClearReports();
            c.readFile();
            // State and reports are copied now, because the unload and the clearing below discard
            // them.
            std::string fromFile = c.state();
            std::string fileReports = AllReports();

            UnloadAll();
            memset(team_Colors, 0, sizeof team_Colors);
            // A copy the reader may write to, with a terminator after it that the length passed
            // doesn't count. It lives until the comparisons are done.
            std::vector<char> bytes(text.begin(), text.end());
            bytes.push_back(0);
            ClearReports();
            c.readText({c.file, bytes.data(), (int)text.size()});
            EXPECT_EQ(c.state(), fromFile);
            EXPECT_EQ(AllReports(), fileReports);
            // Guards against two loads that agree because both are empty: a table without rows
            // prints as "0:" and a line break, three characters.
            EXPECT_GT(fromFile.size(), 8u);
        }
    }
}

}  // namespace
