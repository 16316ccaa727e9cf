// Undo and redo: groups and their collapse, the trim of a full stack, the
// empty stacks' beep and buttons, unknown kinds, the round trip of a group
// through the redo stack, a new edit emptying redo, floats in records, and
// the exact undo of a cost-map dab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/costmapwnd.h"
#include "editor/hgt.h"
#include "editor/point.h"
#include "editor/undo.h"
#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winrange.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

// Pushes records directly or makes real edits, then reads both stacks back through their counts,
// kinds and parameters. Undoing runs a record's reversal, and whatever that reversal records lands
// on the redo stack, so a group can be followed across and back. The fixture supplies a frame, a
// toolbar and a menu holding the two commands, and a pause hook that notes the length instead of
// waiting. In the expected lists 2 opens a group, 1 closes it, 15 is UNDO_NOTHING, 14 is an added
// vertex and 13 its reversal.
constexpr int kUndo = 32790, kRedo = 32825;
// Global because the hook is a plain function with no place for a context; SetUp empties it for
// each test.
std::vector<unsigned> pauses;
void RecordPause(unsigned ms) { pauses.push_back(ms); }

const DialogItem kItems[] = {{"STATIC", "", 1000, 0, 0, 10, 10, 0}};
// The id has to match the one given to CreateDialogParam in SetUp.
const DialogTemplate kFrame = {9101, "Frame", 0, 0, 0, 100, 100, kItems, 1};

// Returning 0 leaves each message to the dialog's default handling.
INT_PTR FrameProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        undo_Init();
        undo_SetPause(RecordPause);
        pauses.clear();
        // Bounds and selection belong to the module, not to the fixture, so they are set afresh
        // for the tests that count selected vertices.
        hgt_SetVertexBounds(0, 0, 64, 64);
        hgt_ClearSelection();
        windlg_RegisterTemplate(&kFrame);
        frame = CreateDialogParam(nullptr, MAKEINTRESOURCE(9101), nullptr, FrameProc, 0);
        ASSERT_NE(frame, nullptr);
        // For a child window the menu argument carries the control id, here 136.
        toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, (HMENU)136, nullptr,
                                 nullptr);
        ASSERT_NE(toolbar, nullptr);
        TBBUTTON buttons[2]{};
        buttons[0].idCommand = kUndo;
        buttons[1].idCommand = kRedo;
        for (TBBUTTON& b : buttons) {
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = TBSTYLE_BUTTON;
        }
        // A toolbar has to be told the size of TBBUTTON before buttons are added, since it uses
        // that size to read the array.
        SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessage(toolbar, TB_ADDBUTTONS, 2, (LPARAM)buttons);
        menu = CreateMenu();
        AppendMenu(menu, MF_STRING, kUndo, "Undo");
        AppendMenu(menu, MF_STRING, kRedo, "Redo");
        // Handed over once both commands exist on the toolbar and the menu, so their states can be
        // set from the first change on.
        undo_SetWindows(frame, toolbar, menu);
    }
    void TearDown() override {
        undo_Clear();
        // The module lets go of the handles before the menu and the windows are destroyed, so a
        // later change of state can't reach a dead one.
        undo_SetWindows(nullptr, nullptr, nullptr);
        // Suppression is module state too; a test that stopped halfway must not silence the next.
        undo_SetSuppressed(0);
        DestroyMenu(menu);
        winuser_Shutdown();
        ReportCapture::Stop();
    }
    // Whether the command's button shows pressed and its item gray.
    bool Pressed(int id) { return SendMessage(toolbar, TB_ISBUTTONPRESSED, (WPARAM)id, 0) != 0; }
    bool Gray(int id) { return (GetMenuState(menu, (UINT)id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
    // The parameter p1 comes back as p[0]: the arguments count from one, the record's array from
    // zero.
    static void Push(int kind, int32_t p1 = 0) { undo_Push(kind, p1, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""); }
    // Lists the kinds from the oldest record to the newest, index 0 being the oldest.
    static std::vector<int> Kinds(int stack) {
        std::vector<int> kinds;
        for (int i = 0; i < undo_GetCount(stack); i++) kinds.push_back(undo_GetRecord(stack, i)->kind);
        return kinds;
    }
    HWND frame = nullptr, toolbar = nullptr;
    HMENU menu = nullptr;
};

TEST_F(UndoTest, AGroupThatRecordsNothingLeavesNothing) {
    Push(UNDO_NOTHING);
    undo_BeginGroup();
    undo_EndGroup();
    // The empty group took its start marker away again, and the record beneath it is untouched.
    EXPECT_EQ(Kinds(UNDO_STACK_UNDO), std::vector<int>{UNDO_NOTHING});
    undo_BeginGroup();
    Push(UNDO_NOTHING);
    undo_EndGroup();
    EXPECT_EQ(Kinds(UNDO_STACK_UNDO), (std::vector<int>{15, 2, 15, 1}));
    // Suppressed, nothing is recorded at all.
    undo_SetSuppressed(1);
    Push(UNDO_NOTHING);
    undo_SetSuppressed(0);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 4);
}

TEST_F(UndoTest, AFullStackDropsItsOldestRecordOrGroup) {
    // With N for UNDO_TRIM_COUNT, a push on a full stack of singles drops record 0, so the count
    // stays N and record 1 is the oldest. A leading group of five goes as a whole, records 0 to 4,
    // which leaves N - 5 + 1 with record 5 first. A group that fills the stack leaves nothing but
    // the new record.
    struct Case {
        const char* what;
        int groupSize;    // records of an oldest group (0: single records only)
        bool wholeStack;  // the group spans the whole stack
        int countAfter;   // after the next push
        int firstP1;      // the oldest record's p1 after it
    } cases[] = {
        {"single records", 0, false, UNDO_TRIM_COUNT, 1},
        {"an oldest group of five", 5, false, UNDO_TRIM_COUNT - 5 + 1, 5},
        {"one group as the whole stack", UNDO_TRIM_COUNT, true, 1, 424242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undo_Clear();
        // Records carry their index in p1; a group is 2, singles, 1.
        for (int i = 0; i < UNDO_TRIM_COUNT; i++) {
            int kind = UNDO_NOTHING;
            // A group's markers count towards its size: for five, the start is record 0 and the
            // end record 4.
            if (c.groupSize && i == 0) kind = UNDO_GROUP_START;
            if (c.groupSize && i == c.groupSize - 1) kind = UNDO_GROUP_END;
            // Stored as made: the collapse needs an empty group, which never occurs here.
            undo_Push(kind, i, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
        }
        ASSERT_EQ(undo_GetCount(UNDO_STACK_UNDO), UNDO_TRIM_COUNT);
        Push(UNDO_NOTHING, 424242);
        EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), c.countAfter);
        EXPECT_EQ(undo_GetRecord(UNDO_STACK_UNDO, 0)->p[0], c.firstP1);
        EXPECT_EQ(undo_GetRecord(UNDO_STACK_UNDO, c.countAfter - 1)->p[0], 424242);
    }
    // An oldest group without its end empties the stack as well.
    undo_Clear();
    Push(UNDO_GROUP_START);
    for (int i = 1; i < UNDO_TRIM_COUNT; i++) Push(UNDO_NOTHING, i);
    Push(UNDO_NOTHING, 7);
    // With no end marker to stop at, the trim takes every old record and only the new one remains.
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 1);
}

TEST_F(UndoTest, AStackKeptFullKeepsItsOrderAndPopsTheNewest) {
    for (int i = 0; i < UNDO_TRIM_COUNT + 2500; i++) Push(UNDO_NOTHING, i);
    ASSERT_EQ(undo_GetCount(UNDO_STACK_UNDO), UNDO_TRIM_COUNT);
    // The 2500 surplus pushes dropped the records 0 to 2499, so position i now holds 2500 + i.
    for (int i = 0; i < UNDO_TRIM_COUNT; i++) ASSERT_EQ(undo_GetRecord(UNDO_STACK_UNDO, i)->p[0], 2500 + i) << i;
    for (int i = 0; i < 3; i++) undo_Undo();
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), UNDO_TRIM_COUNT - 3);
    // The last push was N + 2499; three undos took the newest three, which leaves N + 2496 on top.
    EXPECT_EQ(undo_GetRecord(UNDO_STACK_UNDO, UNDO_TRIM_COUNT - 4)->p[0], UNDO_TRIM_COUNT + 2500 - 4);
    // A group of seven records pushed over the wrap drops the four oldest
    // and comes back whole.
    undo_BeginGroup();
    // Five records and two markers go onto N - 3 records, four too many, so the oldest moves from
    // 2500 to 2504.
    for (int i = 0; i < 5; i++) Push(UNDO_NOTHING, -i);
    undo_EndGroup();
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), UNDO_TRIM_COUNT);
    undo_Undo();
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), UNDO_TRIM_COUNT - 7);
    // Reversing UNDO_NOTHING records nothing, so only the two markers cross over.
    EXPECT_EQ(Kinds(UNDO_STACK_REDO), (std::vector<int>{2, 1}));
    EXPECT_EQ(undo_GetRecord(UNDO_STACK_UNDO, 0)->p[0], 2504);
}

TEST_F(UndoTest, EmptyStacksBeepAndShowTheirButtonsPressed) {
    undo_Clear();
    EXPECT_TRUE(Pressed(kUndo));
    EXPECT_TRUE(Gray(kUndo));
    Push(UNDO_NOTHING);
    EXPECT_FALSE(Pressed(kUndo));
    EXPECT_FALSE(Gray(kUndo));
    undo_Undo();
    // Taking the last record is an ordinary undo; the pause comes only when a stack is already
    // empty.
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(Pressed(kUndo));
    EXPECT_TRUE(Gray(kUndo));
    // Nothing left: the beep's pause, and nothing changes.
    undo_Undo();
    // The undo of UNDO_NOTHING left nothing to redo, so this stack is empty as well and adds the
    // second pause.
    undo_Redo();
    EXPECT_EQ(pauses, (std::vector<unsigned>{UNDO_EMPTY_PAUSE_MS, UNDO_EMPTY_PAUSE_MS}));
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 0);
    EXPECT_TRUE(Pressed(kUndo));
    EXPECT_TRUE(Gray(kUndo));
    EXPECT_TRUE(Pressed(kRedo));
    EXPECT_TRUE(Gray(kRedo));
    EXPECT_FALSE(ReportCapture::SawAny());
}

TEST_F(UndoTest, AnUnknownKindIsReportedAndConsumed) {
    // One value above the known kinds, zero, and a negative one.
    for (int kind : {99, 0, -3}) {
        // Forgetting the earlier reports lets each kind be checked for exactly one of its own.
        ReportCapture::Forget();
        Push(UNDO_NOTHING);
        Push(kind);
        undo_Undo();
        ASSERT_EQ(ReportCapture::Reports().size(), 1u) << kind;
        EXPECT_EQ(ReportCapture::Reports()[0].message, "Command = " + std::to_string(kind));
        EXPECT_EQ(ReportCapture::Reports()[0].caption, "Unknown Undo Command");
        EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_WARNING);
        EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 1);  // the record under it stays
        undo_Clear();
    }
}

TEST_F(UndoTest, AGroupRoundTripsThroughRedoAndANewEditEmptiesRedo) {
    undo_BeginGroup();
    ASSERT_TRUE(hgt_AddVertex(1, 2));
    ASSERT_TRUE(hgt_AddVertex(3, 4));
    ASSERT_TRUE(hgt_AddVertex(5, 6));
    undo_EndGroup();
    EXPECT_EQ(Kinds(UNDO_STACK_UNDO), (std::vector<int>{2, 14, 14, 14, 1}));

    undo_Undo();
    EXPECT_EQ(hgt_GetSelectionCount(), 0);
    EXPECT_EQ(Kinds(UNDO_STACK_UNDO), std::vector<int>{});
    // Undo meets the group's end first, yet the redo stack again reads from 2 to 1: the markers
    // swap roles on the way, so a redo can walk the group just as an undo does.
    EXPECT_EQ(Kinds(UNDO_STACK_REDO), (std::vector<int>{2, 13, 13, 13, 1}));
    EXPECT_FALSE(Pressed(kRedo));

    undo_Redo();
    ASSERT_EQ(hgt_GetSelectionCount(), 3);
    // The vertices return in their first order, (1, 2), (3, 4), (5, 6), because reversing the
    // group twice restores its order.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(hgt_GetVertex(i)->column, 1 + 2 * i);
        EXPECT_EQ(hgt_GetVertex(i)->row, 2 + 2 * i);
    }
    EXPECT_EQ(Kinds(UNDO_STACK_REDO), std::vector<int>{});
    EXPECT_EQ(Kinds(UNDO_STACK_UNDO), (std::vector<int>{2, 14, 14, 14, 1}));

    // Undone again, then a new edit: the old redo no longer fits the map.
    undo_Undo();
    ASSERT_EQ(undo_GetCount(UNDO_STACK_REDO), 5);
    ASSERT_TRUE(hgt_AddVertex(9, 9));
    EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 0);
    EXPECT_TRUE(Pressed(kRedo));
    // With redo emptied by the edit this only pauses, and the selection keeps its one vertex.
    undo_Redo();
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(hgt_GetSelectionCount(), 1);

    // Save As empties the undo stack alone.
    undo_Undo();
    ASSERT_EQ(undo_GetCount(UNDO_STACK_REDO), 1);
    ASSERT_TRUE(hgt_AddVertex(9, 9));  // empties redo; the undo stack holds one
    undo_Undo();
    // Two edits and one undo leave one record on each stack, so clearing one can be seen to spare
    // the other.
    ASSERT_TRUE(hgt_AddVertex(8, 8));
    ASSERT_TRUE(hgt_AddVertex(7, 7));
    undo_Undo();
    ASSERT_EQ(undo_GetCount(UNDO_STACK_REDO), 1);
    undo_ClearStack(UNDO_STACK_UNDO);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 1);
    EXPECT_TRUE(Pressed(kUndo));
    EXPECT_FALSE(Pressed(kRedo));
}

TEST_F(UndoTest, PointRecordsFreeTheirEntryAndLeaveAnEmptyGroupToRedo) {
    PointTable* table = point_GetWaterTable();
    // Emptied first, so the new point takes entry 0.
    point_RemoveAll(table);
    int index = point_Add(table, 1, 2, 3);
    ASSERT_EQ(index, 0);
    undo_BeginGroup();
    // The record carries the entry's index, which its reversal uses to free the entry.
    Push(UNDO_POINT, index);
    Push(UNDO_NOTHING);
    undo_EndGroup();
    undo_Undo();
    EXPECT_EQ(point_CountUsed(table), 0);
    // Neither reversal records anything: only the markers arrive, and they
    // vanish when the group is redone.
    EXPECT_EQ(Kinds(UNDO_STACK_REDO), (std::vector<int>{2, 1}));
    undo_Redo();
    // Redoing markers with nothing between them makes an empty group, which collapses on the undo
    // stack as well.
    EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 0);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
}

std::vector<UndoRecord> reversed;
// Stores a copy, so the checks don't depend on the record outliving the call.
void RecordReversal(const UndoRecord* r) { reversed.push_back(*r); }

TEST_F(UndoTest, TheOtherModulesKindsGoToTheReversalTheyInstall) {
    reversed.clear();
    undo_SetReversal(UNDO_OBJECT_PROPERTY, RecordReversal);
    undo_Push(UNDO_OBJECT_PROPERTY, 4, 1, 2, 3, 5, 1, 2500, 90, 0, 10, "Guard Tower of the North Gate, the long name");
    Push(UNDO_PLACE_OBJECT, 9);  // no reversal installed: consumed doing nothing
    // Pushed last and so undone first; the second undo reaches the property record.
    undo_Undo();
    undo_Undo();
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(reversed[0].p[0], 4);
    EXPECT_EQ(reversed[0].p[9], 10);
    EXPECT_STREQ(reversed[0].name, "Guard Tower of the North Gate, the long name");
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    // A known kind without a reversal passes silently, unlike an unknown kind, which is reported.
    EXPECT_FALSE(ReportCapture::SawAny());
    // The kinds kept here cannot be replaced.
    undo_SetReversal(UNDO_GROUP_END, RecordReversal);
    undo_SetReversal(UNDO_COST_DAB, RecordReversal);
    EXPECT_EQ(ReportCapture::Count("reversed by the undo module itself"), 2);
    // TearDown doesn't remove installed reversals, so the test takes its own out.
    undo_SetReversal(UNDO_OBJECT_PROPERTY, nullptr);
    // A name longer than the record's 49 characters is cut.
    std::string name(80, 'n');
    undo_Push(UNDO_OBJECT_PROPERTY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, name.c_str());
    // One byte of the name field is kept for the terminator.
    EXPECT_EQ(std::string(undo_GetRecord(UNDO_STACK_UNDO, 0)->name), name.substr(0, UNDO_NAME_SIZE - 1));
}

TEST_F(UndoTest, FloatsTravelAsWholeAndTenThousandths) {
    // Both parts carry the sign, so -0.25 stays negative although its whole part is 0. The two
    // negative values here come out one ten-thousandth short: -1.5 is stored as -1 and -4999 and
    // returns as -1.4999, which is why the expected result has a column of its own.
    struct Case {
        float value;
        int32_t whole, fraction;
        float back;
    } cases[] = {
        {12.3456f, 12, 3456, 12.3456f}, {-1.5f, -1, -4999, -1.4999f}, {0.0f, 0, 0, 0.0f},
        {359.99f, 359, 9900, 359.99f},  {-0.25f, 0, -2499, -0.2499f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(undo_FloatWhole(c.value), c.whole) << c.value;
        EXPECT_EQ(undo_FloatFraction(c.value), c.fraction) << c.value;
        // Record parameters are integers, so a float takes two of them.
        undo_Push(UNDO_NOTHING, undo_FloatWhole(c.value), undo_FloatFraction(c.value), 0, 0, 0, 0, 0, 0, 0, 0, "");
        const UndoRecord* r = undo_GetRecord(UNDO_STACK_UNDO, undo_GetCount(UNDO_STACK_UNDO) - 1);
        EXPECT_NEAR(undo_MakeFloat(r->p[0], r->p[1]), c.back, 0.0001f) << c.value;
    }
}

TEST_F(UndoTest, ACostDabUndoesToExactlyThePreviousBits) {
    ASSERT_NE(costmapwnd_Create(nullptr, frame), nullptr);
    ASSERT_TRUE(costmapwnd_AllocCostMap(64, 64));
    HWND window = costmapwnd_GetWindow();
    struct Case {
        const char* what;
        float x, y;
        int size, mode;
        uint16_t bits;
    } cases[] = {
        {"a block dab over cells blocked before", 10.5f, 10.5f, 5, COSTMAP_MODE_BLOCK, COST_GROUND_BLOCKED},
        {"an erase dab over open and blocked cells", 10.5f, 10.5f, 5, COSTMAP_MODE_ERASE, COST_GROUND_BLOCKED},
        {"both layers, the largest brush, clipped at the first row", 20.2f, 0.7f, 6, COSTMAP_MODE_BLOCK,
         COST_GROUND_BLOCKED | COST_AIR_BLOCKED},
        {"both layers erased at the last column and row", 63.9f, 63.1f, 6, COSTMAP_MODE_ERASE,
         COST_GROUND_BLOCKED | COST_AIR_BLOCKED},
        {"air only: the ground layer is not the dab's", 30.5f, 30.5f, 4, COSTMAP_MODE_BLOCK, COST_AIR_BLOCKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undo_Clear();
        // A scatter of cells blocked before the dab.
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                costmapwnd_SetCostBits(-1, x, y, 1, 1, 0xFFFF, 0);
                // The two patterns differ, so a brush meets cells blocked in one layer, in both or
                // in neither: (0, 0) is blocked in both, (1, 0) in none.
                if ((x * 3 + y) % 4 == 0) costmapwnd_BlockGround(x, y);
                if ((x + y) % 5 == 0) costmapwnd_BlockAir(x, y);
            }
        // Filled row by row, so the cell (x, y) is found at y * 64 + x.
        std::vector<uint16_t> before;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) before.push_back(costmapwnd_GetCell(x, y));
        costmapwnd_SetMode(c.mode);
        // The brush size is set through the window's slider, as a user would set it.
        SendDlgItemMessage(window, COSTMAPWND_SIZE, TBM_SETPOS, TRUE, c.size);
        costmapwnd_PaintAtCursor(c.x, c.y, c.bits);
        // The stack was cleared before the scatter, so a single record also shows that the scatter
        // itself records nothing.
        ASSERT_EQ(Kinds(UNDO_STACK_UNDO), (std::vector<int>{UNDO_COST_DAB})) << "one record a dab";
        // The cell under the cursor, with 10.5 cut to 10: after a block dab at least one of the
        // dab's bits must be set, after an erase dab at least one must be clear.
        EXPECT_NE(costmapwnd_GetCell((int)c.x, (int)c.y) & c.bits, c.mode == COSTMAP_MODE_BLOCK ? 0 : c.bits);
        undo_Undo();
        // The whole map is compared, so a change outside the brush or in the other layer would
        // show too.
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                ASSERT_EQ(costmapwnd_GetCell(x, y), before[(size_t)(y * 64 + x)]) << x << "," << y;
        // Nothing is recorded by the reversal: the dab cannot be redone.
        EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 0);
    }
    costmapwnd_Shutdown();
}

}  // namespace
