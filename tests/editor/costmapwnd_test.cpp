// The cost-map tool through its window (dialog 363): the brush's rectangles
// at the map's edges, Erase by layer, View mode, the derived bits of the
// Show boxes (steep ground, deep water, units and buildings), the undo of a
// dab, the export's layers and the texture on the null device, and the
// stride of maps whose width is no power of two.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "editor/costexport.h"
#include "editor/costmapwnd.h"
#include "editor/objtype.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "game/play/bmssave.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "shared/world/terrain.h"
#include "support/editor_defs.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;
using Cell = std::pair<int, int>;

void NoPause(unsigned) {}
// This and CostMode are the answers the texture tests give the 3D view through its host table: no
// key is held, and the cost-map tool is the active one.
int NoKey(int) { return 0; }
int CostMode(void) { return TOOL_COSTMAP; }

// Runs each test on a new 64 x 64 map, whose cost grid has two cells to each map cell, so 128 x
// 128. Tests work the dialog's controls, paint through costmapwnd_Paint and compare whole sets of
// cells, which also catches cells marked by mistake.
class CostMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        window = costmapwnd_Create(nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Comes last, so that nothing recorded during the setup remains. Tests count records from
        // zero.
        undo_Clear();
    }
    void TearDown() override {
        costmapwnd_Shutdown();
        terr_Shutdown();
        ReportCapture::Stop();
    }
    void Click(int control) { windlg_UserClick(GetDlgItem(window, control)); }
    // Brings a box to the wanted state and clicks only if it differs, so the window's own handler
    // runs for each change and repeated calls do no harm.
    void Check(int control, bool on) {
        if ((IsDlgButtonChecked(window, control) == BST_CHECKED) != on) Click(control);
    }
    void Size(int size) {
        HWND bar = GetDlgItem(window, COSTMAPWND_SIZE);
        winrange_UserDrag(bar, &size, 1);
    }
    // The cells holding any of the bits.
    static std::set<Cell> CellsWith(uint16_t bits) {
        // Scans the grid by the tool's own size, so it also fits a map made later with other
        // measures. A cell counts if it holds at least one of the given bits.
        std::set<Cell> cells;
        for (int y = 0; y < costmapwnd_GetHeight(); y++)
            for (int x = 0; x < costmapwnd_GetWidth(); x++)
                if (costmapwnd_GetCell(x, y) & bits) cells.insert({x, y});
        return cells;
    }
    // Both corners are included: (8, 8) to (11, 11) is 4 x 4, 16 cells.
    static std::set<Cell> Square(int x0, int y0, int x1, int y1) {
        std::set<Cell> cells;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) cells.insert({x, y});
        return cells;
    }
    HWND window = nullptr;
};

TEST_F(CostMapTest, TheWindowStartsInViewWithGroundAndSizeThree) {
    EXPECT_EQ(costmapwnd_GetMode(), COSTMAP_MODE_VIEW);
    EXPECT_EQ(IsDlgButtonChecked(window, COSTMAPWND_VIEW), (UINT)BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, COSTMAPWND_GROUND), (UINT)BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, COSTMAPWND_AIR), (UINT)BST_UNCHECKED);
    EXPECT_EQ(costmapwnd_GetBrushSize(), 3);
    EXPECT_EQ(costmapwnd_ReadShowFlags(), 0);
    const DialogTemplate* t = windlg_FindTemplate(COSTMAPWND_TEMPLATE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cx, 96);
    EXPECT_EQ(t->cy, 318);
    // Each mode box ticks exactly its own, whichever was ticked before.
    for (int box : {COSTMAPWND_BLOCK, COSTMAPWND_ERASE, COSTMAPWND_BLOCK, COSTMAPWND_VIEW, COSTMAPWND_VIEW}) {
        Click(box);
        // The mode's number is the box's distance from COSTMAPWND_BLOCK, so the three ids must
        // stay consecutive in the order of the modes. The sequence ends with View twice because a
        // click on the ticked box must leave it ticked.
        EXPECT_EQ(costmapwnd_GetMode(), box - COSTMAPWND_BLOCK);
        for (int other = COSTMAPWND_BLOCK; other <= COSTMAPWND_VIEW; other++)
            EXPECT_EQ(IsDlgButtonChecked(window, other), other == box ? (UINT)BST_CHECKED : (UINT)BST_UNCHECKED);
    }
}

TEST_F(CostMapTest, TheBrushBlocksItsSquareClippedAtTheMapsEdges) {
    struct Case {
        const char* what;
        float x, y;
        int size;
        std::set<Cell> cells;
    };
    // The square starts at the cell under the point less half the size, rounded down. Size 4 at
    // cell 10 runs from 8 to 11, and size 5 at row 40 from 38 to 42. At column 127 size 6 would
    // cover 124 to 129 and is cut at 127. In the last case the square would still touch column
    // 127, but a point outside the map paints nothing at all.
    const Case cases[] = {
        {"size 4 at (10, 10)", 10.5f, 10.5f, 4, Square(8, 8, 11, 11)},
        {"size 1", 10.5f, 10.5f, 1, {{10, 10}}},
        {"size 6 at the last column and row", 127.9f, 127.1f, 6, Square(124, 124, 127, 127)},
        {"size 5 at the first column", 0.2f, 40.5f, 5, Square(0, 38, 2, 42)},
        {"off the map: nothing", 128.5f, 10.5f, 3, {}},
    };
    Click(COSTMAPWND_BLOCK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        costmapwnd_RefreshAll();
        // All cases share one map, so each cell is wiped before the next dab and the set compared
        // below holds that dab alone.
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++) costmapwnd_SetCostBits(-1, x, y, 1, 1, 0xFFFF, 0);
        Size(c.size);
        costmapwnd_Paint(c.x, c.y);
        EXPECT_EQ(CellsWith(COST_GROUND_BLOCKED), c.cells);
        EXPECT_TRUE(CellsWith(COST_AIR_BLOCKED).empty());
    }
}

TEST_F(CostMapTest, EraseTakesOnlyTheTickedLayerAndViewDoesNothing) {
    Check(COSTMAPWND_AIR, true);
    Click(COSTMAPWND_BLOCK);
    Size(2);
    costmapwnd_Paint(20.5f, 20.5f);
    EXPECT_EQ(costmapwnd_GetCell(20, 20), COST_GROUND_BLOCKED | COST_AIR_BLOCKED);
    // Both layers were blocked by the stroke above, as Ground is ticked from the start. With only
    // Air left ticked, Erase must take the air bit and leave the ground bit in the same cells.
    Check(COSTMAPWND_GROUND, false);
    Click(COSTMAPWND_ERASE);
    costmapwnd_Paint(20.5f, 20.5f);
    for (const Cell& c : Square(19, 19, 20, 20)) EXPECT_EQ(costmapwnd_GetCell(c.first, c.second), COST_GROUND_BLOCKED);
    // View: a stroke changes nothing and records nothing.
    const int records = undo_GetCount(UNDO_STACK_UNDO);
    // Ground is ticked again so that View mode alone accounts for the stroke having no effect.
    Check(COSTMAPWND_GROUND, true);
    Click(COSTMAPWND_VIEW);
    costmapwnd_Paint(40.5f, 40.5f);
    EXPECT_EQ(costmapwnd_GetCell(40, 40), 0);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), records);
}

TEST_F(CostMapTest, UndoOfABlockDabLeavesTheCellsBlockedBeforeIt) {
    // This cell lies inside the dab painted next. Blocking it directly adds no undo record, which
    // is why the count below is 1.
    ASSERT_TRUE(costmapwnd_BlockGround(31, 30));
    Click(COSTMAPWND_BLOCK);
    Size(3);
    costmapwnd_Paint(30.5f, 30.5f);
    EXPECT_EQ(CellsWith(COST_GROUND_BLOCKED), Square(29, 29, 31, 31));
    ASSERT_EQ(undo_GetCount(UNDO_STACK_UNDO), 1);
    const UndoRecord* r = undo_GetRecord(UNDO_STACK_UNDO, 0);
    EXPECT_EQ(r->kind, UNDO_COST_DAB);
    // The record holds the cell under the point, (30, 30), the size of 3 in both directions and
    // the bit that was set.
    EXPECT_EQ((std::vector<int>(r->p, r->p + 6)), (std::vector<int>{30, 30, 3, 3, 1, COST_GROUND_BLOCKED}));
    undo_Undo();
    // Undo takes back only the cells the dab itself had changed. Clearing the whole 3 x 3 square
    // would also unblock (31, 30), which was blocked before.
    EXPECT_EQ(CellsWith(COST_GROUND_BLOCKED), (std::set<Cell>{{31, 30}}));
    EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 0);
}

TEST_F(CostMapTest, ShowTerrainMarksCellsRisingMoreThanTheSteepLimit) {
    struct Case {
        const char* what;
        int rise;  // bytes added to every vertex from row 6 on
        std::set<int> steepRows;
    };
    // The step lies between vertex rows 5 and 6. A row of terrain cells is two rows of cost cells,
    // so the slope covers rows 2 * 5 = 10 and 11. A byte of height is 0.05 units: 10 bytes make
    // 0.5, which is steep, and 8 make 0.4, which is not.
    const Case cases[] = {
        {"flat ground", 0, {}},
        {"corners 0.5 apart", 10, {10, 11}},
        {"corners 0.4 apart", 8, {}},
    };
    Check(COSTMAPWND_SHOW_TERRAIN, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs to 64 inclusive because 64 cells have 65 vertices along each side.
        for (int row = 0; row <= 64; row++)
            for (int column = 0; column <= 64; column++)
                terr_SetVertexHeight(column, row, 64 + (row >= 6 ? c.rise : 0));
        Click(COSTMAPWND_UPDATE);
        std::set<Cell> expected;
        for (int row : c.steepRows)
            for (int x = 0; x < 128; x++) expected.insert({x, row});
        EXPECT_EQ(CellsWith(COST_STEEP), expected);
    }
    // Unticked, Update clears them.
    for (int column = 0; column <= 64; column++) terr_SetVertexHeight(column, 6, 80);
    EXPECT_FALSE(CellsWith(COST_STEEP).empty()) << "a height edit marks its cells";
    // Unticking the box is enough to clear the bits; no press of Update follows here.
    Check(COSTMAPWND_SHOW_TERRAIN, false);
    EXPECT_TRUE(CellsWith(COST_STEEP).empty());
}

TEST_F(CostMapTest, ShowWaterMarksDeepWaterCells) {
    terrain_SetWaterCell(20, 20, 8.0f, 0xFF0080FFu);  // 1.6 over the ground
    terrain_SetWaterCell(30, 20, 6.8f, 0xFF0080FFu);  // 0.4 over it: shallow
    Check(COSTMAPWND_SHOW_WATER, true);
    // COST_SHALLOW is the bit that the Show water box sets, and it goes to the deep cell. Terrain
    // cell (20, 20) begins at cost cell (40, 40), and the shallow one, (30, 20), at (60, 40).
    std::set<Cell> wet = CellsWith(COST_SHALLOW);
    EXPECT_TRUE(wet.count({40, 40})) << "the deep cell's middle";
    for (const Cell& c : wet) EXPECT_EQ(terrain_GetWaterType(c.first, c.second), COSTMAP_WATER_TYPE);
    EXPECT_FALSE(wet.count({60, 40}));
}

TEST_F(CostMapTest, UnshownUnitsLoseTheirBitsAndBuildingsKeepTheirs) {
    if (!editortest::LoadDefinitions()) GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
    objtype_Reset();
    ASSERT_GE(terr_PlaceObjectSnapped(20.0f, 20.0f, editortest::kWarrior), 0);
    ASSERT_GE(terr_PlaceObjectSnapped(60.0f, 60.0f, editortest::kGarrison), 0);
    Check(COSTMAPWND_SHOW_UNITS, true);
    Check(COSTMAPWND_SHOW_BUILDINGS, true);
    std::set<Cell> both = CellsWith(COST_FOOTPRINT);
    EXPECT_TRUE(both.count({20, 20}));
    EXPECT_TRUE(both.count({60, 60}));
    Check(COSTMAPWND_SHOW_UNITS, false);
    Click(COSTMAPWND_UPDATE);
    std::set<Cell> buildings = CellsWith(COST_FOOTPRINT);
    EXPECT_FALSE(buildings.count({20, 20}));
    EXPECT_TRUE(buildings.count({60, 60}));
    // The exact count also shows that the warrior left no cell behind anywhere, not only at the
    // one position tested above.
    EXPECT_EQ(buildings.size(), 9u) << "the garrison's 3 x 3";
}

TEST_F(CostMapTest, TheExportWritesBothLayersAtTheGridsStride) {
    struct Case {
        int width;
        Cell ground, air;
    };
    // The second cell is blocked in both layers and the first only for the ground. The ground
    // layer must therefore hold two marks and the air layer one, which would fail if the layers
    // were mixed up.
    const Case cases[] = {{64, {5, 7}, {127, 127}}, {96, {191, 3}, {0, 191}}, {160, {319, 1}, {2, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(terr_NewMap(c.width, c.width));
        const int w2 = terr_GetMapInfo()->width2, stride = 2 * w2;
        ASSERT_EQ(costmapwnd_GetWidth(), stride);
        ASSERT_TRUE(costmapwnd_BlockGround(c.ground.first, c.ground.second));
        ASSERT_TRUE(costmapwnd_BlockAir(c.air.first, c.air.second));
        ASSERT_TRUE(costmapwnd_BlockGround(c.air.first, c.air.second));
        // Past the map's cells nothing is ever blocked.
        EXPECT_FALSE(costmapwnd_BlockGround(2 * c.width, 0));
        ASSERT_TRUE(bmssave_AllocCostMapWriters(w2, w2));
        costexport_FillWriters();
        const uint8_t* ground = bmssave_GetCostMapWriter(0);
        const uint8_t* air = bmssave_GetCostMapWriter(1);
        std::vector<int> groundAt, airAt;
        // Walks the full square of the stride, so a mark that landed beyond the map's own cells
        // would be found too. A cell is at y * stride + x: with a stride of 128, (5, 7) is byte
        // 901.
        for (int i = 0; i < stride * stride; i++) {
            if (ground[i]) groundAt.push_back(i);
            if (air[i]) airAt.push_back(i);
            if (ground[i]) {
                EXPECT_EQ(ground[i], 255);
            }
            if (air[i]) {
                EXPECT_EQ(air[i], 255);
            }
        }
        std::vector<int> expectGround = {c.ground.second * stride + c.ground.first,
                                         c.air.second * stride + c.air.first};
        // The scan collects its indices in rising order, so the expected ones are sorted the same
        // way before comparing.
        std::sort(expectGround.begin(), expectGround.end());
        EXPECT_EQ(groundAt, expectGround);
        EXPECT_EQ(airAt, (std::vector<int>{c.air.second * stride + c.air.first}));
        // Each pass allocates writers for its own map size, so they are freed before the next.
        bmssave_FreeCostMapWriters();
    }
}

TEST_F(CostMapTest, TexelColoursFollowTheBitsInTheirOrder) {
    struct Case {
        uint16_t bits;
        uint32_t texel;
    };
    // The blocked bits win over steep, steep over footprint and footprint over COST_SHALLOW.
    // Ground and air do not hide each other: the one fills the red channel and the other the blue,
    // and both together give 0xC0 in each. A cell without bits is fully transparent, and the
    // others have an alpha of 0x80.
    const Case cases[] = {
        {0, 0},
        {COST_FOOTPRINT, 0x80800000u},
        {COST_STEEP | COST_FOOTPRINT, 0x80FF0000u},
        {COST_GROUND_BLOCKED | COST_STEEP, 0x80C00000u},
        {COST_SHALLOW, 0x80A00000u},
        {COST_FOOTPRINT | COST_SHALLOW, 0x80800000u},
        {COST_AIR_BLOCKED | COST_STEEP, 0x800000C0u},
        {COST_AIR_BLOCKED | COST_GROUND_BLOCKED, 0x80C000C0u},
    };
    for (const Case& c : cases) EXPECT_EQ(costmapwnd_TexelColour(c.bits), c.texel) << c.bits;
}

// The texture on the null device: made with the grid's stride, rewritten
// by the brush, clipped at its edges, drawn by the cost view.
class CostMapTextureTest : public CostMapTest {
protected:
    void SetUp() override {
        CostMapTest::SetUp();
        RenderWndHost h{};
        h.toolMode = CostMode;
        h.keyHeld = NoKey;
        renderwnd_SetHost(&h);
        frame = editortest::CreateViewFrame("CostMapTextureFrame");
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(renderwnd_CreateDevice(), 1);
        float p[4] = {64, 64, 100, 0};
        renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, RENDERWND_QUARTER_TURN, 0);
    }
    // Undoes the setup in reverse: the device goes before the frame, and the base class, which
    // shuts down the map, comes last and has to be called explicitly.
    void TearDown() override {
        renderwnd_Destroy();
        renderwnd_SetHost(nullptr);
        if (frame) DestroyWindow(frame);
        CostMapTest::TearDown();
    }
    // The pitch is in bytes, so the row is found on a byte pointer before the cast to whole
    // texels. The value is copied out before unlocking, after which the pointer no longer holds.
    // 0xDEADBEEF stands for a missing texture or a failed lock and matches no colour expected
    // here.
    static uint32_t Texel(int x, int y) {
        IDirect3DTexture8* t = costmapwnd_GetTexture();
        D3DLOCKED_RECT locked;
        if (!t || t->LockRect(0, &locked, nullptr, 0) != D3D_OK) return 0xDEADBEEFu;
        uint32_t v = ((const uint32_t*)((const uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch))[x];
        t->UnlockRect(0);
        return v;
    }
    HWND frame = nullptr;
};

TEST_F(CostMapTextureTest, TheBrushRewritesTexelsUpToTheTexturesEdges) {
    for (int width : {64, 96}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(terr_NewMap(width, width));
        IDirect3DTexture8* t = costmapwnd_GetTexture();
        ASSERT_NE(t, nullptr);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ((int)desc.Width, 2 * terr_GetMapInfo()->width2);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        Check(COSTMAPWND_AIR, true);
        Click(COSTMAPWND_BLOCK);
        Size(6);
        // The last cell is 127 or 191. Size 6 there starts at last - 3, so that texel is painted
        // and the one at last - 4 must still be 0.
        const int last = 2 * width - 1;
        costmapwnd_Paint((float)last + 0.5f, (float)last + 0.5f);
        EXPECT_EQ(Texel(last, last), 0x80C000C0u);
        EXPECT_EQ(Texel(last - 3, last - 3), 0x80C000C0u);
        EXPECT_EQ(Texel(last - 4, last), 0u);
        // With Air unticked, Erase removes only the ground bit, and the texel must go from both
        // colours to the blue of the air layer.
        Check(COSTMAPWND_AIR, false);
        Click(COSTMAPWND_ERASE);
        costmapwnd_Paint((float)last + 0.5f, (float)last + 0.5f);
        EXPECT_EQ(Texel(last, last), 0x800000C0u);
        // The cost view draws the ground's chunks with it, and Block and
        // Erase outline the brush; View does not.
        renderwnd_UpdateCameraAndPick(0);
        renderwnd_Draw(0);
        EXPECT_TRUE(renderwnd_GetFramePasses() & RENDERWND_DREW_COST);
        EXPECT_TRUE(renderwnd_GetFramePasses() & RENDERWND_DREW_COST_BRUSH);
        Click(COSTMAPWND_VIEW);
        // The pass flags describe the frame drawn last, so a new frame is needed after the change
        // of mode.
        renderwnd_Draw(0);
        EXPECT_FALSE(renderwnd_GetFramePasses() & RENDERWND_DREW_COST_BRUSH);
    }
}

}  // namespace
