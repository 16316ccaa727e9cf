// The water tool through its window (dialog 262): the mode boxes, the
// colour chooser and its custom colours, the level a stroke finds, what
// Paint, Erase and Color do to the cells and the ground, the block sizes,
// the drain of cells left above the ground, Activate, and strokes leaving
// the undo stack alone.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "editor/waterwnd.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "shared/world/terrain.h"
#include "shared/world/water.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;
using Cell = std::pair<int, int>;

// Takes the place of the undo module's pause, so an undo in a test returns without waiting.
void NoPause(unsigned) {}
// Answers that no key is held, whichever key the view asks about, so the strokes in the 3D view
// run without modifiers.
int NoKey(int) { return 0; }
// Keeps the view in the water tool, which is what sends the mouse messages of the view tests to
// the water window's code.
int WaterMode(void) { return TOOL_WATER; }

// The colour chooser's user: picks the colour and marks a custom colour.
COLORREF chooserAnswer;
// Globals, because the driver is a plain function with no fixture to reach. They hold what the
// chooser showed on opening, taken before the answer overwrites it.
COLORREF chooserStart;
COLORREF customShown[16];
// Plays the user inside the modal chooser. The opening colour and custom colours are copied out
// first; only then are the new ones written. So the first opening reports custom slot 3 as it was
// before this edit, and the second one reports the edit.
void AnswerChooser(CommonDialogScreen* screen, void*) {
    chooserStart = screen->color;
    memcpy(customShown, screen->custom, sizeof customShown);
    screen->color = chooserAnswer;
    screen->custom[3] = 0x00123456u;  // the user makes a custom colour
    screen->ok = 1;
}

// Gives each test a new 64 x 64 map whose vertices all stand at byte 64, a height of 6.4, and a
// water window with its starting settings. On that ground a Paint dab finds the level 6.4 - 0.6 =
// 5.8 and digs the bed to 5.8 - 0.5 = 5.3. The tests act through the window's controls or through
// Dab, then read the result from the terrain's cells and vertices.
class WaterWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        window = waterwnd_Create(nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Comes last, so that nothing done while setting up counts as an undo step and the tests
        // can compare the stack with exact numbers.
        undo_Clear();
    }
    void TearDown() override {
        waterwnd_Shutdown();
        // The driver is global, so it is taken out here even when a test stops at a failed
        // assertion.
        wincommdlg_SetDriver(nullptr, nullptr);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    void Click(int control) { windlg_UserClick(GetDlgItem(window, control)); }
    // A drag is a list of positions; this one has a single entry, so the slider goes there in one
    // step.
    void Slide(int control, int position) { winrange_UserDrag(GetDlgItem(window, control), &position, 1); }
    // A stroke of one dab over tile (x, y): press and release in place.
    static void Dab(int x, int y) { waterwnd_EditCells(2.0f * (float)x + 1.0f, 2.0f * (float)y + 1.0f); }
    // A level of exactly 0 is what these tests take as a dry cell.
    static float Level(int x, int y) { return terrain_GetWaterCell(x, y).level; }
    // Looks at the 64 x 64 cells of the map only; cells beyond its edge need a check of their own.
    static std::set<Cell> WetCells() {
        std::set<Cell> wet;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                if (Level(x, y) != 0.0f) wet.insert({x, y});
        return wet;
    }
    // Both corners are included: Square(19, 19, 21, 21) is 3 x 3 = 9 cells.
    static std::set<Cell> Square(int x0, int y0, int x1, int y1) {
        std::set<Cell> cells;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) cells.insert({x, y});
        return cells;
    }
    // Sets level and colour with no tool involved, so neither the ground nor the neighbouring
    // cells react. A level of 0 makes cells dry that still carry a colour.
    static void Flood(int x0, int y0, int x1, int y1, float level, uint32_t colour) {
        for (const Cell& c : Square(x0, y0, x1, y1)) terrain_SetWaterCell(c.first, c.second, level, colour);
    }
    // Goes to 64 inclusive, since 64 tiles in a row have 65 vertices. The byte counts tenths: 3 is
    // a height of 0.3.
    static void FlatGround(int byte) {
        for (int r = 0; r <= 64; r++)
            for (int c = 0; c <= 64; c++) terrain_SetHeightByte(c, r, (uint8_t)byte);
    }
    HWND window = nullptr;
};

TEST_F(WaterWndTest, TheWindowStartsInPaintAndEachModeBoxTicksOnlyItself) {
    const DialogTemplate* t = windlg_FindTemplate(WATERWND_TEMPLATE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cx, 95);
    EXPECT_EQ(t->cy, 382);
    EXPECT_EQ(waterwnd_GetMode(), WATERWND_MODE_PAINT);
    EXPECT_FLOAT_EQ(waterwnd_GetCliff(), 0.6f);
    EXPECT_FLOAT_EQ(waterwnd_GetDepth(), 0.5f);
    EXPECT_EQ(waterwnd_GetSize(), 5);
    EXPECT_TRUE(waterwnd_IsAutoBlend());
    EXPECT_TRUE(waterwnd_IsAutoTexture());
    EXPECT_EQ(water_GetEdgeBlend(), 1);
    EXPECT_EQ(waterwnd_GetCellColour(), 0xFF0080FFu);
    const int boxes[] = {WATERWND_PAINT, WATERWND_ERASE, WATERWND_COLOR, WATERWND_ACTIVATE};
    const int modes[] = {WATERWND_MODE_PAINT, WATERWND_MODE_ERASE, WATERWND_MODE_COLOR, WATERWND_MODE_ACTIVATE};
    // Starts away from Paint, the mode already set, and clicks Erase twice in a row: a second
    // click must leave the box ticked, not toggle it off.
    for (int i : {3, 1, 1, 2, 0, 3}) {
        Click(boxes[i]);
        EXPECT_EQ(waterwnd_GetMode(), modes[i]);
        for (int box : boxes)
            EXPECT_EQ(IsDlgButtonChecked(window, box), box == boxes[i] ? (UINT)BST_CHECKED : (UINT)BST_UNCHECKED);
    }
    // Alpha Blend Edge goes to the water module; the sliders give their values.
    Click(WATERWND_EDGE_BLEND);
    EXPECT_EQ(water_GetEdgeBlend(), 0);
    EXPECT_EQ(IsDlgButtonChecked(window, WATERWND_EDGE_BLEND), (UINT)BST_UNCHECKED);
    Click(WATERWND_EDGE_BLEND);
    EXPECT_EQ(water_GetEdgeBlend(), 1);
    Slide(WATERWND_CLIFF, 100);
    Slide(WATERWND_DEPTH, 0);
    // 9 lies past the slider's end, so the size read back is 6, the largest.
    Slide(WATERWND_SIZE, 9);
    EXPECT_FLOAT_EQ(waterwnd_GetCliff(), 4.4f);
    EXPECT_FLOAT_EQ(waterwnd_GetDepth(), 0.1f);
    EXPECT_EQ(waterwnd_GetSize(), 6);
}

// A COLORREF holds red in its lowest byte, a water cell holds blue there. The answer 0x00FF8040 is
// red 40, green 80, blue FF, and must reach the cell as 0xFF4080FF. No other test here opens the
// chooser, which the empty custom slot at the first opening relies on.
TEST_F(WaterWndTest, TheChoosersColourPaintsTheCellsAndItsCustomColoursStay) {
    chooserAnswer = 0x00FF8040u;
    wincommdlg_SetDriver(AnswerChooser, nullptr);
    Click(WATERWND_COLOUR_BUTTON);
    EXPECT_EQ(chooserStart, 0x00FF8000u) << "it starts on the water colour (0, 128, 255)";
    EXPECT_EQ(waterwnd_GetColour(), 0x00FF8040u);
    // The owner-drawn button shows it.
    HBITMAP picture = windlg_PaintControl(GetDlgItem(window, WATERWND_COLOUR_BUTTON), 8, 8);
    ASSERT_NE(picture, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, picture);
    EXPECT_EQ(GetPixel(dc, 4, 4), (COLORREF)0x00FF8040u);
    // The DC goes first, because a bitmap still selected into a DC cannot be deleted.
    DeleteDC(dc);
    DeleteObject(picture);
    Dab(20, 20);
    ASSERT_NE(Level(20, 20), 0.0f);
    EXPECT_EQ(terrain_GetWaterCell(20, 20).colour, 0xFF4080FFu);
    // The custom colour made in the chooser is there when it opens again,
    // and stays for the run, a new window or not.
    EXPECT_EQ(customShown[3], 0u);
    // Closing and recreating the window shows that the custom colours live outside it.
    waterwnd_Shutdown();
    window = waterwnd_Create(nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Click(WATERWND_COLOUR_BUTTON);
    EXPECT_EQ(customShown[3], 0x00123456u);
    EXPECT_EQ(waterwnd_GetCustomColours()[3], 0x00123456u);
}

TEST_F(WaterWndTest, PaintingBesideWaterTakesItsLevelAndWetCellsKeepTheirs) {
    Slide(WATERWND_SIZE, 3);
    // Both levels stand above the ground at 6.4, so the stroke's draining of buried cells leaves
    // them alone.
    terrain_SetWaterCell(20, 20, 7.0f, 0xFF000000u);
    terrain_SetWaterCell(22, 21, 7.5f, 0xFF000000u);
    Dab(21, 20);
    for (const Cell& c : Square(20, 19, 22, 21)) {
        float expected = c == Cell{22, 21} ? 7.5f : 7.0f;
        EXPECT_FLOAT_EQ(Level(c.first, c.second), expected) << c.first << "," << c.second;
    }
    // The lake grows at its one level.
    Dab(23, 20);
    // This block, 22..24 by 19..21, still holds the cell at 7.5, yet the new cells take 7.0.
    EXPECT_FLOAT_EQ(Level(24, 20), 7.0f);
}

TEST_F(WaterWndTest, GroundBelowCliffAddsNoWaterDriesTheBlockAndIsCarvedToZero) {
    FlatGround(3);                                    // 0.3, under Cliff (0.6)
    terrain_SetWaterCell(32, 30, 1.0f, 0xFF000000u);  // in the 7 x 7 block, outside the 3 x 3
    terrain_SetWaterCell(40, 40, 1.0f, 0xFF000000u);  // outside the block
    // At the starting size 5 the block is 27..33 each way. The level found is 0.3 - 0.6, cut off
    // at 0, which means dry, so the wet cell at (32, 30) goes too. Had its level of 1.0 been taken
    // up, the block would have become wet instead.
    Dab(30, 30);
    EXPECT_EQ(WetCells(), (std::set<Cell>{{40, 40}}));
    EXPECT_EQ(terr_GetVertexHeight(30, 30), 0);
    EXPECT_EQ(terr_GetVertexHeight(31, 30), 0);
    EXPECT_EQ(terr_GetVertexHeight(34, 30), 3) << "outside the radius";
}

TEST_F(WaterWndTest, EraseAndColorChangeExactlyTheirBlock) {
    struct Case {
        const char* what;
        int mode, size;
        std::set<Cell> block;
    };
    // The size is not the width of the block: 3 gives 3 x 3 cells, 4 and 5 both give 7 x 7, and 6
    // gives 9 x 9.
    const Case cases[] = {
        {"Erase, size 3", WATERWND_MODE_ERASE, 3, Square(19, 19, 21, 21)},
        {"Erase, size 4", WATERWND_MODE_ERASE, 4, Square(17, 17, 23, 23)},
        {"Erase, size 5", WATERWND_MODE_ERASE, 5, Square(17, 17, 23, 23)},
        {"Color, size 6", WATERWND_MODE_COLOR, 6, Square(16, 16, 24, 24)},
    };
    waterwnd_SetColour(0x00112233u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terrain_ClearWaterCells();
        // Wet in the rows 10..30, dry beyond: Color reaches dry cells too.
        Flood(10, 10, 30, 30, 9.0f, 0xFF0000FFu);
        // Dries row 24, the last row of the size 6 block, so Color meets cells without water there
        // and must recolour them while leaving them dry.
        Flood(10, 24, 30, 24, 0.0f, 0xFF0000FFu);
        // One cell at another level shows that Color does not even out the levels it passes over.
        terrain_SetWaterCell(20, 20, 8.0f, 0xFF0000FFu);
        std::vector<TerrainWaterCell> before;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) before.push_back(terrain_GetWaterCell(x, y));
        waterwnd_SetMode(c.mode);
        Slide(WATERWND_SIZE, c.size);
        Dab(20, 20);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                // The index follows the order in which the copies were pushed, row by row with 64
                // to a row.
                const TerrainWaterCell was = before[(size_t)(y * 64 + x)], cell = terrain_GetWaterCell(x, y);
                if (!c.block.count({x, y})) {
                    EXPECT_TRUE(cell.level == was.level && cell.colour == was.colour) << x << "," << y;
                } else if (c.mode == WATERWND_MODE_ERASE) {
                    EXPECT_EQ(cell.level, 0.0f) << x << "," << y;
                } else {
                    EXPECT_EQ(cell.level, was.level) << x << "," << y;
                    EXPECT_EQ(cell.colour, 0xFF332211u) << x << "," << y;
                }
            }
        // Neither touches the ground.
        for (int r = 0; r <= 64; r++)
            for (int col = 0; col <= 64; col++) ASSERT_EQ(terr_GetVertexHeight(col, r), 64);
    }
}

TEST_F(WaterWndTest, TheLevelComesFromTheCornersInsideTheMap) {
    // A ramp: vertex byte 60 + column + 2 x row.
    for (int r = 0; r <= 64; r++)
        for (int c = 0; c <= 64; c++) terrain_SetHeightByte(c, r, (uint8_t)(60 + c + 2 * r));
    struct Case {
        int x, y;
        float mean;  // of the corners that count
    };
    // Vertices exist at column and row 64 too, but the level ignores them. For tile (63, 10) only
    // column 63 counts: bytes 60 + 63 + 20 = 143 and 145, a mean of 14.4, so a level of 13.8. The
    // divisors are the number of corners times ten, as bytes are tenths.
    const Case cases[] = {
        {10, 10, (90 + 91 + 92 + 93) / 40.0f},
        {63, 10, (143 + 145) / 20.0f},  // the last column: its two left corners
        {10, 63, (196 + 197) / 20.0f},  // the last row: its two upper corners
        {63, 63, 249 / 10.0f},          // the last tile: one corner
    };
    for (const Case& c : cases)
        EXPECT_NEAR(waterwnd_FindWaterLevel(c.x, c.y), c.mean - 0.6f, 1e-4f) << c.x << "," << c.y;
    // The highest ground less Cliff, and nothing under 0.
    FlatGround(255);
    EXPECT_NEAR(waterwnd_FindWaterLevel(5, 5), 24.9f, 1e-4f);
    FlatGround(2);
    EXPECT_FLOAT_EQ(waterwnd_FindWaterLevel(5, 5), 0.0f);
}

TEST_F(WaterWndTest, PaintingLeavesNoCellUnderItsGroundAndDigsTheBed) {
    // Far outside the block around (20, 20), so its drying shows that a Paint stroke drains cells
    // over the whole map.
    terrain_SetWaterCell(50, 50, 5.0f, 0xFF000000u);  // corners at 6.4 all stand above it
    Slide(WATERWND_SIZE, 5);
    Dab(20, 20);
    EXPECT_EQ(Level(50, 50), 0.0f);
    // Every wet cell has a corner at or below its level; the middle is carved to the bed.
    std::set<Cell> wet = WetCells();
    EXPECT_TRUE(wet.count({20, 20}));
    for (const Cell& c : wet) {
        float level = Level(c.first, c.second);
        bool under = false;
        // The low bit of k picks the column and the high bit the row, which visits the tile's four
        // corners.
        for (int k = 0; k < 4; k++)
            under |= terr_GetVertexHeight(c.first + (k & 1), c.second + (k >> 1)) * 0.1f <= level;
        EXPECT_TRUE(under) << c.first << "," << c.second;
    }
    EXPECT_EQ(terr_GetVertexHeight(20, 20), 53) << "6.4 - 0.6 - 0.5";
}

TEST_F(WaterWndTest, NoCellPastTheMapsLastColumnOrRowIsMadeWet) {
    Slide(WATERWND_SIZE, 6);
    Dab(63, 63);
    EXPECT_NE(Level(63, 63), 0.0f);
    // The size 6 block reaches four cells from its centre, so at 63 it would end at 67. Columns
    // and rows 64..67 are read along the full 256 cells, beyond the map's own 64.
    for (int i = 0; i < 256; i++)
        for (int j = 64; j < 68; j++) {
            ASSERT_EQ(terrain_GetWaterCell(j, i).level, 0.0f) << j << "," << i;
            ASSERT_EQ(terrain_GetWaterCell(i, j).level, 0.0f) << i << "," << j;
        }
}

TEST_F(WaterWndTest, AutoTexturePaintsTheShoreSlotsOnlyWhenTicked) {
    // Counts the tiles with a shore texture, and on each call also checks that no tile has any
    // slot but the two shore ones or 0.
    auto shoreTiles = [] {
        int n = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                int slot = terrain_GetTextureMap()[y * 64 + x];
                EXPECT_TRUE(slot == 0 || slot == WATERWND_SHORE_UNDER || slot == WATERWND_SHORE_EDGE) << slot;
                n += slot != 0;
            }
        return n;
    };
    Click(WATERWND_AUTO_TEXTURE);
    EXPECT_FALSE(waterwnd_IsAutoTexture());
    Dab(20, 20);
    EXPECT_EQ(shoreTiles(), 0);
    Click(WATERWND_AUTO_TEXTURE);
    Dab(40, 40);
    EXPECT_GT(shoreTiles(), 9);
    // Erase and Color paint no shore.
    for (int mode : {WATERWND_MODE_ERASE, WATERWND_MODE_COLOR}) {
        const int before = shoreTiles();
        waterwnd_SetMode(mode);
        // Away from both lakes, on tiles still in slot 0, so any shore painted here would raise
        // the count.
        Dab(10, 50);
        EXPECT_EQ(shoreTiles(), before) << mode;
    }
}

TEST_F(WaterWndTest, AStrokeRecordsNothingSoUndoTakesTheEditBeforeIt) {
    terr_AddHeight(5, 5, 10);
    ASSERT_EQ(undo_GetCount(UNDO_STACK_UNDO), 1);
    // These dabs do carve the ground, so without the suppression their height changes would be
    // recorded above the edit at (5, 5) and be undone first.
    Dab(20, 20);
    Dab(21, 20);
    // The suppression must end with the stroke, or later edits would go unrecorded.
    EXPECT_FALSE(undo_IsSuppressed());
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 1);
    undo_Undo();
    EXPECT_EQ(terr_GetVertexHeight(5, 5), 64);
    EXPECT_NE(Level(20, 20), 0.0f) << "the water stays";
}

TEST_F(WaterWndTest, ActivateMakesClicksDoNothing) {
    Click(WATERWND_ACTIVATE);
    Dab(20, 20);
    EXPECT_TRUE(WetCells().empty());
    EXPECT_EQ(terr_GetVertexHeight(20, 20), 64);
}

// Activate in the 3D view: every frame the visible bodies send their waves.
class WaterWndViewTest : public WaterWndTest {
protected:
    void SetUp() override {
        // The base comes first because the view draws the map it makes; TearDown goes the other
        // way round, the renderer before its frame and the terrain last.
        WaterWndTest::SetUp();
        RenderWndHost h{};
        h.toolMode = WaterMode;
        h.keyHeld = NoKey;
        renderwnd_SetHost(&h);
        frame = editortest::CreateViewFrame("WaterWndViewFrame");
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(renderwnd_CreateDevice(), 1);
    }
    void TearDown() override {
        renderwnd_Destroy();
        renderwnd_SetHost(nullptr);
        // TearDown also runs after a failed SetUp, when there may be no frame.
        if (frame) DestroyWindow(frame);
        WaterWndTest::TearDown();
    }
    HWND frame = nullptr;
};

TEST_F(WaterWndViewTest, APaintStrokeEndsWithTheGroundRebuiltWhenAutoBlendIsTicked) {
    float p[4] = {64, 64, 100, 0};
    renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, RENDERWND_QUARTER_TURN, 0);
    renderwnd_UpdateCameraAndPick(0);
    renderwnd_Draw(0);
    const View* v = renderwnd_GetView();
    ASSERT_NE(v, nullptr);
    // Counts the tiles whose entry in the blend map is not 0.
    auto blended = [] {
        int n = 0;
        for (int i = 0; i < 64 * 64; i++) n += terr_GetBlendMap()[i] != 0;
        return n;
    };
    // The view's middle is over world (64, 64): a press and a release there.
    RECT client{};
    GetClientRect(renderwnd_GetWindow(), &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    // Off comes first on purpose: that stroke leaves marks behind, so the 0 expected in the second
    // round can only come from the rebuild.
    for (int autoBlend : {0, 1}) {
        SCOPED_TRACE(autoBlend);
        if (waterwnd_IsAutoBlend() != autoBlend) Click(WATERWND_AUTO_BLEND);
        SendMessage(renderwnd_GetWindow(), WM_LBUTTONDOWN, 1, middle);
        SendMessage(renderwnd_GetWindow(), WM_LBUTTONUP, 0, middle);
        EXPECT_NE(Level(32, 32), 0.0f) << "the stroke painted";
        if (autoBlend)
            EXPECT_EQ(blended(), 0) << "the rebuild cleared the painted tiles' marks";
        else
            EXPECT_GT(blended(), 0) << "the shore's painted tiles wait for a rebuild";
    }
}

TEST_F(WaterWndViewTest, ActivateSpawnsTheVisibleBodiesEffectsEveryFrame) {
    Dab(32, 32);
    Dab(34, 32);
    // The bodies are counted after Refresh, and the test stops here if there are none, since
    // nothing could then send waves.
    Click(WATERWND_REFRESH);
    ASSERT_GT(water_GetBodyCount(), 0);
    float p[4] = {66, 66, 60, 0};
    renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, RENDERWND_QUARTER_TURN, 0);
    Click(WATERWND_ACTIVATE);
    water_ResetEffectCounts();
    int waves = 0;
    for (int frameNo = 0; frameNo < 3; frameNo++) {
        water_AdvanceTime(20);
        renderwnd_UpdateCameraAndPick(0);
        renderwnd_Draw(0);
        EXPECT_TRUE(renderwnd_GetFramePasses() & RENDERWND_DREW_WATER_BRUSH);
        // The counter runs on from the reset, so each frame must raise it above the frame before;
        // a single burst at the start would fail at frame 1.
        EXPECT_GT(water_GetEffectCount(WATER_EFFECT_WAVE), waves) << "frame " << frameNo;
        waves = water_GetEffectCount(WATER_EFFECT_WAVE);
    }
    // In Paint the circle is drawn and nothing spawns.
    Click(WATERWND_PAINT);
    water_AdvanceTime(20);
    renderwnd_Draw(0);
    EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAVE), waves);
}

}  // namespace
