// The map document: new maps of every size, resizing with and without the
// edges kept, the cost grid's stride, automatic bounds, objects that fall
// off, the cloud names, scenes and their default lights, the modified flag
// and the edits forgotten by New and Resize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/cloudsdlg.h"
#include "editor/costmapwnd.h"
#include "editor/hgt.h"
#include "editor/point.h"
#include "editor/terr.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "shared/render/scene.h"
#include "shared/world/terrain.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

// Tests the map document by making, resizing and editing maps and then reading the terrain, cost
// grid, objects, scenes and undo stacks it keeps in step. All of these are global state, so the
// fixture starts the document, makes a 64 by 64 map before each test and shuts everything down
// after it. Resize tests lay a known pattern, resize, and work out where each old value should be,
// given that the old map stays centred in the new one. This counter is raised by the undo module's
// pause hook and shows when an undo or redo found nothing to do.
int pauses;
// Stands in for the real pause, so an undo on an empty stack costs the test no time and can be
// counted.
void CountPause(unsigned) { pauses++; }

class TerrTest : public ::testing::Test {
protected:
    // The pause hook is set after terr_Init and before the first map, and that map comes last, so
    // a test always begins with a fresh one.
    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        undo_SetPause(CountPause);
        pauses = 0;
        ASSERT_TRUE(terr_NewMap(64, 64));
    }
    void TearDown() override {
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Heights belong to vertices, one more per row than there are cells. On a map 64 wide, vertex
    // (3, 2) is at 2 * 65 + 3 = 133.
    static int Height(int c, int r) { return terrain_GetHeightMap()[r * (terr_GetWidth() + 1) + c]; }
    // Textures belong to cells, so the row length is the width itself: cell (3, 2) is at 2 * 64 +
    // 3 = 131.
    static int Texture(int c, int r) { return terrain_GetTextureMap()[r * terr_GetWidth() + c]; }
    // Gentle ground (no cell steep, so no texture is remapped) whose every
    // vertex differs from its neighbours, so a move by one is seen.
    static void Pattern(void) {
        int w = terr_GetWidth(), h = terr_GetHeight();
        std::vector<uint8_t> heights((size_t)((w + 1) * (h + 1))), ids((size_t)(w * h));
        for (int r = 0; r <= h; r++)
            for (int c = 0; c <= w; c++) heights[(size_t)(r * (w + 1) + c)] = (uint8_t)Pat(c, r);
        // Ids run from 1 to 20 and leave out 0, which marks the ground that a resize adds.
        for (size_t i = 0; i < ids.size(); i++) ids[i] = (uint8_t)(1 + i % 20);
        ASSERT_TRUE(terrain_SetHeightMap(heights.data(), (uint32_t)heights.size()));
        ASSERT_TRUE(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()));
    }
    // Values from 60 to 67: a step right adds 1 and a step down adds 2, wrapping after 8. Vertex
    // (5, 2) gives 60 + 9 % 8 = 61.
    static int Pat(int c, int r) { return 60 + (c + 2 * r) % 8; }
    // An object slot as a map source would fill it.
    static TerrObject Object(int id, int unitId, float x, float y) {
        // Every field not set below is zero.
        TerrObject o{};
        o.id = id;
        o.unitid = unitId;
        o.position[0] = x;
        o.position[1] = y;
        return o;
    }
};

TEST_F(TerrTest, ANewMapOfEverySizeIsFlatClearAndUnmodified) {
    std::vector<std::pair<int, int>> sizes;
    // Seven squares in steps of 32, then two oblong maps, which would show width and height being
    // swapped.
    for (int side = 64; side <= 256; side += 32) sizes.push_back({side, side});
    sizes.push_back({96, 160});
    sizes.push_back({256, 64});
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // Spoils the previous map and marks it modified, so the checks below show that NewMap
        // resets both.
        terrain_SetHeightByte(3, 3, 99);
        terr_SetModified();
        ASSERT_TRUE(terr_NewMap(w, h));
        const TerrMapInfo* m = terr_GetMapInfo();
        EXPECT_EQ(m->width, w);
        EXPECT_EQ(m->height, h);
        // The smallest powers of two that hold the map: 96 gives 128, 160 gives 256, and 64 stays
        // 64.
        int w2 = 1, h2 = 1;
        while (w2 < w) w2 *= 2;
        while (h2 < h) h2 *= 2;
        EXPECT_EQ(m->width2, w2);
        EXPECT_EQ(m->height2, h2);
        for (int r = 0; r <= h; r++)
            for (int c = 0; c <= w; c++) ASSERT_EQ(Height(c, r), 64);
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++) ASSERT_EQ(Texture(c, r), 0);
        // The water grid has a fixed side whatever the size of the map, so all of it must be
        // cleared.
        for (int r = 0; r < TERRAIN_WATER_SIDE; r++)
            for (int c = 0; c < TERRAIN_WATER_SIDE; c++) ASSERT_EQ(terrain_GetWaterCell(c, r).level, 0.0f);
        // The cost grid: 2 x width2 by 2 x height2, nothing blocked.
        ASSERT_EQ(costmapwnd_GetWidth(), 2 * w2);
        ASSERT_EQ(costmapwnd_GetHeight(), 2 * h2);
        for (int r = 0; r < 2 * h2; r++)
            for (int c = 0; c < 2 * w2; c++) ASSERT_EQ(costmapwnd_GetCell(c, r), 0);
        // A chunk is 32 cells wide, so a map 96 wide has three columns of them.
        EXPECT_EQ(terrain_GetChunkColumns(), w / 32);
        EXPECT_EQ(terrain_GetChunkRows(), h / 32);
        // One scene with the two default lights.
        ASSERT_EQ(terr_GetSceneCount(), 1);
        Scene* scene = terr_GetScene(0);
        EXPECT_STREQ(Scene_GetName(scene), "Default Scene");
        // Scene_GetCurrent hands out a reference, which has to be released here; the two lights
        // below are handled the same way.
        Scene* current = Scene_GetCurrent();
        EXPECT_EQ(current, scene);
        Scene_Release(current);
        ASSERT_EQ(Scene_GetLightCountOfKind(scene, LIGHT_DIRECTIONAL), 1);
        ASSERT_EQ(Scene_GetLightCountOfKind(scene, LIGHT_AMBIENT), 1);
        Light* directional = Scene_GetLightOfKind(scene, LIGHT_DIRECTIONAL, 0);
        Light* ambient = Scene_GetLightOfKind(scene, LIGHT_AMBIENT, 0);
        EXPECT_EQ(directional->id, 1u);
        EXPECT_EQ(ambient->id, 0u);
        light_Release(directional);
        light_Release(ambient);
        EXPECT_STREQ(m->cloudName, "clouds.dds");
        EXPECT_FALSE(terr_IsModified());
        int x0, y0, x1, y1;
        hgt_GetVertexBounds(&x0, &y0, &x1, &y1);
        EXPECT_EQ(x0, 0);
        EXPECT_EQ(y0, 0);
        EXPECT_EQ(x1, w);  // the last vertex, not one past it
        EXPECT_EQ(y1, h);
    }
    // Checked once after the loop, so it covers every size made above.
    EXPECT_FALSE(ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_WARNING)) << ReportCapture::Text();
}

TEST_F(TerrTest, SizesOutsideTheStepsAreRefused) {
    // 48 is below the smallest side, 100 lies between the steps 96 and 128, 288 is above the
    // largest, and zero and negative sides fail as well. One bad side is enough.
    for (auto [w, h] : {std::pair{48, 64}, {100, 64}, {64, 288}, {0, 0}, {-32, 64}}) {
        ReportCapture::Forget();
        EXPECT_FALSE(terr_NewMap(w, h)) << w << " x " << h;
        EXPECT_FALSE(terr_ResizeMap(w, h, 64, 0, 0)) << w << " x " << h;
        EXPECT_TRUE(ReportCapture::Saw("is not 64 to 256")) << w;
        // A refused call leaves the current map as it was.
        EXPECT_EQ(terr_GetWidth(), 64);
        EXPECT_EQ(terr_GetHeight(), 64);
    }
}

TEST_F(TerrTest, GrowingRepeatsTheEdgesOrFillsTheBorder) {
    struct Case {
        // 1 repeats the old edge heights outwards, 0 fills the new border with the height passed
        // in.
        int preserve;
        int autoBounds;
        // The bounds expected on each of the four sides afterwards.
        uint16_t bounds;
    } cases[] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 32}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.preserve);
        ASSERT_TRUE(terr_NewMap(64, 64));
        Pattern();
        // The fill is 63, not the 64 of a new map, so a border left at the default height would be
        // noticed.
        ASSERT_TRUE(terr_ResizeMap(128, 128, 63, k.preserve, k.autoBounds));
        EXPECT_TRUE(terr_IsModified());
        for (int r = 0; r <= 128; r++)
            for (int c = 0; c <= 128; c++) {
                // Growing from 64 to 128 adds 32 cells on each side, so an old vertex is found 32
                // lower in both directions.
                int oc = c - 32, orow = r - 32;
                // Up to and including 64, because a map of 64 cells has 65 vertices in a row.
                bool inside = oc >= 0 && oc <= 64 && orow >= 0 && orow <= 64;
                int expect = inside ? Pat(oc, orow) : 63;
                // Outside the old map the nearest edge vertex counts. New vertex (10, 40) is old
                // (-22, 8), clamped to (0, 8), which has height 60; without preserving it would be
                // 63.
                if (!inside && k.preserve)
                    expect = Pat(oc < 0 ? 0 : (oc > 64 ? 64 : oc), orow < 0 ? 0 : (orow > 64 ? 64 : orow));
                ASSERT_EQ(Height(c, r), expect) << c << ", " << r;
            }
        for (int r = 0; r < 128; r++)
            for (int c = 0; c < 128; c++) {
                // Cells end one before the vertices do, so the upper limit is left out. New ground
                // has texture 0 even when the edge heights are repeated. Cell (33, 32) was cell 1
                // of the old map and has id 2.
                bool inside = c >= 32 && c < 96 && r >= 32 && r < 96;
                ASSERT_EQ(Texture(c, r), inside ? 1 + ((r - 32) * 64 + (c - 32)) % 20 : 0) << c << ", " << r;
            }
        // Automatic bounds equal the border just added, 32 on each side, and are passed on to the
        // terrain's margins.
        for (int i = 0; i < 4; i++) EXPECT_EQ(terr_GetMapInfo()->bounds[i], k.bounds);
        EXPECT_EQ(terrain_GetSize()->marginLowX, k.bounds);
    }
}

TEST_F(TerrTest, ShrinkingDropsTheBorderMovesCostCellsAndObjects) {
    ASSERT_TRUE(terr_NewMap(128, 128));
    Pattern();
    // Cost cells: one on ground that stays, one on ground that goes.
    ASSERT_TRUE(costmapwnd_BlockGround(100, 70));
    ASSERT_TRUE(costmapwnd_BlockAir(100, 70));
    ASSERT_TRUE(costmapwnd_BlockGround(10, 10));
    // Objects: one stays (moved by -64 world units), one falls off.
    TerrObject* keep = terr_GetObject(5);
    *keep = Object(7, 11, 100.0f, 90.0f);
    // Moved by -64 this one would be at (-44, 136), outside the smaller map.
    TerrObject* lost = terr_GetObject(6);
    *lost = Object(7, 12, 20.0f, 200.0f);
    // The two slots were filled directly, so the count has to be set by hand.
    terr_SetObjectCount(2);
    ASSERT_TRUE(terr_ResizeMap(64, 64, 64, 1, 1));
    // 32 cells are gone from the low sides, so new vertex (0, 0) is old vertex (32, 32).
    for (int r = 0; r <= 64; r++)
        for (int c = 0; c <= 64; c++) ASSERT_EQ(Height(c, r), Pat(c + 32, r + 32));
    EXPECT_EQ(costmapwnd_GetCell(36, 6), COST_GROUND_BLOCKED | COST_AIR_BLOCKED);
    int blocked = 0;
    for (int r = 0; r < 128; r++)
        for (int c = 0; c < 128; c++) blocked += costmapwnd_GetCell(c, r) != 0;
    // The moved cell is the only one left: neither its old place nor the cut cell remains blocked.
    EXPECT_EQ(blocked, 1);
    EXPECT_FLOAT_EQ(keep->position[0], 36.0f);
    EXPECT_FLOAT_EQ(keep->position[1], 26.0f);
    // An object that falls off has its id cleared, which frees the slot. The other one stays in
    // slot 5, so the pointer to it still holds.
    EXPECT_EQ(lost->id, 0);
    EXPECT_EQ(terr_GetObjectCount(), 1);
    // A smaller map has no added border, so automatic bounds come out as 0.
    for (int i = 0; i < 4; i++) EXPECT_EQ(terr_GetMapInfo()->bounds[i], 0);
}

TEST_F(TerrTest, CostCellsKeepTheirGroundAcrossTheStride) {
    // 96 wide: width2 128, so a cost row is 256 cells, not 192.
    ASSERT_TRUE(terr_NewMap(96, 160));
    ASSERT_EQ(costmapwnd_GetWidth(), 256);
    // Corner and edge cells of the used part, which is 192 by 320 inside a 256-wide grid, and one
    // cell in the middle.
    const int cells[][2] = {{0, 0}, {191, 5}, {100, 319}, {50, 200}};
    for (auto& c : cells) ASSERT_TRUE(costmapwnd_BlockGround(c[0], c[1]));
    ASSERT_TRUE(terr_ResizeMap(160, 160, 64, 0, 0));
    // Both the used width and the row length change, so rows cannot be copied as one run: index
    // 200 * 256 + 50 would be another cell at 512 per row.
    ASSERT_EQ(costmapwnd_GetWidth(), 512);
    int blocked = 0;
    for (int r = 0; r < 512; r++)
        for (int c = 0; c < 512; c++) blocked += costmapwnd_GetCell(c, r) != 0;
    EXPECT_EQ(blocked, 4);
    // 64 more columns give 32 cells on the left, or 64 cost cells; the height is unchanged, so
    // rows stay. (191, 5) goes to (255, 5).
    for (auto& c : cells) EXPECT_EQ(costmapwnd_GetCell(c[0] + 64, c[1]), COST_GROUND_BLOCKED) << c[0] << ", " << c[1];
}

TEST_F(TerrTest, ResizeToTheSameSizeKeepsEveryValue) {
    Pattern();
    terrain_SetWaterCell(10, 12, 7.5f, 0xFF102030u);
    ASSERT_TRUE(costmapwnd_BlockAir(3, 4));
    // The fill height of 0 would show at once if any vertex were taken for new ground.
    ASSERT_TRUE(terr_ResizeMap(64, 64, 0, 0, 1));
    for (int r = 0; r <= 64; r++)
        for (int c = 0; c <= 64; c++) ASSERT_EQ(Height(c, r), Pat(c, r));
    EXPECT_EQ(terrain_GetWaterCell(10, 12).level, 7.5f);
    EXPECT_EQ(terrain_GetWaterCell(10, 12).colour, 0xFF102030u);
    EXPECT_EQ(costmapwnd_GetCell(3, 4), COST_AIR_BLOCKED);
}

TEST_F(TerrTest, CloudNamesGiveTheirVariant) {
    struct Case {
        const char* name;
        int variant;
    } cases[] = {
        {"Maps\\CLOUDS_Variant2.dds", 2},
        {"clouds_variant2", 2},
        {"a/b/Clouds_Variant3.tga", 3},
        {"clouds.dds", 1},
        {"clouds_variant1", 1},
        {"clouds_none", 0},
        {"fog", 0},
        {"", 0},
        {"clouds_variant4.dds", 0},
    };
    // Folder, extension and letter case do not matter. Plain "clouds" is variant 1, and a name
    // that is not known, or a number above 3, gives 0.
    for (const Case& c : cases) {
        terr_SetCloudName(c.name);
        EXPECT_EQ(terr_ReadCloudName(), c.variant) << c.name;
    }
    for (int v = 0; v <= 3; v++) {
        terr_SetCloudVariant(v);
        EXPECT_EQ(terr_ReadCloudName(), v);
    }
    // The loop ended on 3. Names made from a variant have no extension, and variant 0 is written
    // as "clouds_none".
    EXPECT_STREQ(terr_GetMapInfo()->cloudName, "clouds_variant3");
    terr_SetCloudVariant(0);
    EXPECT_STREQ(terr_GetMapInfo()->cloudName, "clouds_none");
}

// The Clouds dialog driven as a person would: what it showed, then a choice.
struct CloudsVisit {
    int pick;     // combo item to pick, -1 none
    int disable;  // 0 or 1
    int button;   // IDOK or IDCANCEL
    int shown;    // item data selected when it opened
    int shownDisable;
};
// Called with the open dialog. It notes what the dialog shows before it touches anything, then
// makes the visit's choices and presses the button last, since that ends the dialog.
void DriveClouds(HWND dialog, int, void* user) {
    auto* v = (CloudsVisit*)user;
    HWND combo = GetDlgItem(dialog, CLOUDSDLG_COMBO);
    int at = (int)SendMessage(combo, CB_GETCURSEL, 0, 0);
    // The item data is the variant, which is what the test compares; the index only says which row
    // is selected.
    v->shown = (int)SendMessage(combo, CB_GETITEMDATA, (WPARAM)at, 0);
    v->shownDisable = IsDlgButtonChecked(dialog, CLOUDSDLG_DISABLE) == BST_CHECKED;
    if (v->pick >= 0) windlg_UserSelect(combo, v->pick);
    // A click toggles the box, so it is clicked only if it differs from the wanted state.
    if ((IsDlgButtonChecked(dialog, CLOUDSDLG_DISABLE) == BST_CHECKED) != (v->disable == 1))
        windlg_UserClick(GetDlgItem(dialog, CLOUDSDLG_DISABLE));
    windlg_UserClick(GetDlgItem(dialog, v->button));
}

TEST_F(TerrTest, TheCloudsDialogStoresTheVariantAndTheDisableFlag) {
    // The steps build on each other: what one leaves stored is what the next expects to be shown.
    struct Step {
        CloudsVisit visit;
        int expectShown, expectShownDisable;
        int variantAfter, disabledAfter;
    } steps[] = {
        {{3, 1, IDOK, 0, 0}, 1, 0, 3, 1},      // "clouds.dds" shows variant 1
        {{0, 0, IDCANCEL, 0, 0}, 3, 1, 3, 1},  // Cancel changes nothing
        {{0, 0, IDOK, 0, 0}, 3, 1, 0, 0},
    };
    for (Step& step : steps) {
        // The driver is set just for this call and points into the step, which receives what was
        // shown.
        windlg_SetDriver(DriveClouds, &step.visit);
        INT_PTR result = cloudsdlg_Show(nullptr, nullptr);
        windlg_SetDriver(nullptr, nullptr);
        EXPECT_EQ(result, step.visit.button);
        EXPECT_EQ(step.visit.shown, step.expectShown);
        EXPECT_EQ(step.visit.shownDisable, step.expectShownDisable);
        EXPECT_EQ(terr_ReadCloudName(), step.variantAfter);
        EXPECT_EQ(terr_GetCloudsDisabled(), step.disabledAfter);
    }
    terr_SetCloudsDisabled(1);
    ASSERT_TRUE(terr_NewMap(64, 64));
    // The flag belongs to the map, so a new map starts with clouds enabled.
    EXPECT_EQ(terr_GetCloudsDisabled(), 0);
}

TEST_F(TerrTest, ABadSceneIndexIsReportedAndChangesNothing) {
    int depth = Scene_GetStackDepth();
    // The map has one scene, so 0 is the only valid index; 1 is the first one past the end.
    for (int index : {1, -1, 40}) {
        ReportCapture::Forget();
        EXPECT_FALSE(terr_SelectScene(index));
        ASSERT_EQ(ReportCapture::Reports().size(), 1u);
        EXPECT_EQ(ReportCapture::Reports()[0].message, "Scene Index out of range");
        EXPECT_EQ(ReportCapture::Reports()[0].caption, "Terr Error");
        // An unchanged depth shows that no scene was pushed before the index was refused.
        EXPECT_EQ(Scene_GetStackDepth(), depth);
    }
}

TEST_F(TerrTest, TheModifiedFlagAndReadOnly) {
    EXPECT_EQ(terr_GetFlags() & ~TERR_FLAG_MODIFIED, TERR_FLAGS_AT_START);
    terr_SetModified();
    EXPECT_TRUE(terr_IsModified());
    terr_SetReadOnly(1);
    // Read-only hides the modified flag without clearing it, so it is back as soon as read-only is
    // turned off.
    EXPECT_FALSE(terr_IsModified());
    terr_SetReadOnly(0);
    EXPECT_TRUE(terr_IsModified());
    terr_ClearModified();
    EXPECT_FALSE(terr_IsModified());
    EXPECT_TRUE(terr_IsOverlayOff());
    terr_ToggleOverlayFlag();
    EXPECT_FALSE(terr_IsOverlayOff());
}

TEST_F(TerrTest, NewAndResizeForgetTheOldMapsEdits) {
    using Step = int (*)(void);
    // The third step resizes the 128 by 96 map left by the second, so the order matters.
    const Step steps[] = {[] { return terr_NewMap(64, 64); }, [] { return terr_NewMap(128, 96); },
                          [] { return terr_ResizeMap(128, 128, 64, 1, 0); }};
    for (Step step : steps) {
        // Adding a vertex to the selection can itself be undone, so these two calls fill the undo
        // stack.
        ASSERT_TRUE(hgt_AddVertex(3, 4));
        ASSERT_TRUE(hgt_AddVertex(5, 6));
        undo_Push(UNDO_NOTHING, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
        undo_Undo();  // the kind-15 record, now on neither stack
        undo_Undo();  // the second vertex: its reversal goes to redo
        // At this point the first vertex is still on the undo stack and the second is on redo, so
        // the step has both to clear.
        ASSERT_GT(undo_GetCount(UNDO_STACK_REDO), 0);
        ASSERT_TRUE(step());
        EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
        EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 0);
        EXPECT_EQ(hgt_GetSelectionCount(), 0);
        pauses = 0;
        int before = terrain_GetHeightMap()[0];
        undo_Undo();
        // A record left over from the old map would change the selection or a height here, and the
        // pause would not be counted twice.
        undo_Redo();
        EXPECT_EQ(pauses, 2);  // both stacks empty: the beep's pause, nothing else
        EXPECT_EQ(hgt_GetSelectionCount(), 0);
        EXPECT_EQ(terrain_GetHeightMap()[0], before);
    }
}

TEST_F(TerrTest, UnitIdsSkipZeroAndThoseInUse) {
    *terr_GetObject(0) = Object(3, 1, 1.0f, 1.0f);
    *terr_GetObject(9) = Object(3, 2, 1.0f, 1.0f);
    // Units 1 and 2 are in use in slots 0 and 9, so 3 is the first free id.
    EXPECT_EQ(terr_NextUnitId(), 3);
    // The result is the slot, not a count, and -1 when no object has the unit id.
    EXPECT_EQ(terr_FindObjectByUnitId(2), 9);
    EXPECT_EQ(terr_FindObjectByUnitId(3), -1);
    terr_ClearObjects();
    EXPECT_EQ(terr_FindObjectByUnitId(1), -1);
    // Clearing the objects does not start the numbering again: 3 was given out above, so 4
    // follows.
    EXPECT_EQ(terr_NextUnitId(), 4);
}

TEST_F(TerrTest, MapInfoKeepsTheSizeAndBoundsInsideTheMap) {
    ASSERT_TRUE(terr_NewMap(128, 64));
    TerrMapInfo info = *terr_GetMapInfo();
    // The size in a map info is ignored, because it has to match the terrain that is already
    // there.
    info.width = 9;
    // Bounds are limited to half the map on their axis, so those of opposite sides can meet but
    // not cross: 500 becomes 32 on a height of 64, while 60 is kept on a width of 128.
    info.bounds[0] = 500;  // rows: at most 32
    info.bounds[1] = 60;   // columns: at most 64
    snprintf(info.author, sizeof info.author, "Ada");
    terr_SetMapInfo(&info);
    EXPECT_EQ(terr_GetMapInfo()->width, 128);
    EXPECT_EQ(terr_GetMapInfo()->bounds[0], 32);
    EXPECT_EQ(terr_GetMapInfo()->bounds[1], 60);
    EXPECT_STREQ(terr_GetMapInfo()->author, "Ada");
    // The terrain gets the limited value, not the 500 that was asked for.
    EXPECT_EQ(terrain_GetSize()->marginHighY, 32);
}

}  // namespace
