// The mini-map: the ping table and its ageing, the ring's size over a
// ping's life, the letterbox fitting of the playable rectangle (and a map
// with no playable cell), the conversions between mini-map points and world
// positions, the hit test, which objects get marks under the fog, and the
// ground the camera sees; the mini-map's own materials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/teammgr.h"
#include "game/ui/automap.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/render/view.h"
#include "shared/world/objview.h"
#include "shared/world/terrain.h"
#include "support/objects_fixture.h"

namespace {

class AutomapTest : public ::testing::Test {
protected:
    void SetUp() override { automap_Init(); }
    void TearDown() override { automap_Shutdown(); }
};

}  // namespace

TEST_F(AutomapTest, The33rdPingReplacesTheOldestFirstOfEqualAges) {
    for (int i = 0; i < AUTOMAP_PINGS; i++) {
        automap_AddPing(i, i, 0xFF00FF00u);
        if (i == 5 || i == 6) automap_AgePings();
    }
    // Pings 0..5 are the oldest (age 2 for 0..5, 1 for 6).
    EXPECT_EQ(automap_GetActivePingCount(), AUTOMAP_PINGS);
    automap_AddPing(100, 100, 0xFFFF0000u);
    EXPECT_EQ(automap_GetPing(0)->x, 100) << "the first of the oldest";
    EXPECT_EQ(automap_GetPing(0)->age, 0);
    automap_AddPing(101, 101, 0xFFFF0000u);
    EXPECT_EQ(automap_GetPing(1)->x, 101);
    EXPECT_EQ(automap_GetPing(6)->x, 6);
    EXPECT_EQ(automap_GetActivePingCount(), AUTOMAP_PINGS);
}

TEST_F(AutomapTest, APingLivesThreeHundredTicks) {
    automap_AddPing(10, 10, 0xFFFFFFFFu);
    for (int i = 0; i < 299; i++) automap_AgePings();
    EXPECT_EQ(automap_GetActivePingCount(), 1);
    automap_AgePings();
    EXPECT_EQ(automap_GetActivePingCount(), 0);
    // A freed slot is taken first.
    automap_AddPing(3, 4, 1);
    EXPECT_EQ(automap_GetPing(0)->x, 3);
}

TEST_F(AutomapTest, PingRingGrowsThenShrinks) {
    struct Case {
        int age;
        float size, tolerance;
    };
    const Case cases[] = {{0, 15.0f, 0.01f}, {149, 30.0f, 0.1f}, {150, 30.0f, 0.1f}, {299, 0.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(automap_PingSize(c.age), c.size, c.tolerance) << c.age;
    EXPECT_LT(automap_PingSize(75), automap_PingSize(149));
}

TEST_F(AutomapTest, FittingLetterboxesThePlayableRectangle) {
    automap_SetView(600, 10, 128, 128, 600, 10, 1, 1);
    automap_SetMapRect(128, 96, 0, 0, 0, 0);
    const AutomapView* v = automap_GetView();
    EXPECT_FLOAT_EQ(v->side, 128.0f);
    EXPECT_FLOAT_EQ(v->ox, 0.0f);
    EXPECT_FLOAT_EQ(v->oy, 16.0f * v->scaleY);
    EXPECT_FLOAT_EQ(v->drawY, 10.0f + 16.0f);
    EXPECT_FLOAT_EQ(v->drawH, 96.0f);

    // Margins: the playable part is what is fitted.
    automap_SetMapRect(128, 128, 8, 4, 24, 4);
    EXPECT_EQ(v->left, 8);
    EXPECT_EQ(v->right, 104);
    EXPECT_FLOAT_EQ(v->side, 120.0f);
    EXPECT_FLOAT_EQ(v->ox, (8.0f + 120.0f - 104.0f) * v->scaleX / 2.0f);
}

TEST_F(AutomapTest, NoPlayableCellDrawsAndConvertsNothing) {
    automap_SetView(0, 0, 128, 128, 0, 0, 1, 1);
    for (auto margins :
         {std::vector<int>{64, 0, 64, 0}, std::vector<int>{0, 70, 0, 70}, std::vector<int>{100, 0, 100, 0}}) {
        automap_SetMapRect(128, 128, margins[0], margins[1], margins[2], margins[3]);
        EXPECT_EQ(automap_GetView()->side, 0.0f);
        float x = -1, y = -1;
        EXPECT_EQ(automap_MapToWorld(64, 64, &x, &y), 0);
        EXPECT_EQ(automap_WorldToMap(10, 10, &x, &y), 0);
        AutomapMark marks[4];
        EXPECT_EQ(automap_CollectMarks(0, 1, 1, marks, 4), 0);
    }
}

TEST_F(AutomapTest, MapToWorldToMapRoundTrips) {
    struct Case {
        int w, h, lowX, lowY, highX, highY;
        float mx, my;
    };
    const Case cases[] = {
        {128, 96, 0, 0, 0, 0, 0, 16},     {128, 96, 0, 0, 0, 0, 127, 111}, {128, 96, 0, 0, 0, 0, 64, 64},
        {256, 256, 16, 8, 16, 40, 3, 50}, {64, 128, 2, 2, 2, 2, 100, 5},   {200, 100, 10, 0, 30, 20, 77.5f, 60.25f},
    };
    for (const Case& c : cases) {
        automap_SetView(640, 20, 128, 128, 640, 20, 1, 1);
        automap_SetMapRect(c.w, c.h, c.lowX, c.lowY, c.highX, c.highY);
        float x, y, sx, sy;
        ASSERT_EQ(automap_MapToWorld(c.mx, c.my, &x, &y), 1);
        ASSERT_EQ(automap_WorldToMap(x, y, &sx, &sy), 1);
        // Map points are relative to (x0, y0); screen points are not.
        const AutomapView* v = automap_GetView();
        EXPECT_NEAR(sx - v->x0, c.mx, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(sy - v->y0, c.my, 1e-3) << c.w << "x" << c.h;
    }
    // The lower left corner of the map is the world's low-x, low-y corner.
    automap_SetView(0, 0, 128, 128, 0, 0, 1, 1);
    automap_SetMapRect(128, 128, 0, 0, 0, 0);
    float x, y;
    automap_MapToWorld(0, 128, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

TEST_F(AutomapTest, HitTestOfTheRectangle) {
    automap_SetView(600, 10, 128, 128, 600, 10, 1, 1);
    struct Case {
        float x, y;
        int inside;
    };
    const Case cases[] = {{600, 10, 1}, {728, 138, 1}, {664, 70, 1}, {599, 50, 0},
                          {729, 50, 0}, {650, 9, 0},   {650, 139, 0}};
    for (const Case& c : cases) EXPECT_EQ(automap_IsInsideMap(c.x, c.y), c.inside) << c.x << "," << c.y;
}

// Marks over game objects, with the fog of war.
namespace {
class AutomapObjectsTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        automap_Init();
        // The map's size from the terrain: 64 x 64 cells, 128 x 128 fog cells.
        ASSERT_TRUE(terrain_Allocate(64, 64));
        automap_SetMapRect(0, 0, 0, 0, 0, 0);
        automap_SetView(0, 0, 128, 128, 0, 0, 1, 1);
        ASSERT_TRUE(fow_Init());
        fog.assign(fow_BufferSize(128, 128), FOW_NEVER_SEEN);
    }
    void TearDown() override {
        fow_FreeMap();
        terrain_Free();
        automap_Shutdown();
        ObjectsTest::TearDown();
    }
    std::vector<uint8_t> fog;
    void SetFog(int x, int y, int value) { fog[128 + 1 + (size_t)y * 128 + (size_t)x] = (uint8_t)value; }
    void ApplyFog() { ASSERT_TRUE(fow_RestoreMap(fog.data(), (uint32_t)fog.size())); }
    static void Drawn(DCB* d) {
        dcbs_GetView(d)->drawFunc = [](DCB*) {};
    }
    DCB* Make(int def, float x, float y, int team = 1) {
        DCBPlacement p = Place(x, y, team);
        DCB* d = dcbs_CreateNewDCB(Def(def), &p, 1.0f);
        EXPECT_NE(d, nullptr);
        if (d) Drawn(d);
        return d;
    }
    static std::vector<const DCB*> Marked(int fogActive, int fogShown) {
        AutomapMark marks[64];
        int n = automap_CollectMarks(fogActive, fogShown, 1, marks, 64);
        std::vector<const DCB*> out;
        for (int i = 0; i < n; i++)
            if (marks[i].kind == AUTOMAP_MARK_OBJECT) out.push_back(marks[i].object);
        return out;
    }
    static bool Has(const std::vector<const DCB*>& v, const DCB* d) {
        for (const DCB* o : v)
            if (o == d) return true;
        return false;
    }
};
}  // namespace

TEST_F(AutomapObjectsTest, FoggedAndUnseenObjectsAreUnmarked) {
    DCB* seenUnit = Make(objtest::kTroop, 10.5f, 10.5f);
    DCB* hiddenUnit = Make(objtest::kTroop, 100.5f, 100.5f);
    DCB* seenBuilding = Make(objtest::kBuilding, 20.5f, 20.5f);
    DCB* exploredBuilding = Make(objtest::kBuilding, 60.5f, 60.5f);
    DCB* neverSeenBuilding = Make(objtest::kBuilding, 110.5f, 20.5f);
    DCB* undrawn = Make(objtest::kTroop, 12.5f, 12.5f);
    dcbs_GetView(undrawn)->drawFunc = nullptr;
    DCB* faded = Make(objtest::kTroop, 14.5f, 14.5f);
    faded->fade = 0.05f;
    SetFog(10, 10, FOW_SEEN);
    SetFog(20, 20, 40);  // seen, fading
    SetFog(14, 14, FOW_SEEN);
    SetFog(60, 60, FOW_EXPLORED);  // seen once, not in sight now
    SetFog(100, 100, FOW_EXPLORED);
    ApplyFog();

    auto fogged = Marked(1, 1);
    EXPECT_TRUE(Has(fogged, seenUnit));
    EXPECT_FALSE(Has(fogged, hiddenUnit));
    EXPECT_TRUE(Has(fogged, seenBuilding));
    EXPECT_TRUE(Has(fogged, exploredBuilding)) << "a building shows once seen";
    EXPECT_FALSE(Has(fogged, neverSeenBuilding));
    EXPECT_FALSE(Has(fogged, undrawn));
    EXPECT_FALSE(Has(fogged, faded));
    // The fog running but not drawn: nothing passes the fog test.
    EXPECT_TRUE(Marked(1, 0).empty());
    // Without fog every drawn, visible object is marked.
    auto open = Marked(0, 0);
    for (const DCB* d : {seenUnit, hiddenUnit, seenBuilding, exploredBuilding, neverSeenBuilding})
        EXPECT_TRUE(Has(open, d));
    EXPECT_FALSE(Has(open, faded));
}

TEST_F(AutomapObjectsTest, MarksSitOnTheObjectsInTheirTeamColour) {
    DCB* unit = Make(objtest::kTroop, 32.0f, 96.0f, 2);
    AutomapMark marks[8];
    int n = automap_CollectMarks(0, 1, 1, marks, 8);
    ASSERT_EQ(n, 1);
    float sx, sy;
    automap_WorldToMap(32.0f, 96.0f, &sx, &sy);
    EXPECT_FLOAT_EQ(marks[0].x + marks[0].w / 2, sx);
    EXPECT_FLOAT_EQ(marks[0].y + marks[0].h / 2, sy);
    EXPECT_FLOAT_EQ(marks[0].w, (float)unit->footprintWidth * 4.0f);
    EXPECT_EQ(marks[0].colour, teammgr_GetTeamColor(2) | 0xFF000000u);
    // World y grows upward: the high-y unit is in the upper half.
    EXPECT_LT(sy, 64.0f);
}

TEST(AutomapPulse, HighlightGrowsAndShrinksOverFiftyFrames) {
    struct Case {
        int frame;
        float k;
    };
    const Case cases[] = {{0, 0.0f}, {10, 4.0f}, {24, 9.6f}, {25, 10.0f}, {49, 0.4f}, {50, 0.0f}, {75, 10.0f}};
    for (const Case& c : cases) EXPECT_NEAR(automap_PulseSize(c.frame), c.k, 1e-4) << c.frame;
}

// The camera's footprint: each far corner's line from the camera meets the
// ground at its fraction t of the way, taken as a quarter where it never
// meets it (looking up, level with the camera, or a camera on the ground).
TEST(AutomapCamera, TheFootprintMeetsTheGroundOrStopsAtAQuarter) {
    View view = {};
    struct Case {
        const char* what;
        float cameraZ, ground, cornerZ;
        float t;  // -1: no footprint
    } cases[] = {
        {"looking down onto the ground", 20.0f, 0.0f, -80.0f, 0.2f},
        {"the ground beyond a quarter", 20.0f, 0.0f, 0.0f, 0.25f},
        {"a corner above the camera", 20.0f, 0.0f, 40.0f, 0.25f},
        {"level with the camera", 20.0f, 0.0f, 20.0f, 0.25f},
        {"a camera on the ground, level", 5.0f, 5.0f, 5.0f, 0.25f},
        {"a camera below the ground", 1.0f, 2.0f, -80.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // The far corners 4..7 spread around the camera's own x and y.
        const float spread[8][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {-30, 50}, {30, 50}, {-40, 90}, {40, 90}};
        for (int k = 0; k < 8; k++) view.corners[k] = {10.0f + spread[k][0], 10.0f + spread[k][1], c.cornerZ};
        const float camera[3] = {10.0f, 10.0f, c.cameraZ};
        float out[4][2];
        int made = automap_CameraFootprint(&view, camera, c.ground, out);
        if (c.t < 0.0f) {
            EXPECT_EQ(made, 0) << c.what;
            continue;
        }
        ASSERT_EQ(made, 1) << c.what;
        const int order[4] = {5, 4, 6, 7};
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(out[i][0], 10.0f + c.t * spread[order[i]][0], 1e-4) << c.what << " corner " << order[i];
            EXPECT_NEAR(out[i][1], 10.0f + c.t * spread[order[i]][1], 1e-4) << c.what << " corner " << order[i];
        }
    }
    const float camera[3] = {0, 0, 1};
    float out[4][2];
    EXPECT_EQ(automap_CameraFootprint(nullptr, camera, 0.0f, out), 0) << "no view";
}

// The mini-map's own materials from the demo's "AutoMapMaterials.rmt": the
// terrain quad's with its fog stage, the marks', and the pings' copy of the
// marks' whose first stage takes the quad's colour; a missing library is
// three level-1 reports and no layer to draw.
namespace {
class AutomapMaterialsTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        ASSERT_EQ(texturemgr_Init(nullptr), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
    }
    void TearDown() override {
        automap_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
};
}  // namespace

TEST_F(AutomapMaterialsTest, AMissingLibraryIsReportedForEachMaterial) {
    EXPECT_EQ(automap_Init(), 0);
    for (int i = 0; i < AUTOMAP_MATERIALS; i++) EXPECT_EQ(automap_GetMaterial(i), nullptr) << i;
    const char* messages[] = {"Unable to load material MapFOW from AutoMapMaterials",
                              "Unable to load material MapObj from AutoMapMaterials",
                              "Unable to load material MapObjMask from AutoMapMaterials"};
    for (const char* m : messages) {
        EXPECT_TRUE(reports.Saw(m, ERROR_LEVEL_ERROR)) << m << "\n" << reports.Text();
    }
}

TEST_F(AutomapMaterialsTest, TheDemoLibraryGivesTheThreeMaterials) {
    if (!rendertest::LinkDemoPicturesAndMaterials()) GTEST_SKIP() << "the run folder is not laid out";
    ASSERT_EQ(automap_Init(), 1) << reports.Text();
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
    Material* fog = automap_GetMaterial(AUTOMAP_MATERIAL_FOW);
    Material* obj = automap_GetMaterial(AUTOMAP_MATERIAL_OBJ);
    Material* mask = automap_GetMaterial(AUTOMAP_MATERIAL_MASK);
    ASSERT_TRUE(fog && obj && mask);
    EXPECT_EQ(std::string(material_GetName(fog)).rfind("MapFOW", 0), 0u) << material_GetName(fog);
    EXPECT_EQ(material_GetStageCount(fog, 0), 2) << "the colour map and the fog";
    EXPECT_STREQ(material_GetName(mask), "MapObjMask");
    EXPECT_NE(mask, obj) << "a copy of its own";
    constexpr int kColourOp = 0, kColourArg1 = 2;
    EXPECT_EQ(material_GetStageState(mask, 0, 0, kColourOp), 2u) << "select the first argument";
    EXPECT_EQ(material_GetStageState(mask, 0, 0, kColourArg1), 0u) << "the quad's colour";
    EXPECT_EQ(material_GetStageState(obj, 0, 0, kColourOp), 4u) << "the marks' own material keeps modulating";
    EXPECT_EQ(material_GetStageState(obj, 0, 0, kColourArg1), 2u);
    automap_FreeMaterials();
    for (int i = 0; i < AUTOMAP_MATERIALS; i++) EXPECT_EQ(automap_GetMaterial(i), nullptr) << i;
}
