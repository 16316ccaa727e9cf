// The particle tables: mega-scripts by model and animation slot, their
// emitters' scripts, the checked indexes, and which scripts start-up loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "particle_fixture.h"
#include "shared/world/particle.h"

namespace {

using particletest::BindingsHeader;
using particletest::Lines;
using particletest::WriteText;
using testsupport::ReportCapture;

// A bindings row: slots in the file's column order (0..17, 20..36, 18, 19).
std::string BindingsRow(int model, const std::string& walk, int special6, int damage) {
    // The model id opens the row and 37 slot cells follow it. Columns 0 to 17 hold the slots of
    // the same number, columns 18 to 34 hold slots 20 to 36, and the last two hold 18 and 19. So
    // the damage cell, slot 30, stands at column 28, and the special6 cell, slot 19, at column 36,
    // the very end. A reader that took column numbers for slots would get both wrong.
    std::string row = std::to_string(model);
    for (int column = 0; column < 37; column++) {
        int slot = column < 18 ? column : column < 35 ? column + 2 : column - 17;
        std::string cell = "1";
        if (slot == 7) cell = walk;
        if (slot == 19) cell = std::to_string(special6);
        if (slot == 30) cell = std::to_string(damage);
        row += "\t" + cell;
    }
    return row + "\n";
}

// Writes a small set of tables and scripts and loads them before each test, so the ids and names
// the tests expect come from SetUp.
class ParticleTables : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        std::string script = Lines("effect/{/subeffect a/{/}/}");
        // "unused" gets a real script file as well, so when it is not loaded the cause is its id
        // in the lookup table and not a missing file.
        for (const char* name : {"smoke", "fire", "unused"})
            WriteText(std::string("pscripts/") + name + ".prt", script);
        WriteText("particlelookup.tab", "Particle Script ID\tParticle Script Name\n1\tunused\n10\tsmoke\n11\tfire\n");
        // Mega-script 20 mixes three kinds of emitter id: 10 and 11 have lookup rows, the 1s stand
        // for no emitter, and 99 has no lookup row. Mega-script 1 holds nothing but 1s.
        WriteText("particlemega.tab",
                  "Mega Particle Script ID\tMega Particle Script Name\tCaster\tTarget\tEmitter 1 Script ID\t"
                  "Emitter 2 Script ID\tEmitter 3 Script ID\tEmitter 4 Script ID\tEmitter 5 Script ID\t"
                  "Emitter 6 Script ID\tEmitter 7 Script ID\tEmitter 8 Script ID\n"
                  "1\tnone\t0\t0\t1\t1\t1\t1\t1\t1\t1\t1\n"
                  "20\tdamage\t0\t0\t10\t11\t1\t1\t1\t1\t1\t99\n");
        // Model 7 is the only model bound. Its Walk cell is left empty rather than 1, because the
        // two read differently: an empty cell gives 0, a 1 gives 1.
        WriteText("particlebindings.tab", BindingsHeader() + BindingsRow(7, "", 20, 20));
        // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_EQ(particle_ReadTableFiles(), 1);
    }
    void TearDown() override {
        // The rows are held outside the fixture object, so they have to be freed before the next
        // test reads its own.
        particle_FreeTableRows();
        ParticleTest::TearDown();
    }
};

TEST_F(ParticleTables, SlotsFindTheirMegaScriptsInTheirOwnColumns) {
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME));
    struct Case {
        int model, slot, want;
    };
    // An empty cell answers 0, but a model without a row answers 1, the id for no effect. A
    // negative model id is treated like an unknown one.
    const Case cases[] = {
        {7, 19, 20},                         // "Special 6", written near the end of the row
        {7, 30, 20},                         // "Damage"
        {7, 0, 1},   {7, 18, 1}, {7, 7, 0},  // the empty "Walk" cell
        {8, 0, 1},                           // no row for the model
        {-3, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(particle_GetModelMegaScript(c.model, c.slot), c.want) << c.slot;
    // Slots run from 0 to 36. The first one past the end still answers 1, but unlike an unknown
    // model it is reported.
    EXPECT_EQ(particle_GetModelMegaScript(7, 37), 1);
    EXPECT_TRUE(ReportCapture::Saw("stateIndex out of range", 2));
}

TEST_F(ParticleTables, AnEmptyWalkCellStartsNoEmittersAndSaysSoForEach) {
    ReportCapture::Forget();
    // Emitters can be created only after an update has run. Without this tick a count of 0 could
    // come from that and not from the empty cell.
    Tick();
    const float at[3] = {0, 0, 0};
    // Left uninitialised on purpose of the check below: the null test holds only if the call
    // writes all eight entries, even when it starts nothing.
    ParticleEmitter* out[PARTICLE_EMITTERS];
    EXPECT_EQ(particle_StartMegaScript(particle_GetModelMegaScript(7, 7), at, nullptr, 0, 2.0f, 1.0f, out), 0);
    for (ParticleEmitter* e : out) EXPECT_EQ(e, nullptr);
    // Id 0 has no mega-script row, and the lookup is made again for each of the eight emitters,
    // hence eight reports from one call.
    EXPECT_EQ(ReportCapture::Count("Unable to find megascript ID"), 8);
    EXPECT_EQ(pemitter_GetLiveCount(), 0);
}

TEST_F(ParticleTables, AMegaScriptStartsAnEmitterForEachScriptItNames) {
    Tick();
    const float at[3] = {5, 6, 7};
    ParticleEmitter* out[PARTICLE_EMITTERS];
    // The return value counts the emitters started, not the entries filled in: two here, from ids
    // 10 and 11.
    EXPECT_EQ(particle_StartMegaScript(20, at, nullptr, 0, 2.0f, 1.0f, out), 2);
    ASSERT_NE(out[0], nullptr);
    ASSERT_NE(out[1], nullptr);
    EXPECT_STREQ(out[0]->definition->name, "smoke");
    EXPECT_STREQ(out[1]->definition->name, "fire");
    for (int i = 2; i < PARTICLE_EMITTERS; i++) EXPECT_EQ(out[i], nullptr) << i;  // 1 and the unknown 99
    // Mega-script 1 exists, so starting it gives 0 emitters without the reports that id 0 causes.
    EXPECT_EQ(particle_StartMegaScript(1, at, nullptr, 0, 2.0f, 1.0f, out), 0);
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME));
}

TEST_F(ParticleTables, EmitterIndexesOutsideZeroToSevenAreRefused) {
    EXPECT_STREQ(particle_GetSubScriptFilename(20, 0), "smoke");
    EXPECT_STREQ(particle_GetSubScriptFilename(20, 1), "fire");
    // Two kinds of null are kept apart: an index in range whose id is unknown answers null
    // silently, and an index out of range answers null with a report.
    EXPECT_EQ(particle_GetSubScriptFilename(20, 7), nullptr);  // id 99 has no lookup row
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME));
    for (int index : {8, -1, 1000}) {
        // Forgetting the earlier reports makes each bad index prove its own report.
        ReportCapture::Forget();
        EXPECT_EQ(particle_GetSubScriptFilename(20, index), nullptr);
        EXPECT_TRUE(ReportCapture::Saw("Invalid Emitter Index", 2)) << index;
    }
}

TEST_F(ParticleTables, TheLookupRowOfIdOneIsListedButNotLoaded) {
    // The count covers all three lookup rows, while SetUp's table read loaded only the scripts of
    // ids 10 and 11.
    EXPECT_EQ(particle_GetSubScriptCount(), 3);
    ASSERT_NE(particle_GetSubScript(1), nullptr);
    EXPECT_STREQ(particle_GetSubScript(1)->name, "unused");
    EXPECT_EQ(pdef_GetDefinitionCount(), 2);
    EXPECT_STREQ(pdef_FindDefinition("smoke")->name, "smoke");
    EXPECT_STREQ(pdef_FindDefinition("unused")->name, "fire");  // not loaded: the last loaded instead
    // Loading everything takes the row of id 1 too, which brings the definitions from 2 to 3.
    EXPECT_EQ(particle_LoadAllScripts(), 3);
    EXPECT_EQ(pdef_GetDefinitionCount(), 3);
}

TEST_F(ParticleTables, MissingTablesLeaveEveryLookupAnsweringNone) {
    // The rows SetUp loaded must go first, or they could answer the lookups below in place of the
    // missing files.
    particle_FreeTableRows();
    std::remove("particlemega.tab");
    std::remove("particlelookup.tab");
    std::remove("particlebindings.tab");
    ReportCapture::Forget();
    // A missing table is no failure: the read still returns 1 and makes no report at this level.
    ASSERT_EQ(particle_ReadTableFiles(), 1);
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME));
    EXPECT_EQ(particle_GetModelMegaScript(7, 30), 1);
    EXPECT_EQ(particle_GetSubScript(10), nullptr);
    EXPECT_EQ(particle_GetSubScriptCount(), 0);
}

TEST_F(ParticleTables, AnUnknownHeaderIsReported) {
    particle_FreeTableRows();
    // Only the lookup table is replaced. The extra column comes last, and its row must still give
    // id 10 its name.
    WriteText("particlelookup.tab", "Particle Script ID\tParticle Script Name\tColour\n10\tsmoke\tred\n");
    ReportCapture::Forget();
    particle_ReadTableFiles();
    EXPECT_TRUE(ReportCapture::Saw("particle_ReadSubScriptLookupCB(): Unknown Header: Colour", 1));
    EXPECT_STREQ(particle_GetSubScript(10)->name, "smoke");
}

}  // namespace

namespace {

// The demo data set's tables: they read without a report, every script they
// name loads from its own file, and every id one table gives another names a
// row there (the spells' two columns too).
class DemoParticleTables : public particletest::ParticleTest {
protected:
    void TearDown() override {
        particle_FreeTableRows();
        ParticleTest::TearDown();
    }
};

// Splits a table into rows of cells without the game's own reader, so the test does not depend on
// the code it checks. A file that cannot be opened gives an empty list.
std::vector<std::vector<std::string>> ReadTab(const std::filesystem::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that is not empty yields at least one cell, so skipping the empty ones lets
        // callers read row[0] without a check.
        if (line.empty()) continue;
        std::vector<std::string> cells;
        // Empty cells between tabs are kept, but an empty cell after the last tab is not, so a row
        // can be shorter than the header.
        std::stringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST_F(DemoParticleTables, EveryIdTheTablesNameExists) {
    namespace fs = std::filesystem;
    fs::path data = fs::path(ORU_SOURCE_DIR) / "data";
    for (const char* table : {"particlemega.tab", "particlelookup.tab", "particlebindings.tab"})
        fs::copy_file(data / table, table);
    fs::copy(data / "pscripts", "pscripts");
    // Reading the tables also loads the scripts they name, so the copies above have to be in place
    // first.
    ASSERT_EQ(particle_ReadTableFiles(), 1);
    // The building damage scripts keep their built-in ids (219..335): the
    // table's note that its ids are sparse is no fault.
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME)) << ReportCapture::Text();

    int scripts = 0;
    for (int i = 0; i < particle_GetSubScriptCount(); i++) {
        const ParticleSubScript* s = particle_GetSubScriptAt(i);
        ASSERT_NE(s, nullptr);
        if (s->id == PARTICLE_NONE) continue;
        EXPECT_TRUE(fs::exists(fs::path("pscripts") / (std::string(s->name) + ".prt"))) << s->name;
        // A failed lookup answers with the last loaded definition, so only comparing names shows
        // that this script was loaded.
        EXPECT_STREQ(pdef_FindDefinition(s->name)->name, s->name);
        scripts++;
    }
    // A floor on the count keeps the loop from passing on an empty or mostly unread table.
    EXPECT_GE(scripts, 30);

    std::vector<int> megas;
    for (const auto& row : ReadTab("particlemega.tab")) {
        if (row[0] == "Mega Particle Script ID") continue;
        int id = std::stoi(row[0]);
        megas.push_back(id);
        // Fatal, because the loop below reads through this pointer.
        ASSERT_NE(particle_GetMegaScript(id), nullptr) << id;
        int named = 0;
        for (int e = 0; e < PARTICLE_EMITTERS; e++) {
            int sub = particle_GetMegaScript(id)->emitters[e];
            if (sub == PARTICLE_NONE) continue;
            // The message adds 1 because the table's headers number the emitters from 1 while the
            // array starts at 0.
            EXPECT_NE(particle_GetSubScriptFilename(id, e), nullptr) << id << " emitter " << e + 1;
            named++;
        }
        if (id != PARTICLE_NONE) {
            EXPECT_GT(named, 0) << id;
        }
    }
    for (const auto& row : ReadTab("particlebindings.tab")) {
        if (row[0] == "Model ID") continue;
        for (int slot = 0; slot < PARTICLE_SLOTS; slot++) {
            int mega = particle_GetModelMegaScript(std::stoi(row[0]), slot);
            // A cell of 1 needs a row in the mega table as well. An empty cell would answer 0 and
            // fail here unless there were a row 0.
            EXPECT_NE(particle_GetMegaScript(mega), nullptr) << row[0] << " slot " << slot;
        }
    }
    auto spells = ReadTab(data / "Spells.tab");
    ASSERT_FALSE(spells.empty());
    const auto& head = spells[0];
    // A name that is not in the header gives head.size(), one past the last column.
    auto column = [&](const char* name) { return std::find(head.begin(), head.end(), name) - head.begin(); };
    size_t caster = column("Caster Particle Mega-script ID"), target = column("Target Particle Mega-script ID");
    ASSERT_LT(target, head.size());
    int effects = 0;
    for (size_t r = 1; r < spells.size(); r++)
        for (size_t c : {caster, target}) {
            int mega = std::stoi(spells[r][c]);
            EXPECT_NE(particle_GetMegaScript(mega), nullptr) << spells[r][1];
            // The comparison adds 1 or 0, so a spell with one real id and one for none counts
            // once.
            effects += mega != PARTICLE_NONE;
        }
    EXPECT_GE(effects, 20);
    // The building damage scripts keep their built-in ids (219..335): the
    // table's note that its ids are sparse is no fault.
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_INGAME)) << ReportCapture::Text();
}

}  // namespace
