// Placed objects: the random options of decorations and buildings,
// overwriting, the per-type limits, the undo of selections and moves, and
// footprints that leave no object-map or cost-grid cell marked behind
// whatever their turn.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "editor/costmapwnd.h"
#include "editor/objtype.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "shared/core/rand.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"

namespace {

using namespace editortest;
using testsupport::ReportCapture;

// Text of the latest message box and the number of boxes since the last reset. CaptureBox writes
// both, and SetUp clears them because they outlive a single test.
std::string lastBox;
int boxes;
// Stands in for the real message box, so a refusal can be checked without a window waiting for a
// click. It answers 1, the value of IDOK.
int CaptureBox(HWND, const char* text, const char*, UINT) {
    lastBox = text;
    boxes++;
    return 1;
}
void NoPause(unsigned) {}

class TerrObjTest : public ::testing::Test {
protected:
    // The definitions come first: a skip returns from here before the report capture or the
    // terrain has started, and TearDown relies on that.
    void SetUp() override {
        if (!LoadDefinitions()) GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        objtype_Reset();
        // A fixed seed repeats the same draws on each run, so the spread checks on random values
        // cannot pass one time and fail the next.
        rand_Seed(0, 20261217);
        terrobj_SetMessageBox(nullptr, CaptureBox);
        boxes = 0;
        lastBox.clear();
    }
    void TearDown() override {
        // GoogleTest calls TearDown for a skipped test too, when there is nothing to shut down.
        if (IsSkipped()) return;
        terrobj_SetMessageBox(nullptr, nullptr);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Cells of the cost grid under a footprint: they follow the object too.
    static int FootprintCostCells() {
        // Only the COST_FOOTPRINT bit is tested, so cells that carry other cost bits do not count.
        int n = 0;
        for (int r = 0; r < costmapwnd_GetHeight(); r++)
            for (int c = 0; c < costmapwnd_GetWidth(); c++) n += (costmapwnd_GetCell(c, r) & COST_FOOTPRINT) != 0;
        return n;
    }
    // Counts over the whole object map rather than around one object, so a mark left behind
    // anywhere shows up in the total.
    static int MarkedCells() {
        const uint16_t* map = terr_GetObjectMap();
        int n = 0;
        for (int i = 0; i < TERR_OBJECT_MAP_SIDE * TERR_OBJECT_MAP_SIDE; i++) n += map[i] != 0;
        return n;
    }
};

TEST_F(TerrObjTest, ADecorationWithEveryRandomOptionStaysInsideItsRanges) {
    for (int option : {OBJTYPE_RANDOM_SCALE, OBJTYPE_RANDOM_ROTATION, OBJTYPE_RANDOM_OFFSET})
        objtype_SetOption(option, 1);
    std::set<int> shades, turns;
    float largestOffset = 0.0f;
    for (int i = 0; i < 300; i++) {
        // Sixty trees to a row, two cells apart, with rows four cells apart, so no tree blocks
        // another. For i = 61 the cell is (4, 6); the last, i = 299, is (120, 18).
        const int cx = 2 + (i % 60) * 2, cy = 2 + (i / 60) * 4;
        int slot = terr_PlaceObjectSnapped((float)cx, (float)cy, kOakTree);
        ASSERT_GE(slot, 0) << i;
        const TerrObject* o = terr_GetObject(slot);
        EXPECT_GE(o->scale, 0.80f - 1e-6f);
        EXPECT_LE(o->scale, 1.19f + 1e-6f);
        // Turns are whole degrees from 0 to 359; 360 would repeat 0.
        EXPECT_EQ(o->rotation[2], std::floor(o->rotation[2]));
        EXPECT_GE(o->rotation[2], 0.0f);
        EXPECT_LE(o->rotation[2], 359.0f);
        // A 1 x 1 footprint centres on the cell; the offset comes on top.
        const float dx = o->position[0] - ((float)cx + 0.5f), dy = o->position[1] - ((float)cy + 0.5f);
        EXPECT_GE(dx, 0.0f);
        EXPECT_GE(dy, 0.0f);
        // The offset is never negative and stays under a quarter of a cell, so the tree keeps to
        // its own cell: 0.5 + 0.24975 = 0.74975 at most.
        EXPECT_LE(dx, 0.24975f + 1e-5f);
        EXPECT_LE(dy, 0.24975f + 1e-5f);
        largestOffset = std::max(largestOffset, std::max(dx, dy));
        EXPECT_GE(o->shade, 195);
        EXPECT_LE(o->shade, 254);
        EXPECT_EQ(o->flags & TERR_OBJECT_FLAG_STATIC, TERR_OBJECT_FLAG_STATIC);
        shades.insert(o->shade);
        turns.insert((int)o->rotation[2]);
    }
    // The draws do vary.
    EXPECT_GT(shades.size(), 30u);
    // There are 360 possible turns and 300 draws, so repeats are expected; the bound only rules
    // out draws stuck on a few values.
    EXPECT_GT(turns.size(), 100u);
    EXPECT_GT(largestOffset, 0.2f);
}

TEST_F(TerrObjTest, ABuildingWithRandomRotationTurnsByTenDegreesOrNot) {
    objtype_SetOption(OBJTYPE_RANDOM_ROTATION, 1);
    std::set<int> seen;
    for (int i = 0; i < 60; i++) {
        // Twenty towers to a row, six cells apart both ways, so each finds free ground. For i = 25
        // the cell is (34, 10).
        int slot = terr_PlaceObjectSnapped((float)(4 + (i % 20) * 6), (float)(4 + (i / 20) * 6), kSentryTower);
        ASSERT_GE(slot, 0) << i;
        const float r = terr_GetObject(slot)->rotation[2];
        EXPECT_TRUE(std::fabs(r - 260.0f) < 1e-3f || std::fabs(r - 270.0f) < 1e-3f || std::fabs(r - 280.0f) < 1e-3f)
            << r;
        // Rounding turns the nearly exact angles into whole numbers, so the set can be compared
        // exactly: all three turns must occur and no other.
        seen.insert((int)std::lround(r));
    }
    EXPECT_EQ(seen, (std::set<int>{260, 270, 280}));
}

TEST_F(TerrObjTest, OverwritingWithTheSameDefinitionAndFootprintChangesNothing) {
    objtype_SetOption(OBJTYPE_OVERWRITE, 1);
    int first = terr_PlaceObjectSnapped(20.0f, 20.0f, kSentryTower);
    ASSERT_GE(first, 0);
    // Taken before the repeated placement, to show that the refusal adds no undo record and leaves
    // the marks as they were.
    const int records = undo_GetCount(UNDO_STACK_UNDO), marked = MarkedCells();
    EXPECT_EQ(terr_PlaceObjectSnapped(20.0f, 20.0f, kSentryTower), -1);
    // Even with overwriting on, an identical object counts as blocked ground instead of being
    // replaced by its own copy.
    EXPECT_EQ(terrobj_LastRefusal(), TERROBJ_REFUSED_BLOCKED);
    EXPECT_EQ(terrobj_CountObjects(), 1);
    EXPECT_EQ(terr_GetObject(first)->id, kSentryTower);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), records);
    EXPECT_EQ(MarkedCells(), marked);
    // Another definition on that ground replaces it.
    int second = terr_PlaceObjectSnapped(20.0f, 20.0f, kGarrison);
    ASSERT_GE(second, 0);
    EXPECT_EQ(terrobj_CountObjects(), 1);
    EXPECT_EQ(terr_GetObject(second)->id, kGarrison);
    // Nine cells are the garrison's footprint alone; a mark left by the tower outside it would
    // raise the count.
    EXPECT_EQ(MarkedCells(), 9);
}

TEST_F(TerrObjTest, ThePlacementPastATypesLimitShowsTheLimit) {
    struct Case {
        int def;
        int limit;
    } cases[] = {{kWarrior, 500}, {kOakTree, 16372}};
    for (const Case& c : cases) {
        // Empties the slots filled by the previous case, since the loop below writes from slot 0
        // again.
        terr_ClearObjects();
        // The objects already there need no ground: they are counted by type.
        const ObjDef* def = objdef_GetObjDefByID(c.def);
        for (int s = 0; s < c.limit; s++) {
            // Writing the slots directly skips placement, so these objects mark no ground and cell
            // (40, 40) stays free. A refusal there can then only come from the limit.
            TerrObject* o = terr_GetObject(s);
            o->id = c.def;
            o->definition = def;
            o->unitid = 65535 - s;  // the low ids stay free for the next placement
        }
        boxes = 0;
        EXPECT_EQ(terr_PlaceObjectSnapped(40.0f, 40.0f, c.def), -1) << c.def;
        EXPECT_EQ(terrobj_LastRefusal(), TERROBJ_REFUSED_LIMIT);
        EXPECT_EQ(boxes, 1);
        // Only the number is looked for, so the wording around it may change.
        EXPECT_NE(lastBox.find(std::to_string(c.limit)), std::string::npos) << lastBox;
        EXPECT_EQ(terrobj_CountObjects(), c.limit);
        // One fewer, and it is placed.
        terr_GetObject(0)->id = 0;
        EXPECT_GE(terr_PlaceObjectSnapped(40.0f, 40.0f, c.def), 0) << c.def;
    }
}

TEST_F(TerrObjTest, UndoRestoresSelectionsAndMovesWithoutRedoingMoves) {
    int slots[3];
    for (int i = 0; i < 3; i++) ASSERT_GE(slots[i] = terr_PlaceObjectSnapped(10.0f + 8.0f * i, 10.0f, kWarrior), 0);
    // Selecting the middle object first gives the undo of the select-all a mixed state to restore;
    // simply clearing the selection would fail the check.
    terrobj_SelectObject(slots[1]);
    terrobj_SelectAll();
    for (int s : slots) EXPECT_TRUE(terr_GetObject(s)->selected);
    EXPECT_EQ(terrobj_GetSelectionFlag(), 1);
    undo_Undo();
    EXPECT_FALSE(terr_GetObject(slots[0])->selected);
    EXPECT_TRUE(terr_GetObject(slots[1])->selected);
    EXPECT_FALSE(terr_GetObject(slots[2])->selected);
    undo_Undo();  // the single selection
    for (int s : slots) EXPECT_FALSE(terr_GetObject(s)->selected);
    EXPECT_EQ(terrobj_GetSelectionFlag(), 0);

    terrobj_SelectObject(slots[0]);
    terrobj_SelectObject(slots[2]);
    // The offset is relative: the first object goes from (10.5, 10.5) to (14.5, 16.5), the third
    // from (26.5, 10.5) to (30.5, 16.5).
    terrobj_SetDragOffset(4.0f, 6.0f);
    terrobj_MoveSelection();
    EXPECT_FLOAT_EQ(terr_GetObject(slots[0])->position[0], 14.5f);
    EXPECT_FLOAT_EQ(terr_GetObject(slots[2])->position[1], 16.5f);
    EXPECT_FLOAT_EQ(terr_GetObject(slots[1])->position[0], 18.5f);  // not selected: stays
    undo_Undo();
    EXPECT_FLOAT_EQ(terr_GetObject(slots[0])->position[0], 10.5f);
    EXPECT_FLOAT_EQ(terr_GetObject(slots[0])->position[1], 10.5f);
    EXPECT_FLOAT_EQ(terr_GetObject(slots[2])->position[0], 26.5f);
    EXPECT_FLOAT_EQ(terr_GetObject(slots[2])->position[1], 10.5f);
    // The undo of a move records nothing: redo finds no move to make again.
    for (int i = 0; i < undo_GetCount(UNDO_STACK_REDO); i++)
        EXPECT_NE(undo_GetRecord(UNDO_STACK_REDO, i)->kind, UNDO_MOVE_OBJECT);
    undo_Redo();
    EXPECT_FLOAT_EQ(terr_GetObject(slots[0])->position[0], 10.5f);
    EXPECT_FLOAT_EQ(terr_GetObject(slots[2])->position[1], 10.5f);
    // The ground the objects stand on is marked where they stand.
    EXPECT_NE(terr_GetObjectMap()[10 * TERR_OBJECT_MAP_SIDE + 10], 0);
    // The map is indexed as row * side + column. Row 16, column 14 is where the first object stood
    // after the move, so the undo must also have cleared that mark.
    EXPECT_EQ(terr_GetObjectMap()[16 * TERR_OBJECT_MAP_SIDE + 14], 0);
}

TEST_F(TerrObjTest, UndoingAPlacementRemovesItAndRedoPlacesItAgain) {
    int slot = terr_PlaceObjectSnapped(30.0f, 30.0f, kGarrison);
    ASSERT_GE(slot, 0);
    undo_Undo();
    EXPECT_EQ(terrobj_CountObjects(), 0);
    EXPECT_EQ(MarkedCells(), 0);
    undo_Redo();
    // Checked by count and marked cells, not through the old slot number, so the object may come
    // back in another slot.
    ASSERT_EQ(terrobj_CountObjects(), 1);
    EXPECT_EQ(MarkedCells(), 9);
}

TEST_F(TerrObjTest, ATwoByFourObjectLeavesNoCellMarkedInAnyQuadrant) {
    ObjDef* def = objdef_GetObjDefByID(kSentryTower);
    // The loaded definition is changed in place, so its size is kept here and put back at the end.
    const int width = def->width, height = def->height;
    // The sides must differ: a square footprint covers the same cells after a quarter turn and
    // would hide a wrong exchange of width and height.
    def->width = 2;
    def->height = 4;
    objtype_Reset();
    ObjTypeEntry* entry = objtype_GetEntry(kSentryTower);
    // The rotation spreads a full turn over 32 bits, so 0x40000000 is 90 degrees and the four
    // values are the quarter turns.
    for (uint32_t quadrant : {0x00000000u, 0x40000000u, 0x80000000u, 0xC0000000u}) {
        entry->rotation = quadrant;
        int slot = terr_PlaceObjectSnapped(30.0f, 30.0f, kSentryTower);
        ASSERT_GE(slot, 0) << quadrant;
        EXPECT_EQ(MarkedCells(), 8) << quadrant;
        terrobj_SelectNone();
        terrobj_SelectObject(slot);
        for (int turn = 0; turn < 4; turn++) {
            terrobj_RotateSelection(90.0f);
            // Each quarter turn exchanges the sides. Unmarking with the new shape instead of the
            // old one would leave cells behind and push the count above 8.
            EXPECT_EQ(MarkedCells(), 8) << quadrant << " " << turn;
        }
        terrobj_SetDragOffset(5.0f, 3.0f);
        terrobj_MoveSelection();
        EXPECT_EQ(MarkedCells(), 8) << quadrant;
        EXPECT_EQ(FootprintCostCells(), 8) << quadrant;
        EXPECT_EQ(terrobj_DeleteSelection(), 1);
        EXPECT_EQ(MarkedCells(), 0) << quadrant;
        // Both grids must be empty again, because the next quadrant places its object on the same
        // cell.
        EXPECT_EQ(FootprintCostCells(), 0) << quadrant;
    }
    def->width = width;
    def->height = height;
}

// The sides are exchanged around 0 and 180 degrees and kept around 90 and 270. The switch falls on
// the odd multiples of 45 degrees, and each boundary belongs to the sector it opens: 0x1FFFFFFF
// still gives 4 x 2, while 0x20000000 (45 degrees) gives 2 x 4.
TEST_F(TerrObjTest, FootprintsExchangeByTheRotationsQuadrant) {
    struct Case {
        uint32_t rotation;
        int columns, rows;
    } cases[] = {{0x00000000u, 4, 2}, {0x1FFFFFFFu, 4, 2}, {0x20000000u, 2, 4},
                 {0x40000000u, 2, 4}, {0x60000000u, 4, 2}, {0x80000000u, 4, 2},
                 {0xA0000000u, 2, 4}, {0xC0000000u, 2, 4}, {0xE0000000u, 4, 2}};
    for (const Case& c : cases) {
        // Set anew for each case, because the call changes them through the pointers.
        int columns = 2, rows = 4;
        terr_SwapFootprintByRotation(c.rotation, &columns, &rows);
        EXPECT_EQ(columns, c.columns) << std::hex << c.rotation;
        EXPECT_EQ(rows, c.rows) << std::hex << c.rotation;
    }
}

TEST_F(TerrObjTest, BlockedGroundAndUnknownDefinitionsPlaceNothing) {
    ASSERT_GE(terr_PlaceObjectSnapped(20.0f, 20.0f, kGarrison), 0);
    // Cell (21, 21) lies under the garrison's nine cells, and this test does not turn overwriting
    // on.
    EXPECT_EQ(terr_PlaceObjectSnapped(21.0f, 21.0f, kWarrior), -1);
    EXPECT_EQ(terrobj_LastRefusal(), TERROBJ_REFUSED_BLOCKED);
    EXPECT_EQ(terr_PlaceObjectSnapped(0.0f, 0.0f, kGarrison), -1);  // off the map's edge
    EXPECT_EQ(terrobj_LastRefusal(), TERROBJ_REFUSED_BLOCKED);
    EXPECT_EQ(terr_PlaceObjectSnapped(40.0f, 40.0f, 99999), -1);
    EXPECT_EQ(terrobj_LastRefusal(), TERROBJ_REFUSED_UNKNOWN);
    EXPECT_EQ(terrobj_CountObjects(), 1);
}

TEST_F(TerrObjTest, APropertyAppliesToTheSelectionAndUndoesAsAGroup) {
    int a = terr_PlaceObjectSnapped(10.0f, 10.0f, kWarrior), b = terr_PlaceObjectSnapped(20.0f, 10.0f, kWarrior);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const int team = terr_GetObject(a)->team;
    terrobj_SelectAll();
    TerrObject value{};
    value.team = 5;
    terrobj_ApplyPropertyToSelection(&value, 1095);
    EXPECT_EQ(terr_GetObject(a)->team, 5);
    EXPECT_EQ(terr_GetObject(b)->team, 5);
    // One undo takes back the change on both objects, so the group counts as a single step.
    undo_Undo();
    EXPECT_EQ(terr_GetObject(a)->team, team);
    EXPECT_EQ(terr_GetObject(b)->team, team);
    // A new definition replaces the object where it stood, keeping its team.
    terr_GetObject(a)->team = 7;
    terrobj_SelectNone();
    terrobj_SelectObject(a);
    value.id = kSpearman;
    // value.team still holds 5 here, yet the object must keep its 7: this call takes the new
    // definition from value and leaves its team aside.
    terrobj_ApplyPropertyToSelection(&value, 1143);
    // The replacement may sit in another slot than the old object, so it is found by its
    // definition.
    int replaced = -1;
    for (int s = 0; s < 4; s++)
        if (terr_GetObject(s)->id == kSpearman) replaced = s;
    ASSERT_GE(replaced, 0);
    EXPECT_EQ(terr_GetObject(replaced)->team, 7);
    EXPECT_FLOAT_EQ(terr_GetObject(replaced)->position[0], 10.5f);
    EXPECT_EQ(terrobj_CountObjects(), 2);
}

TEST_F(TerrObjTest, TheFirstTeamOfTheDefinitionsMegafactionIsTaken) {
    struct Case {
        int def, team;
    } cases[] = {{kSpearman, 1}, {kRaider, 2}, {kWarrior, 3}, {kOakTree, 0}};
    int x = 10;
    for (const Case& c : cases) {
        int slot = terr_PlaceObjectSnapped((float)x, 30.0f, c.def);
        // Ten cells between placements keep the footprints of the different definitions apart.
        x += 10;
        ASSERT_GE(slot, 0) << c.def;
        EXPECT_EQ(terr_GetObject(slot)->team, c.team) << c.def;
    }
}

}  // namespace
