// Object definitions: cell conversions, keyword and header reports, the
// can-build lists, the base-building flag, names and the field editor.
#include "support/tables_fixture.h"

#include <cstring>

#include "shared/core/text.h"

using namespace tabletest;

namespace {

using Row = std::vector<std::pair<std::string, std::string>>;

// Load takes rows of header and cell pairs, writes them as a table and reads it back through the
// real reader. Reports are cleared just before the read, so those a test looks at afterwards come
// from that read or from later calls. The ASSERT leaves only Load when it fails; the test itself
// carries on, and its lookups may then find null.
class ObjDefTest : public TableTest {
protected:
    void Load(const std::vector<Row>& rows) {
        Write("objdef.tab", ObjDefTable(rows));
        ClearReports();
        ASSERT_EQ(objdef_ReadFile("objdef.tab"), 1) << AllReports();
    }
};

// Speeds are scaled as they are read, here by 0.06, so a cell of 10 becomes 0.6. The fixed-point
// copies are the value times 65536, cut toward zero.
TEST_F(ObjDefTest, SpeedScaleAndFixedPointCopies) {
    Load({{{"Item ID", "1"}, {"Speed", "10"}, {"Var01", "1.5"}, {"Var02", "-0.25"}, {"Building Time", "12.9"}},
          {{"Item ID", "2"}, {"Speed", "0"}, {"Building Time", "-3.7"}},
          {{"Item ID", "3"}, {"Speed", "-10"}, {"Var03", "3.00001"}}});
    const ObjDef* a = objdef_GetObjDefByID(1);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->speed, 0.6f);
    // 0.6 * 65536 is 39321.6, and the fraction is dropped, not rounded.
    EXPECT_EQ(a->speedFixed, 39321);
    EXPECT_EQ(a->var01Fixed, 98304);
    EXPECT_EQ(a->var02Fixed, -16384);
    // Whole-number cells are cut toward zero as well: 12.9 gives 12 and -3.7 below gives -3.
    EXPECT_EQ(a->buildingTime, 12);
    const ObjDef* b = objdef_GetObjDefByID(2);
    EXPECT_EQ(b->speed, 0.0f);
    EXPECT_EQ(b->speedFixed, 0);
    EXPECT_EQ(b->buildingTime, -3);
    const ObjDef* c = objdef_GetObjDefByID(3);
    EXPECT_EQ(c->speedFixed, -39321);  // toward zero
    // 3.00001 * 65536 is about 196608.66, so the small excess over 3 is lost.
    EXPECT_EQ(c->var03Fixed, 196608);
    EXPECT_FLOAT_EQ(objdef_GetSpeedLimit(), 3.0f);
    EXPECT_FALSE(SawAnyBelow3());
}

// Without settings the scale is 0.03, half of what the other tests run with, yet the limit is
// still 3. The limit must therefore not be taken as a fixed multiple of the scale.
TEST_F(ObjDefTest, DefaultSettingsGiveTheSameSpeedLimit) {
    objdef_Init(nullptr);
    EXPECT_FLOAT_EQ(objdef_GetSpeedScale(), 0.03f);
    EXPECT_FLOAT_EQ(objdef_GetSpeedLimit(), 3.0f);
}

TEST_F(ObjDefTest, DependenciesOf383AndEmptyCellsAreZero) {
    Load({{{"Item ID", "5"},
           {"Dependency1", "383"},
           {"Dependency2", ""},
           {"Dependency3", "44"},
           {"Dependency4", "383"}}});
    const ObjDef* d = objdef_GetObjDefByID(5);
    // 383 is turned into 0 while the table is read, in each of the dependency columns tested. Only
    // the reader does this: objdef_ChangeDef stores a 383 as it is given.
    EXPECT_EQ(d->dependency1, 0);
    EXPECT_EQ(d->dependency2, 0);
    EXPECT_EQ(d->dependency3, 44);
    EXPECT_EQ(d->dependency4, 0);
}

TEST_F(ObjDefTest, TextCellsSplatNamesAndFlags) {
    // Longer than the name field, to show where the text is cut.
    std::string longName(40, 'n');
    Load({{{"Item ID", "7"},
           {"Name", longName},
           {"Base Splat Name", "nOnE"},
           {"Shadow Splat Name", "shadow_a"},
           {"Special 3 Auto cast", "1"},
           {"Immunity: Fear", "2"},
           {"No Collision", "0"},
           {"See Invisible", "1"},
           {"Special 4 Hidden", "1"},
           {"Additive base splat", "1"},
           {"CD Function", "QMConstructionLong"}}});
    const ObjDef* d = objdef_GetObjDefByID(7);
    // The field keeps 31 characters and a closing zero. A text that is too long is cut without
    // failing the read.
    EXPECT_EQ(std::string(d->name), longName.substr(0, 31));
    // "None" in any case means no splat and is stored as an empty name.
    EXPECT_STREQ(d->BaseSplatName, "");
    EXPECT_STREQ(d->ShadowSplatName, "shadow_a");
    // The same cut at a shorter length: 15 characters and a closing zero.
    EXPECT_STREQ(d->cdfunc, "QMConstructionL");
    // Five cells are not zero and give five bits. The 2 sets its bit just as a 1 would, and the 0
    // sets none. Comparing the whole word also catches a bit that should not be there.
    EXPECT_EQ(d->attrib, 0x40000u | 0x10000000u | 0x100u | 0x20u | 0x20000000u);
}

// Rows of the built-in base buildings get 0x80 after reading, others not.
TEST_F(ObjDefTest, BaseBuildingFlag) {
    std::vector<Row> rows;
    // 45 and 1227 come right after ids that have the flag, so a range drawn too wide would show.
    // No flag cells are filled in, so the whole word must be 0x80 or 0.
    for (int id : {44, 45, 61, 72, 1224, 1225, 1226, 1227}) rows.push_back({{"Item ID", std::to_string(id)}});
    Load(rows);
    for (int id : {44, 61, 72, 1224, 1225, 1226}) EXPECT_EQ(objdef_GetObjDefByID(id)->attrib, 0x80u) << id;
    for (int id : {45, 1227}) EXPECT_EQ(objdef_GetObjDefByID(id)->attrib, 0u) << id;
}

TEST_F(ObjDefTest, CanBuildListsInFileOrderAndTheirBlownWarning) {
    std::vector<Row> rows = {{{"Item ID", "10"}, {"Name", "Hall"}},
                             {{"Item ID", "11"}, {"Name", "Self"}, {"Builder Unit", "11"}},
                             {{"Item ID", "12"}, {"Name", "Orphan"}, {"Builder Unit", "99"}},
                             {{"Item ID", "13"}, {"Name", "Zero"}, {"Builder Unit", "0"}}};
    // Five units name the hall as their builder but a list holds four, so 20 to 23 are kept in
    // file order and 24 is left out with one warning.
    for (int i = 0; i < 5; i++)
        rows.push_back(
            {{"Item ID", std::to_string(20 + i)}, {"Name", "U" + std::to_string(i)}, {"Builder Unit", "10"}});
    Load(rows);
    const ObjDef* hall = objdef_GetObjDefByID(10);
    ASSERT_EQ(hall->canbuildnum, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(hall->canbuild[i]->id, 20 + i);
    EXPECT_EQ(Count("objdef_PreprocessDefs(): Canbuild list blown on object Hall"), 1);
    const ObjDef* self = objdef_GetObjDefByID(11);
    ASSERT_EQ(self->canbuildnum, 1);
    // A definition may build itself. The list holds pointers to the definitions, not ids.
    EXPECT_EQ(self->canbuild[0], self);
    EXPECT_TRUE(Saw("objdef_PreprocessDefs(): Orphan, unable to find builder (99)", ERROR_LEVEL_WARNING));
    // A 0 is looked up like any other id and reported when it is not found, so it does not mean
    // "no builder".
    EXPECT_TRUE(Saw("objdef_PreprocessDefs(): Zero, unable to find builder (0)", ERROR_LEVEL_WARNING));
}

// The first row has valid keywords in mixed case, the second has mostly unknown ones, and the
// third has one of each. An unknown keyword is reported and leaves its field at 0, and the read
// still succeeds. Row numbers in the reports count data rows from 0, so the second row is "row 1".
TEST_F(ObjDefTest, KeywordsAndTheirReports) {
    Load({{{"Item ID", "1"},
           {"Item Type Name", "building"},
           {"Race Name", "DARK ELF"},
           {"Class Name", "Harvester"},
           {"Mega Faction Name", "Vossan Quorath"},
           {"Movement Type", "air"},
           {"Rank", "Knight"},
           {"Tile set name", "Blighted"},
           {"Gblock Type Name", "weapon"}},
          {{"Item ID", "2"},
           {"Item Type Name", "Null"},
           {"Race Name", "Elfish"},
           {"Class Name", "Bard "},
           {"Mega Faction Name", "Vosen Quorath"},
           {"Movement Type", "Sea"},
           {"Rank", "General"},
           {"Tile set name", "Jungle"},
           {"Gblock Type Name", "Ghost"}},
          {{"Item ID", "3"}, {"Item Type Name", "Wall"}, {"Mega Faction Name", "None"}}});
    const ObjDef* a = objdef_GetObjDefByID(1);
    EXPECT_EQ(a->type, OBJDEF_TYPE_BUILDING);
    EXPECT_EQ(a->race, 6);
    EXPECT_EQ(a->charclass, CHARCLASS_HARVESTER);
    EXPECT_EQ(a->mega_faction, MEGAFACTION_VOSSAN_QUORATH);
    EXPECT_EQ(a->movetype, MOVETYPE_AIR);
    EXPECT_EQ(a->unit_type, UNITTYPE_KNIGHT);
    EXPECT_EQ(a->tile_set, TILESET_BLIGHTED);
    EXPECT_EQ(a->gblocktype, GBLOCK_WEAPON);
    const ObjDef* b = objdef_GetObjDefByID(2);
    EXPECT_EQ(b->mega_faction, MEGAFACTION_VOSSAN_QUORATH);  // both spellings are faction 2
    // "Null" is unknown to the reader, although objdef_ParseTypeName accepts it and also answers
    // 0.
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->race, 0);
    EXPECT_EQ(b->charclass, 0);
    // The space after "Bard" is kept and makes the class unknown, so cells are compared whole and
    // not trimmed.
    const char* expected[] = {
        "objdef_ReadFileCB(): Unknown object type Null ( Item Type Name, row 1 )",
        "objdef_ReadFileCB(): Unknown race Elfish ( Race Name, row 1 )",
        "objdef_ReadFileCB(): Unknown class Bard  ( Class Name, row 1 )",
        "objdef_ReadFileCB(): Unknown movement type Sea ( Movement Type, row 1 )",
        "objdef_ReadFileCB(): Unknown unit type General ( Rank, row 1 )",
        "objdef_ReadFileCB(): Unknown tile set Jungle ( Tile set name, row 1 )",
        "objdef_ReadFileCB(): Unknown gblock type Ghost ( Gblock Type Name, row 1 )",
        "objdef_ReadFileCB(): Unknown mega faction None ( Mega Faction Name, row 2 )",
    };
    for (const char* text : expected) EXPECT_TRUE(Saw(text, ERROR_LEVEL_ERROR)) << text;
    EXPECT_EQ(objdef_GetObjDefByID(3)->type, OBJDEF_TYPE_WALL);
    // Seven reports come from the second row and one from the third. The exact count shows that
    // valid keywords, the second faction spelling and columns left blank add none.
    EXPECT_EQ((int)Reports().size(), 8) << AllReports();
}

TEST_F(ObjDefTest, UnknownAndMissingHeadersAreReported) {
    std::vector<std::string> headers = ObjDefHeaders();
    // The erase needs the header to be in the list; if it were renamed there, find would give the
    // end, which may not be erased.
    headers.erase(std::find(headers.begin(), headers.end(), "Turn Rate"));
    headers.push_back("Colour");
    Write("objdef.tab", ObjDefTable({{{"Item ID", "4"}, {"Colour", "red"}, {"Level", "3"}}}, headers));
    ClearReports();
    // Neither header problem stops the read: the extra column is passed over, and a column that is
    // absent only costs a report.
    EXPECT_EQ(objdef_ReadFile("objdef.tab"), 1);
    EXPECT_TRUE(Saw("objdef_ReadFileCB(): Unknown Header: Colour", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(Saw("objdef_ReadFileCB(): Header Not Found: Turn Rate", ERROR_LEVEL_ERROR));
    EXPECT_EQ(objdef_GetObjDefByID(4)->level, 3);  // reading went on
}

TEST_F(ObjDefTest, SoundSetsResolveWhileReading) {
    // The sound sets must be read before the definitions, because each definition looks its set up
    // while its row is being read. The numbers 1 to 10 follow the order of the columns, so
    // checking the first and the last shows a shift in between.
    Write("soundcommandbindings.tab",
          Table(Cells("Sound Set ID|Base Filename|What|Yes|Engage|Build|Death|Ready|Special|Pissed|Extra 2|Extra 3"),
                {Cells("3|knight|1|2|3|4|5|6|7|8|9|10")}));
    ASSERT_EQ(objdef_ReadSoundSetFile("soundcommandbindings.tab"), 1);
    Load({{{"Item ID", "1"}, {"Sound Set ID", "3"}}, {{"Item ID", "2"}, {"Sound Set ID", "7"}}});
    const SoundSet* s = objdef_GetObjDefByID(1)->soundset;
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->baseName, "knight");
    EXPECT_EQ(s->what, 1);
    EXPECT_EQ(s->extra3, 10);
    // An id that matches no set leaves a null pointer, so users of a definition must expect one.
    EXPECT_EQ(objdef_GetObjDefByID(2)->soundset, nullptr);
    EXPECT_TRUE(Saw("objdef_ReadFileCB(): Unable to find Sound Set 7 for ObjDef 2", ERROR_LEVEL_WARNING));
}

// With no sound sets read at all, the same unmatched id is passed over in silence; the warning is
// given only when there are sets to search.
TEST_F(ObjDefTest, WithoutSoundSetsNothingIsReported) {
    Load({{{"Item ID", "1"}, {"Sound Set ID", "7"}}});
    EXPECT_EQ(objdef_GetObjDefByID(1)->soundset, nullptr);
    EXPECT_TRUE(Reports().empty()) << AllReports();
}

TEST_F(ObjDefTest, MissingFilesAreReportedAndFail) {
    ClearReports();
    EXPECT_EQ(objdef_ReadFile("missing.tab"), 0);
    EXPECT_TRUE(Saw("objdef_ReadFile(): Unable to open file missing.tab", ERROR_LEVEL_ERROR));
    EXPECT_EQ(objdef_ReadSoundSetFile("nosound.tab"), 0);
    EXPECT_TRUE(Saw("objdef_ReadSoundSetFile(): Unable to open file nosound.tab", ERROR_LEVEL_ERROR));
    // After a failed read the table is empty, and a lookup in it answers null.
    EXPECT_EQ(objdef_GetCount(), 0);
    EXPECT_EQ(objdef_GetObjDefByID(1), nullptr);
}

TEST_F(ObjDefTest, LookupsAndNames) {
    Load({{{"Item ID", "9"}, {"Name", "Great Hall"}}});
    // Names are matched without regard to case, and both lookups give the same definition.
    EXPECT_EQ(objdef_GetObjDefByName("great HALL"), objdef_GetObjDefByID(9));
    EXPECT_EQ(objdef_GetObjDefByName("Small Hall"), nullptr);
    EXPECT_EQ(objdef_GetObjDefByID(8), nullptr);
    // Ids far above the table and below zero are looked up like unused ones and give null, so
    // callers need not check the range first.
    EXPECT_EQ(objdef_GetObjDefByID(100000), nullptr);
    EXPECT_EQ(objdef_GetObjDefByID(-1), nullptr);
    EXPECT_STREQ(objdef_GetNameByID(9), "Great Hall");
    // An unknown id still gives printable text, never null, so the result can go straight into a
    // message.
    EXPECT_STREQ(objdef_GetNameByID(8), "Unkown ObjDef ID");
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();

    EXPECT_STREQ(objdef_GetTypeName(8), "Wall");
    EXPECT_STREQ(objdef_GetTypeName(9), "Unknown Objdef Type (9)");
    // Names and types do not convert both ways: type 8 prints as "Wall", but the parser does not
    // know that word. It answers -1 for an unknown name, since 0 is a valid answer, for "Null".
    EXPECT_EQ(objdef_ParseTypeName("wall"), -1);
    EXPECT_EQ(objdef_ParseTypeName("Prop"), -1);
    EXPECT_EQ(objdef_ParseTypeName("EFFECT"), 5);
    EXPECT_EQ(objdef_ParseTypeName("Null"), 0);
    EXPECT_STREQ(objdef_GetRaceName(0), "");
    // Race, class and faction names come from the game's text table, so they are compared with the
    // same entry and not with fixed words. Number 0 gives an empty name for races and classes, and
    // numbers outside the known ones give a text that includes the number.
    EXPECT_STREQ(objdef_GetRaceName(1), text_GetText(668));
    EXPECT_STREQ(objdef_GetRaceName(26), "Unknown Race (26)");
    EXPECT_STREQ(objdef_GetClassName(0), "");
    EXPECT_STREQ(objdef_GetClassName(16), text_GetText(714));
    EXPECT_STREQ(objdef_GetClassName(18), "Unkown Class (18)");
    EXPECT_STREQ(objdef_GetMegaFactionName(2), text_GetText(147));
    EXPECT_STREQ(objdef_GetMegaFactionName(6), "Unknown Megafaction (6)");
    EXPECT_STREQ(objdef_GetSexName(2), "Female");
    EXPECT_STREQ(objdef_GetSexName(3), "Unknown Sex (3)");
}

TEST_F(ObjDefTest, AttackTypes) {
    ClearReports();
    EXPECT_EQ(objdef_ParseAttackType(1, 2, "Poison / Disease"), ATTACKTYPE_POISON);
    EXPECT_EQ(objdef_ParseAttackType(1, 2, "slash"), ATTACKTYPE_SLASH);
    EXPECT_TRUE(Reports().empty());
    // The two numbers play no part in the match; they only tell the report where the text stood.
    EXPECT_EQ(objdef_ParseAttackType(4, 5, "Fire"), ATTACKTYPE_NONE);
    EXPECT_TRUE(Saw("objdef_ReadFileCB(): Unknown attack type Fire ( 4, 5 )", ERROR_LEVEL_ERROR));
}

TEST_F(ObjDefTest, KestNames) {
    struct Case {
        int race, charclass, sex;
        const char* name;
        const char* report;
    };
    // The name is put together from a race, a class and a sex part. The cases take the highest
    // legal race and class, 13 and 17, and then the first illegal ones, 14 and 18.
    const Case cases[] = {
        {1, 14, 1, "Kest Hum War M", nullptr},
        {13, 17, 2, "Kest Zhr Har F", nullptr},
        {6, 12, 2, "Kest Def Vrz F", nullptr},
        {14, 1, 1, "Kest Brd M", "objdef_BuildKestName(): Illegal Kest Race"},
        {1, 18, 1, "Kest Hum M", "objdef_BuildKestName(): Illegal Kest Class"},
        {2, 2, 0, "Kest Bar Qvd ", "objdef_BuildKestName(): Illegal Kest Sex"},
    };
    for (const Case& c : cases) {
        ClearReports();
        // An illegal part is left out together with its space, and the rest of the name is still
        // built. The sex comes last, so without it the name ends in the space that follows the
        // class.
        EXPECT_STREQ(objdef_BuildKestName(c.race, c.charclass, c.sex), c.name);
        if (c.report)
            EXPECT_TRUE(Saw(c.report, ERROR_LEVEL_ERROR)) << c.name;
        else
            EXPECT_TRUE(Reports().empty()) << c.name;
    }
}

TEST_F(ObjDefTest, ChangeDefEditsOneField) {
    Load({{{"Item ID", "12"}, {"Name", "Raider"}, {"Speed", "10"}, {"Hit Points", "80"}}});
    struct Case {
        const char* parameter;
        const char* value;
        const char* result;
    };
    // Each edit answers with a message that repeats the parameter as it was typed, though it is
    // matched in any case. Reals are shown with two decimals and before scaling, so a speed of 2
    // prints as 2.00. The value nearest to 1.255 lies just below it and prints as 1.25.
    const Case cases[] = {
        {"SPEED", "2", "Changing SPEED to 2.00 for ID 12"},
        {"name", "Marauder", "Changing name to Marauder for ID 12"},
        {"Level", "7", "Changing Level to 7 for ID 12"},
        {"dependency2", "383", "Changing dependency2 to 383 for ID 12"},
        {"specialMegaID[5]", "9", "Changing specialMegaID[5] to 9 for ID 12"},
        {"scale", "1.255", "Changing scale to 1.25 for ID 12"},
        {"hps", "500", "Parameter hps is no longer supported"},
        {"canbuild[2]", "3", "Changing canbuild[2] parameter is not currently supported"},
        {"colour", "red", "Unknown parameter colour"},
    };
    // The edits all go to the same definition one after another, so the checks below see their
    // combined result.
    for (const Case& c : cases) EXPECT_STREQ(objdef_ChangeDef(12, c.parameter, c.value), c.result) << c.parameter;
    const ObjDef* d = objdef_GetObjDefByID(12);
    // The new speed is scaled as it would be on reading: 2 * 0.06 = 0.12.
    EXPECT_FLOAT_EQ(d->speed, 0.12f);
    EXPECT_EQ(d->speedFixed, 39321);  // the fixed copy keeps its value
    EXPECT_STREQ(d->name, "Marauder");
    EXPECT_EQ(d->level, 7);
    EXPECT_EQ(d->dependency2, 383);  // stored as given
    EXPECT_EQ(d->specialMegaID[5], 9);
    // The retired parameter is answered with a message, but the value read from the table stays.
    EXPECT_EQ(d->hps, 80);
    EXPECT_STREQ(objdef_ChangeDef(13, "name", "x"), "Unable to find def ID 13");
    std::string longText(300, 'q');
    objdef_ChangeDef(12, "iconname", longText.c_str());
    // Text is cut to the field here too: 63 characters and a closing zero.
    EXPECT_EQ(strlen(d->iconname), 63u);
}

TEST_F(ObjDefTest, ChangeDefHelpLines) {
    EXPECT_STREQ(objdef_GetChangeDefHelp(0), "ChangeDef <id> <param> <value>");
    EXPECT_STREQ(objdef_GetChangeDefHelp(6), "dependency1,dependency2,dependency3,dependency4,builderUnit");
    EXPECT_NE(strstr(objdef_GetChangeDefHelp(1), "iconnamne"), nullptr);
    // The lines run from 0 to 6. The numbers on either side give this text and not null, so the
    // answer can always be printed.
    EXPECT_STREQ(objdef_GetChangeDefHelp(7), "bad paramstring");
    EXPECT_STREQ(objdef_GetChangeDefHelp(-1), "bad paramstring");
}

}  // namespace
