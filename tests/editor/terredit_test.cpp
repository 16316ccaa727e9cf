// The document's ground edits: texture painting with its brushes and undo,
// the selection's smooth, noise and curve, heights set by world position,
// the undo of a clamped height change, and vertices outside the map.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/hgt.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "shared/world/terrain.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

void NoPause(unsigned) {}

class TerrEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(hgt_Create(nullptr, nullptr));
        ASSERT_TRUE(terr_NewMap(64, 64));
        hgt_SetHeightDelta(10);
        SetCurveShape(0);
    }
    void TearDown() override {
        hgt_Shutdown();
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Both cell maps are one array laid row after row, so cell (c, r) is at r * width + c. Cells
    // number 64 to a row here, while vertices number 65.
    static int Texture(int c, int r) { return terrain_GetTextureMap()[r * terr_GetWidth() + c]; }
    static int Blend(int c, int r) { return terr_GetBlendMap()[r * terr_GetWidth() + c]; }
    static void SetCell(int c, int r, int texture, int blend) {
        terrain_SetTextureId(c, r, (uint8_t)texture);
        terr_GetBlendMap()[r * terr_GetWidth() + c] = (uint8_t)blend;
    }
    static void SetCurveShape(int shape) {
        SendDlgItemMessage(hgt_GetWindow(), HGT_CURVE_SLIDER, TBM_SETPOS, TRUE, shape);
    }
    static void Select(std::initializer_list<std::pair<int, int>> vertices) {
        hgt_ClearSelection();
        for (auto [c, r] : vertices) ASSERT_TRUE(hgt_AddVertex(c, r));
    }
};

TEST_F(TerrEdit, ABrushOfThreeAtACornerPaintsTheFourCellsOnTheMapAndUndoGivesEachItsOwnBack) {
    const int before[4][2] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};  // texture, blend of (0,0) (1,0) (0,1) (1,1)
    for (int i = 0; i < 4; i++) SetCell(i % 2, i / 2, before[i][0], before[i][1]);
    terr_ClearModified();
    undo_Clear();
    undo_BeginGroup();
    // A brush of 3 around cell (0,0) spans columns and rows -1 to 1. Five of its nine cells fall
    // off the map, which leaves the four set up above.
    terr_PaintTexture(0, 0, 5, 3, 1);
    undo_EndGroup();
    EXPECT_TRUE(terr_IsModified());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Texture(i % 2, i / 2), 5);
        EXPECT_EQ(Blend(i % 2, i / 2), 1);
    }
    EXPECT_EQ(Texture(2, 0), 0) << "outside the brush";
    // Four cell records plus two entries for the group's begin and end make 6. The stack was
    // cleared after the cells were prepared, so the count belongs to the brush alone.
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 6) << "four records in their group";
    undo_Undo();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Texture(i % 2, i / 2), before[i][0]) << i;
        EXPECT_EQ(Blend(i % 2, i / 2), before[i][1]) << i;
    }
}

TEST_F(TerrEdit, PaintingTheTextureACellHasRecordsNothingAndKeepsItsBlend) {
    SetCell(10, 10, 7, 99);
    undo_Clear();
    terr_ClearModified();
    terr_PaintTexture(10, 10, 7, 1, 1);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    EXPECT_EQ(Blend(10, 10), 99);
    EXPECT_TRUE(terr_IsModified()) << "the flag is set even when nothing changed";
}

TEST_F(TerrEdit, BrushSizes) {
    struct Case {
        int brush, cells;
    };
    // A brush of n covers n x n cells, for even sizes too: 2 gives 4 and 5 gives 25. Zero and
    // negative sizes paint nothing. Cell (30,30) is far enough from the edges that none of these
    // brushes is cut off.
    for (const Case& c : {Case{1, 1}, Case{3, 9}, Case{5, 25}, Case{2, 4}, Case{0, 0}, Case{-3, 0}}) {
        ASSERT_TRUE(terr_NewMap(64, 64));
        terr_PaintTexture(30, 30, 9, c.brush, 1);
        int painted = 0;
        for (int r = 0; r < 64; r++)
            for (int x = 0; x < 64; x++) painted += Texture(x, r) == 9;
        EXPECT_EQ(painted, c.cells) << c.brush;
    }
}

TEST_F(TerrEdit, SmoothingAHundredAmongFourSixtyFoursGivesSeventyOne) {
    terr_SetVertexHeight(10, 10, 100);
    Select({{10, 10}});
    terr_SmoothSelectedHeights();
    // The vertex is averaged with its four direct neighbours: (100 + 4 * 64) / 5 = 71.2, cut to
    // 71. With the diagonals counted as well it would be (100 + 8 * 64) / 9, or 68.
    EXPECT_EQ(terr_GetVertexHeight(10, 10), 71);
}

TEST_F(TerrEdit, NoiseWithChanceZeroLeavesNoGroup) {
    Select({{1, 1}, {2, 2}, {3, 3}});
    undo_Clear();
    terr_NoiseSelectedHeights(10, 0);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(terr_GetVertexHeight(i, i), 64);
    srand(7);
    terr_NoiseSelectedHeights(5, 100);
    for (int i = 1; i <= 3; i++) {
        EXPECT_GE(terr_GetVertexHeight(i, i), 59);
        EXPECT_LE(terr_GetVertexHeight(i, i), 69);
    }
}

TEST_F(TerrEdit, CurveShapesOverARowOfFive) {
    struct Case {
        int shape;
        int raise[5];
    };
    // The slider bends the slope between the selection's edge and its middle, and the height delta
    // of 10 sets the peak. Halfway out, shape 5 gives half the peak, shape 0 a round 8 and shape
    // 10 a sharp 1. The ends stay at 64 in all three.
    for (const Case& c : {Case{5, {0, 5, 10, 5, 0}}, Case{0, {0, 8, 10, 8, 0}}, Case{10, {0, 1, 10, 1, 0}}}) {
        ASSERT_TRUE(terr_NewMap(64, 64));
        Select({{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}});
        SetCurveShape(c.shape);
        terr_CurveSelectedHeights(1);
        for (int i = 0; i < 5; i++) EXPECT_EQ(terr_GetVertexHeight(10 + i, 5) - 64, c.raise[i]) << c.shape << " " << i;
    }
    terr_CurveSelectedHeights(-1);
    EXPECT_EQ(terr_GetVertexHeight(12, 5), 64) << "a turn the other way lowers";
}

TEST_F(TerrEdit, SetHeightWorldTakesTheVertexUnderThePoint) {
    // A new map is flat at 64, the very height expected below, so the vertex is first moved to 0.
    // Otherwise the test would pass even if nothing were written.
    terr_SetVertexHeight(5, 3, 0);
    // Cells are two world units wide: x 10.0 gives column 5, and y 7.9 gives 3.95, which is cut to
    // row 3 and not rounded to 4.
    terr_SetHeightWorld(10.0f, 7.9f, 6.45f);
    EXPECT_EQ(terr_GetVertexHeight(5, 3), 64);
}

TEST_F(TerrEdit, UndoOfAClampedChangeGivesTheOldHeightBack) {
    terr_SetVertexHeight(4, 4, 250);
    undo_Clear();
    // 250 + 10 is held at 255, so only 5 is really added. An undo that subtracted the requested 10
    // would end at 245; the old height has to come back exactly, also after a redo.
    terr_AddHeight(4, 4, 10);
    EXPECT_EQ(terr_GetVertexHeight(4, 4), 255);
    undo_Undo();
    EXPECT_EQ(terr_GetVertexHeight(4, 4), 250);
    undo_Redo();
    EXPECT_EQ(terr_GetVertexHeight(4, 4), 255);
    undo_Undo();
    EXPECT_EQ(terr_GetVertexHeight(4, 4), 250);
}

TEST_F(TerrEdit, VerticesOutsideTheMapAreRefusedBeforeTheHeightMapIsRead) {
    undo_Clear();
    // A map of 64 x 64 cells has 65 x 65 vertices, numbered 0 to 64. In rows of 65, (65,0) would
    // be index 65, which is vertex (0,1), so column and row must each be checked, not just the
    // final index.
    for (auto [c, r] : {std::pair{65, 0}, {0, 65}, {-1, 3}, {3, -1}, {200, 200}}) {
        terr_AddHeight(c, r, 5);
        terr_SetVertexHeight(c, r, 9);
        EXPECT_EQ(terr_GetVertexHeight(c, r), -1);
    }
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    terr_SetVertexHeight(64, 64, 9);
    EXPECT_EQ(terr_GetVertexHeight(64, 64), 9) << "the far corner is on the map";
}

TEST_F(TerrEdit, SetAndResetTheSelectionAndItsCommonHeight) {
    Select({{1, 1}, {2, 1}});
    terr_SetSelectedHeights(90);
    int h = 0;
    EXPECT_TRUE(terr_GetSelectionHeight(&h));
    EXPECT_EQ(h, 90);
    terr_SetVertexHeight(2, 1, 91);
    // With 90 and 91 selected there is no common height, and the height field then reads -1. The
    // reset returns the number of vertices it set back to 64.
    EXPECT_FALSE(terr_GetSelectionHeight(&h));
    terr_ShowSelectionHeight();
    EXPECT_EQ(hgt_GetHeightField(), -1);
    EXPECT_EQ(terr_ResetSelectedHeights(), 2);
    EXPECT_EQ(terr_GetVertexHeight(1, 1), 64);
    EXPECT_EQ(terr_GetVertexHeight(2, 1), 64);
    terr_ShowSelectionHeight();
    EXPECT_EQ(hgt_GetHeightField(), 64);
}

}  // namespace
