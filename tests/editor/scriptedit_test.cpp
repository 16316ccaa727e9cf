// The mission script editor: the editor's lines for conditions and actions
// (with labels a test names, and with texts that ask for the wrong values),
// the script table's cut, paste and moves with their renumbering, the
// parameter controls, and the export read back by the game's record and
// link checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/export.h"
#include "editor/objtype.h"
#include "editor/scriptedit.h"
#include "editor/scripttextedit.h"
#include "editor/soundlist.h"
#include "editor/stringtable.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "game/play/bmsformat.h"
#include "game/play/bmssave.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"
#include "shared/core/binfile.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "support/bms_fixture.h"
#include "support/demo_texts.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

// Labels that say what they name, so a line shows which label filled it.
const char* Team(int n) { return str_Format("T%d", n); }
// Like the helpers below, this returns its own static buffer. One line can therefore hold a Team
// and a Team2 label at once ("T3 has not been attacked by team T'5"), but a second call to the
// same helper overwrites the first result.
const char* Team2(int n) {
    static char b[16];
    snprintf(b, sizeof b, "T'%d", n);
    return b;
}
const char* Group(int n) {
    static char b[16];
    snprintf(b, sizeof b, "G%d", n);
    return b;
}
const char* Group2(int n) {
    static char b[16];
    snprintf(b, sizeof b, "G'%d", n);
    return b;
}
const char* Unit(int n) {
    static char b[16];
    snprintf(b, sizeof b, "U%d", n);
    return b;
}
const char* Script(int n) {
    static char b[16];
    snprintf(b, sizeof b, "S%d", n);
    return b;
}
// Knows id 7 alone. Any other id gives null, which is how a case reaches the text for a string
// that is gone: id 8 prints as "Message box 8 to all players".
const char* String(int n) { return n == 7 ? "Welcome" : nullptr; }
const char* Cinematic(int n) {
    static char b[16];
    snprintf(b, sizeof b, "C%d", n);
    return b;
}
// Null for every id but 3, so that id 99 leads to "Unknown Sound ID".
const char* Sound(int n) { return n == 3 ? "horn" : nullptr; }
// Filled by position, and the nine functions share one signature, so the compiler would not notice
// two swapped entries. The prime in T'5 and G'2 is what shows such a swap.
const ScriptTextLabels kLabels = {Team, Team2, Group, Group2, Unit, Script, String, Cinematic, Sound};

// Takes the expected words from the loaded table, so the cases built with it depend on text ids
// and not on the wording. The copy does not rely on how long the table's own pointer stays good.
std::string Text(int id) { return text_GetText(id); }

// Tests of the line builders alone. They pass their own labels, so no script table has to be set
// up.
class ScriptTextEditTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no line is compared against a
    // table that did not load.
    void SetUp() override { ASSERT_TRUE(testsupport::LoadDemoTexts()); }
};

// One row for both builders: condition picks which one runs. p4 reaches actions alone, and
// shortForm reaches conditions alone.
struct LineCase {
    const char* what;
    bool condition;
    int32_t kind, form;
    uint32_t flags;
    int32_t p1, p2, p3, p4;
    int shortForm;
    std::string expected;
};

TEST_F(ScriptTextEditTest, LinesNameWhatTheMapNames) {
    const std::string space = " ";
    // Flag 0x1 picks the first text of a pair: kind 1, form 12 with a value of 4 reads "less than
    // 4" with it and "4 or more" without. Flags 0x2 and 0x4 change the joining word at the end,
    // which the short form leaves off. Times are given in seconds: 125 reads 2:05 and 61 reads
    // 1:01.
    const LineCase cases[] = {
        {"exited units in a group, long form", true, 1, 12, 0x1, 2, 4, 9, 0, 0,
         "Team T2 has less than 4 units exited and in group G9 " + Text(1048)},
        {"the other text of the pair", true, 1, 12, 0, 2, 4, 9, 0, 1,
         "Team T2 has 4 or more units exited and in group G9"},
        {"a kind above 8", true, 9, 1, 0, 0, 0, 0, 0, 0, "Unknown Condition " + Text(1048)},
        {"a kind above 8, short", true, 9, 1, 0, 0, 0, 0, 0, 1, "Unknown Condition"},
        {"the or suffix", true, 0, 0, 0x2, 0, 0, 0, 0, 0, Text(1050) + space + Text(1047)},
        {"the xor suffix", true, 2, 0, 0x4, 0, 0, 0, 0, 0, "Subtype Null " + Text(1049)},
        {"a form not listed", true, 8, 2, 0, 0, 0, 0, 0, 1, "Unknown Subcondition"},
        {"a clock", true, 8, 1, 0, 125, 0, 0, 0, 1, "The countdown is at 2:05 or less"},
        {"two teams", true, 1, 8, 0x1, 3, 5, 0, 0, 1, "T3 has not been attacked by team T'5"},
        {"a script", true, 6, 1, 0, 4, 0, 0, 0, 1, "S4 has been triggered"},
        {"no marker, two values", false, 3, 4, 0, 1, 12, 0, 0, 0, "G1 gets U12"},
        {"a third value", false, 3, 4, 0, 1, 12, 5, 0, 0, "G1 gets U12 of 5"},
        {"two groups", false, 8, 3, 0, 1, 0, 2, 0, 0, "Set pad group G1 to exit for group G'2"},
        {"the unit the game makes", false, 4, 9, 0, 65001, 0, 0, 0, 0,
         "Issue Cancel Action command to unit Unit 65001"},
        {"a unit of the map", false, 4, 9, 0, 17, 0, 0, 0, 0, "Issue Cancel Action command to unit U17"},
        {"a sound no entry has", false, 10, 1, 0, 99, 0, 0, 0, 0, "Play voice \"Unknown Sound ID\""},
        {"a sound of the list", false, 10, 1, 0, 3, 0, 0, 0, 0, "Play voice \"horn\""},
        {"a cinematic", false, 11, 1, 0, 2, 0, 0, 0, 0, "Start cinematic \"C2\""},
        {"a string and a team", false, 1, 0, 0, 1, 7, 0, 0, 0, "Team T1 wins: Welcome"},
        {"a string that is gone", false, 7, 1, 0, 8, 0, 0, 0, 0, "Message box 8 to all players"},
        {"silent kill", false, 2, 1, 0, 3, 1, 0, 0, 0, "Kill team T3 (silent)"},
        {"a wait", false, 13, 1, 0, 61, 0, 0, 0, 0, "Wait 1:01"},
        {"a colour with a number", false, 2, 9, 0, 2, 6, 0, 0, 0, "Set Team T2 color to index 6"},
        {"team action form 0", false, 2, 0, 0, 0, 0, 0, 0, 0, "script_CreateActionString(): Unknown"},
        {"cinematic action form 13", false, 11, 13, 0, 0, 0, 0, 0, 0, "script_CreateActionString(): Unknown"},
        {"a kind above 14", false, 15, 1, 0, 0, 0, 0, 0, 0, Text(559)},
    };
    // The checks do not stop the loop, so one run reports every row that differs, each under its
    // own description.
    for (const LineCase& c : cases) {
        std::string line;
        if (c.condition) {
            ScriptCondition r = scriptbin_Condition(c.kind, c.form, c.p1, c.p2, c.p3, c.flags);
            // The flags come after three parameters here but after four in the action call below,
            // so the two calls cannot be copied from one another.
            line = filter_CreateFilterString(&r, c.shortForm, &kLabels);
        } else {
            ScriptAction r = scriptbin_Action(c.kind, c.form, c.p1, c.p2, c.p3, c.p4, c.flags);
            line = script_CreateActionString(&r, &kLabels);
        }
        EXPECT_EQ(line, c.expected) << c.what;
    }
}

TEST_F(ScriptTextEditTest, LinesAreCutToTheBuffer) {
    // The labels not set here stay null, so the condition used has to be one that names a team and
    // nothing else.
    ScriptTextLabels longNames{};
    longNames.team = [](int) -> const char* {
        static char b[400];
        // A label of 399 characters and its terminator, long enough on its own to push the line
        // past the buffer.
        memset(b, 'x', sizeof b - 1);
        b[sizeof b - 1] = 0;
        return b;
    };
    ScriptCondition c = scriptbin_Condition(1, 1, 2);
    // Exactly one less than the size: the line fills the buffer, and the last byte is left for the
    // terminator.
    EXPECT_EQ(strlen(filter_CreateFilterString(&c, 0, &longNames)), (size_t)SCRIPTTEXT_LINE_SIZE - 1);
}

// Texts are data: one that asks for values it is not given, or of another
// type, prints its conversions as they stand.
TEST_F(ScriptTextEditTest, TextsWithUnexpectedConversionsPrintAsTheyStand) {
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(ORU_SOURCE_DIR "/data/globaltext.txt");
    std::string table(bytes.begin(), bytes.end());
    // Each key holds the line break before the id and the tab after it, so 969 cannot match inside
    // a longer number or inside some text.
    const std::pair<const char*, const char*> swaps[] = {{"\n1170\t", "Unit %s and %i %n"},
                                                         {"\n1274\t", "Cancel %s %s %p"},
                                                         {"\n969\t", "Team %i is dead %x"},
                                                         {"\n1048\t", "and %s"},
                                                         {"\n1693\t", "Dialogue %s %i"}};
    for (const auto& [key, text] : swaps) {
        size_t at = table.find(key);
        // A key that is not found has to stop the test, since the position is used for the
        // replacement right after.
        ASSERT_NE(at, std::string::npos) << key;
        at += strlen(key);
        // Replaces up to the carriage return and leaves the line end in place. This counts on the
        // file's CRLF endings: without them the search finds nothing, and the replacement would
        // swallow the rest of the table.
        table.replace(at, table.find('\r', at) - at, text);
    }
    ASSERT_GT(text_LoadBuffer(table.data(), (int)table.size(), 0), 0);
    ScriptAction a = scriptbin_Action(4, 9, 65001);
    // The first %s of "Cancel %s %s %p" takes the unit's text, "Unit %s and %i %n". The
    // conversions inside that inserted text are not expanded again, and the %s and %p left without
    // a value are printed as written.
    EXPECT_STREQ(script_CreateActionString(&a, &kLabels), "Cancel Unit %s and %i %n %s %p");
    ScriptCondition c = scriptbin_Condition(1, 1, 2);
    // The team's label is a string, so %i does not take it and stays as it is. The joining text
    // then follows with its own %s unfilled.
    EXPECT_STREQ(filter_CreateFilterString(&c, 0, &kLabels), "Team %i is dead %x and %s");
    // This fixture does not set up the script tables, so the test starts and resets them itself
    // for the dialogue label.
    ASSERT_TRUE(scriptedit_Init());
    ASSERT_TRUE(scriptedit_AddDialog());
    EXPECT_STREQ(scriptedit_DialogLabel(0), "Dialogue %s %i");
    scriptedit_Reset();
    // The text table is shared by the whole process, so the altered entries must not be left for a
    // later test.
    ASSERT_TRUE(testsupport::LoadDemoTexts());
}

// ---------------------------------------------------------------- the script table

class ScriptEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        // The tests count on empty tables at this point: the first script added is expected at
        // index 0.
        ASSERT_TRUE(scriptedit_Init());
    }
    void TearDown() override { scriptedit_Reset(); }
    // n scripts "s<i>", script i naming script refs[i] by a type-6 condition and action.
    static void Make(const std::vector<int>& refs) {
        // A script may name one that is not made yet, as s0 does with {3, 4, 1, 3, 4}, because
        // just the number is stored.
        for (size_t i = 0; i < refs.size(); i++) {
            ScriptEditRecord* s = scriptedit_AppendScript();
            snprintf(s->name, sizeof s->name, "s%zu", i);
            s->conditionCount = 2;
            s->conditions[0] = scriptbin_Condition(6, 1, refs[i]);
            // The control value: a renumbering that looked at the kind and ignored the form would
            // change this number too.
            s->conditions[1] = scriptbin_Condition(6, 0, refs[i]);  // no sub-type: not a reference
            s->actionCount = 1;
            s->actions[0] = scriptbin_Action(6, 3, refs[i]);
        }
    }
    // Writes each script as name>condition/condition/action. The middle number belongs to the
    // condition that is no reference, so it has to stay the same through cuts, pastes and moves.
    static std::string State() {
        std::string s;
        for (int i = 0; i < scriptedit_GetScriptCount(); i++) {
            const ScriptEditRecord* r = scriptedit_GetScript(i);
            s += str_Format("%s>%d/%d/%d ", r->name, r->conditions[0].p[0], r->conditions[1].p[0], r->actions[0].p[0]);
        }
        return s;
    }
};

TEST_F(ScriptEditTest, CuttingRenumbersReferencesAndSaysWhichChanged) {
    Make({3, 4, 1, 3, 4});
    ASSERT_TRUE(scriptedit_CutScript(3));
    // With script 3 gone, a reference to 3 becomes 0 (s0), one to 4 becomes 3 (s1 and s4), and one
    // to 1 stays (s2). The name s4 now stands at index 3.
    EXPECT_EQ(State(), "s0>0/3/0 s1>3/4/3 s2>1/1/1 s4>3/4/3 ");
    // The numbers in the note are places after the cut, so s4 is listed as 3. "(now script 0)"
    // marks the script whose reference pointed at the cut one.
    EXPECT_STREQ(scriptedit_GetRenumberNote(),
                 "Script 3 was cut. References changed in scripts 0 (now script 0), 1, 3.");
    // The cut script is the clipboard: pasting it back before script 3
    // moves the references at 3 and above up again.
    EXPECT_EQ(scriptedit_PasteScript(3), 3);
    EXPECT_EQ(State(), "s0>0/3/0 s1>4/4/4 s2>1/1/1 s3>4/3/4 s4>4/4/4 ");
}

TEST_F(ScriptEditTest, CuttingTellsOfCinematicsThatNameAMovedScript) {
    Make({0, 0, 0});
    // The editor's calls take the index that adding returns, while the note below gives the
    // cinematic's id, which is 1 for index 0.
    CinematicEditRecord* c = scriptedit_GetCinematic(scriptedit_AddCinematic());
    c->actionCount = 1;
    c->actions[0] = scriptbin_Action(6, 2, 2);
    ASSERT_TRUE(scriptedit_CutScript(1));
    // Script 2 has become script 1, and the cinematic still says 2. The scripts' own references
    // are all 0 and unaffected, so the note has no part about them.
    EXPECT_STREQ(scriptedit_GetRenumberNote(), "Script 1 was cut. Cinematics that name a moved script: 1.");
    EXPECT_EQ(c->actions[0].p[0], 2);  // the cinematic keeps its number
}

TEST_F(ScriptEditTest, PastingWithoutSelectionAppendsAndMovesKeepReferences) {
    Make({1, 2, 0});
    ASSERT_TRUE(scriptedit_CopyScript(0));
    // A position of -1 stands for no selection and appends. No script changes its place, so no
    // reference changes either.
    EXPECT_EQ(scriptedit_PasteScript(-1), 3);
    EXPECT_EQ(State(), "s0>1/1/1 s1>2/2/2 s2>0/0/0 s0>1/1/1 ");
    // Rows 1 and 2 trade places, so references to 1 become 2 and references to 2 become 1, in the
    // pasted copy as well. The return value is the row where the script now stands.
    EXPECT_EQ(scriptedit_MoveScriptUp(2), 1);
    EXPECT_EQ(State(), "s0>2/1/2 s2>0/0/0 s1>1/2/1 s0>2/1/2 ");
    EXPECT_EQ(scriptedit_MoveScriptDown(1), 2);
    EXPECT_EQ(State(), "s0>1/1/1 s1>2/2/2 s2>0/0/0 s0>1/1/1 ");
    // At either end of the table a move does nothing and returns the same row, and the references
    // are left alone.
    EXPECT_EQ(scriptedit_MoveScriptUp(0), 0);
    EXPECT_EQ(scriptedit_MoveScriptDown(3), 3);
    EXPECT_EQ(State(), "s0>1/1/1 s1>2/2/2 s2>0/0/0 s0>1/1/1 ");
}

TEST_F(ScriptEditTest, PasteBeforeAnythingIsCutInsertsAnEmptyRecord) {
    Make({0});
    // The clipboard must be empty when a test begins; a record left by an earlier cut would show
    // up here with its name.
    EXPECT_EQ(scriptedit_PasteScript(0), 0);
    EXPECT_STREQ(scriptedit_GetScript(0)->name, "");
    // The empty script took place 0, so the one from Make is now script 1. Its single action
    // becomes the second behind an empty entry of kind 0.
    EXPECT_EQ(scriptedit_PasteEntry(1, SCRIPTEDIT_LIST_ACTIONS, 0), 0);
    EXPECT_EQ(scriptedit_GetScript(1)->actionCount, 2);
    EXPECT_EQ(scriptedit_GetScript(1)->actions[0].kind, 0);
}

TEST_F(ScriptEditTest, TablesAreBounded) {
    for (int i = 0; i < SCRIPTEDIT_SCRIPTS; i++) ASSERT_EQ(scriptedit_AddScript(), i);
    EXPECT_EQ(scriptedit_AddScript(), -1);
    // A full table refuses a paste before a row just as it refuses an added script, with -1.
    EXPECT_EQ(scriptedit_PasteScript(3), -1);
    // Pasting at -1 appends, so the returned places count up from 0 until the list is full.
    for (int i = 0; i < SCRIPTEDIT_CONDITIONS; i++) ASSERT_EQ(scriptedit_PasteEntry(0, 0, -1), i);
    EXPECT_EQ(scriptedit_PasteEntry(0, SCRIPTEDIT_LIST_CONDITIONS, 0), -1);
    EXPECT_EQ(scriptedit_MoveEntryUp(0, SCRIPTEDIT_LIST_CONDITIONS, 16), 16);  // the placeholder row
    // Cutting from an empty list reports 0 and does not fail in any other way.
    EXPECT_EQ(scriptedit_CutEntry(0, SCRIPTEDIT_LIST_ACTIONS, 0), 0);
    for (int i = 0; i < SCRIPTEDIT_CINEMATICS; i++) ASSERT_EQ(scriptedit_AddCinematic(), i);
    EXPECT_EQ(scriptedit_AddCinematic(), -1);
}

TEST_F(ScriptEditTest, IndentingStopsAtSevenTabs) {
    ASSERT_EQ(scriptedit_AddScript(), 0);
    str_SafeCopy(scriptedit_GetScript(0)->name, "Waves", SCRIPTEDIT_NAME_SIZE);
    // Nine calls for seven tabs: the last two must leave the name as it is.
    for (int i = 0; i < 9; i++) scriptedit_IndentScript(0);
    EXPECT_STREQ(scriptedit_GetScript(0)->name, "\t\t\t\t\t\t\tWaves");
    // The label drops the tabs, which stay part of the stored name.
    EXPECT_STREQ(scriptedit_ScriptLabel(0), "00: Waves");
    EXPECT_TRUE(scriptedit_OutdentScript(0));
    // The result is the index of the first character that is not a tab, here 6 after one tab was
    // taken away.
    EXPECT_EQ(scriptedit_SkipTabs(scriptedit_GetScript(0)->name), 6);
    // A name of nothing but tabs gives 0 and not its length.
    EXPECT_EQ(scriptedit_SkipTabs("\t\t"), 0);
}

TEST_F(ScriptEditTest, CinematicIdsSurviveADeletion) {
    for (int i = 0; i < 3; i++) scriptedit_AddCinematic();
    // Takes an index, not an id: index 1 holds id 2, and the cinematic with id 3 moves down into
    // its place.
    ASSERT_TRUE(scriptedit_DeleteCinematic(1));
    EXPECT_EQ(scriptedit_GetCinematic(0)->id, 1);
    EXPECT_EQ(scriptedit_GetCinematic(1)->id, 3);
    EXPECT_EQ(scriptedit_GetCinematic(2), nullptr);
    // The accessor returns null past the count, so the freed slot is read through its neighbour.
    // This relies on the records lying next to each other in one array.
    EXPECT_EQ(scriptedit_GetCinematic(2 - 1)[1].id, 0);  // the freed slot is zeroed
    // A new cinematic takes the lowest free id, which is 2 here, and not one above the highest.
    EXPECT_EQ(scriptedit_GetCinematic(scriptedit_AddCinematic())->id, 2);
    // The label is looked up by id: 3 is found although just indexes 0 to 2 are in use.
    EXPECT_STREQ(scriptedit_CinematicLabel(3), "<< New Cinematic  >> (3)");
    EXPECT_STREQ(scriptedit_CinematicLabel(9), "Unknown IGC (9)");
}

TEST_F(ScriptEditTest, LabelsOfWhatIsGoneFallBack) {
    // None of these things exist in the fresh tables. Each label must still return a text that can
    // be printed, and a script's label keeps its number even with no name behind it.
    EXPECT_STREQ(scriptedit_UnitName(4242), "Invalid UnitID");
    EXPECT_EQ(std::string(scriptedit_StringLabel(5)), Text(144));
    EXPECT_STREQ(script_GetQuotedSoundName(5, scriptedit_TextLabels()), "\"Unknown Sound ID\"");
    EXPECT_STREQ(scriptedit_ScriptLabel(12), "12: ");
    EXPECT_STREQ(scriptedit_CinematicLabel(1), "Unknown IGC (1)");
    scriptedit_SetGroupName(4, "Raiders");
    EXPECT_STREQ(scriptedit_GroupLabel(4), "004: Raiders");
}

TEST_F(ScriptEditTest, StringsAndSoundsAreNamedFromTheMapsTables) {
    // The fixture makes no call on the string and sound tables, so the test empties them at both
    // ends to keep entries from passing between tests.
    stringtable_Reset();
    soundlist_Reset();
    const int welcome = stringtable_AddString("Welcome");
    const int horn = soundlist_AddString("audio\\horn.wav");
    // An id of 0 stands for no string, so a real entry has to get another number.
    ASSERT_TRUE(welcome && horn);
    // Named by its row in the list, 0, while the action below refers to the sound by its id.
    soundlist_SetName(0, "Horn");
    ScriptAction a = scriptbin_Action(1, 0, 1, welcome);
    EXPECT_STREQ(script_CreateActionString(&a, scriptedit_TextLabels()),
                 (std::string("Team ") + scriptedit_TeamName(1) + " wins: Welcome").c_str());
    a = scriptbin_Action(10, 1, horn);
    EXPECT_STREQ(script_CreateActionString(&a, scriptedit_TextLabels()), "Play voice \"Horn\"");
    a = scriptbin_Action(10, 1, horn + 1);
    EXPECT_STREQ(script_CreateActionString(&a, scriptedit_TextLabels()), "Play voice \"Unknown Sound ID\"");
    EXPECT_EQ(std::string(scriptedit_StringLabel(welcome + 1)), Text(144));
    // This label takes a row of the table and prints the entry's id before the text, whereas
    // scriptedit_StringLabel takes the id itself.
    EXPECT_STREQ(scriptedit_StringEntryLabel(0), str_Format("%02d: Welcome", welcome));
    stringtable_Reset();
    soundlist_Reset();
}

// ---------------------------------------------------------------- parameter controls

const DialogItem kParamItems[] = {
    {"EDIT", "", 100, 0, 0, 40, 10, 0},
    {"COMBOBOX", "", 101, 0, 0, 40, 60, CBS_DROPDOWNLIST},
};
// The number is what CreateDialogParam looks the template up by, so it must be the same in both
// places. The edit box is control 100 and the combo box 101.
const DialogTemplate kParamTemplate = {9301, "Params", 0, 0, 0, 60, 40, kParamItems, 2};

TEST_F(ScriptEditTest, ParameterKindsChooseTheirControl) {
    // The template has to be registered before the dialog is created from its number.
    windlg_RegisterTemplate(&kParamTemplate);
    HWND dialog = CreateDialogParam(
        nullptr, MAKEINTRESOURCE(9301), nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, 100), combo = GetDlgItem(dialog, 101);
    // Kind 1 is typed into the edit box, and the combo box is hidden. Both ids are passed each
    // time because the kind decides which control is used.
    scriptedit_FillParamControl(dialog, 100, 101, 1, 0);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_FALSE(IsWindowVisible(combo));
    scriptedit_ShowParamValue(dialog, 100, 101, 1, -42);
    EXPECT_EQ(scriptedit_ReadParamValue(dialog, 100, 101, 1), -42);
    // Reading skips leading blanks, accepts a sign and stops at the first character that is no
    // digit, so this gives 17. A number too large is held at the greatest 32-bit value, and a text
    // without digits gives 0.
    SetDlgItemText(dialog, 100, "  +17x");
    EXPECT_EQ(scriptedit_ReadParamValue(dialog, 100, 101, 1), 17);
    SetDlgItemText(dialog, 100, "99999999999999999999");
    EXPECT_EQ(scriptedit_ReadParamValue(dialog, 100, 101, 1), INT32_MAX);
    SetDlgItemText(dialog, 100, "none");
    EXPECT_EQ(scriptedit_ReadParamValue(dialog, 100, 101, 1), 0);

    // A string of 0 is the "Null" item, the last one.
    scriptedit_FillParamControl(dialog, 100, 101, 7, 0);
    EXPECT_FALSE(IsWindowVisible(edit));
    EXPECT_TRUE(IsWindowVisible(combo));
    scriptedit_ShowParamValue(dialog, 100, 101, 7, 0);
    char text[64] = "";
    // Compares the text of the selected item, so the test does not depend on how many strings are
    // listed before it.
    SendMessage(combo, CB_GETLBTEXT, (WPARAM)SendMessage(combo, CB_GETCURSEL, 0, 0), (LPARAM)text);
    EXPECT_STREQ(text, "Null");

    scriptedit_FillParamControl(dialog, 100, 101, 13, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 31);
    // Showing a value that no item holds clears the selection, and reading it back then gives 0
    // and not 40.
    scriptedit_ShowParamValue(dialog, 100, 101, 13, 40);  // no item has it
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(scriptedit_ReadParamValue(dialog, 100, 101, 13), 0);
    scriptedit_ShowParamValue(dialog, 100, 101, 13, 5);
    EXPECT_EQ(scriptedit_ReadParamValue(dialog, 100, 101, 13), 5);

    // Kind 0 disables both and leaves what was shown.
    scriptedit_FillParamControl(dialog, 100, 101, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(edit));
    EXPECT_FALSE(IsWindowEnabled(combo));
    EXPECT_TRUE(IsWindowVisible(combo));
    DestroyWindow(dialog);
}

// ---------------------------------------------------------------- export

void NoPause(unsigned) {}

// Adds a blank 64 x 64 map to the script tables, because an export writes a whole map file and not
// just its scripts.
class ScriptExportTest : public ScriptEditTest {
protected:
    void SetUp() override {
        // Skipping leaves this function before anything is set up, but TearDown still runs, which
        // is why it checks for the skip first.
        if (!editortest::LoadDefinitions()) GTEST_SKIP() << "no demo definitions";
        ScriptEditTest::SetUp();
        ReportCapture::Start();
        binfile_Init();
        bmssave_Init();
        ASSERT_TRUE(terr_Init());
        // Set before the map is made, so that a pause asked for by the undo code returns at once.
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        objtype_Reset();
        path = folder / "scripts.bms";
    }
    void TearDown() override {
        if (IsSkipped()) return;
        terr_Shutdown();
        ReportCapture::Stop();
        ScriptEditTest::TearDown();
    }
    std::vector<bmstest::Chunk> Export() {
        // A fatal check cannot be used in a function that returns a value. After a failed export
        // the callers notice the missing chunks by their own null checks.
        EXPECT_EQ(export_WriteBms(path.c_str()), 1);
        return bmstest::Split(bmstest::ReadBytes(path));
    }
    // The result points into the caller's vector, so that vector must outlive it. Null means that
    // the file has no chunk with this id.
    static const bmstest::Chunk* Find(const std::vector<bmstest::Chunk>& chunks, uint32_t id) {
        for (const bmstest::Chunk& c : chunks)
            if (c.id == id) return &c;
        return nullptr;
    }
    testsupport::TempFolder folder{"scriptexport"};
    std::string path;
};

TEST_F(ScriptExportTest, AMapWithoutScriptsExportsEmptyLists) {
    std::vector<bmstest::Chunk> chunks = Export();
    const bmstest::Chunk* scri = Find(chunks, BMS_ID_SCRI);
    ASSERT_NE(scri, nullptr);
    MapScriptCounts counts{};
    ASSERT_TRUE(bmsformat_DecodeScriptCounts(scri->body.data(), (uint32_t)scri->body.size(), &counts));
    // The counts are unsigned, so one check of the sum covers all five.
    EXPECT_EQ(counts.scripts + counts.conditions + counts.actions + counts.cinematics + counts.dialogs, 0u);
    for (uint32_t id : {BMS_ID_SCRL, BMS_ID_SCRC, BMS_ID_SCRA}) {
        const bmstest::Chunk* c = Find(chunks, id);
        // An empty list may be written as an empty chunk or left out; both are accepted.
        if (c) {
            EXPECT_TRUE(c->body.empty());
        }
    }
}

TEST_F(ScriptExportTest, TheGamesReaderTakesTheExportedRecords) {
    // Each script made here has two conditions and one action, which gives the counts of 4 and 2
    // expected below.
    Make({1, 0});
    ScriptEditRecord* s = scriptedit_GetScript(1);
    str_SafeCopy(s->name, "\t\t\t\t\t\t\tSeven tabs and a name that runs past forty", SCRIPTEDIT_NAME_SIZE);
    s->flags = SCRIPTEDIT_POST_MISSION;
    s->timer = 20;
    // Sets flags and a time besides the parameters, so that the comparison of whole records below
    // covers them too.
    s->actions[0] = scriptbin_Action(11, 1, 2, 0, 0, 0, 0x11, 2.5f);
    CinematicEditRecord* c = scriptedit_GetCinematic(scriptedit_AddCinematic());
    scriptedit_AddCinematicAction(0);
    scriptedit_AddCinematicAction(0);
    // Just the second action gets a time, which shows that the two are written in order and at the
    // right distance.
    c->actions[1].time = 4.0f;
    ASSERT_TRUE(scriptedit_AddDialog());
    // The last of the dialogue's text slots, so a record that is cut short or shifted would lose
    // it.
    scriptedit_GetDialog(0)->word[SCRIPTEDIT_DIALOG_TEXT + 15] = 33;

    std::vector<bmstest::Chunk> chunks = Export();
    MapScriptCounts counts{};
    const bmstest::Chunk* scri = Find(chunks, BMS_ID_SCRI);
    ASSERT_NE(scri, nullptr);
    ASSERT_TRUE(bmsformat_DecodeScriptCounts(scri->body.data(), (uint32_t)scri->body.size(), &counts));
    EXPECT_EQ(counts.scripts, 2u);
    EXPECT_EQ(counts.conditions, 4u);
    EXPECT_EQ(counts.actions, 2u);
    EXPECT_EQ(counts.cinematics, 1u);
    EXPECT_EQ(counts.cinematicActions, 2u);
    EXPECT_EQ(counts.dialogs, 1u);
    const bmstest::Chunk* scrl = Find(chunks, BMS_ID_SCRL);
    const bmstest::Chunk* igcl = Find(chunks, BMS_ID_IGCL);
    ASSERT_TRUE(scrl && igcl);
    // The sizes are checked before the second record is read by its offset, which would otherwise
    // reach past the chunk.
    ASSERT_EQ(scrl->body.size(), 2u * BMS_SCRIPT_SIZE);
    EXPECT_TRUE(bmsformat_CheckScriptLinks(&counts, scrl->body.data(), igcl->body.data()));
    // The name keeps its tabs inside the first 40 bytes; the link words are 0.
    const uint8_t* second = scrl->body.data() + BMS_SCRIPT_SIZE;
    // The name given above has 49 characters with its tabs. The record keeps the first 39 and a
    // terminator in byte 40.
    EXPECT_EQ(std::string((const char*)second, 39), std::string(s->name, 39));
    EXPECT_EQ(second[39], 0);
    EXPECT_EQ(bmstest::U32(second + 72), 0u);
    EXPECT_EQ(bmstest::U32(second + 76), 0u);
    EXPECT_EQ(bmstest::U32(igcl->body.data() + 44), 0u);
    ScriptRecord r{};
    scriptbin_DecodeScript(second, &r);
    EXPECT_EQ(r.flags, SCRIPTEDIT_POST_MISSION);
    // The editor's timer is the delay of the exported record.
    EXPECT_EQ(r.delay, 20);
    ScriptAction a{};
    const bmstest::Chunk* scra = Find(chunks, BMS_ID_SCRA);
    ASSERT_TRUE(scra && scra->body.size() == 2u * BMS_ACTION_SIZE);
    // The first script's action comes first in the chunk, so one record further on is the action
    // of script 1.
    scriptbin_DecodeAction(scra->body.data() + BMS_ACTION_SIZE, &a);
    EXPECT_EQ(memcmp(&a, &s->actions[0], sizeof a), 0);
    const bmstest::Chunk* igca = Find(chunks, BMS_ID_IGCA);
    ASSERT_TRUE(igca && igca->body.size() == 2u * BMS_ACTION_SIZE);
    scriptbin_DecodeAction(igca->body.data() + BMS_ACTION_SIZE, &a);
    // The kind was not set by the test: it is what a newly added cinematic action starts with.
    EXPECT_EQ(a.kind, 11);
    EXPECT_EQ(a.time, 4.0f);
    const bmstest::Chunk* dlgs = Find(chunks, BMS_ID_DLGS);
    ASSERT_TRUE(dlgs && dlgs->body.size() == (size_t)BMS_DIALOG_SIZE);
    DialogRecord d{};
    scriptbin_DecodeDialog(dlgs->body.data(), &d);
    // The exported id counts from 1, although the editor reaches the same dialogue by index 0.
    EXPECT_EQ(d.id, 1);
    EXPECT_EQ(d.texts[15], 33);
}

}  // namespace
