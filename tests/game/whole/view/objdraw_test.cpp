// Objects on screen: the render-name functions, the fade and size of what
// is drawn, tree sway, the construction-material pool, the render list, the
// fog, the ghost's tint, the splat passes by detail level, hiding the object
// pass, and that none of it reaches what the simulation reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/mission.h"
#include "game/sim/aiobject.h"
#include "game/sim/aura.h"
#include "game/sim/biastar.h"
#include "game/sim/cdfunc.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/fow.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/rfunc.h"
#include "game/sim/statehash.h"
#include "game/sim/teammgr.h"
#include "game/view/cdfuncdraw.h"
#include "game/view/dcbdraw.h"
#include "game/view/missiondraw.h"
#include "game/view/rfuncdraw.h"
#include "shared/core/allocator.h"
#include "shared/data/builtinids.h"
#include "shared/data/grnfile.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/render/material.h"
#include "shared/render/view.h"
#include "shared/world/animcontrol.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/world/objview.h"
#include "shared/world/particle.h"
#include "shared/world/pdef.h"
#include "shared/world/pemitter.h"
#include "shared/world/terraindraw.h"
#include "shared/world/tmmodel.h"
#include "shared/world/water.h"
#include "support/child_process.h"

using namespace objtest;
using testsupport::ReportCapture;

namespace {

constexpr int kHarvester = 132;  // Mule Train: "Resourcer"
constexpr int kOutpost = 74;     // Quelmoor, 3 x 3
constexpr int kTree = 1600;      // Oak Tree: "Tree"

class ObjDrawTest : public GroundTest {
protected:
    explicit ObjDrawTest(int side = 64) : GroundTest(side) {}
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        dcbdraw_Init();
    }
    void TearDown() override {
        dcbdraw_SetSplatCalls(nullptr);
        dcbdraw_SetDetailLevel(2);
        rfuncdraw_SetClock(nullptr);
        dcbdraw_Shutdown();
        fow_FreeMap();
        GroundTest::TearDown();
    }
};

// ---------------------------------------------------------------------------
// The render-name table gets the render side's functions

TEST_F(ObjDrawTest, RenderNamesBindTheDrawAndUpdateFunctions) {
    struct Case {
        const char* name;
        DrawFunc draw;
        VisualUpdateFunc update;
    } cases[] = {
        {"Simple", rfuncdraw_ModelDraw, rfuncdraw_BuildingUpdate},
        {"tree", rfuncdraw_TreeDraw, rfuncdraw_TreeUpdate},
        {"Resourcer", rfuncdraw_ModelDraw, rfuncdraw_CarrierUpdate},
        {"Trap", rfuncdraw_ModelDraw, rfuncdraw_TrapUpdate},
        {"DragRCaster", rfuncdraw_FanDraw, rfuncdraw_EffectUpdate},
        {"SimpleSpell", rfuncdraw_EffectDraw, rfuncdraw_EffectUpdate},
        {"GrvlRCaster", rfuncdraw_EffectDraw, rfuncdraw_EffectUpdate},
        {"Ghost", rfuncdraw_ModelDraw, rfuncdraw_GhostUpdate},
        {"PerturbedWater", rfuncdraw_ModelDraw, rfuncdraw_WaterUpdate},
        {"NoSuchRenderName", rfuncdraw_ModelDraw, rfuncdraw_BuildingUpdate},
        {"NULL", nullptr, rfuncdraw_BuildingUpdate},
        {"Test", nullptr, rfuncdraw_BuildingUpdate},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rfunc_GetDrawFunc(c.name), c.draw) << c.name;
        EXPECT_EQ(rfunc_GetUpdateFunc(c.name), c.update) << c.name;
    }
    EXPECT_EQ(rfunc_GetGhostDrawFunc(), rfuncdraw_GhostDraw);
    // A definition set up now takes them.
    DCB* troop = Make(kTroop);
    ASSERT_NE(troop, nullptr);
    EXPECT_EQ(dcbs_GetView(troop)->visualUpdate, rfunc_GetUpdateFunc(troop->def->rfunc));
    dcbdraw_Shutdown();
    EXPECT_EQ(rfunc_GetDrawFunc("Simple"), nullptr) << "taken back out at shutdown";
    dcbdraw_Init();
}

TEST_F(ObjDrawTest, CreateDestroyNamesMatchInAnyCaseAndTheConstructionLooksAreTheRenderSides) {
    ClearReports();
    EXPECT_NE(cdfunc_GetCDFunc("unit"), nullptr);
    EXPECT_EQ(cdfunc_GetCDFunc("unit"), cdfunc_GetCDFunc("Unit"));
    EXPECT_EQ(cdfunc_GetCDFunc("QMCONSTRUC"), cdfuncdraw_Construction);
    EXPECT_EQ(cdfunc_GetCDFunc("QMConstRock"), cdfuncdraw_PrivateCopies);
    EXPECT_EQ(cdfunc_GetCDFunc("Null"), nullptr);
    EXPECT_EQ(cdfunc_GetCDFunc("null"), nullptr);
    EXPECT_EQ(ReportCapture::Reports().size(), 0u) << "Null is no function, silently";
    EXPECT_EQ(cdfunc_GetCDFunc("NoSuchFunc"), nullptr);
    ASSERT_EQ(ReportCapture::Reports().size(), 1u);
    EXPECT_TRUE(ReportCapture::Saw("cdfunc_GetCDFunc()"));
    EXPECT_TRUE(ReportCapture::Saw("NoSuchFunc"));
}

TEST_F(ObjDrawTest, ATreeWithoutAModelIsReportedOnceNotEveryFrame) {
    DCB* tree = Make(kTree, 20.5f, 20.5f, 0);
    ASSERT_NE(tree, nullptr);
    gblock_Clear(dcbs_GetVisual(tree));
    ClearReports();
    for (int frame = 0; frame < 5; frame++) {
        rfuncdraw_TreeUpdate(tree);
        rfuncdraw_TreeDraw(tree);
    }
    EXPECT_EQ(ReportCapture::Count("no model found for object 'Oak Tree' in rfunc_TreeFunc"), 1) << AllReports();
}

TEST_F(ObjDrawTest, TheWaterPhaseGrowsByAHundredthAndWrapsPastEightPi) {
    DCB* tree = Make(kTree, 20.5f, 20.5f, 0);
    ASSERT_NE(tree, nullptr);
    struct Case {
        float before, after;
    } cases[] = {{0.0f, 0.01f}, {25.12f, 25.13f}, {25.13f, 25.14f - 25.13274f}};
    for (const Case& c : cases) {
        rfuncdraw_SetWaterPhase(c.before);
        rfuncdraw_WaterUpdate(tree);
        EXPECT_NEAR(rfuncdraw_GetWaterPhase(), c.after, 1e-4) << c.before;
    }
    rfuncdraw_SetWaterPhase(0.0f);
}

TEST_F(ObjDrawTest, AVisualWhoseDrawnCopyCannotBeMadeKeepsTheModelDataTheSimulationReads) {
    // No model files here: drawing is on, but no drawn copy can be made.
    ASSERT_TRUE(gblock_IsDrawing());
    DCB* drawn = Make(kTroop, 10.5f, 10.5f);
    gblock_SetDrawing(0);
    DCB* headless = Make(kTroop, 14.5f, 10.5f);
    gblock_SetDrawing(1);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(dcbs_GetVisual(drawn)->instance, nullptr);
    EXPECT_TRUE(gblock_HasModel(dcbs_GetVisual(drawn)));
    EXPECT_EQ(dcbs_GetVisual(drawn)->model.data, dcbs_GetVisual(headless)->model.data);
    EXPECT_EQ(dcbs_GetVisual(drawn)->modelID, dcbs_GetVisual(headless)->modelID);
    EXPECT_EQ(drawn->extra->headBone, headless->extra->headBone);
}

// ---------------------------------------------------------------------------
// Fading in the view, never in the record

TEST_F(ObjDrawTest, ADeadTroopFadesOverTheSecondHalfOfTheRemovalDelay) {
    ASSERT_EQ(dcbs_GetRemovalDelay(), 350);
    DCB* troop = Make(kTroop);
    DCB* knight = Make(kKnight, 14.5f, 10.5f);
    ASSERT_NE(troop, nullptr);
    ASSERT_NE(knight, nullptr);
    struct Case {
        int deathFrames;
        float opacity;
    } cases[] = {{0, 1.0f},   {175, 1.0f}, {176, 1.0f - 1.0f / 175.0f}, {262, 1.0f - 87.0f / 175.0f},
                 {350, 0.0f}, {400, 0.0f}};
    for (DCB* r : {troop, knight}) {
        dcb_SetAlpha(r, 1.0f, 1);
        r->flags |= DCBF_DYING;
    }
    for (const Case& c : cases) {
        troop->extra->deathFrames = knight->extra->deathFrames = c.deathFrames;
        rfuncdraw_UpdateFade(troop);
        rfuncdraw_UpdateFade(knight);
        EXPECT_NEAR(rfuncdraw_GetOpacity(troop), c.opacity, 1e-5) << c.deathFrames;
        EXPECT_EQ(rfuncdraw_GetOpacity(knight), 1.0f) << "Knights do not fade: " << c.deathFrames;
        EXPECT_EQ(troop->fade, 1.0f) << "the record keeps its opacity";
    }
}

TEST_F(ObjDrawTest, OpacityMovesByGameFramesNotByDrawnFrames) {
    // Three troops told to fade out at frame 10, drawn at different rates:
    // at frame 20 each is drawn at 0.8 however often it was drawn.
    dcbs_SetGameFrame(10);
    std::vector<DCB*> troops = {Make(kTroop, 10.5f), Make(kTroop, 12.5f), Make(kTroop, 14.5f)};
    for (DCB* t : troops) {
        ASSERT_NE(t, nullptr);
        dcb_SetAlpha(t, 1.0f, 1);
        rfuncdraw_UpdateFade(t);  // first drawn while opaque
        dcb_SetAlpha(t, 0.0f, 0);
    }
    const int drawsPerFrame[3] = {1, 4, 0};  // 0: drawn only at frame 20
    for (int frame = 11; frame <= 20; frame++) {
        dcbs_SetGameFrame(frame);
        for (int i = 0; i < 3; i++) {
            int draws = drawsPerFrame[i] ? drawsPerFrame[i] : frame == 20;
            for (int k = 0; k < draws; k++) rfuncdraw_UpdateFade(troops[i]);
        }
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(rfuncdraw_GetOpacity(troops[i]), 0.8f, 1e-5) << i;
        EXPECT_EQ(troops[i]->fade, 1.0f) << "the simulation's opacity is left alone";
    }
    // Set at once: the view shows it at once.
    dcb_SetAlpha(troops[0], 0.5f, 1);
    rfuncdraw_UpdateFade(troops[0]);
    EXPECT_EQ(rfuncdraw_GetOpacity(troops[0]), 0.5f);
}

// ---------------------------------------------------------------------------
// Sizes and sway

TEST_F(ObjDrawTest, AHalfLoadedCarrierDrawsItsBodyHalfAsLargeAgain) {
    DCB* cart = Make(kHarvester);
    ASSERT_NE(cart, nullptr);
    ASSERT_GT(cart->def->var01, 0.0f);
    struct Case {
        float load, scale;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 1.5f}, {1.0f, 2.0f}};
    for (const Case& c : cases) {
        cart->extra->loadLook = cart->def->var01 * c.load;
        EXPECT_FLOAT_EQ(rfuncdraw_CarrierScale(cart), c.scale) << c.load;
    }
}

TEST_F(ObjDrawTest, TreesSwayOutOfStepAndTheirRecordsStayAsTheyWere) {
    // The sway is a small turn (about 1.4 degrees) that follows the clock
    // with a phase from the tree's cell.
    const uint32_t facing = 0x40000000u;
    int differing = 0;
    for (uint32_t ms = 0; ms < 6000; ms += 250) {
        uint32_t a = rfuncdraw_SwayFacing(facing, 10.5f, 20.5f, ms);
        uint32_t b = rfuncdraw_SwayFacing(facing, 31.5f, 7.5f, ms);
        for (uint32_t f : {a, b}) EXPECT_LE(std::abs((int32_t)(f - facing)), 16866296) << ms;
        differing += a != b;
    }
    EXPECT_GT(differing, 20) << "two trees at different cells sway out of step";
    EXPECT_NE(rfuncdraw_SwayFacing(facing, 10.5f, 20.5f, 0), rfuncdraw_SwayFacing(facing, 10.5f, 20.5f, 700))
        << "and each moves with the clock";

    // Whatever the wall clock says, the tree's record is not touched.
    DCB* tree = Make(kTree, 20.5f, 20.5f, 0);
    ASSERT_NE(tree, nullptr);
    std::vector<uint8_t> before(sizeof(DCB));
    memcpy(before.data(), tree, sizeof(DCB));
    static uint32_t now = 0;
    rfuncdraw_SetClock([] { return now; });
    for (now = 0; now < 5000; now += 333) {
        rfuncdraw_TreeUpdate(tree);
        rfuncdraw_TreeDraw(tree);
    }
    EXPECT_EQ(memcmp(before.data(), tree, sizeof(DCB)), 0);
}

// ---------------------------------------------------------------------------
// The construction-material pool

TEST_F(ObjDrawTest, TwoBuildingsUnderConstructionBorrowTwoMaterialsAndTheFirstComesBack) {
    Material* templ = material_Create(nullptr, 1, &allocator_Default);
    ASSERT_NE(templ, nullptr);
    material_SetName(templ, "QM_Construction");
    ASSERT_EQ(cdfuncdraw_InitPool(templ), 1);
    Material* spare = material_Create(nullptr, 1, &allocator_Default);
    EXPECT_EQ(cdfuncdraw_InitPool(spare), 0) << "one pool";

    Material* first = cdfuncdraw_Lend();
    Material* second = cdfuncdraw_Lend();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(cdfuncdraw_GetPoolSize(), 2) << "a copy of the template made for the second";
    EXPECT_TRUE(cdfuncdraw_IsLent(first));
    EXPECT_TRUE(cdfuncdraw_IsLent(second));

    cdfuncdraw_Return(first);
    EXPECT_FALSE(cdfuncdraw_IsLent(first));
    EXPECT_EQ(cdfuncdraw_Lend(), first) << "the freed material goes to the next building";
    EXPECT_EQ(cdfuncdraw_GetPoolSize(), 2);

    // A material that is not the pool's keeps its own marks.
    Material* outsider = material_Create(nullptr, 1, &allocator_Default);
    material_SetUserSlot(outsider, 0, 7);
    cdfuncdraw_Return(outsider);
    EXPECT_EQ(material_GetUserSlot(outsider, 0), 7);
    material_Release(outsider);
}

// ---------------------------------------------------------------------------
// The render list

View ViewAlongX(void) {
    View v{};
    view_SetPerspective(&v, 0, 0, 640, 480, 60.0f, 1.0f, 1000.0f);
    const float eye[3] = {0.0f, 50.0f, 5.0f};
    view_SetViewFromAngles(&v, eye, 0, 0, 0);
    return v;
}

TEST_F(ObjDrawTest, ARenderListKeepsTheFirst1023FoundSortedByDepth) {
    const ObjDef* def = Def(kDecoration);
    ASSERT_NE(def, nullptr);
    std::vector<DCB> records(1100);
    memset(records.data(), 0, records.size() * sizeof(DCB));
    for (int i = 0; i < 1100; i++) {
        DCB& r = records[i];
        r.def = def;
        r.kind = OBJDEF_TYPE_DECORATION;
        r.scale = 0.03f;
        r.fade = 1.0f;
        // Depths from 20 to 80 cells in a scattered order; the nearest of
        // all comes after the list is full.
        float depth = i == 1050 ? 10.0f : 20.0f + (float)((i * 37) % 600) * 0.1f;
        r.x = (int32_t)(depth * 65536.0f);
        r.y = 50 << 16;
    }
    View v = ViewAlongX();
    ASSERT_EQ(dcbdraw_BuildRenderList(&v, records.data(), (int)records.size()), DCBDRAW_LIST_MAX);
    std::vector<bool> listed(records.size());
    for (int i = 0; i < dcbdraw_GetListCount(); i++) {
        DCB* r = dcbdraw_GetListObject(i);
        listed[r - records.data()] = true;
        if (i > 0) {
            EXPECT_LE(dcbdraw_GetListDepth(i - 1), dcbdraw_GetListDepth(i)) << i;
        }
        EXPECT_TRUE(r->flags & DCBF_IN_VIEW);
    }
    for (int i = 0; i < (int)records.size(); i++) EXPECT_EQ(listed[i], i < DCBDRAW_LIST_MAX) << i;
    EXPECT_FALSE(records[1050].flags & DCBF_IN_VIEW) << "found too late, however near";

    // Behind the eye: not listed.
    records[0].x = -(10 << 16);
    dcbdraw_BuildRenderList(&v, records.data(), 1);
    EXPECT_EQ(dcbdraw_GetListCount(), 0);
}

// The record's bounding radius is already in world units (the model's
// scaled by the object's size): the view test uses it as it is, and the
// drawn radius the screenshot lines give also covers the splats.
TEST_F(ObjDrawTest, AnObjectsSphereIsItsRecordsRadiusInWorldUnits) {
    DCB r;
    memset(&r, 0, sizeof r);
    r.def = Def(kDecoration);
    ASSERT_NE(r.def, nullptr);
    r.kind = OBJDEF_TYPE_DECORATION;
    r.scale = 0.03f;
    r.fade = 1.0f;
    r.x = 20 << 16;  // 20 units ahead, 17 to the side: just outside the view
    r.y = (50 + 17) << 16;
    View v = ViewAlongX();
    r.boundRadius = 6.0f;
    EXPECT_EQ(dcbdraw_BuildRenderList(&v, &r, 1), 1) << "a sphere of 6 units reaches into the view";
    r.boundRadius = 0.5f;
    EXPECT_EQ(dcbdraw_BuildRenderList(&v, &r, 1), 0);

    struct Case {
        float bound, scale;
        int footprint;
        float drawn;
    } cases[] = {
        {6.0f, 0.03f, 1, 6.0f},                       // the model's sphere
        {1.0f, 0.03f, 3, 4.5f * 1.41421356f + 2.0f},  // the splats' square and a vertex beyond
        {0.0f, 0.1f, 1, 9.0f},                        // no bounds: 90 model units, scaled
        {0.0f, 0.03f, 1, 2.5f * 1.41421356f + 2.0f},  // ... under the splats' reach
    };
    for (const Case& c : cases) {
        r.boundRadius = c.bound;
        r.scale = c.scale;
        r.footprintWidth = r.footprintHeight = c.footprint;
        EXPECT_NEAR(dcbdraw_DrawnRadius(&r), c.drawn, 1e-4) << c.bound << " " << c.footprint;
    }
    EXPECT_EQ(dcbdraw_DrawnRadius(nullptr), 0.0f);
}

// The ground of a map of 4 x 4 chunks (128 cells, 256 units a side), flat
// at height 0, with its chunks' boxes, as the terrain builds them for drawing.
class ObjDrawChunkTest : public ObjDrawTest {
protected:
    ObjDrawChunkTest() : ObjDrawTest(256) {}
    void SetUp() override {
        ObjDrawTest::SetUp();
        ASSERT_EQ(terrain_BuildChunkVertices(0), 1);
        terrain_ComputeChunkBounds();
        ASSERT_EQ(terrain_GetChunkCount(), 16);
    }
    void TearDown() override {
        terrain_FreeDrawing();
        ObjDrawTest::TearDown();
    }
    // A record of the kind at (x, y) on the ground whose sphere is `radius`
    // about a centre `lift` above its point.
    static DCB Record(int kind, int def, float x, float y, float radius, float lift) {
        DCB r;
        memset(&r, 0, sizeof r);
        r.def = Def(def);
        r.kind = kind;
        r.scale = 0.03f;
        r.fade = 1.0f;
        r.x = (int32_t)(x * 65536.0f);
        r.y = (int32_t)(y * 65536.0f);
        r.boundRadius = radius;
        r.boundCentre[2] = lift;
        r.footprintWidth = r.footprintHeight = 1;
        return r;
    }
    static int Listed(const View& v, DCB& r) { return dcbdraw_BuildRenderList(&v, &r, 1); }
};

// From 10 units above the map's edge along +x, pitched 45 degrees up: the
// lowest ray climbs at 15 degrees, so no chunk of the flat ground is seen,
// while a tall object's sphere 40 units ahead is.
View ViewIntoTheSky(void) {
    View v{};
    view_SetPerspective(&v, 0, 0, 640, 480, 60.0f, 1.0f, 1000.0f);
    const float eye[3] = {0.0f, 32.0f, 10.0f};
    view_SetViewFromAngles(&v, eye, 0, 0xE0000000u, 0);
    return v;
}

// From high above the middle, looking down: every chunk is seen.
View ViewFromAbove(void) {
    View v{};
    view_SetPerspective(&v, 0, 0, 640, 480, 90.0f, 1.0f, 2000.0f);
    const float eye[3] = {128.0f, 128.0f, 600.0f};
    view_SetViewFromAngles(&v, eye, 0, 0x40000000u, 0);
    return v;
}

TEST_F(ObjDrawChunkTest, AnObjectOnAChunkOutOfViewIsLeftOutWhateverItsSphereTouches) {
    const View sky = ViewIntoTheSky(), above = ViewFromAbove();
    // The views are what the test needs: the sky view sees a point high up
    // ahead and no ground; the view from above sees all the ground.
    float p[4];
    const float upAhead[3] = {10.0f, 32.0f, 20.0f};  // 45 degrees up from the eye
    view_TransformPoint(&sky, p, upAhead);
    ASSERT_GT(p[0], 0.0f);
    ASSERT_NEAR(p[2], 0.0f, 1e-3f) << "the sky view looks 45 degrees up";
    ASSERT_EQ(terrain_MarkVisibleChunks(&sky.d3dView, &sky.projection), 0);
    ASSERT_EQ(terrain_MarkVisibleChunks(&above.d3dView, &above.projection), 16);

    struct Case {
        const char* what;
        int kind, def;
        bool listedOnHiddenGround;  // effects, props and markers skip the ground and the sphere
    } cases[] = {
        {"unit", OBJDEF_TYPE_OBJECT, kTroop, false},
        {"building", OBJDEF_TYPE_BUILDING, kBuilding, false},
        {"decoration", OBJDEF_TYPE_DECORATION, kDecoration, false},
        {"effect", OBJDEF_TYPE_EFFECT, kEffect, true},
        {"prop", OBJDEF_TYPE_PROP, kProp, true},
        {"marker", OBJDEF_TYPE_MARKER, kMarker, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 40 units ahead on chunk (0, 0), a sphere of 10 about a point 25 up.
        DCB r = Record(c.kind, c.def, 40.0f, 32.0f, 10.0f, 25.0f);
        const float centre[3] = {40.0f, 32.0f, 25.0f};
        float depth = 0.0f;
        ASSERT_TRUE(view_SphereInFrustum(&sky, centre, 10.0f, &depth)) << "the sphere touches the frustum";

        terrain_MarkVisibleChunks(&sky.d3dView, &sky.projection);
        EXPECT_EQ(terrain_IsChunkVisibleAt(40.0f, 32.0f), 0);
        EXPECT_EQ(Listed(sky, r), c.listedOnHiddenGround ? 1 : 0);
        EXPECT_EQ((r.flags & DCBF_IN_VIEW) != 0, c.listedOnHiddenGround);

        // The same object and view once the chunk is marked seen: the sphere decides.
        terrain_MarkVisibleChunks(&above.d3dView, &above.projection);
        EXPECT_EQ(terrain_IsChunkVisibleAt(40.0f, 32.0f), 1);
        EXPECT_EQ(Listed(sky, r), 1);

        // Off the map there is no chunk to ask: the sphere alone decides.
        terrain_MarkVisibleChunks(&sky.d3dView, &sky.projection);
        DCB off = Record(c.kind, c.def, -0.5f, 32.0f, 40.0f, 25.0f);
        EXPECT_EQ(terrain_IsChunkVisibleAt(-0.5f, 32.0f), -1);
        EXPECT_EQ(Listed(sky, off), 1);
    }
    // Chunk corners: each point asks its own chunk.
    terrain_MarkVisibleChunks(&above.d3dView, &above.projection);
    EXPECT_EQ(terrain_IsChunkVisibleAt(255.9f, 255.9f), 1);
    EXPECT_EQ(terrain_IsChunkVisibleAt(256.0f, 10.0f), -1);
    EXPECT_EQ(terrain_IsChunkVisibleAt(10.0f, 256.0f), -1);
    EXPECT_EQ(terrain_IsChunkVisibleAt(NAN, 10.0f), -1);
    EXPECT_EQ(terrain_IsChunkVisibleAt(1e30f, 10.0f), -1);
}

// A building whose model sphere misses the view is still listed while its
// ground (0.75 of the footprint's longer side about its point) is in it; a
// unit or decoration with the same sphere and footprint is not, and on a
// chunk out of view no second chance helps.
TEST_F(ObjDrawChunkTest, ABuildingsGroundGivesItASecondChanceOnAChunkInView) {
    View v = ViewAlongX();  // from (0, 50, 5) along +x
    ASSERT_GT(terrain_MarkVisibleChunks(&v.d3dView, &v.projection), 0);
    ASSERT_EQ(terrain_IsChunkVisibleAt(20.0f, 67.0f), 1);
    struct Case {
        int kind, def, footprint;
        bool listed;
    } cases[] = {
        {OBJDEF_TYPE_BUILDING, kBuilding, 5, true},   // reach 3.75
        {OBJDEF_TYPE_BUILDING, kBuilding, 1, false},  // reach 0.75: too short
        {OBJDEF_TYPE_OBJECT, kTroop, 5, false},
        {OBJDEF_TYPE_DECORATION, kDecoration, 5, false},
    };
    for (const Case& c : cases) {
        // 20 ahead and 17 to the side, just outside the view; the model's
        // sphere of 0.5 cannot reach in.
        DCB r = Record(c.kind, c.def, 20.0f, 67.0f, 0.5f, 0.0f);
        r.footprintWidth = r.footprintHeight = c.footprint;
        EXPECT_EQ(Listed(v, r), c.listed ? 1 : 0) << c.kind << " " << c.footprint;
    }
    // The chunk under the building out of view: no second chance.
    View sky = ViewIntoTheSky();
    terrain_MarkVisibleChunks(&sky.d3dView, &sky.projection);
    DCB r = Record(OBJDEF_TYPE_BUILDING, kBuilding, 20.0f, 67.0f, 0.5f, 0.0f);
    r.footprintWidth = r.footprintHeight = 5;
    EXPECT_EQ(Listed(v, r), 0);
}

TEST_F(ObjDrawTest, ABuildingFirstSeenInRememberedFogStaysHiddenUntilSeenOnce) {
    DCB* building = Make(kOutpost, 30.5f, 20.5f, 2);
    ASSERT_NE(building, nullptr);
    int index = dcbs_GetSlotIndex(building);
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    ASSERT_TRUE(fow_CreateMap(side, side));
    uint32_t size = 0;
    fow_GetMap(&size);
    auto fill = [&](uint8_t value) {
        std::vector<uint8_t> bytes(size, value);
        ASSERT_EQ(fow_RestoreMap(bytes.data(), size), 1);
    };
    struct Step {
        uint8_t fog;
        bool listed;
    } steps[] = {{128, false}, {200, false}, {0, true}, {128, true}, {254, true}};
    for (const Step& s : steps) {
        fill(s.fog);
        dcbdraw_BuildRenderList(nullptr, first + index, 1);
        EXPECT_EQ(dcbdraw_GetListCount() == 1, s.listed) << (int)s.fog;
    }
}

TEST_F(ObjDrawTest, ThePlacementGhostTurnsRedWhenACellOfItsFootprintTouchesWater) {
    Make(kHeadquarters, 20.5f, 20.5f, 1);
    ASSERT_TRUE(fow_CreateMap(side, side));
    fow_UpdateAll(FOW_SEEN);
    DCBPlacement p = Place(30.5f, 20.5f, 1);
    p.id = DCBS_ID_GHOST;
    DCB* ghost = dcbs_CreateNewDCB(Def(kOutpost), &p, 1.0f);
    ASSERT_NE(ghost, nullptr);
    ASSERT_EQ(ghost, &dcbs_GetData()->ghost);
    EXPECT_EQ(dcbdraw_GhostTint(ghost), 0x7F7FFF7Fu);
    // One corner cell of the footprint under water.
    terrain_SetWaterCell(16, 11, 100.0f, 0xFF0000FFu);
    EXPECT_EQ(dcbdraw_GhostTint(ghost), 0x7FFF7F7Fu);
    terrain_ClearWaterCells();
    EXPECT_EQ(dcbdraw_GhostTint(ghost), 0x7F7FFF7Fu);
    dcbs_RemoveDCB(ghost);
}

// ---------------------------------------------------------------------------
// Ripples and wakes from objects in water

int splashes = 0;
void CountSplash(const DCB*) { splashes++; }

TEST_F(ObjDrawTest, AWadingUnitAsksForWakesAndOneOnDryGroundForNone) {
    DCB* wader = Make(kTroop, 20.5f, 20.5f, 1);
    DCB* walker = Make(kTroop, 40.5f, 40.5f, 1);
    ASSERT_NE(wader, nullptr);
    ASSERT_NE(walker, nullptr);
    terrain_SetWaterCell(10, 10, 100.0f, 0xFF3060A0u);  // under the wader only
    SimImports imports = *simimports_Get();
    const SimImports kept = imports;
    imports.playWaterSplash = CountSplash;
    simimports_Set(&imports);
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    struct Case {
        DCB* unit;
        int moving;
        int32_t frame;
        int wakes, ripples;  // counted requests after the frame
    } cases[] = {
        {walker, 1, 100, 0, 0},                                                // dry ground: nothing, moving or not
        {walker, 0, 200, 0, 0}, {wader, 1, 300, 1, 0}, {wader, 1, 305, 1, 0},  // the next wake waits 12 frames
        {wader, 1, 312, 2, 0},  {wader, 0, 324, 2, 1},                         // standing: a ripple
        {wader, 0, 360, 2, 1},  // the next ripple waits at least 37 frames
        {wader, 0, 372, 2, 2},  // and at most 48
    };
    water_ResetEffectCounts();
    splashes = 0;
    for (const Case& c : cases) {
        c.unit->extra->inMotion = c.moving;
        dcbs_SetGameFrame(c.frame);
        dcbdraw_BuildRenderList(nullptr, first + dcbs_GetSlotIndex(c.unit), 1);
        dcbdraw_StartWaterEffects();
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAKE), c.wakes);
        EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_RIPPLE), c.ripples);
        EXPECT_EQ(splashes, c.wakes + c.ripples);
    }
    simimports_Set(&kept);
    terrain_ClearWaterCells();
    water_ResetEffectCounts();
}

// ---------------------------------------------------------------------------
// Splat passes by detail level

std::vector<std::string> splatCalls;
void RecordSplat(float, float, float, float, Material*, uint32_t, int) { splatCalls.push_back("splat"); }
void RecordShadow(float, float, float, float, Material*, uint32_t) { splatCalls.push_back("shadow"); }
void RecordCircle(float, float, float, float, int, uint32_t) { splatCalls.push_back("circle"); }

TEST_F(ObjDrawTest, DetailLevelOneDrawsShadowsButNoDecorationSplats) {
    Material* splat = material_Create(nullptr, 1, &allocator_Default);
    DCB* tree = Make(kTree, 20.5f, 20.5f, 0);
    ASSERT_NE(tree, nullptr);
    tree->fade = tree->fadeTarget = 1.0f;
    dcbs_GetVisual(tree)->baseSplat = splat;
    dcbs_GetVisual(tree)->shadowSplat = splat;
    DCBDrawSplatCalls calls = {RecordSplat, RecordShadow, RecordCircle, nullptr};
    dcbdraw_SetSplatCalls(&calls);
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_DECORATION);
    struct Case {
        int level;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"splat", "shadow"}},
        {1, {"shadow"}},
        {0, {}},
        {3, {}},
    };
    for (const Case& c : cases) {
        dcbdraw_SetDetailLevel(c.level);
        dcbdraw_BuildRenderList(nullptr, first + dcbs_GetSlotIndex(tree), 1);
        splatCalls.clear();
        dcbdraw_DrawSplats(0, 0);
        EXPECT_EQ(splatCalls, c.calls) << "level " << c.level;
    }
    dcbs_GetVisual(tree)->baseSplat = dcbs_GetVisual(tree)->shadowSplat = nullptr;
    material_Release(splat);
}

std::vector<uint32_t> circleAlphas;
void RecordCircleAlpha(float, float, float, float, int kind, uint32_t alpha) {
    if (kind == 4) circleAlphas.push_back(alpha);
}

TEST_F(ObjDrawTest, HighlightRingsBlinkWithTheirCountdownAndStyle) {
    DCB* troop = Make(kTroop, 20.5f, 20.5f, 1);
    ASSERT_NE(troop, nullptr);
    DCBDrawSplatCalls calls = {RecordSplat, RecordShadow, RecordCircleAlpha, nullptr};
    dcbdraw_SetSplatCalls(&calls);
    // The countdown turns a sine by pi/64 a step: rings only while |sine| > 0.5.
    struct Case {
        int countdown, style;
        std::vector<uint32_t> alphas;
    } cases[] = {
        {32, 0, {254, 254, 254}},  // sine 1: inner, middle and outer ring
        {32, 1, {254}},            // style 1: the outer ring only
        {96, 1, {2}},              // sine -1
        {5, 0, {}},                // sine 0.24
        {64, 0, {}},               // sine 0
        {0, 0, {}},                // no countdown
    };
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    for (const Case& c : cases) {
        troop->extra->highlightCountdown = c.countdown;
        troop->extra->highlightStyle = c.style;
        dcbdraw_BuildRenderList(nullptr, first + dcbs_GetSlotIndex(troop), 1);
        circleAlphas.clear();
        dcbdraw_DrawSplats(0, 0);
        EXPECT_EQ(circleAlphas, c.alphas) << c.countdown << " style " << c.style;
    }
}

std::vector<Material*> splatMaterials;
void RecordSplatMaterial(float, float, float, float, Material* m, uint32_t, int) { splatMaterials.push_back(m); }

TEST_F(ObjDrawTest, TheProfileHidesTeamRingsAndAurasUnlessAurasAreForced) {
    DCB* troop = Make(kTroop, 20.5f, 20.5f, 1);
    ASSERT_NE(troop, nullptr);
    ASSERT_NE(troop->def, nullptr);
    troop->extra->glowGood = 200;
    troop->extra->glowGoodFaction = 1;
    // Stand-ins for the splat textures this test program has not got.
    int auraRow = dcbdraw_AuraRow(1), ringRow = dcbdraw_AuraRow(troop->def->mega_faction);
    ASSERT_NE(auraRow, ringRow);
    Material* aura = material_Create(nullptr, 1, &allocator_Default);
    Material* ring = material_Create(nullptr, 1, &allocator_Default);
    Material* keptAura = dcbdraw_GetAuraMaterial(auraRow, 2);
    Material* keptRing = dcbdraw_GetAuraMaterial(ringRow, 1);
    dcbdraw_SetAuraMaterial(auraRow, 2, aura);
    dcbdraw_SetAuraMaterial(ringRow, 1, ring);
    DCBDrawSplatCalls calls = {RecordSplatMaterial, RecordShadow, RecordCircle, nullptr};
    dcbdraw_SetSplatCalls(&calls);
    uint32_t keptFlags = terrain_GetFlags();
    terrain_SetFlags(keptFlags | TERRAIN_DRAW_DECALS);
    PlayerProfile* profile = playerprofile_GetCurrent();
    uint32_t keptOptions = profile->optionsA;
    struct Case {
        uint32_t options;
        int hideAuras, forceAuras;
        std::vector<Material*> drawn;
    } const cases[] = {
        {0x0, 0, 0, {aura, ring}}, {0x2, 0, 0, {aura}},          // team rings hidden
        {0x4, 0, 0, {ring}},                                     // auras hidden
        {0x6, 0, 0, {}},           {0x6, 0, 1, {aura}},          // forced auras show whatever the profile says
        {0x0, 1, 0, {}},                                         // the caller's hide covers both
        {0x0, 1, 1, {aura}},       {0x1F9, 0, 0, {aura, ring}},  // other option bits change nothing
    };
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    for (const Case& c : cases) {
        profile->optionsA = c.options;
        dcbdraw_BuildRenderList(nullptr, first + dcbs_GetSlotIndex(troop), 1);
        splatMaterials.clear();
        dcbdraw_DrawSplats(c.hideAuras, c.forceAuras);
        EXPECT_EQ(splatMaterials, c.drawn)
            << "options " << c.options << " hide " << c.hideAuras << " force " << c.forceAuras;
    }
    profile->optionsA = keptOptions;
    terrain_SetFlags(keptFlags);
    dcbdraw_SetAuraMaterial(auraRow, 2, keptAura);
    dcbdraw_SetAuraMaterial(ringRow, 1, keptRing);
    material_Release(aura);
    material_Release(ring);
}

struct Line {
    float a[3], b[3];
    uint32_t colour;
};
std::vector<Line> lines;
void RecordLine(const float* a, const float* b, uint32_t colour) {
    lines.push_back({{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, colour});
}

float TowerRange(const DCB* tower) {
    for (int slot = 0; slot < DCBS_SPELL_SLOTS; slot++)
        if (const Spell* s = dcb_GetSlotSpell(tower, slot); s && s->range > 0.0f) return s->range;
    return 0.0f;
}

TEST_F(ObjDrawTest, WhileABuildingIsPlacedTheOwnAndAlliedTowersShowTheirRange) {
    teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
    teammgr_SetRelation(1, 3, ATTITUDE_NEUTRAL);
    DCB* own = Make(OBJDEF_ID_SENTRY_TOWER, 20.5f, 20.5f, 1);
    DCB* foe = Make(OBJDEF_ID_SENTRY_TOWER, 40.5f, 40.5f, 2);
    DCB* neutral = Make(OBJDEF_ID_SENTRY_TOWER, 40.5f, 20.5f, 3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foe, nullptr);
    ASSERT_NE(neutral, nullptr);
    // The demo towers cast nothing: each gets the first spell with a range in every rank.
    const MegaSpell* ranged = nullptr;
    for (int i = 0; i < spells_GetMegaSpellCount() && !ranged; i++) {
        const MegaSpell* m = spells_GetMegaSpellByIndex(i);
        bool all = m != nullptr;
        for (int rank = 0; all && rank < 4; rank++) {
            const Spell* s = spells_GetSpellByID(m->rankID[rank]);
            all = s && s->range > 0.0f;
        }
        if (all) ranged = m;
    }
    ASSERT_NE(ranged, nullptr);
    for (DCB* tower : {own, foe, neutral}) tower->extra->spellSlots[1] = ranged;
    float range = TowerRange(own);
    ASSERT_GT(range, 0.0f);
    DCBDrawSplatCalls calls = {RecordSplat, RecordShadow, RecordCircle, RecordLine};
    dcbdraw_SetSplatCalls(&calls);
    dcbdraw_BuildRenderList(nullptr, dcbs_GetData()->slots, DCBS_SLOTS);
    ASSERT_EQ(dcbdraw_GetListCount(), 3);
    // Cursor modes: normal, pressed, drag box, rotate, placing an object (no
    // building), targeting; only placing a building (5) shows the ranges.
    for (int mode : {0, 2, 3, 4, 6, 7}) {
        dcbdraw_SetCursorMode(mode);
        lines.clear();
        dcbdraw_DrawOpaqueObjects(0.0f);
        EXPECT_TRUE(lines.empty()) << "cursor mode " << mode;
    }
    dcbdraw_SetCursorMode(5);
    lines.clear();
    dcbdraw_DrawOpaqueObjects(0.0f);
    ASSERT_EQ(lines.size(), 64u) << "one circle of 64 segments: the hostile and neutral towers have none";
    float z = (float)own->z / 65536.0f + 0.05f;
    for (size_t i = 0; i < lines.size(); i++) {
        const Line& l = lines[i];
        EXPECT_EQ(l.colour, 0xFF00FF00u);
        EXPECT_NEAR(hypotf(l.a[0] - 20.5f, l.a[1] - 20.5f), range, 1e-3f);
        EXPECT_FLOAT_EQ(l.a[2], z);
        EXPECT_FLOAT_EQ(l.b[0], lines[(i + 1) % 64].a[0]) << "the segments close the circle";
        EXPECT_FLOAT_EQ(l.b[1], lines[(i + 1) % 64].a[1]);
    }
    // An ally's tower shows its range too.
    teammgr_SetRelation(1, 3, ATTITUDE_ALLIED);
    lines.clear();
    dcbdraw_DrawOpaqueObjects(0.0f);
    EXPECT_EQ(lines.size(), 128u);
    dcbdraw_SetCursorMode(0);
}

// ---------------------------------------------------------------------------
// Construction beams

TEST_F(ObjDrawTest, ABeamFlickersWhileItShowsAndFadesOnceSwitchedOff) {
    const float flicker = 1.0f - sinf(50 * 0.02f) * 0.3f;  // age 50 ms: 1 - sin(1.0) x 0.3
    struct Case {
        int32_t buildingAge;
        int ended;
        int32_t emitterAge;
        float strength;
    } const cases[] = {
        {0, 0, 50, 0.0f},
        {49, 0, 50, 0.0f},
        {49, 1, 0, 0.0f},  // the building's first 50 frames
        {50, 0, 0, 1.0f},
        {50, 0, 50, flicker},
        {50, 0, 150, flicker},  // the flicker repeats every 100 ms
        {500, 0, 99, 1.0f - sinf(99 * 0.02f) * 0.3f},
        {50, 1, 0, 1.0f},
        {50, 1, 150, 0.5f},
        {50, 1, 300, 0.0f},
        {50, 1, 4000, 0.0f},
        {50, 0, -20, 1.0f},  // a negative age counts as none
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rfuncdraw_BeamStrength(c.buildingAge, c.ended, c.emitterAge), c.strength, 1e-5f)
            << c.buildingAge << " " << c.ended << " " << c.emitterAge;
}

TEST_F(ObjDrawTest, AQuelmoorBuildingUnderConstructionRunsFourBeamsBetweenItsPieces) {
    constexpr int kDust = 1118;
    constexpr int kGarrison = 45;  // another faction's building
    pemitter_ResetAll();
    pemitter_Update(nullptr);  // the emitter pool hands out what its update lists
    struct Built {
        DCB* building;
        DCB* first;
        DCB* second;
    };
    auto build = [&](int id, float x) -> Built {
        ObjDef* def = Def(id);
        int32_t kept = def->constructionEffect2;
        def->constructionEffect2 = kDust;
        DCB* b = Make(id, x, 20.5f, 1);
        if (b) {
            b->flags |= DCBF_CONSTRUCTING;
            dcb_SetupConstruction(b, 0.0f);
        }
        def->constructionEffect2 = kept;
        if (!b) return {};
        return {b, b->extra->scaffolding[0], b->extra->scaffolding[1]};
    };
    Built q = build(kOutpost, 20.5f);
    ASSERT_NE(q.building, nullptr);
    ASSERT_NE(q.first, nullptr);
    ASSERT_NE(q.second, nullptr) << "Quelmoor buildings get a second piece";
    ASSERT_TRUE(gblock_HasModel(dcbs_GetVisual(q.building)));
    // No model files here: a bone's point is the visual's stored position.
    // The second piece's is raised, so that a beam shows which end is which.
    const float low[4] = {20.5f, 20.5f, 1.0f, 1.0f}, high[4] = {20.5f, 20.5f, 6.0f, 1.0f};
    memcpy(dcbs_GetVisual(q.first)->position, low, sizeof low);
    memcpy(dcbs_GetVisual(q.second)->position, high, sizeof high);
    // The first piece runs effects in slots 0, 1 and 3 (its construction
    // state's); slot 2 runs none; slot 4 is no beam's.
    ParticleEmitter* effects[5] = {};
    for (int slot : {0, 1, 3, 4}) {
        effects[slot] = pemitter_Create("none?", low, nullptr, 0, 10.0f, 0, 1.0f);
        ASSERT_NE(effects[slot], nullptr);
        dcbs_GetVisual(q.first)->emitters[slot] = effects[slot];
        dcbs_GetVisual(q.first)->emitterSerials[slot] = effects[slot]->serial;
        effects[slot]->flags |= PEMITTER_WAITING;
    }
    effects[1]->flags |= PEMITTER_HIDDEN;  // switched off by its animation 150 ms ago
    effects[1]->activeTime = 150;
    effects[3]->activeTime = 50;

    // Young: the beams run at no strength.
    q.building->extra->age = 10;
    rfuncdraw_BuildingUpdate(q.building);
    for (int slot : {0, 1, 3}) {
        ParticleEmitter* e = effects[slot];
        EXPECT_TRUE(e->flags & PEMITTER_BEAM) << slot;
        EXPECT_FALSE(e->flags & PEMITTER_WAITING) << slot;
        EXPECT_FLOAT_EQ(e->strength, 0.0f) << slot;
        EXPECT_FLOAT_EQ(e->position[2], 1.0f) << "from the first piece, slot " << slot;
        EXPECT_FLOAT_EQ(e->target[2], 6.0f) << "to the second, slot " << slot;
        EXPECT_FLOAT_EQ(e->direction[2], 1.0f) << slot;
    }
    EXPECT_FALSE(effects[4]->flags & PEMITTER_BEAM) << "only the first four effects are beams";

    // Older: showing beams flicker, the one switched off fades.
    q.building->extra->age = 60;
    rfuncdraw_BuildingUpdate(q.building);
    EXPECT_FLOAT_EQ(effects[0]->strength, 1.0f);
    EXPECT_NEAR(effects[1]->strength, 0.5f, 1e-5f);
    EXPECT_NEAR(effects[3]->strength, 1.0f - sinf(1.0f) * 0.3f, 1e-5f);
    EXPECT_EQ(rfuncdraw_UpdateConstructionBeams(q.building), 1);

    // Another faction's building, a finished one, one missing a piece and a
    // trap's update leave their effects alone.
    Built g = build(kGarrison, 40.5f);
    ASSERT_NE(g.building, nullptr);
    EXPECT_EQ(g.second, nullptr) << "only Quelmoor buildings get the second piece";
    EXPECT_EQ(rfuncdraw_UpdateConstructionBeams(g.building), 0);
    q.building->flags &= ~(uint32_t)DCBF_CONSTRUCTING;
    EXPECT_EQ(rfuncdraw_UpdateConstructionBeams(q.building), 0);
    q.building->flags |= DCBF_CONSTRUCTING;
    DCB* second = q.building->extra->scaffolding[1];
    q.building->extra->scaffolding[1] = nullptr;
    EXPECT_EQ(rfuncdraw_UpdateConstructionBeams(q.building), 0);
    q.building->extra->scaffolding[1] = second;
    EXPECT_EQ(rfuncdraw_UpdateConstructionBeams(nullptr), 0);
    EXPECT_EQ(rfuncdraw_UpdateConstructionBeams(q.first), 0) << "a piece is no building";
    for (ParticleEmitter* e : effects)
        if (e) pemitter_Release(e);
    pemitter_ResetAll();
}

// A building's damage look: the looping smoke and fire of its damage
// state start at its centre here (no model files, so no damage bones), a
// changed state or the simulation's clear releases them, and once it dies
// timed destruction fires take their place, one every 10 game frames.
TEST_F(ObjDrawTest, ABuildingSmokesByItsDamageStateAndBurnsWhileItFalls) {
    std::filesystem::copy(std::string(ORU_SOURCE_DIR) + "/data/pscripts", "pscripts",
                          std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(particle_ReadTableFiles(), 1);
    pemitter_ResetAll();
    pemitter_Update(nullptr);  // a reset pool gives entries from the next update on
    DCB* b = Make(kOutpost, 30.5f, 20.5f, 1);
    ASSERT_NE(b, nullptr);
    const int index = dcbs_GetViewIndex(b);
    ObjView* v = objview_Get(index);
    ASSERT_NE(v, nullptr);
    auto running = [&]() -> ParticleEmitter* {
        for (int slot = 0; slot < OBJVIEW_EMITTERS; slot++)
            if (v->emitters[slot] && pemitter_IsHeld(v->emitters[slot], v->emitterSerials[slot]))
                return v->emitters[slot];
        return nullptr;
    };
    EXPECT_EQ(rfuncdraw_UpdateDamageEffects(b), 0) << "an undamaged building smokes not";
    EXPECT_EQ(pemitter_GetLiveCount(), 0);

    struct Case {
        int state;
        const char* script;  // null: none
    } cases[] = {{1, "building smoke"}, {2, "building smoke heavy"}, {4, "building fire"}, {7, "building fire"},
                 {0, nullptr},          {1, "building smoke"},       {9, nullptr} /* not in the table */};
    ParticleEmitter* before = nullptr;
    uint32_t beforeSerial = 0;
    for (const Case& c : cases) {
        b->extra->damageState = c.state;
        EXPECT_EQ(rfuncdraw_UpdateDamageEffects(b), c.script ? 1 : 0) << c.state;
        ParticleEmitter* e = running();
        if (before) {
            EXPECT_FALSE(pemitter_IsHeld(before, beforeSerial)) << "the last state's released, " << c.state;
        }
        EXPECT_EQ(pemitter_GetLiveCount(), c.script ? 1 : 0) << c.state;
        if (!c.script) {
            EXPECT_EQ(e, nullptr) << c.state;
            before = nullptr;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.state;
        EXPECT_EQ(e->definition, pdef_FindDefinition(c.script)) << c.state;
        EXPECT_EQ(e->state, PEMITTER_LOOPING) << c.state;
        EXPECT_FLOAT_EQ(e->position[0], 30.5f + b->boundCentre[0]) << c.state;
        EXPECT_FLOAT_EQ(e->position[2], (float)b->z / 65536.0f + b->boundCentre[2]) << c.state;
        // The same state again keeps its emitters running.
        EXPECT_EQ(rfuncdraw_UpdateDamageEffects(b), 1);
        EXPECT_EQ(running(), e);
        before = e;
        beforeSerial = e->serial;
    }

    // The simulation's clear (a changed state) releases them; the drawing
    // starts the state's anew.
    b->extra->damageState = 3;
    ASSERT_EQ(rfuncdraw_UpdateDamageEffects(b), 1);
    ParticleEmitter* smoke = running();
    uint32_t smokeSerial = smoke->serial;
    objview_ClearEmitters(index);
    EXPECT_FALSE(pemitter_IsHeld(smoke, smokeSerial));
    EXPECT_EQ(rfuncdraw_UpdateDamageEffects(b), 1);
    smoke = running();
    smokeSerial = smoke->serial;

    // Dying: the smoke stops and destruction fires burn for 3 s each, one
    // every 10 frames however often it is drawn.
    b->flags |= DCBF_DYING;
    const int32_t frame = dcbs_GetGameFrame();
    EXPECT_EQ(rfuncdraw_UpdateDamageEffects(b), 0);
    EXPECT_FALSE(pemitter_IsHeld(smoke, smokeSerial)) << "a dying building's smoke stops";
    ASSERT_EQ(pemitter_GetLiveCount(), 1);
    const ParticleEmitter* fire = nullptr;
    for (int i = 0; i < PEMITTER_MAX && !fire; i++)
        if (pemitter_GetEmitter(i)->state != PEMITTER_FREE) fire = pemitter_GetEmitter(i);
    EXPECT_EQ(running(), fire) << "the fire is kept with the building";
    EXPECT_EQ(fire->definition, pdef_FindDefinition("building destruction fire"));
    EXPECT_EQ(fire->state, PEMITTER_TIMED);
    EXPECT_EQ(fire->lifetime, 3000);
    rfuncdraw_UpdateDamageEffects(b);
    dcbs_SetGameFrame(frame + 9);
    rfuncdraw_UpdateDamageEffects(b);
    EXPECT_EQ(pemitter_GetLiveCount(), 1) << "the next fire waits 10 frames";
    dcbs_SetGameFrame(frame + 10);
    rfuncdraw_UpdateDamageEffects(b);
    EXPECT_EQ(pemitter_GetLiveCount(), 2);
    EXPECT_EQ(v->firesStarted, 2);
    // A fire started while the ruin was hidden shows once it is seen.
    dcbs_GetVisual(b)->emittersHidden = 1;
    dcbs_SetGameFrame(frame + 20);
    rfuncdraw_UpdateDamageEffects(b);
    ASSERT_EQ(v->firesStarted, 3);
    ParticleEmitter* unseen = nullptr;
    for (int slot = 0; slot < OBJVIEW_EMITTERS; slot++)
        if (ParticleEmitter* e = objview_GetEmitter(index, slot); e && (e->flags & PEMITTER_HIDDEN)) unseen = e;
    ASSERT_NE(unseen, nullptr) << "started hidden";
    dcbs_GetVisual(b)->emittersHidden = 0;
    rfuncdraw_UpdateDamageEffects(b);
    EXPECT_EQ(unseen->flags & PEMITTER_HIDDEN, 0u) << "shown when seen";
    EXPECT_EQ(v->firesStarted, 3) << "no fire more for being seen";

    // A building removed releases what its record holds.
    b->flags &= ~(uint32_t)DCBF_DYING;
    b->extra->damageState = 5;
    ASSERT_EQ(rfuncdraw_UpdateDamageEffects(b), 1);
    smoke = running();
    smokeSerial = smoke->serial;
    dcbs_RemoveDCB(b);
    EXPECT_FALSE(pemitter_IsHeld(smoke, smokeSerial)) << "no smoke where the building stood";
    EXPECT_EQ(rfuncdraw_UpdateDamageEffects(nullptr), 0);
    pemitter_ResetAll();
    particle_FreeTableRows();
}

// The bone path of the damage look: with the demo models, a building's
// model has damage emitter bones; placed by its visual update, slot k of its
// damage state's row runs on the k-th of them, where the placed model holds
// that bone, and moves with the building when it is placed elsewhere.
TEST_F(ObjDrawTest, ABuildingsDamageSlotsRunOnTheDamageBonesOfItsPlacedModel) {
    const std::filesystem::path run = testsupport::BuildFolder() / "run";
    if (!std::filesystem::exists(run / "modeldatabindings.tab")) GTEST_SKIP() << "no demo models in " << run;
    for (const char* entry :
         {"models", "animations", "modeldatabindings.tab", "animationlookup.tab", "modelattachments.tab"}) {
        std::error_code ec;
        std::filesystem::create_symlink(run / entry, entry, ec);
        ASSERT_FALSE(ec) << entry;
    }
    std::filesystem::copy(std::string(ORU_SOURCE_DIR) + "/data/pscripts", "pscripts",
                          std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(particle_ReadTableFiles(), 1);
    grnfile_SetArchiveMode(0);
    animcontrol_Init();
    ASSERT_EQ(modeldata_ReadTables(), 1);
    ASSERT_EQ(modelmgr_Init(nullptr), 1);
    pemitter_ResetAll();
    pemitter_Update(nullptr);

    DCB* b = Make(kOutpost, 30.5f, 20.5f, 1);
    ASSERT_NE(b, nullptr);
    const int index = dcbs_GetViewIndex(b);
    ASSERT_TRUE(gblock_HasModel(dcbs_GetVisual(b)));
    TmModel* m = dcbs_GetVisual(b)->instance;
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->data, nullptr);
    const ModelDataLevel* level = m->data->level;
    ASSERT_NE(level, nullptr);
    ASSERT_GE(level->damageEmitterCount, 2) << "the demo building has damage bones";
    const int bones = level->damageEmitterCount < 4 ? level->damageEmitterCount : 4;

    // State 4: fire on the first bone, heavy smoke on the others.
    const BuildingDamageState& row = aiobject_GetDamageStates()[4];
    ASSERT_NE(row.slots[0], row.slots[1]) << "the row tells its slots apart";
    b->extra->damageState = 4;
    for (float x : {30.5f, 40.5f}) {
        b->x = (int32_t)(x * 65536.0f);
        objview_ClearEmitters(index);
        rfuncdraw_BuildingUpdate(b);  // places the model, then the damage look
        ASSERT_EQ(objview_CountEmitters(index), bones) << x;
        for (int k = 0; k < bones; k++) {
            const ParticleEmitter* e = objview_GetEmitter(index, k);
            ASSERT_NE(e, nullptr) << k;
            float at[4];
            tmmodel_GetBonePosition(m, level->damageEmitters[k], at);
            for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(e->position[i], at[i]) << x << " slot " << k << " axis " << i;
            EXPECT_EQ(e->definition, pdef_FindDefinition(particle_GetSubScript(row.slots[k])->name)) << k;
            // The bone stands off the building's middle (0.9 cells on the
            // demo models), on the placed model.
            float dx = at[0] - x, dy = at[1] - 20.5f;
            EXPECT_GT(dx * dx + dy * dy, 0.5f * 0.5f) << x << " slot " << k;
            EXPECT_LT(dx * dx + dy * dy, 3.0f * 3.0f) << x << " slot " << k;
        }
        const ParticleEmitter* first = objview_GetEmitter(index, 0);
        const ParticleEmitter* second = objview_GetEmitter(index, 1);
        EXPECT_TRUE(first->position[0] != second->position[0] || first->position[1] != second->position[1])
            << "each slot on its own bone";
    }

    dcbs_RemoveDCB(b);
    pemitter_ResetAll();
    particle_FreeTableRows();
    modelmgr_Shutdown();
    animcontrol_Shutdown();
    modeldata_Shutdown();
    grnfile_FreeAll();
    grnfile_SetArchiveMode(-1);
}

// The damage look follows the fog as the building's own emitters do: under
// a fog map it stays hidden until the drawing has found the building seen,
// and it hides and shows with the visual's emitters, the destruction fire
// too.
TEST_F(ObjDrawTest, ABuildingsDamageLookIsHiddenByTheFogAsItsOwnEmittersAre) {
    std::filesystem::copy(std::string(ORU_SOURCE_DIR) + "/data/pscripts", "pscripts",
                          std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(particle_ReadTableFiles(), 1);
    pemitter_ResetAll();
    pemitter_Update(nullptr);
    DCB* b = Make(kOutpost, 30.5f, 20.5f, 2);
    ASSERT_NE(b, nullptr);
    const int index = dcbs_GetViewIndex(b);
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING) + dcbs_GetSlotIndex(b);
    ASSERT_TRUE(fow_CreateMap(side, side));
    uint32_t size = 0;
    fow_GetMap(&size);
    auto fill = [&](uint8_t value) {
        std::vector<uint8_t> bytes(size, value);
        ASSERT_EQ(fow_RestoreMap(bytes.data(), size), 1);
    };
    auto hidden = [&]() {
        ParticleEmitter* e = objview_GetEmitter(index, 0);
        EXPECT_NE(e, nullptr);
        return e && (e->flags & PEMITTER_HIDDEN) != 0;
    };
    b->extra->damageState = 2;
    b->flags &= ~(uint32_t)DCBF_SEEN;

    struct Step {
        const char* what;
        uint8_t fog;  // the whole map's fog class, drawn before the update
        int visualHidden;
        bool hidden;
    } steps[] = {
        {"never seen, in remembered fog", 128, 0, true},
        {"never seen, outside the sight", 254, 0, true},
        {"seen now", 0, 0, false},
        {"seen once, remembered", 128, 0, false},
        {"its visual's emitters hidden", 0, 1, true},
        {"and shown again", 0, 0, false},
    };
    for (const Step& s : steps) {
        fill(s.fog);
        dcbdraw_BuildRenderList(nullptr, first, 1);
        if (s.visualHidden)
            gblock_HideEmitters(dcbs_GetVisual(b));
        else
            gblock_ShowEmitters(dcbs_GetVisual(b));
        ParticleEmitter* before = objview_GetEmitter(index, 0);
        bool wasHidden = before && (before->flags & PEMITTER_HIDDEN);
        if (before) before->activeTime = 500;
        const int n = rfuncdraw_UpdateDamageEffects(b);
        ASSERT_GE(n, 1) << s.what;
        EXPECT_EQ(hidden(), s.hidden) << s.what;
        for (int place = 1; place < n; place++) {
            ParticleEmitter* e = objview_GetEmitter(index, place);
            ASSERT_NE(e, nullptr) << s.what;
            EXPECT_EQ((e->flags & PEMITTER_HIDDEN) != 0, s.hidden) << s.what << " " << place;
        }
        if (before && wasHidden != s.hidden) {
            EXPECT_EQ(objview_GetEmitter(index, 0), before) << "the same emitter, " << s.what;
            EXPECT_EQ(before->activeTime, 0) << "its emission timer starts again, " << s.what;
        }
    }

    // A new state's emitters start as the fog has them; so do the fires of
    // a building that falls while its emitters are hidden.
    gblock_HideEmitters(dcbs_GetVisual(b));
    b->extra->damageState = 4;
    objview_ClearEmitters(index);
    ASSERT_GE(rfuncdraw_UpdateDamageEffects(b), 1);
    EXPECT_TRUE(hidden());
    b->flags |= DCBF_DYING;
    EXPECT_EQ(rfuncdraw_UpdateDamageEffects(b), 0);
    ASSERT_EQ(pemitter_GetLiveCount(), 1);
    for (int i = 0; i < PEMITTER_MAX; i++) {
        const ParticleEmitter* e = pemitter_GetEmitter(i);
        if (e->state == PEMITTER_FREE) continue;
        EXPECT_EQ(e->definition, pdef_FindDefinition("building destruction fire"));
        EXPECT_TRUE(e->flags & PEMITTER_HIDDEN) << "a fire under the fog";
    }
    b->flags &= ~(uint32_t)DCBF_DYING;
    pemitter_ResetAll();
    particle_FreeTableRows();
}

TEST_F(ObjDrawTest, DeveloperOverlaysDrawOnlyTheSwitchedOnes) {
    DCB* troop = Make(kTroop, 20.5f, 20.5f, 1);
    DCB* foe = Make(kTroop, 24.5f, 20.5f, 2);
    ASSERT_NE(troop, nullptr);
    ASSERT_NE(foe, nullptr);
    troop->extra->interactionTarget = foe;
    DCBDrawSplatCalls calls = {RecordSplat, RecordShadow, RecordCircle, RecordLine};
    dcbdraw_SetSplatCalls(&calls);
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    dcbdraw_BuildRenderList(nullptr, first + dcbs_GetSlotIndex(troop), 1);
    struct Case {
        uint32_t bits;
        size_t lines;
    } const cases[] = {
        {0, 0},
        {DCBDRAW_OVERLAY_FOOTPRINT, 64},
        {DCBDRAW_OVERLAY_SQUARE, 4},
        {DCBDRAW_OVERLAY_TARGETS, 1 + 64},  // the line to the attack target and a circle there
        {DCBDRAW_OVERLAY_FOOTPRINT | DCBDRAW_OVERLAY_SQUARE | DCBDRAW_OVERLAY_TARGETS, 64 + 4 + 65},
    };
    ASSERT_GT(troop->footprintWidth, 0);
    for (const Case& c : cases) {
        dcbdraw_SetOverlays(c.bits);
        lines.clear();
        dcbdraw_DrawOpaqueObjects(0.0f);
        EXPECT_EQ(lines.size(), c.lines) << "bits " << c.bits;
        float z = (float)troop->z / 65536.0f + 0.1f;
        for (const Line& l : lines) EXPECT_FLOAT_EQ(l.a[2], z) << "bits " << c.bits;
    }
    dcbdraw_SetOverlays(0);
}

const DCB* focusUnit = nullptr;
int IsFocusUnit(const DCB* r) { return r && r == focusUnit ? 1 : 0; }

// The lines of one colour, and a circle's radius about (x, y) from its first segment.
std::vector<Line> Coloured(uint32_t colour) {
    std::vector<Line> out;
    for (const Line& l : lines)
        if (l.colour == colour) out.push_back(l);
    return out;
}
std::vector<float> Radii(const std::vector<Line>& circles, float x, float y) {
    std::vector<float> out;
    for (size_t i = 0; i + 64 <= circles.size(); i += 64)
        out.push_back(hypotf(circles[i].a[0] - x, circles[i].a[1] - y));
    return out;
}

TEST_F(ObjDrawTest, TheFocusPathFactorAndPickOverlaysShowWhatTheSimulationHolds) {
    DCB* troop = Make(kTroop, 20.5f, 20.5f, 1);
    DCB* near = Make(kTroop, 23.5f, 20.5f, 2);
    DCB* far = Make(kTroop, 50.5f, 50.5f, 2);
    ASSERT_NE(troop, nullptr);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    DCBDrawSplatCalls calls = {RecordSplat, RecordShadow, RecordCircle, RecordLine};
    dcbdraw_SetSplatCalls(&calls);
    DCB* first = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    dcbdraw_BuildRenderList(nullptr, first + dcbs_GetSlotIndex(troop), 1);
    auto draw = [](uint32_t bits) {
        dcbdraw_SetOverlays(bits);
        lines.clear();
        dcbdraw_DrawOpaqueObjects(0.0f);
    };
    const float x = 20.5f, y = 20.5f, z = (float)troop->z / 65536.0f + 0.1f;

    // Pick spheres: a circle for each sphere picking tests, about its centre;
    // a ray down through the top one picks the troop.
    int spheres = dcb_GetPickSphere(troop, -1, nullptr, nullptr);
    ASSERT_GE(spheres, 1);
    draw(DCBDRAW_OVERLAY_PICK);
    ASSERT_EQ(lines.size(), 64u * (size_t)spheres);
    float top[3] = {}, radius = 0.0f;
    for (int s = 0; s < spheres; s++) {
        ASSERT_EQ(dcb_GetPickSphere(troop, s, top, &radius), spheres);
        const Line& l = lines[64 * (size_t)s];
        EXPECT_EQ(l.colour, dcbdraw_OverlayColour(8));
        EXPECT_NEAR(hypotf(l.a[0] - top[0], l.a[1] - top[1]), radius, 1e-4f) << s;
        EXPECT_FLOAT_EQ(l.a[2], top[2]) << s;
    }
    EXPECT_FLOAT_EQ(radius, troop->footprintWidth / 2.0f);
    const float above[3] = {top[0], top[1], top[2] + 50.0f}, down[3] = {0.0f, 0.0f, -1.0f};
    DCB* candidates[1] = {troop};
    EXPECT_EQ(dcb_PickDCB(above, down, candidates, 1), troop);
    EXPECT_EQ(dcb_GetPickSphere(&dcbs_GetData()->ghost, -1, nullptr, nullptr), 0) << "the ghost is never picked";

    // The next path point: nothing without a path, else its square in the
    // id's colour of a cycle of 16.
    draw(DCBDRAW_OVERLAY_PATH);
    EXPECT_TRUE(lines.empty());
    BiastarPoint points[3] = {{20, 20}, {21, 22}, {23, 24}};
    BiastarPath path = {3, 0.0f, 0, points};
    troop->extra->path = &path;
    troop->extra->pathIndex = 1;
    draw(DCBDRAW_OVERLAY_PATH);
    ASSERT_EQ(lines.size(), 4u);
    for (const Line& l : lines) {
        EXPECT_EQ(l.colour, dcbdraw_PathColour(troop->id));
        EXPECT_NEAR(fabsf(l.a[0] - 21.5f), 0.5f, 1e-5f);
        EXPECT_NEAR(fabsf(l.a[1] - 22.5f), 0.5f, 1e-5f);
        EXPECT_FLOAT_EQ(l.a[2], z);
    }
    troop->extra->pathIndex = 3;  // past its end
    draw(DCBDRAW_OVERLAY_PATH);
    EXPECT_TRUE(lines.empty());
    troop->extra->path = nullptr;
    troop->extra->pathIndex = 0;
    EXPECT_NE(dcbdraw_PathColour(1), dcbdraw_PathColour(2));
    EXPECT_EQ(dcbdraw_PathColour(3), dcbdraw_PathColour(19));

    // Aura factors: a square for each one off 1, larger the later the factor.
    draw(DCBDRAW_OVERLAY_FACTORS);
    EXPECT_TRUE(lines.empty()) << "every factor starts at 1";
    troop->extra->factors[AURA_MOVE_SPEED] = 1.25f;
    troop->extra->factors[AURA_AF_PIERCE] = 0.5f;
    draw(DCBDRAW_OVERLAY_FACTORS);
    EXPECT_EQ(lines.size(), 8u);
    const struct {
        int colour;
        float half;
    } factorSquares[] = {{6, 0.2f + 0.05f * (int)AURA_MOVE_SPEED}, {7, 0.2f + 0.05f * (int)AURA_AF_PIERCE}};
    for (const auto& f : factorSquares) {
        std::vector<Line> square = Coloured(dcbdraw_OverlayColour(f.colour));
        ASSERT_EQ(square.size(), 4u) << f.colour;
        for (const Line& l : square) {
            EXPECT_NEAR(fabsf(l.a[0] - x), f.half, 1e-5f);
            EXPECT_NEAR(fabsf(l.a[1] - y), f.half, 1e-5f);
        }
    }
    troop->extra->factors[AURA_MOVE_SPEED] = 1.0f;
    troop->extra->factors[AURA_AF_PIERCE] = 1.0f;

    // The focus unit's ranges and neighbours: nothing for another unit.
    draw(DCBDRAW_OVERLAY_FOCUS);
    EXPECT_TRUE(lines.empty()) << "the troop is not the interface's focus";
    SimImports kept = *simimports_Get(), focused = kept;
    focused.isFocus = IsFocusUnit;
    simimports_Set(&focused);
    focusUnit = troop;
    ObjDef* def = Def(kTroop);
    int32_t keptAggro = def->aggroradius;
    def->aggroradius = 9;
    troop->extra->sightRange = 9;  // the aggro circle then lies 0.02 further out
    const MegaSpell* ranged = nullptr;
    for (int i = 0; i < spells_GetMegaSpellCount() && !ranged; i++) {
        const MegaSpell* m = spells_GetMegaSpellByIndex(i);
        bool all = m != nullptr;
        for (int rank = 0; all && rank < 4; rank++) {
            const Spell* s = spells_GetSpellByID(m->rankID[rank]);
            all = s && s->range > 0.0f;
        }
        if (all) ranged = m;
    }
    ASSERT_NE(ranged, nullptr);
    troop->extra->spellSlots[0] = troop->extra->spellSlots[3] = ranged;  // one range twice
    const Equipment* weapon = combat_GetWeapon(troop, COMBAT_WEAPON_PRIMARY);
    float reach = weapon ? weapon->range : 0.0f;
    float range = dcb_GetSlotSpell(troop, 0)->range;
    ASSERT_GT(range, 0.0f);
    for (float taken : {9.0f, 9.02f, reach}) {
        ASSERT_NE(range, taken);
        ASSERT_NE(range + 0.02f, taken);
    }
    plistserver_Free();
    ASSERT_TRUE(plistserver_Init());
    for (int i = 0; i < PLIST_SERVER_SLICES; i++) plistserver_Update();
    draw(DCBDRAW_OVERLAY_FOCUS);
    EXPECT_EQ(Radii(Coloured(dcbdraw_OverlayColour(0)), x, y), std::vector<float>{9.0f});
    std::vector<float> aggro = Radii(Coloured(dcbdraw_OverlayColour(1)), x, y);
    ASSERT_EQ(aggro.size(), 1u);
    EXPECT_NEAR(aggro[0], 9.02f, 1e-4f);
    std::vector<float> reaches = Radii(Coloured(dcbdraw_OverlayColour(2)), x, y);
    ASSERT_EQ(reaches.size(), reach > 0.0f ? 1u : 0u);
    if (reach > 0.0f) {
        EXPECT_NEAR(reaches[0], reach, 1e-4f);
    }
    std::vector<float> spellRanges = Radii(Coloured(dcbdraw_OverlayColour(3)), x, y);
    ASSERT_EQ(spellRanges.size(), 2u);
    EXPECT_NEAR(spellRanges[0], range, 1e-4f);
    EXPECT_NEAR(spellRanges[1], range + 0.02f, 1e-4f);
    // Squares about the one neighbour within sight and aggro: 3 cells away.
    const struct {
        int colour;
        float half;
    } neighbourSquares[] = {{4, 0.6f}, {5, 0.7f}};
    for (const auto& n : neighbourSquares) {
        std::vector<Line> square = Coloured(dcbdraw_OverlayColour(n.colour));
        ASSERT_EQ(square.size(), 4u) << "one neighbour in range, colour " << n.colour;
        for (const Line& l : square) {
            EXPECT_NEAR(fabsf(l.a[0] - 23.5f), n.half, 1e-5f);
            EXPECT_NEAR(fabsf(l.a[1] - 20.5f), n.half, 1e-5f);
        }
    }
    plistserver_Free();
    def->aggroradius = keptAggro;
    simimports_Set(&kept);
    focusUnit = nullptr;
    dcbdraw_SetOverlays(0);
}

// ---------------------------------------------------------------------------
// The mission's object pass

int passRuns = 0;
int CountingPass(const View*) { return ++passRuns; }

TEST_F(ObjDrawTest, TheObjectPassIsHiddenByName) {
    struct Case {
        const char* name;
        int hidden, known, runs;
    } cases[] = {
        {"objects", 1, 1, 0}, {"OBJECTS", 0, 1, 1}, {"terrain", 1, 0, 1}, {"", 1, 0, 1}, {nullptr, 1, 0, 1},
    };
    mission_SetObjectPass(CountingPass);
    for (const Case& c : cases) {
        passRuns = 0;
        EXPECT_EQ(mission_SetHidden(c.name, c.hidden), c.known) << (c.name ? c.name : "(null)");
        mission_Render();
        EXPECT_EQ(passRuns, c.runs) << (c.name ? c.name : "(null)");
        EXPECT_EQ(mission_GetData()->renderedObjectCount, c.runs);
    }
    mission_SetHidden("objects", 0);
    mission_SetObjectPass(nullptr);
    passRuns = 0;
    mission_Render();
    EXPECT_EQ(mission_GetData()->renderedObjectCount, 0) << "no pass: nothing drawn";
}

// ---------------------------------------------------------------------------
// Drawing leaves the simulation alone

TEST_F(ObjDrawTest, DrawingEveryFrameLeavesTheSimulationsStateAsWithoutDrawing) {
    // The same small battle run twice, once with the whole object pass after
    // every frame (one to three times), once without: the synchronised state
    // is the same on every frame.
    // Models described (a head bone each), so that the visual updates run.
    for (int id : {kHeadquarters, kHarvester, kTree, kTroop, kBigTroop}) {
        static ModelData md;
        md = ModelData{};
        md.modelID = Def(id)->modelID;
        md.boneCount = 1;
        strcpy(md.bones[0].name, "Head");
        ASSERT_TRUE(modelmgr_SetModelData(&md));
    }
    float midFade = 0.0f;
    auto run = [&](bool draw) {
        dcbs_RemoveAllDCBs();
        dcbs_ResetIDs();
        dcbs_SetGameFrame(0);
        rand_Seed(1, 1);
        Make(kHeadquarters, 20.5f, 20.5f, 1);
        Make(kHarvester, 26.5f, 26.5f, 1);
        Make(kTree, 40.5f, 40.5f, 0);
        Make(kTroop, 30.5f, 30.5f, 1);
        DCB* fading = Make(kTroop, 33.5f, 31.5f, 2);
        Make(kBigTroop, 34.5f, 29.5f, 2);
        std::vector<uint64_t> hashes;
        static uint32_t clock = 0;
        rfuncdraw_SetClock([] { return clock += 17; });
        for (int f = 0; f < 240; f++) {
            if (f == 10) dcb_SetAlpha(fading, 0.3f, 0);  // a fade the drawing carries out
            RunFrames(1);
            // The pass, then every object's functions as a drawing at any
            // rate would call them (simrun's drawing pass does the same).
            for (int k = 0; draw && k < 1 + f % 3; k++) {
                dcbdraw_Render(nullptr);
                for (DCB& r : dcbs_GetData()->slots) {
                    const ObjView* v = r.kind ? dcbs_GetView(&r) : nullptr;
                    if (v && v->visualUpdate) v->visualUpdate(&r);
                    if (v && v->drawFunc) v->drawFunc(&r);
                }
            }
            if (draw && f == 30) midFade = rfuncdraw_GetOpacity(fading);
            hashes.push_back(statehash_Compute());
            // What the hash leaves out but the simulation still reads: the
            // opacity words (fades count from them, saved games keep them)
            // and the sizes.
            uint64_t words = 0;
            for (const DCB& r : dcbs_GetData()->slots) {
                if (r.kind == 0) continue;
                float f4[4] = {r.fade, r.fadeTarget, r.scale, dcbs_HasOwnExtra(&r) ? r.extra->visualScale : 0.0f};
                uint32_t bits[4];
                memcpy(bits, f4, sizeof bits);
                for (uint32_t b : bits) words = (words ^ b) * 0x100000001B3ull;
                words = (words ^ (uint32_t)r.fadeFrame) * 0x100000001B3ull;
            }
            hashes.push_back(words);
        }
        return hashes;
    };
    std::vector<uint64_t> plain = run(false);
    std::vector<uint64_t> drawn = run(true);
    EXPECT_NEAR(midFade, 1.0f - 0.02f * 21, 1e-4) << "the fade was drawn, 0.02 a game frame";
    ASSERT_EQ(plain.size(), drawn.size());
    for (size_t i = 0; i < plain.size(); i++) ASSERT_EQ(plain[i], drawn[i]) << "frame " << i / 2 + 1;
}

}  // namespace
