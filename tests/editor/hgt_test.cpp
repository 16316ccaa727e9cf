// The height-map tool: its window's fields, sliders and buttons driven as the
// user drives them, and the vertex selection with its bounds, its cap, its
// undo entries and the clearing, toggling and inverting of rectangles.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "editor/hgt.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

// Stands in for the undo code's pause and returns at once, whatever length is asked for.
void NoPause(unsigned) {}

// Opens the tool on a 64 x 64 map with nothing selected. Tests either work the window's controls
// or call the hgt_ functions directly, and judge the result by the selection, the heights and the
// undo stack together.
class Hgt : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(hgt_Create(nullptr, nullptr));
        ASSERT_TRUE(terr_NewMap(64, 64));
        undo_Clear();
    }
    void TearDown() override {
        hgt_Shutdown();
        terr_Shutdown();
        ReportCapture::Stop();
    }
    static HWND Item(int id) { return GetDlgItem(hgt_GetWindow(), id); }
    // Lists the kinds on the undo stack from the oldest entry to the newest, so a group reads as
    // its start, its members and its end.
    static std::vector<int> Kinds() {
        std::vector<int> kinds;
        for (int i = 0; i < undo_GetCount(UNDO_STACK_UNDO); i++)
            kinds.push_back(undo_GetRecord(UNDO_STACK_UNDO, i)->kind);
        return kinds;
    }
    // Copies the selection as (column, row) pairs in its own order. Tests compare the vectors
    // whole, so a wrong order fails as much as a wrong vertex does.
    static std::vector<std::pair<int, int>> Selection() {
        std::vector<std::pair<int, int>> s;
        for (int i = 0; i < hgt_GetSelectionCount(); i++)
            s.emplace_back(hgt_GetVertex(i)->column, hgt_GetVertex(i)->row);
        return s;
    }
};

TEST_F(Hgt, TheWindowStartsWithItsRangesAndReadsItsFieldsAsTyped) {
    EXPECT_EQ(windlg_FindTemplate(HGT_DIALOG)->cx, 96);
    EXPECT_EQ(windlg_FindTemplate(HGT_DIALOG)->cy, 369);
    EXPECT_EQ(hgt_GetHeightDelta(), 2);
    EXPECT_EQ(hgt_GetCurveShape(), 5);
    EXPECT_EQ(hgt_GetNoiseIntensity(), 0);
    EXPECT_EQ(hgt_GetNoiseChance(), 0);
    EXPECT_EQ(hgt_GetHeightField(), -1) << "the Height field starts empty";
    for (int id : {HGT_CURVE_SLIDER, HGT_INTENSITY_SLIDER, HGT_SATURATION_SLIDER}) {
        EXPECT_EQ(SendMessage(Item(id), TBM_GETRANGEMIN, 0, 0), 0) << id;
        EXPECT_EQ(SendMessage(Item(id), TBM_GETRANGEMAX, 0, 0), 10) << id;
    }
    EXPECT_EQ((HWND)SendMessage(Item(HGT_DELTA_UPDOWN), UDM_GETBUDDY, 0, 0), Item(HGT_DELTA_FIELD));
    // UDM_GETRANGE returns the upper limit in the low word and the lower limit in the high word,
    // so this means 0 to 255.
    EXPECT_EQ(SendMessage(Item(HGT_HEIGHT_UPDOWN), UDM_GETRANGE, 0, 0), MAKELPARAM(255, 0));

    const int drag[] = {2, 3};
    winrange_UserDrag(Item(HGT_SATURATION_SLIDER), drag, 2);
    EXPECT_EQ(hgt_GetNoiseChance(), 30) << "chance in percent: ten times the slider";
    winrange_UserDrag(Item(HGT_INTENSITY_SLIDER), drag, 2);
    EXPECT_EQ(hgt_GetNoiseIntensity(), 3);

    // Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0. The
    // two fields differ when empty: the delta reads 0, while the height reads -1 to keep "nothing
    // typed" apart from a typed 0. 300 lies beyond the up-down's range and is still returned as
    // typed.
    const struct {
        const char* typed;
        int delta, height;
    } cases[] = {{"7", 7, 7}, {"12abc", 12, 12}, {"abc", 0, 0}, {"", 0, -1}, {"300", 300, 300}};
    for (const auto& c : cases) {
        windlg_UserType(Item(HGT_DELTA_FIELD), c.typed);
        windlg_UserType(Item(HGT_HEIGHT_FIELD), c.typed);
        EXPECT_EQ(hgt_GetHeightDelta(), c.delta) << c.typed;
        EXPECT_EQ(hgt_GetHeightField(), c.height) << c.typed;
    }
    hgt_SetHeightField(90);
    EXPECT_EQ(hgt_GetHeightField(), 90);
    hgt_ClearHeightField();
    EXPECT_EQ(hgt_GetHeightField(), -1);
}

TEST_F(Hgt, SetTakesTheTypedHeightAndAnEmptyFieldDoesNothing) {
    ASSERT_TRUE(hgt_AddVertex(3, 4));
    ASSERT_TRUE(hgt_AddVertex(5, 4));
    // Adding the two vertices recorded entries of its own; they are dropped so that the zero count
    // below speaks for the Set button alone.
    undo_Clear();
    windlg_UserType(Item(HGT_HEIGHT_FIELD), "");
    windlg_UserClick(Item(HGT_SET_BUTTON));
    EXPECT_EQ(terr_GetVertexHeight(3, 4), 64);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0) << "nothing was done, nothing recorded";

    windlg_UserType(Item(HGT_HEIGHT_FIELD), "90");
    windlg_UserClick(Item(HGT_SET_BUTTON));
    EXPECT_EQ(terr_GetVertexHeight(3, 4), 90);
    EXPECT_EQ(terr_GetVertexHeight(5, 4), 90);

    // Past the up-down's range: passed on as typed, and the stored height tops out.
    windlg_UserType(Item(HGT_HEIGHT_FIELD), "300");
    windlg_UserClick(Item(HGT_SET_BUTTON));
    EXPECT_EQ(terr_GetVertexHeight(3, 4), 255);
    EXPECT_EQ(terr_GetVertexHeight(6, 4), 64) << "an unselected vertex keeps its height";

    // The selected vertex stands at 255 among neighbours still at 64, so smoothing has to pull it
    // down.
    windlg_UserClick(Item(HGT_SMOOTH_BUTTON));
    EXPECT_LT(terr_GetVertexHeight(3, 4), 255) << "Smooth works on the selection";
}

TEST_F(Hgt, AddingASelectedVertexOrRemovingAnAbsentOneRecordsNothing) {
    ASSERT_TRUE(hgt_AddVertex(10, 10));
    undo_Clear();
    // Two requests that change nothing, then two with the operation numbers 4 and 0 on a vertex
    // that is not selected. None may alter the selection or leave an entry, or undo would have
    // steps without effect.
    const struct {
        int column, row, operation;
    } nothing[] = {{10, 10, HGT_ADD}, {11, 10, HGT_REMOVE}, {12, 12, 4}, {12, 12, 0}};
    for (const auto& c : nothing) {
        hgt_SelectVertex(c.column, c.row, c.operation);
        EXPECT_EQ(hgt_GetSelectionCount(), 1) << c.column << " " << c.operation;
        EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0) << c.column << " " << c.operation;
    }
    // The counterpart of the cases above: a removal that does change the selection leaves one
    // entry, and that entry works in both directions.
    hgt_SelectVertex(10, 10, HGT_REMOVE);
    EXPECT_EQ(Kinds(), std::vector<int>{UNDO_VERTEX_DESELECT}) << "removing the only vertex is recorded";
    undo_Undo();
    EXPECT_EQ(Selection(), (std::vector<std::pair<int, int>>{{10, 10}}));
    undo_Redo();
    EXPECT_EQ(hgt_GetSelectionCount(), 0);
}

// Bounds include both ends. Columns 2 to 10 and rows 3 to 12 make 9 * 10 = 90 vertices, and the
// test tries each way in: select, toggle, insert, add and rectangle.
TEST_F(Hgt, AVertexOutsideTheBoundsIsNeverSelected) {
    hgt_SetVertexBounds(2, 3, 10, 12);
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    hgt_GetVertexBounds(&c0, &r0, &c1, &r1);
    EXPECT_EQ((std::vector<int>{c0, r0, c1, r1}), (std::vector<int>{2, 3, 10, 12}));
    // The first four pairs miss the bounds by a single step, one on each side; the last two lie
    // far outside, one of them negative.
    for (auto [c, r] : std::vector<std::pair<int, int>>{{1, 5}, {11, 5}, {5, 2}, {5, 13}, {-1, -1}, {300, 5}}) {
        hgt_SelectVertex(c, r, HGT_ADD);
        hgt_SelectVertex(c, r, HGT_TOGGLE);
        EXPECT_FALSE(hgt_InsertVertex(0, c, r)) << c << " " << r;
        EXPECT_FALSE(hgt_AddVertex(c, r)) << c << " " << r;
    }
    // The rectangle from 0 to 20 is wider than the bounds on all four sides and must be cut down
    // to them, not refused.
    hgt_ToggleVerticesInRect(0, 0, 20, 20);
    EXPECT_EQ(hgt_GetSelectionCount(), 9 * 10);
    for (auto [c, r] : Selection()) {
        EXPECT_TRUE(c >= 2 && c <= 10 && r >= 3 && r <= 12) << c << " " << r;
    }
    // Exactly 90 entries also means that the rectangle adds no group markers and that the refused
    // vertices before it recorded nothing.
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 90) << "one entry each";
}

TEST_F(Hgt, ClearingRecordsAGroupOfRemovalsAndOneUndoRestoresTheOrder) {
    // The order is deliberately neither by row nor by column, so a selection rebuilt by walking
    // the map could not match it. (64, 64) is the far corner and still a valid vertex.
    const std::vector<std::pair<int, int>> order = {{7, 1}, {2, 9}, {5, 5}, {0, 0}, {64, 64}};
    for (auto [c, r] : order) ASSERT_TRUE(hgt_AddVertex(c, r));
    undo_Clear();
    hgt_ClearVertices();
    EXPECT_EQ(hgt_GetSelectionCount(), 0);
    std::vector<int> want = {UNDO_GROUP_START};
    for (size_t i = 0; i < order.size(); i++) want.push_back(UNDO_VERTEX_DESELECT);
    want.push_back(UNDO_GROUP_END);
    EXPECT_EQ(Kinds(), want) << "n + 2 entries";
    // Removals run last first, so their indices count down.
    for (int i = 0; i < (int)order.size(); i++) {
        // Index 1 + i steps over the group's start. In a removal p[0] is the index in the
        // selection, p[1] the column and p[2] the row: the first holds 4 and (64, 64), the last 0
        // and (7, 1).
        const UndoRecord* r = undo_GetRecord(UNDO_STACK_UNDO, 1 + i);
        EXPECT_EQ(r->p[0], (int)order.size() - 1 - i);
        EXPECT_EQ(r->p[1], order[order.size() - 1 - i].first);
        EXPECT_EQ(r->p[2], order[order.size() - 1 - i].second);
    }
    // Undoing from the newest entry back inserts at index 0, then 1, and so on up to 4, so the
    // list is always long enough for the next index and the old order returns.
    undo_Undo();
    EXPECT_EQ(Selection(), order);
}

// Inverting first clears the selection as one group and then adds the vertices that were not
// selected. Of 15 vertices 3 were selected, so 12 are added, and the stack holds 5 entries for the
// group and 12 single ones after it.
TEST_F(Hgt, InvertOverTheGridGivesEveryOtherVertexRowByRow) {
    hgt_SetVertexBounds(0, 0, 4, 2);  // a grid of 5 x 3 vertices
    ASSERT_TRUE(hgt_AddVertex(1, 0));
    ASSERT_TRUE(hgt_AddVertex(3, 2));
    ASSERT_TRUE(hgt_AddVertex(0, 1));
    undo_Clear();
    hgt_InvertVerticesInRect(0, 0, 4, 2);
    std::vector<std::pair<int, int>> want;
    for (int r = 0; r <= 2; r++)
        for (int c = 0; c <= 4; c++)
            if (!((c == 1 && r == 0) || (c == 3 && r == 2) || (c == 0 && r == 1))) want.emplace_back(c, r);
    EXPECT_EQ(Selection(), want);
    std::vector<int> kinds = {UNDO_GROUP_START, UNDO_VERTEX_DESELECT, UNDO_VERTEX_DESELECT, UNDO_VERTEX_DESELECT,
                              UNDO_GROUP_END};
    kinds.insert(kinds.end(), want.size(), UNDO_VERTEX_SELECT);
    EXPECT_EQ(Kinds(), kinds) << "the clearing group, then one entry per vertex added";
}

TEST_F(Hgt, SelectAllOnTheLargestMapStopsOneShortOfTheLastVertex) {
    // No bounds are set by hand here, yet the whole larger map can be selected below, so starting
    // a map also resets the bounds to its size.
    ASSERT_TRUE(terr_NewMap(256, 256));
    // The map has 257 * 257 = 66049 vertices, one more than the cap of 66048. The walk goes row by
    // row, so (255, 256) takes the last free place and (256, 256) is left out.
    hgt_ToggleVerticesInRect(0, 0, 256, 256);
    EXPECT_EQ(hgt_GetSelectionCount(), HGT_SELECTION_CAP);
    EXPECT_EQ(HGT_SELECTION_CAP, 66048);
    EXPECT_TRUE(hgt_IsSelected(255, 256));
    EXPECT_FALSE(hgt_IsSelected(256, 256)) << "the walk's last vertex finds the selection full";
    EXPECT_FALSE(hgt_InsertVertex(0, 256, 256));
    // Opening, starting or resizing a map empties the selection without undo entries.
    int undoCount = undo_GetCount(UNDO_STACK_UNDO);
    ASSERT_TRUE(terr_ResizeMap(64, 64, 64, 0, 1));
    EXPECT_EQ(hgt_GetSelectionCount(), 0);
    // Fewer entries are allowed, since a resize may drop undo history; more would mean that
    // emptying the selection had been recorded.
    EXPECT_LE(undo_GetCount(UNDO_STACK_UNDO), undoCount);
}

}  // namespace
