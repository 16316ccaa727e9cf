// The mission scripts' texts: lines for conditions and actions, the
// catalogue's counts and names, and the checked formatter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/scripttext.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"
#include "support/file_bytes.h"
#include "support/objects_fixture.h"

namespace {
using namespace objtest;

// Fixture for tests that compare generated lines with real wording: it adds the demo text table to
// the ObjectsTest setup, so a line can be checked against a literal or against text_GetText.
class ScriptTextTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // A failed load is fatal here, so gtest skips the test body but still runs TearDown.
        ASSERT_TRUE(testsupport::LoadDemoTexts());
    }
    void TearDown() override {
        // Teardown runs in reverse order of SetUp: the texts go first, then the base fixture they
        // were loaded on top of.
        text_Shutdown();
        ObjectsTest::TearDown();
    }
};

TEST_F(ScriptTextTest, ConditionLinesAndTheirJoins) {
    // The arguments are kind, form, three values, then flags. Here the values are 2 and 5, and the
    // negate flag turns "5 units or more" into "less than 5 units".
    ScriptCondition c = scriptbin_Condition(1, 3, 2, 5, 0, SCRIPT_COND_NEGATE | SCRIPT_COND_OR);
    EXPECT_EQ(std::string(filter_CreateFilterString(&c, 0)),
              std::string("Team 2 has less than 5 units ") + text_GetText(1047));
    // A second argument of 1 drops the join word together with the space before it; 0 appends
    // both.
    EXPECT_STREQ(filter_CreateFilterString(&c, 1), "Team 2 has less than 5 units");
    ScriptCondition plain = scriptbin_Condition(1, 3, 2, 5, 0, 0),
                    xorJoin = scriptbin_Condition(1, 3, 2, 5, 0, SCRIPT_COND_XOR);
    // With no join flag set the line still ends in a join, text 1048.
    EXPECT_EQ(std::string(filter_CreateFilterString(&plain, 0)),
              std::string("Team 2 has 5 units or more ") + text_GetText(1048));
    EXPECT_EQ(std::string(filter_CreateFilterString(&xorJoin, 0)),
              std::string("Team 2 has 5 units or more ") + text_GetText(1049));
    // The timer: 125 seconds fill the marker as minutes, a colon and two digits.
    ScriptCondition timer = scriptbin_Condition(8, 1, 125, 0, 0, SCRIPT_COND_NEGATE);
    std::string line = filter_CreateFilterString(&timer, 1);
    // 125 seconds is 2 * 60 + 5, and the 5 is padded to "05". Only this part is searched for, so
    // the wording around it may vary.
    EXPECT_NE(line.find("2:05"), std::string::npos) << line;
    // Each row runs with the values 7, 9 and 0, which is where the 7 and 9 in the expected lines
    // come from. Form 0 differs by kind: 2.0 has a null text, while 8.0 counts as unknown. A bad
    // form and a bad kind, negative included, get different fallback texts.
    struct Case {
        int kind, form;
        const char* text;
    } cases[] = {
        {2, 0, "Subtype Null"},
        {8, 0, "Unknown Subcondition"},
        {1, 40, "Unknown Subcondition"},
        {9, 1, "Unknown Condition"},
        {-1, 1, "Unknown Condition"},
        {6, 2, "Script 7 has been executed"},
        {2, 4, "Group 7 has 9 or more members"},
    };
    for (const Case& k : cases) {
        ScriptCondition x = scriptbin_Condition(k.kind, k.form, 7, 9, 0, 0);
        EXPECT_STREQ(filter_CreateFilterString(&x, 1), k.text) << k.kind << "." << k.form;
    }
}

TEST_F(ScriptTextTest, ActionLines) {
    // Zero values can drop or switch a clause. In 3.4 a third value of 90 adds "and face 90" and 0
    // leaves it out. In 8.3 a nonzero third value names the group even though team 2 is also
    // given; with 0 the team is named, and with both zero the "for" part disappears.
    struct Case {
        ScriptAction a;
        std::string text;
    } cases[] = {
        {scriptbin_Action(3, 4, 4, 12, 0), "Move group 4 to marker 12"},
        {scriptbin_Action(3, 4, 4, 12, 90), "Move group 4 to marker 12 and face 90"},
        {scriptbin_Action(2, 6, 1, 2, 5), "Set Team 1 vs Team 2 to Unknown (5)"},
        {scriptbin_Action(8, 3, 3, 2, 6), "Set Pad 3 to Exit for Group 6"},
        {scriptbin_Action(8, 3, 3, 2, 0), "Set Pad 3 to Exit for Team 2"},
        {scriptbin_Action(8, 3, 3, 0, 0), "Set Pad 3 to Exit"},
        {scriptbin_Action(4, 11, 5, 8), "Unit 5 to to build unit type 8"},
        {scriptbin_Action(3, 14, 5), "All buldings in group 5 stop building"},
        {scriptbin_Action(1, 0, 2, 40), "Team 2 wins: string ID 40"},
        {scriptbin_Action(2, 40), "script_CreateActionString(): Unknown"},
        {scriptbin_Action(11, 0), text_GetText(537)},
        {scriptbin_Action(15, 1), text_GetText(559)},
        {scriptbin_Action(4, 38, 77), "Exit unit 77"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(script_CreateActionString(&c.a)), c.text) << c.a.kind << "." << c.a.form;
    // The bare name of 11.0 is "Null", although the full line for the same action is text 537.
    EXPECT_STREQ(script_GetSubActionName(11, 0), "Null");
    EXPECT_STREQ(script_GetUpgradeName(987654), "Unknown Equipment (987654)");
    EXPECT_STREQ(script_GetRelationName(5), "Unknown (5)");
}

TEST_F(ScriptTextTest, CatalogueCountsNamesAndDescriptors) {
    // Indexed by kind. A count includes form 0, so kind 3 with 11 has named forms 1 to 10, and
    // 3.11 is the first one outside.
    const int conditionForms[10] = {0, 13, 6, 11, 7, 2, 3, 6, 2, 0};
    for (int k = 0; k < 10; k++) EXPECT_EQ(filter_GetSubFilterCount(k), conditionForms[k]) << k;
    // A count of 0 doesn't mean that no line exists: kinds 1 and 15 have 0 here, yet ActionLines
    // gets lines for 1.0 and 15.1.
    const int actionForms[16] = {0, 0, 19, 25, 39, 3, 6, 12, 5, 3, 4, 24, 7, 2, 6, 0};
    for (int k = 0; k < 16; k++) EXPECT_EQ(script_GetSubActionCount(k), actionForms[k]) << k;
    // Every form the counts offer has a name of its own.
    for (int k = 1; k <= 8; k++)
        for (int f = 1; f < filter_GetSubFilterCount(k); f++)
            EXPECT_EQ(std::string(filter_GetSubFilterName(k, f)).rfind("Unknown", 0), std::string::npos)
                << k << "." << f;
    // rfind with position 0 matches only at the very start, so npos means the name doesn't begin
    // with "Unknown".
    for (int k = 2; k <= 14; k++)
        for (int f = 1; f < script_GetSubActionCount(k); f++)
            EXPECT_EQ(std::string(script_GetSubActionName(k, f)).rfind("Unknown", 0), std::string::npos)
                << k << "." << f;
    EXPECT_STREQ(filter_GetSubFilterName(3, 11), "Unknown Subcondition (3, 11)");
    ScriptParamDesc d[4];
    script_GetSubActionParams(2, 5, d);
    EXPECT_EQ(d[0].kind, 4);
    EXPECT_EQ(d[1].kind, 5);
    EXPECT_EQ(d[1].limit, 2);
    EXPECT_EQ(d[2].kind, 2);
    EXPECT_EQ(d[2].limit, 4);
    EXPECT_EQ(d[3].kind, 3);
    filter_GetSubFilterParams(1, 3, d);
    EXPECT_STREQ(d[1].label, "X");
    // Empty slots keep their place: the fourth descriptor is filled though the two before it are
    // 0, so a reader must not stop at the first 0.
    script_GetSubActionParams(12, 2, d);  // 17:1268, none, none, 19:1745
    EXPECT_EQ(d[0].kind, 17);
    EXPECT_EQ(d[1].kind, 0);
    EXPECT_EQ(d[2].kind, 0);
    EXPECT_EQ(d[3].kind, 19);
    // The array still holds 17 and 19 from the call before, so four zeros prove that an unknown
    // form clears every slot.
    script_GetSubActionParams(3, 99, d);
    for (const ScriptParamDesc& x : d) EXPECT_EQ(x.kind, 0);
}

TEST_F(ScriptTextTest, TheFormatterChecksEachConversion) {
    // The first member is the type tag: 0 for a number, 1 for a string.
    ScriptTextValue number{0, 42, nullptr}, name{1, 0, "Kest"};
    // A conversion is filled only if a value is left and its type fits; otherwise it is copied to
    // the output as written. Unsupported conversions stay as they are even when values are
    // available, and so does a lone percent sign at the end.
    struct Case {
        const char* format;
        ScriptTextValue values[2];
        int count;
        const char* out;
    } cases[] = {
        {"%s has %i", {name, number}, 2, "Kest has 42"},
        {"%s has %i", {number, name}, 2, "%s has %i"},  // types swapped: nothing is read
        {"%i and %i", {number}, 1, "42 and %i"},        // too few values
        {"%02i%%", {{0, 5, nullptr}}, 1, "05%"},
        {"%n %p %x", {number, number}, 2, "%n %p %x"},
        {"tail %", {}, 0, "tail %"},
    };
    for (const Case& c : cases) {
        char out[64];
        scripttext_Fill(out, sizeof out, c.format, c.values, c.count);
        EXPECT_STREQ(out, c.out) << c.format;
    }
    // "Kest!" needs five characters and a terminator, so it fills the six bytes exactly; an
    // off-by-one in the size check would lose the "!".
    char small[6];
    scripttext_Fill(small, sizeof small, "%s!", &name, 1);
    EXPECT_STREQ(small, "Kest!");
}

// The demo text table's form texts are filled the way their forms fill them:
// no conversion or marker is left over, whatever the arguments (zero and not,
// as some forms choose their text by them), negated or not.
TEST_F(ScriptTextTest, EveryFormOfTheDemoTableFillsAllItsConversions) {
    // The sets cover the second and third values both nonzero, both zero, and each zero alone. The
    // first and fourth are nonzero throughout.
    const int32_t argSets[4][4] = {{1, 2, 3, 4}, {1, 0, 0, 4}, {1, 2, 0, 4}, {1, 0, 3, 4}};
    for (int k = 1; k <= 8; k++)
        for (int f = 1; f < filter_GetSubFilterCount(k); f++)
            for (uint32_t flags : {0u, (uint32_t)SCRIPT_COND_NEGATE})
                for (const auto& a : argSets) {
                    // Conditions take three values, so the fourth of each set matters only to the
                    // actions below.
                    ScriptCondition c = scriptbin_Condition(k, f, a[0], a[1], a[2], flags);
                    std::string line = filter_CreateFilterString(&c, 1);
                    // A percent sign printed on purpose through "%%" would fail here too, so the
                    // check relies on the demo texts producing none.
                    EXPECT_EQ(line.find('%'), std::string::npos) << k << "." << f << " flags " << flags << ": " << line;
                }
    // Unlike the condition loop this one starts at form 0, so the null forms' lines are checked as
    // well.
    for (int k = 2; k <= 14; k++)
        for (int f = 0; f < script_GetSubActionCount(k); f++)
            for (const auto& a : argSets) {
                ScriptAction x = scriptbin_Action(k, f, a[0], a[1], a[2], a[3]);
                std::string line = script_CreateActionString(&x);
                EXPECT_EQ(line.find('%'), std::string::npos) << k << "." << f << ": " << line;
            }
    // Joins: or (bit 1), exclusive or (bit 2), and (neither).
    EXPECT_STREQ(text_GetText(1047), "or");
    EXPECT_STREQ(text_GetText(1048), "and");
    // Text 553 is filled like printf by 4.30 and by markers by 11.17.
    ScriptAction byPrintf = scriptbin_Action(4, 30, 7, 3), byMarkers = scriptbin_Action(11, 17, 7, 3);
    // Both ways of filling must give the same line from the same values, 7 and 3.
    EXPECT_STREQ(script_CreateActionString(&byPrintf), "Unit 7 equipment set 1: 3");
    EXPECT_STREQ(script_CreateActionString(&byMarkers), "Unit 7 equipment set 1: 3");
}

}  // namespace
