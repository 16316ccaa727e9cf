// Experience, combat level and attribute rating tables.
#include "support/tables_fixture.h"

#include <cmath>

#include "shared/core/text.h"

using namespace tabletest;

namespace {

class ExpTest : public TableTest {
protected:
    // explevel.tab with levels 0..31 of the given values, and a kill table.
    void WriteLevels(const std::vector<uint32_t>& values) {
        std::vector<std::vector<std::string>> rows;
        for (size_t l = 0; l < values.size(); l++) rows.push_back({std::to_string(l), std::to_string(values[l])});
        Write("explevel.tab", Table({"Level", "Exp"}, rows));
    }
    // Levels 0 and 1 both start at 0, and level l from 1 on starts at (l - 1) * step. With a step
    // of 100, level 2 starts at 100, level 3 at 200 and level 31 at 3000.
    static std::vector<uint32_t> Steps(uint32_t step) {
        std::vector<uint32_t> v(32);
        for (int l = 2; l < 32; l++) v[l] = v[l - 1] + step;
        return v;
    }
};

TEST_F(ExpTest, ValidationRaisesEqualLevelsOneByOne) {
    std::vector<uint32_t> v = Steps(100);
    v[5] = v[4];  // level 5 equals level 4
    v[6] = v[4];  // level 6 then is below the raised level 5
    WriteLevels(v);
    ClearReports();
    exp_ReadFile();
    // Levels 4, 5 and 6 all read 300. Level 5 is raised to 301, and level 6 is then compared with
    // that new value and becomes 302. Level 7 reads 600 and needs no change, so there are two
    // reports.
    EXPECT_EQ(exp_GetExpForLevel(5), v[4] + 1);
    EXPECT_EQ(exp_GetExpForLevel(6), v[4] + 2);
    EXPECT_EQ(exp_GetExpForLevel(7), v[7]);
    EXPECT_EQ(Count("Invalid exp level data"), 2);
    char first[200];
    // The message gives both values as they were before the raise.
    snprintf(first, sizeof first,
             "Invalid exp level data (level 5, value %u) should be greater (level 4, value %u), increasing value to %u",
             v[4], v[4], v[4] + 1);
    EXPECT_TRUE(Saw(first, ERROR_LEVEL_ASSET)) << AllReports();
    // The kill table is missing too, yet the first report comes from the validation: the levels
    // are checked before expkill.tab is opened.
    EXPECT_EQ(Reports()[0].caption, "Validate Exp Level Table");
}

TEST_F(ExpTest, MissingLevelFileRaisesLevelsToOneApart) {
    ClearReports();
    // The result is 1 even when both files are missing.
    EXPECT_EQ(exp_ReadFile(), 1);
    EXPECT_TRUE(Saw("exp_ReadFile(): Unable to open file explevel.tab", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(Saw("exp_ReadFile(): Unable to open file expkill.tab", ERROR_LEVEL_ERROR));
    EXPECT_EQ(exp_GetExpForLevel(1), 0u);
    // Without a file the levels are all 0, and the validation lifts each one above the level
    // before it, from level 2 up: 1, 2, 3 and so on to 30.
    for (int l = 2; l <= 31; l++) EXPECT_EQ(exp_GetExpForLevel(l), (uint32_t)(l - 1)) << l;
    // Every level is one point wide: the fraction and percent stay finite.
    for (uint32_t e = 0; e < 40; e++) {
        float f = exp_GetLevelFraction(e);
        EXPECT_TRUE(std::isfinite(f)) << e;
        int p = exp_GetLevelPercent(e);
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 99);
    }
    // In a one-point level the first point is also the last. It counts as the end, 1.0, and not as
    // the start, 0.0.
    EXPECT_EQ(exp_GetLevelFraction(3), 1.0f);
}

TEST_F(ExpTest, LevelLookups) {
    WriteLevels(Steps(100));
    exp_ReadFile();
    EXPECT_EQ(exp_GetLevelForExp(0), 1);
    EXPECT_EQ(exp_GetLevelForExp(99), 1);
    EXPECT_EQ(exp_GetLevelForExp(100), 2);
    EXPECT_EQ(exp_GetLevelForExp(2999), 30);
    EXPECT_EQ(exp_GetLevelForExp(4000000000u), 30);  // never 31
    EXPECT_EQ(exp_GetExpForLevel(0), 0u);
    // Level 31 cannot be reached, but it has a value because it marks the end of level 30. Level
    // 32 is out of range and gives 0.
    EXPECT_EQ(exp_GetExpForLevel(31), 3000u);
    EXPECT_EQ(exp_GetExpForLevel(32), 0u);
    // Level 3 runs from 200 up to 300, so 50 percent is 250. Above 100 percent the result stops at
    // 299, the last point still in the level, and below 0 it stops at 200. The unclamped form goes
    // on to 200 + 150 = 350.
    EXPECT_EQ(exp_GetExpAtPercent(3, 50), 250);
    EXPECT_EQ(exp_GetExpAtPercent(3, 150), 299);
    EXPECT_EQ(exp_GetExpAtPercent(3, -5), 200);
    EXPECT_EQ(exp_GetExpAtPercentUnclamped(3, 150), 350);
    // Half way from 3000 down to 0 is 1500.
    EXPECT_EQ(exp_GetExpAtPercent(31, 50), 1500);  // the level after 31 counts as 0
    EXPECT_EQ(exp_GetLevelPercent(250), 50);
    EXPECT_EQ(exp_GetLevelPercent(299), 99);
    EXPECT_EQ(exp_GetLevelPercent(5000), 99);  // beyond level 30
    EXPECT_FLOAT_EQ(exp_GetLevelFraction(200), 0.0f);
    EXPECT_FLOAT_EQ(exp_GetLevelFraction(299), 1.0f);
}

// Large experience values give percentages without overflow.
TEST_F(ExpTest, PercentOfLargeValues) {
    // Level 20 starts at 1900000000. Fifty million points into it, a multiplication by 100 gives
    // 5000000000, which no longer fits in 32 bits.
    std::vector<uint32_t> v = Steps(100000000);
    v[31] = 4000000000u;
    WriteLevels(v);
    exp_ReadFile();
    EXPECT_EQ(exp_GetLevelPercent(v[20] + 50000000), 50);
    // Level 30 runs from 2900000000 to 4000000000. The value lies 1050000000 into a width of
    // 1100000000, which is 95.45 percent, cut to 95.
    EXPECT_EQ(exp_GetLevelPercent(3950000000u), 95);
    EXPECT_EQ(exp_GetLevelForExp(3950000000u), 30);
    EXPECT_FLOAT_EQ(exp_GetLevelFraction(v[20]), 0.0f);
}

TEST_F(ExpTest, KillExperienceAndFactor) {
    WriteLevels(Steps(100));
    // One kill table covers an unknown column, levels above and below the range, and a last row
    // that has only its level cell.
    Write("expkill.tab", Table({"Level", "Exp Unit", "Exp Knight", "Exp Kest", "Exp Monster", "Exp Dragon"},
                               {{"4", "25", "50", "75", "10", "1"},
                                {"40", "1", "1", "1", "1", "1"},
                                {"-1", "9", "9", "9", "9", "9"},
                                {"5"}}));
    ClearReports();
    exp_ReadFile();
    EXPECT_TRUE(Saw("exp_KillTableCB(): Unknown Header: Exp Dragon", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(Saw("Level out of range (40), disregarding entry", ERROR_LEVEL_WARNING));
    EXPECT_TRUE(Saw("Level out of range (-1), disregarding entry", ERROR_LEVEL_WARNING));
    EXPECT_EQ(Reports().back().caption, "Read Exp Level Data");
    EXPECT_EQ(exp_GetKillExp(4, UNITTYPE_TROOP), 25);
    // The nines come from the row for level -1: that row was disregarded, but its values stayed
    // with the reader.
    EXPECT_EQ(exp_GetKillTableValue(5, UNITTYPE_KNIGHT), 9u);  // the row repeats the last values read
    exp_SetExpFactor(1.5f);
    // 25 * 1.5 is 37.5 and 75 * 1.5 is 112.5; the fraction is cut off, not rounded.
    EXPECT_EQ(exp_GetKillExp(4, UNITTYPE_TROOP), 37);
    EXPECT_EQ(exp_GetKillExp(4, UNITTYPE_KEST), 112);
    // The factor is held between 0.1 and 10.
    exp_SetExpFactor(0.01f);
    EXPECT_FLOAT_EQ(exp_GetExpFactor(), 0.1f);
    exp_SetExpFactor(25.0f);
    EXPECT_FLOAT_EQ(exp_GetExpFactor(), 10.0f);
    // NaN compares false with both limits, so it needs care of its own; it ends at the lower
    // limit.
    exp_SetExpFactor(NAN);
    EXPECT_FLOAT_EQ(exp_GetExpFactor(), 0.1f);
    ClearReports();
    // A level or unit type outside the table gives no experience and a warning, so a caller can
    // add the result without a check.
    EXPECT_EQ(exp_GetKillExp(31, 1), 0);
    EXPECT_TRUE(Saw("Level out of range", ERROR_LEVEL_WARNING));
    EXPECT_EQ(Reports().back().caption, "Get Kill Exp");
    EXPECT_EQ(exp_GetKillExp(3, 5), 0);
    EXPECT_TRUE(Saw("Unknown unit type", ERROR_LEVEL_WARNING));
}

class CombatTablesTest : public TableTest {};

TEST_F(CombatTablesTest, LevelRows) {
    // Level 31 is one past the last row that is kept, and the rows after the first are shorter
    // than the header.
    Write("level.tab",
          Table({"Level", "Hit Points", "Mana", "Stamina", "Armour"},
                {{"0", "1.0", "1.0", "1.0", "x"}, {"30", "4.5", "3.25", "2"}, {"31", "9", "9", "9"}, {"2", "1.5"}}));
    ClearReports();
    EXPECT_EQ(combattables_ReadFile(), 1);
    EXPECT_TRUE(Saw("combattables_ReadLevelTableCB(): Unknown Header: Armour", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(Saw("Level out of range (31), disregarding entry", ERROR_LEVEL_WARNING));
    ASSERT_NE(combattables_GetLevel(30), nullptr);
    EXPECT_FLOAT_EQ(combattables_GetLevel(30)->hitPoints, 4.5f);
    EXPECT_FLOAT_EQ(combattables_GetLevel(30)->mana, 3.25f);
    // Row 2 keeps the values of the row before where its cells are missing.
    EXPECT_FLOAT_EQ(combattables_GetLevel(2)->hitPoints, 1.5f);
    // The 9 was read for level 31. That row was refused, but its values stayed with the reader and
    // filled the missing cells of level 2.
    EXPECT_FLOAT_EQ(combattables_GetLevel(2)->mana, 9.0f);
    // Level 1 has no row in the file and stays zero, while a level above 30 has no entry at all
    // and gives null.
    EXPECT_EQ(combattables_GetLevel(1)->hitPoints, 0.0f);
    EXPECT_EQ(combattables_GetLevel(31), nullptr);
    // Index 0 is neutral and gives 1.0 even though level 3 has no row; an index past the last
    // column gives 0.
    EXPECT_EQ(combattables_GetLevelFactor(3, 0), 1.0f);
    EXPECT_EQ(combattables_GetLevelFactor(3, 4), 0.0f);
    EXPECT_EQ(combattables_GetLevelModifier(3, 2), 0.0f);
    // No class table is loaded at start-up.
    EXPECT_EQ(combattables_GetClassFactor(14, 0), 0.0f);
    EXPECT_EQ(combattables_GetClassModifier(14, 1), 0.0f);
}

TEST_F(CombatTablesTest, MissingLevelFileLeavesZeros) {
    ClearReports();
    EXPECT_EQ(combattables_ReadFile(), 1);
    EXPECT_TRUE(Saw("combattables_ReadFile(): Unable to open file level.tab", ERROR_LEVEL_ERROR));
    EXPECT_EQ(combattables_GetLevel(5)->hitPoints, 0.0f);
}

TEST_F(CombatTablesTest, ClassTableReader) {
    // The class name is matched in lower case too. Sie is no known class, which sends the second
    // row to the class read before it.
    Write("classes.tab", Table(Cells("Class|Hit Points|Mana|1HS|Ranged|Slashing AF|Crushing AF|Piercing AF|"
                                     "Elemental AF|Magical AF|Poi/Dis AF"),
                               {Cells("war|1.2|0.5|1.5|0.75|11|12|13|14|15|16"), Cells("Sie|2|2|2|2|2|2|2|2|2|2")}));
    ClearReports();
    EXPECT_EQ(combattables_ReadClassFile("classes.tab"), 1);
    EXPECT_TRUE(Saw("combattables_ReadClassTableCB(): Unknown class type Sie ( Class, row 1 )", ERROR_LEVEL_ERROR));
    // The unknown class keeps the previous class: row 1 overwrote Warrior.
    EXPECT_FLOAT_EQ(combattables_GetClassFactor(14, 1), 2.0f);
    // Index 0 is neutral once the class table has been read. With no table loaded, the test above
    // gets 0.0 from the same call.
    EXPECT_FLOAT_EQ(combattables_GetClassFactor(14, 0), 1.0f);
    EXPECT_FLOAT_EQ(combattables_GetClassFactor(14, 8), 0.0f);
    // combattables_SetClassRow stores a finished row without a file, so every cell can be given
    // its own value.
    CombatClass row = {};
    row.charclass = 17;
    row.weaponFactor[6] = 0.75f;
    // The six cells get 11 to 16, all different, so that a mixed-up order shows in the results.
    for (int i = 0; i < 6; i++) row.armorModifier[i] = 11.0f + (float)i;
    combattables_SetClassRow(&row);
    EXPECT_FLOAT_EQ(combattables_GetClassFactor(17, WEAPON_RANGED), 0.75f);
    // Kinds 1..6 (pierce, slash, crush, magical, elemental, poison) read
    // the slashing, crushing, piercing, elemental, magical, poison order.
    const float expected[7] = {0, 13, 11, 12, 15, 14, 16};
    // Traced for kind 1, pierce: the piercing cell is armorModifier[2], which holds 13. Magical,
    // kind 4, is armorModifier[4] with 15, and elemental, kind 5, is armorModifier[3] with 14.
    for (int kind = 1; kind <= 6; kind++) EXPECT_FLOAT_EQ(combattables_GetClassModifier(17, kind), expected[kind]);
    EXPECT_FLOAT_EQ(combattables_GetClassModifier(17, 7), 0.0f);
    ClearReports();
    // Class 17 was accepted above, and 18 is the first that is refused.
    row.charclass = 18;
    combattables_SetClassRow(&row);
    EXPECT_TRUE(Saw("Class out of range (18), disregarding entry", ERROR_LEVEL_WARNING));
    EXPECT_EQ(Reports().back().caption, "Read Combat Class Data");
}

class AttribTest : public TableTest {
protected:
    // Each string is one row, its cells parted by a bar in the order of the header below.
    void WriteRatings(const std::vector<std::string>& rows) {
        std::vector<std::vector<std::string>> cells;
        for (const std::string& r : rows) cells.push_back(Cells(r));
        Write(
            "attribvalues.tab",
            Table(Cells("Attrib value ID|Attrib value Name|Attack Value|Defense Value|Move speed Value|Red|Green|Blue"),
                  cells));
    }
};

TEST_F(AttribTest, RatingsByThreshold) {
    WriteRatings(
        {"1|poor|5|3|10|255|0|0", "2|Fair|10|6|15|0|255|0", "3|GOOD|20|9|20|0|0|255", "4|Superb|99|99|99|1|2|3"});
    ClearReports();
    EXPECT_EQ(attrib_ReadFile(), 1);
    // The name cell picks the text, whatever its case: poor gives 849 and GOOD gives 851. Superb
    // is no known name and ends at the unknown text.
    EXPECT_STREQ(attrib_GetRatingName(1), text_GetText(849));
    EXPECT_STREQ(attrib_GetRatingName(3), text_GetText(851));
    EXPECT_STREQ(attrib_GetRatingName(4), "Unknown TextID!");
    // Rating names count from 1 to 4, and anything else gives a question mark. attrib_GetRating
    // below counts its rows from 0, so its row 1 is the Fair one.
    EXPECT_STREQ(attrib_GetRatingName(5), "?");
    EXPECT_STREQ(attrib_GetRatingName(0), "?");
    // The speed in the file is scaled by 0.06 when it is read: 15 becomes 0.9.
    EXPECT_FLOAT_EQ(attrib_GetRating(1)->moveSpeed, 15 * 0.06f);
    // Red, green and blue are packed as 0xRRGGBB, so 1, 2, 3 gives 0x010203.
    EXPECT_EQ(attrib_GetRating(0)->color, 0xFF0000u);
    EXPECT_EQ(attrib_GetRating(3)->color, 0x010203u);
    struct Case {
        float value;
        int kind;
        int rating;
    };
    // A value gets the first rating whose threshold lies above it. Attack 4.9 is below 5 and rates
    // 1; 5.0 is not below 5 but is below 10 and rates 2. Past the third threshold the rating is 4,
    // and so it is for the kinds 0 and 4, which have no column. The speed threshold is 10 * 0.06 =
    // 0.6.
    const Case cases[] = {
        {4.9f, ATTRIB_ATTACK, 1},
        {5.0f, ATTRIB_ATTACK, 2},
        {19.0f, ATTRIB_ATTACK, 3},
        {500.0f, ATTRIB_ATTACK, 4},
        {6.0f, ATTRIB_DEFENSE, 3},
        {0.59f, ATTRIB_MOVESPEED, 1},
        {0.6f, ATTRIB_MOVESPEED, 2},
        {0.0f, 4, 4},
        {0.0f, 0, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(attrib_GetRatingIndex(c.value, c.kind), c.rating) << c.value << " " << c.kind;
    uint32_t color = 0;
    EXPECT_STREQ(attrib_GetRatingText(7.0f, ATTRIB_ATTACK, &color), attrib_GetRatingName(2));
    // The colour handed out has full alpha on top of the stored 0x00FF00.
    EXPECT_EQ(color, 0xFF00FF00u);
    EXPECT_STREQ(attrib_GetRatingRow(7.0f, ATTRIB_ATTACK), attrib_GetRatingName(2));
    // The result is a code, not a sign: 1 for a rise, 2 for a fall and 0 for no change. The colour
    // lookup below takes this code.
    EXPECT_EQ(attrib_GetChangeSign(-3), 2);
    EXPECT_EQ(attrib_GetChangeSign(0), 0);
    EXPECT_EQ(attrib_GetChangeSign(4), 1);
    EXPECT_EQ(attrib_GetChangeColor(2), 0xFFFF0000u);
    EXPECT_EQ(attrib_GetChangeColor(0), 0xFF4A4343u);
    EXPECT_EQ(attrib_GetChangeColor(1), 0xFF0000FFu);
}

// Rows past the fourth are reported and left out; the four stay as read.
TEST_F(AttribTest, FifthRowIsIgnoredWithAWarning) {
    // Rows 5 and 6 repeat the name of row 4 but differ in their numbers, so a value that slipped
    // into the fourth row would show below.
    WriteRatings({"1|Poor|1|1|1|1|0|0", "2|Fair|2|2|2|2|0|0", "3|Good|3|3|3|3|0|0", "4|Great|4|4|4|4|0|0",
                  "5|Great|50|50|50|5|0|0", "6|Great|60|60|60|6|0|0"});
    ClearReports();
    EXPECT_EQ(attrib_ReadFile(), 1);
    EXPECT_EQ(Count("ignored, the rating table holds 4 rows"), 2);
    // The report counts rows from 0, so row 4 is the fifth line of data.
    EXPECT_TRUE(Saw("attrib_ReadTableCB(): Row 4 ignored, the rating table holds 4 rows", ERROR_LEVEL_WARNING));
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(attrib_GetRating(i)->id, i + 1);
        EXPECT_FLOAT_EQ(attrib_GetRating(i)->attack, (float)(i + 1));
        // Only red is set, to the row's ID, and red sits in bits 16 to 23.
        EXPECT_EQ(attrib_GetRating(i)->color, (uint32_t)(i + 1) << 16);
    }
    EXPECT_EQ(attrib_GetRating(4), nullptr);
}

TEST_F(AttribTest, MissingFileRatesEverythingFourth) {
    ClearReports();
    EXPECT_EQ(attrib_ReadFile(), 1);
    EXPECT_TRUE(Saw("attrib_ReadFile(): Unable to open file attribvalues.tab", ERROR_LEVEL_ERROR));
    // All thresholds are 0 without a file. 0.0 is not below any of them and falls through to 4,
    // while -1.0 is below the first and rates 1.
    EXPECT_EQ(attrib_GetRatingIndex(0.0f, ATTRIB_ATTACK), 4);
    EXPECT_EQ(attrib_GetRatingIndex(-1.0f, ATTRIB_ATTACK), 1);
}

}  // namespace
