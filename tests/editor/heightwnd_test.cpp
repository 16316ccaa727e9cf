// The height brush: its window's modes, sliders and fields driven as the user
// drives them, the remainders that turn small amounts into whole steps, the
// brush's frame at the map's far edge and its size, the wheel, and strokes
// that leave no undo entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/heightwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

// Passed to undo_SetPause in SetUp. It ignores its argument and returns at once, so a pause asked
// for by the undo code costs a test no time.
void NoPause(unsigned) {}

// Gives each test a flat 64 x 64 map, an open height window without a parent and empty undo
// stacks. The helpers go through the window's controls, so a test exercises the same fields,
// sliders and buttons as a user.
class HeightWnd : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(heightwnd_Create(nullptr, nullptr));
        ASSERT_TRUE(terr_NewMap(64, 64));
        // Comes last so that undo counts read in a test start from the end of the setup.
        undo_Clear();
    }
    // Undoes SetUp in reverse: the window goes before the terrain, and the report capture stops
    // last so that it still covers both shutdowns.
    void TearDown() override {
        heightwnd_Shutdown();
        terr_Shutdown();
        ReportCapture::Stop();
    }
    static HWND Item(int id) { return GetDlgItem(heightwnd_GetWindow(), id); }
    static std::string Text(int id) {
        char text[64] = "";
        GetDlgItemText(heightwnd_GetWindow(), id, text, sizeof text);
        return text;
    }
    // Sets the slider by message instead of through winrange_UserDrag, so the brush has to pick
    // the size up from the slider's position.
    static void Size(int size) { SendMessage(Item(HEIGHTWND_SIZE_SLIDER), TBM_SETPOS, TRUE, size); }
    static void Delta(const char* typed) { windlg_UserType(Item(HEIGHTWND_DELTA_FIELD), typed); }
    // Takes the control id of a mode button, not the mode number that heightwnd_GetMode returns
    // and heightwnd_SetMode takes.
    static void Mode(int button) { windlg_UserClick(Item(button)); }
    // The brush at vertex (c, r): the ground point of the vertex itself.
    static void Brush(int c, int r) { heightwnd_ApplyBrush(2.0f * (float)c, 2.0f * (float)r); }
    // Snapshots the vertex heights row by row. Both loops include their upper end because a map
    // has one more vertex than cells per side: 64 x 64 gives 65 * 65 = 4225 entries.
    static std::vector<int> Heights() {
        std::vector<int> h;
        for (int r = 0; r <= terr_GetHeight(); r++)
            for (int c = 0; c <= terr_GetWidth(); c++) h.push_back(terr_GetVertexHeight(c, r));
        return h;
    }
    // Counts the vertices whose height differs from an earlier Heights() snapshot. The map must
    // keep its size between the two, since the loop indexes both vectors by the length of the
    // newer one.
    static int Changed(const std::vector<int>& before) {
        std::vector<int> after = Heights();
        int n = 0;
        for (size_t i = 0; i < after.size(); i++) n += after[i] != before[i];
        return n;
    }
};

// Slider steps are worth 0.05 of delta: position 4 shows as 0.20 and position 3 as 0.15. The
// height slider maps one to one onto its field.
TEST_F(HeightWnd, TheModeButtonsTickExactlyOneAndTheSlidersFillTheirFields) {
    EXPECT_EQ(heightwnd_GetMode(), HEIGHTWND_LEVEL);
    EXPECT_EQ(Text(HEIGHTWND_DELTA_FIELD), "0.20");
    EXPECT_EQ(Text(HEIGHTWND_HEIGHT_FIELD), "64");
    EXPECT_EQ(heightwnd_GetBrushSize(), 3);
    EXPECT_EQ(SendMessage(Item(HEIGHTWND_HEIGHT_SLIDER), TBM_GETPOS, 0, 0), 64);
    EXPECT_EQ(SendMessage(Item(HEIGHTWND_DELTA_SLIDER), TBM_GETPOS, 0, 0), 4);
    // The mode numbers do not follow the order of the buttons: Smooth is 4 and Reset is 3. Reset
    // stands twice so that a click on a button already ticked is shown to leave it ticked.
    const struct {
        int button, mode;
    } modes[] = {{HEIGHTWND_RAISE_BUTTON, 0},  {HEIGHTWND_LOWER_BUTTON, 1}, {HEIGHTWND_LEVEL_BUTTON, 2},
                 {HEIGHTWND_SMOOTH_BUTTON, 4}, {HEIGHTWND_RESET_BUTTON, 3}, {HEIGHTWND_RESET_BUTTON, 3}};
    for (const auto& m : modes) {
        Mode(m.button);
        EXPECT_EQ(heightwnd_GetMode(), m.mode) << m.button;
        for (const auto& other : modes)
            EXPECT_EQ(IsDlgButtonChecked(heightwnd_GetWindow(), other.button) == BST_CHECKED, other.button == m.button)
                << m.button << " " << other.button;
    }
    // The drag passes through 10 and ends at 100; the field and heightwnd_GetHeight must show
    // where it ended.
    const int heights[] = {10, 100};
    winrange_UserDrag(Item(HEIGHTWND_HEIGHT_SLIDER), heights, 2);
    EXPECT_EQ(Text(HEIGHTWND_HEIGHT_FIELD), "100");
    EXPECT_EQ(heightwnd_GetHeight(), 100);
    const int deltas[] = {3};
    winrange_UserDrag(Item(HEIGHTWND_DELTA_SLIDER), deltas, 1);
    EXPECT_EQ(Text(HEIGHTWND_DELTA_FIELD), "0.15");
    // Typing does not move a slider.
    windlg_UserType(Item(HEIGHTWND_HEIGHT_FIELD), "20");
    // The field now says 20 while the slider still stands at 100, so the two can disagree and the
    // slider is no substitute for reading the field.
    EXPECT_EQ(SendMessage(Item(HEIGHTWND_HEIGHT_SLIDER), TBM_GETPOS, 0, 0), 100);
}

// The two halves reach the clamp by different ways: 0.8 is cut to 0.50 by a brush stroke, -1 is
// raised to 0 by a plain heightwnd_GetDelta. Both write the corrected text and slider position
// back, 0.50 / 0.05 giving position 10.
TEST_F(HeightWnd, ADeltaOutOfRangeIsClampedShownAndMovesItsSlider) {
    Mode(HEIGHTWND_RAISE_BUTTON);
    Delta("0.8");
    Brush(20, 20);
    EXPECT_EQ(Text(HEIGHTWND_DELTA_FIELD), "0.50");
    EXPECT_EQ(SendMessage(Item(HEIGHTWND_DELTA_SLIDER), TBM_GETPOS, 0, 0), 10);
    Delta("-1");
    EXPECT_EQ(heightwnd_GetDelta(), 0.0f);
    EXPECT_EQ(Text(HEIGHTWND_DELTA_FIELD), "0.00");
    EXPECT_EQ(SendMessage(Item(HEIGHTWND_DELTA_SLIDER), TBM_GETPOS, 0, 0), 0);
}

// A raise adds the delta to a remainder kept per vertex, and the height moves once that remainder
// is more than 0.1. With 0.05 a stroke the sums are 0.05, 0.10 and 0.15, so the third stroke is
// the first to lift the vertex from 64 to 65.
TEST_F(HeightWnd, SmallAmountsMoveAVertexOnlyOnceTheyPassAWholeStep) {
    Mode(HEIGHTWND_RAISE_BUTTON);
    Delta("0.05");
    Brush(20, 20);
    Brush(20, 20);
    EXPECT_EQ(terr_GetVertexHeight(20, 20), 64) << "the remainder reaches exactly 0.1, which is not more";
    Brush(20, 20);
    EXPECT_EQ(terr_GetVertexHeight(20, 20), 65);

    // Raise then Lower share one remainder: two raises leave 0.1, two lowers
    // bring it back to 0 without crossing it.
    Brush(40, 40);
    Brush(40, 40);
    // Changing the mode must not clear the remainders; if it did, the first lower would already go
    // below 0 and the vertex would drop two strokes early.
    Mode(HEIGHTWND_LOWER_BUTTON);
    Brush(40, 40);
    Brush(40, 40);
    EXPECT_EQ(terr_GetVertexHeight(40, 40), 64);
    Brush(40, 40);
    EXPECT_EQ(terr_GetVertexHeight(40, 40), 63) << "below 0 the step is taken";

    // An amount of 5.0 is far above the 0.1 threshold, so the zero result comes from the position
    // alone: 256 is too large a column and -1 too small a row.
    EXPECT_EQ(heightwnd_AccumulateUp(256, 3, 5.0f), 0.0f) << "no remainder past column 255";
    EXPECT_EQ(heightwnd_AccumulateDown(3, -1, 5.0f), 0.0f);
}

// A 256 x 256 map has vertices 0 to 256 on a side, but remainders exist only up to index 255.
// Raise, Lower and the wheel depend on a remainder and so cannot move index 256, while Level,
// Smooth and Reset still change it.
TEST_F(HeightWnd, TheLastColumnAndRowOfTheLargestMapKeepTheirHeightsUnderRaiseLowerAndTheWheel) {
    ASSERT_TRUE(terr_NewMap(256, 256));
    Size(3);
    Delta("0.5");
    // A value above 0 is a button to click; 0 and -1 are handed unchanged to
    // heightwnd_WheelRaiseLowerAt as its first argument.
    const struct {
        int button;  // 0: the wheel up, -1: down
        bool edgeChanges;
    } cases[] = {{HEIGHTWND_RAISE_BUTTON, false},
                 {HEIGHTWND_LOWER_BUTTON, false},
                 {0, false},
                 {-1, false},
                 {HEIGHTWND_LEVEL_BUTTON, true},
                 {HEIGHTWND_SMOOTH_BUTTON, true},
                 {HEIGHTWND_RESET_BUTTON, true}};
    for (const auto& c : cases) {
        // Puts the vertices about the corner back to 100 before each case, since the case before
        // may have moved them. 100 differs from the 20 that Level aims for and the 64 that Reset
        // restores, so a write by either shows.
        for (int i = 250; i <= 256; i++) {
            terr_SetVertexHeight(256, i, 100);
            terr_SetVertexHeight(i, 256, 100);
            terr_SetVertexHeight(254, i, 100);
        }
        windlg_UserType(Item(HEIGHTWND_HEIGHT_FIELD), "20");
        if (c.button > 0) {
            Mode(c.button);
            Brush(255, 255);
        } else {
            // Ground position 510 is 2 * 255, the same centre vertex that Brush(255, 255) uses for
            // the buttons.
            heightwnd_WheelRaiseLowerAt(c.button, 510.0f, 510.0f);
        }
        EXPECT_EQ(terr_GetVertexHeight(256, 255) != 100, c.edgeChanges) << c.button;
        EXPECT_EQ(terr_GetVertexHeight(255, 256) != 100, c.edgeChanges) << c.button;
        EXPECT_NE(terr_GetVertexHeight(254, 255), 100) << c.button << ": inside the map every mode works";
    }
}

TEST_F(HeightWnd, SizeOneChangesOneVertexAndLevelWritesItsNeighboursToo) {
    Size(1);
    Delta("0.5");
    for (int button : {HEIGHTWND_RAISE_BUTTON, HEIGHTWND_LOWER_BUTTON, HEIGHTWND_RESET_BUTTON}) {
        terr_SetVertexHeight(30, 30, 100);
        // Taken after the centre is set to 100, so the count covers the stroke and not the
        // preparation.
        std::vector<int> before = Heights();
        Mode(button);
        Brush(30, 30);
        EXPECT_EQ(Changed(before), 1) << button;
    }
    // Level with the centre already where it would go: the centre's write is
    // skipped, yet the four neighbours at t = 1 are written with their own
    // heights, which marks the map modified.
    Mode(HEIGHTWND_LEVEL_BUTTON);
    terr_SetVertexHeight(30, 30, 64);
    windlg_UserType(Item(HEIGHTWND_HEIGHT_FIELD), "64");
    std::vector<int> before = Heights();
    // Cleared after the height and the field are set, so that the mark found below can come only
    // from the stroke.
    terr_ClearModified();
    Brush(30, 30);
    EXPECT_EQ(Changed(before), 0);
    EXPECT_TRUE(terr_IsModified()) << "the neighbours were written";
    // Size 2 reaches further.
    Size(2);
    windlg_UserType(Item(HEIGHTWND_HEIGHT_FIELD), "200");
    Brush(30, 30);
    // Size 2 covers the 13 vertices within a distance of 2: the centre, four at 1, four at about
    // 1.41 and four at exactly 2. With t as distance over size, those last four have t = 1 and
    // stay, leaving 9 changed.
    EXPECT_EQ(Changed(before), 9 + 4 - 4) << "t < 1 changes; at t = 1 the vertex keeps its height";
}

// The cursor is rounded to the nearest vertex, two ground units apart. 127.1 / 2 = 63.55 gives
// column 64 and no stroke, while 126.9 / 2 = 63.45 gives column 63 and resets it. The other two
// calls lie outside the map, left of column 0 and past row 64.
TEST_F(HeightWnd, ACursorAtTheLastVertexColumnDoesNothing) {
    Mode(HEIGHTWND_RESET_BUTTON);
    // Heights of 10 along row 30 make a Reset stroke visible, as on the flat map it would write
    // the 64 that is already there.
    for (int c = 58; c <= 64; c++) terr_SetVertexHeight(c, 30, 10);
    std::vector<int> before = Heights();
    heightwnd_ApplyBrush(2.0f * 64 - 0.9f, 60.0f);  // nearest vertex column 64
    heightwnd_ApplyBrush(-1.5f - 2.0f, 60.0f);
    heightwnd_ApplyBrush(60.0f, 2.0f * 64 + 3.0f);
    EXPECT_EQ(Changed(before), 0);
    heightwnd_ApplyBrush(2.0f * 64 - 1.1f, 60.0f);  // nearest vertex column 63
    EXPECT_EQ(terr_GetVertexHeight(63, 30), 64);
}

TEST_F(HeightWnd, AStrokeRecordsNothingSoUndoLeavesItsHeights) {
    // Grouping the earlier edit makes one undo take it back whole; it lifts vertex (5, 5) from 64
    // to 74.
    undo_BeginGroup();
    terr_AddHeight(5, 5, 10);  // an earlier edit of the user's
    undo_EndGroup();
    Mode(HEIGHTWND_RAISE_BUTTON);
    Delta("0.5");
    int before = undo_GetCount(UNDO_STACK_UNDO);
    for (int i = 0; i < 4; i++) Brush(20, 20);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), before);
    EXPECT_FALSE(undo_IsSuppressed()) << "the flag is held only while a stroke runs";
    int raised = terr_GetVertexHeight(20, 20);
    EXPECT_GT(raised, 64);
    // The wheel works at vertex (40, 40) and must record nothing either. An entry from it would be
    // the newest, and the undo below would take that back instead of the earlier edit.
    heightwnd_WheelRaiseLowerAt(1, 80.0f, 80.0f);
    undo_Undo();
    EXPECT_EQ(terr_GetVertexHeight(20, 20), raised);
    EXPECT_EQ(terr_GetVertexHeight(5, 5), 64) << "the earlier edit is what was undone";
}

TEST_F(HeightWnd, AnUnknownModeDrawsNoOutline) {
    heightwnd_SetMode(7);
    heightwnd_DrawBrush();
    // Asserted before the first report is indexed, which would be out of range on an empty list. A
    // count of one also shows that setting the unknown mode reports nothing by itself; the
    // complaint comes with drawing.
    ASSERT_EQ(ReportCapture::Reports().size(), 1u);
    EXPECT_EQ(ReportCapture::Reports()[0].message, "Unknown mode");
    std::vector<int> before = Heights();
    Brush(20, 20);
    EXPECT_EQ(Changed(before), 0);
}

}  // namespace
