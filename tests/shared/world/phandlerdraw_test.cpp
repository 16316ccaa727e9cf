// Drawing particles through the batcher on the null device: the quads'
// corners by kind, the sort by material, splats after every quad, the hide
// switch, and the shape materials made from the demo data set's base.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "particle_fixture.h"
#include "shared/core/allocator.h"
#include "shared/core/dwlist.h"
#include "shared/render/d3dpass.h"
#include "shared/render/d3dstate.h"
#include "shared/render/fontmgr.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"

extern Allocator allocator_Default;

namespace {

// One batch as the observer saw it. The vertex bytes are copied, so a test can read them after the
// flush that delivered them.
struct Drawn {
    const Material* material;
    std::vector<uint8_t> vertices;
};
std::vector<Drawn> drawn;

// Called by the primitive module for each batch it draws. A draw without a batch is kept with a
// null material, so it still counts in drawn.size().
void Observe(const PrimitiveDrawInfo* info) {
    drawn.push_back({info->batch ? info->batch->material : nullptr,
                     std::vector<uint8_t>(info->vertices, info->vertices + info->vertexBytes)});
}

// One call of the splat function, with the number of indices waiting in the current primitive at
// that moment. That number shows which quads had already been filled in when the splat was drawn.
struct Splat {
    float x;
    uint32_t pendingIndices;
};
std::vector<Splat> splats;
void RecordSplat(float x, float, float, float, Material*, uint32_t) {
    const PrimitiveData* current = primitive_GetCurrent();
    splats.push_back({x, current ? current->indexCount : 0});
}

constexpr uint32_t kParticleFVF = 0x142;  // position, colour, one coordinate pair: 24 bytes
// 12 bytes of position, 4 of colour and 8 of coordinates. Seen as 4-byte fields, 0 to 2 are the
// position, 3 is the colour, and 4 and 5 are u and v.
constexpr int kStride = 24;

class PDraw : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        ASSERT_EQ(texturemgr_Init(device), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        primitive_SetDrawObserver(Observe);
        d3d_SetViewTransform(nullptr);  // identity: side (1, 0, 0), up (0, 1, 0)
        // Both lists are globals that outlive a test, so they are emptied here or batches from an
        // earlier test would be counted.
        drawn.clear();
        splats.clear();
        particletest::ticks = 2;
        phandler_Init();
        phandler_SetTimeSource(particletest::Ticks);
        // This first update leaves the pool ready to take particles. Those added later reach the
        // draw list only with another update at least 25 ms on, which DrawAll provides.
        phandler_Update(camera);
    }
    void TearDown() override {
        // The splat function, the hide switch and the draw observer are set in modules that
        // outlive this fixture, so they are put back before the next test runs. The materials are
        // released while the material list and the device still exist.
        phandler_SetSplatFunc(nullptr);
        phandler_SetHidden(0);
        phandler_Init();
        primitive_SetDrawObserver(nullptr);
        primitive_Shutdown();
        for (Material* m : made) material_Release(m);
        materiallist_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    // Makes a material with one pass and one stage whose vertex format matches kStride. The
    // default 6 is Direct3D's inverse source alpha blend; 2 is blend one, which adds light. The
    // fixture keeps the reference and releases it in TearDown, so callers must not.
    Material* Make(uint32_t destBlend = 6) {
        Material* m = material_Create(device, 0, &allocator_Default);
        int pass = material_AddPass(m, nullptr);
        material_AddStage(m, pass);
        material_SetPassFVF(m, pass, kParticleFVF);
        DWList* indices = dwlist_Create(4, &allocator_Default);
        DWList* values = dwlist_Create(4, &allocator_Default);
        // The two lists run in parallel: entry i of indices names a state and entry i of values
        // holds its setting. The numbers are stored directly in the pointer slots and are never
        // followed as addresses.
        dwlist_Add(indices, (void*)(uintptr_t)2);  // destination blend
        dwlist_Add(values, (void*)(uintptr_t)destBlend);
        material_SetPassRenderStates(m, pass, indices, values);
        dwlist_Destroy(indices);
        dwlist_Destroy(values);
        made.push_back(m);
        return m;
    }
    void Add(float x, Material* m, uint32_t flags = 0, float rotation = 0.0f) {
        Particle p;
        phandler_InitParticle(&p);
        // Long enough that no particle ends during a test.
        p.lifetime = 100000;
        p.position[0] = x;
        // Size is half an edge: with 2, the corners lie 2 from the centre and the quad is 4 wide.
        p.size = 2.0f;
        p.material = m;
        p.flags = flags;
        p.rotation = rotation;
        phandler_AddParticle(&p);
    }
    // Runs the update that puts the added particles on the draw list, draws and flushes.
    int DrawAll() {
        // Two ticks are 40 ms, past the 25 ms limit. With one tick the update would be skipped and
        // the added particles would not be on the draw list.
        particletest::ticks += 2;
        phandler_Update(camera);
        int n = phandler_Render();
        // Render only fills batches; the observer receives them at the flush. The count returned
        // is Render's own, taken before it.
        primitive_Flush();
        return n;
    }
    // Reads one float of a vertex; field counts in 4-byte steps, so field 3 would give the
    // colour's bits as a float. There is no bounds check, so tests first assert how many batches
    // were drawn.
    static float At(const Drawn& d, int vertex, int field) {
        float v;
        memcpy(&v, d.vertices.data() + vertex * kStride + 4 * field, 4);
        return v;
    }
    float camera[3] = {0, 0, 0};
    std::vector<Material*> made;
};

TEST_F(PDraw, AnUprightQuadLeavesTheBillboardsAroundItAlone) {
    Material* m = Make();
    Add(0.0f, m);
    Add(10.0f, m, PARTICLE_UPRIGHT);
    Add(20.0f, m);
    EXPECT_EQ(DrawAll(), 3);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 12u * kStride);
    // The camera's axes with the identity view: side (1, 0, 0), up (0, 1, 0).
    struct Case {
        int first;
        float up[3];
    };
    // Each quad has four vertices, so the three quads start at 0, 4 and 8. The last case matters
    // most: if the upright quad changed the shared up axis, the billboard after it would stand
    // along z too.
    const Case cases[] = {{0, {0, 1, 0}}, {4, {0, 0, 1}}, {8, {0, 1, 0}}};
    for (const Case& c : cases) {
        for (int k = 0; k < 3; k++) {
            // corner 1 - corner 0 = 2 size right; corner 0 - corner 2 = 2 size up
            EXPECT_NEAR(At(drawn[0], c.first + 1, k) - At(drawn[0], c.first, k), k == 0 ? 4.0f : 0.0f, 1e-5) << c.first;
            EXPECT_NEAR(At(drawn[0], c.first, k) - At(drawn[0], c.first + 2, k), 4.0f * c.up[k], 1e-5) << c.first;
        }
    }
}

TEST_F(PDraw, CornersTakeTheParticlesColourAndCoordinates) {
    Material* m = Make();
    Add(5.0f, m);
    DrawAll();
    ASSERT_EQ(drawn.size(), 1u);
    const float u[4] = {1, 1, 0, 0}, v[4] = {0, 1, 0, 1};
    for (int k = 0; k < 4; k++) {
        uint32_t colour;
        memcpy(&colour, drawn[0].vertices.data() + k * kStride + 12, 4);
        EXPECT_EQ(colour, 0xFF0000FFu);
        EXPECT_FLOAT_EQ(At(drawn[0], k, 4), u[k]);
        EXPECT_FLOAT_EQ(At(drawn[0], k, 5), v[k]);
    }
    // The centre is (5, 0) and the size 2, so corner 0 lies at x = 5 - 2 = 3 and y = 0 + 2 = 2.
    EXPECT_FLOAT_EQ(At(drawn[0], 0, 0), 3.0f);  // centre - right
    EXPECT_FLOAT_EQ(At(drawn[0], 0, 1), 2.0f);  // + up
}

TEST_F(PDraw, FlatAndTurnedQuadsKeepTheirSize) {
    Material* m = Make();
    Add(0.0f, m, PARTICLE_FLAT, 0.5f);
    Add(0.0f, m, 0, 1.0f);
    DrawAll();
    ASSERT_EQ(drawn.size(), 1u);
    for (int q = 0; q < 2; q++) {
        float d[3];
        for (int k = 0; k < 3; k++) d[k] = At(drawn[0], q * 4 + 1, k) - At(drawn[0], q * 4, k);
        // Turning must not change an edge's length: 2 x size = 4, squared 16, whatever the angle.
        // Comparing the squared length avoids working out the turned corners.
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 16.0f, 1e-3) << q;
    }
    for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(At(drawn[0], c, 2), 0.0f);  // flat: on the particle's height
}

TEST_F(PDraw, ParticlesAreGroupedByMaterialAlphaBlendedFirst) {
    Material* additive = Make(2);
    Material* blended = Make(6);
    // The materials alternate and the additive one comes first, so neither the order of adding nor
    // plain grouping by first use would give the expected result.
    Add(0.0f, additive);
    Add(1.0f, blended);
    Add(2.0f, additive);
    Add(3.0f, blended);
    DrawAll();
    ASSERT_EQ(drawn.size(), 2u);
    // Each material's quads arrive in one batch; the alpha-blended batch was filled first.
    EXPECT_EQ(drawn[0].vertices.size(), 8u * kStride);
    EXPECT_EQ(drawn[1].vertices.size(), 8u * kStride);
    EXPECT_EQ(drawn[0].material, blended);
    EXPECT_EQ(drawn[1].material, additive);
    EXPECT_EQ(phandler_GetDrawCount(), 4);
}

TEST_F(PDraw, SplatsAreDrawnAfterEveryQuadInDrawListOrder) {
    Material* m = Make();
    phandler_SetSplatFunc(RecordSplat);
    Add(1.0f, m, PARTICLE_SPLAT);
    Add(2.0f, m);
    Add(3.0f, m, PARTICLE_SPLAT);
    Add(4.0f, m);
    // DrawAll is not used here because it flushes. The index count has to be read while the quads
    // are still waiting in the current primitive.
    particletest::ticks += 2;
    phandler_Update(camera);
    EXPECT_EQ(phandler_Render(), 4);
    uint32_t quadsIndices = primitive_GetCurrent()->indexCount;
    ASSERT_EQ(splats.size(), 2u);
    EXPECT_FLOAT_EQ(splats[0].x, 1.0f);
    EXPECT_FLOAT_EQ(splats[1].x, 3.0f);
    EXPECT_GT(quadsIndices, 0u);
    // The first particle on the list is a splat. Drawn in turn, it would see no waiting quad
    // indices; seeing the final count proves that both quads went in before it.
    EXPECT_EQ(splats[0].pendingIndices, quadsIndices);
    primitive_Flush();
}

TEST_F(PDraw, HiddenOrDeadOrMateriallessParticlesAreNotDrawn) {
    Material* m = Make();
    Add(0.0f, m);
    Add(1.0f, nullptr);
    phandler_SetHidden(1);
    EXPECT_EQ(DrawAll(), 0);
    EXPECT_TRUE(drawn.empty());
    phandler_SetHidden(0);
    // The hide switch stops only the drawing. The update inside DrawAll still put the particles on
    // the draw list, so this Render needs no new update. It counts 1 because the particle with a
    // null material is passed over.
    EXPECT_EQ(phandler_Render(), 1);
    phandler_SetUnitViewOnly(1);
    EXPECT_EQ(phandler_Render(), 0);  // no emitter with the portrait flag
    phandler_SetUnitViewOnly(0);
    primitive_Flush();
}

TEST_F(PDraw, ShapesAreCopiesOfTheBaseWithTheirOwnStates) {
    if (!rendertest::LinkDemoPicturesAndMaterials()) GTEST_SKIP() << "the run folder is not laid out";
    ASSERT_EQ(pdef_Init(), 1);
    // Drops whatever pdef_Init reported, so that the check below sees only reports made by the
    // shapes.
    reports.Forget();
    Material* spark = pdef_CreateShape("spark", 1, 0, 1);
    ASSERT_NE(spark, nullptr);
    EXPECT_STREQ(material_GetName(spark), "part_sparkI_T");
    EXPECT_EQ(material_GetPassRenderState(spark, 0, 2), 2u);  // one: added light
    EXPECT_EQ(material_GetPassRenderState(spark, 0, 4), 0u);  // no depth test
    EXPECT_EQ(material_GetPassRenderState(spark, 0, 9), 5u);
    EXPECT_EQ(material_GetStageState(spark, 0, 0, 0), 4u);  // modulated by the particle's colour
    Material* again = pdef_CreateShape("spark", 1, 0, 1);
    EXPECT_EQ(again, spark);  // found in the material list
    // The second call returned the same pointer but took a reference of its own, so it needs its
    // own release. The spark material is still held until the end of the test.
    material_Release(again);
    // A missing picture is not a failure: the shape is still made, with the default texture in its
    // stage and one report.
    Material* odd = pdef_CreateShape("no such picture", 0, 1, 0);
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(testsupport::ReportCapture::Saw("Unable to load particle texture no such picture.dds", 2));
    EXPECT_STREQ(material_GetStageTextureName(odd, 0, 0), "defaultparticle.dds");
    EXPECT_EQ(material_GetPassRenderState(odd, 0, 4), 1u);
    material_Release(odd);
    material_Release(spark);
    // The fixture's TearDown does not close these two, so a test that calls pdef_Init does it
    // itself, after releasing its shapes.
    pdef_Shutdown();
    fontmgr_Shutdown();
}

}  // namespace

namespace {

TEST_F(PDraw, TheBuiltInEffectsLoadWithTheirPicturesAndNoReport) {
    if (!rendertest::LinkDemoPicturesAndMaterials()) GTEST_SKIP() << "the run folder is not laid out";
    std::error_code ec;
    // The link must exist before pdef_Init, which loads the scripts through it. A pscripts entry
    // already in the current folder makes the call fail and stops the test at the next line.
    std::filesystem::create_directory_symlink(testsupport::BuildFolder() / "run" / "pscripts", "pscripts", ec);
    ASSERT_FALSE(ec);
    ASSERT_EQ(pdef_Init(), 1);
    EXPECT_FALSE(testsupport::ReportCapture::SawAny())
        << (testsupport::ReportCapture::SawAny() ? testsupport::ReportCapture::Reports()[0].message : std::string());
    EXPECT_EQ(pdef_GetDefinitionCount(), PDEF_BUILTIN_SCRIPTS);
    for (const char* name : pdef_BuiltInScripts) {
        const ParticleDef* d = pdef_FindDefinition(name);
        EXPECT_STREQ(d->name, name);
        for (int i = 0; i < d->subEffectCount; i++) {
            const ParticleSubEffect& s = d->subEffects[i];
            ASSERT_NE(s.shapeMaterial, nullptr) << name;
            char want[64];
            // The name is rebuilt from the sub-effect's own flags, so a shape made with the wrong
            // switches is caught. PSUB_NO_ZBUFFER is turned round because the argument says that
            // the depth buffer is used.
            pdef_FormatShapeName(want, sizeof want, s.shape, (s.flags & PSUB_INTENSE) != 0,
                                 (s.flags & PSUB_NO_ZBUFFER) == 0, (s.flags & PSUB_TEX_COLOR) != 0);
            EXPECT_STREQ(material_GetName(s.shapeMaterial), want);
        }
    }
    EXPECT_NE(pdef_GetFontShape(), nullptr);
    pdef_Shutdown();
    fontmgr_Shutdown();
}

}  // namespace

namespace {

TEST_F(PDraw, ATextParticleFilledToTheBrimIsDrawnAsAnEndedText) {
    if (!rendertest::LinkDemoPicturesAndMaterials()) GTEST_SKIP() << "the run folder is not laid out";
    ASSERT_EQ(pdef_Init(), 1);
    Material* m = Make();
    Particle p;
    phandler_InitParticle(&p);
    p.lifetime = 100000;
    p.material = m;
    p.flags = PARTICLE_TEXT;
    // Fills the whole array and leaves no terminating zero. Only the last character may be given
    // up for one: the record on the draw list must still have its 'A' just before the end.
    memset(p.text, 'A', sizeof p.text);
    phandler_AddParticle(&p);
    EXPECT_EQ(DrawAll(), 1);
    EXPECT_EQ(phandler_GetDrawn(0)->text[PHANDLER_TEXT_SIZE - 1], 0);
    EXPECT_EQ(phandler_GetDrawn(0)->text[PHANDLER_TEXT_SIZE - 2], 'A');
    pdef_Shutdown();
    fontmgr_Shutdown();
}

}  // namespace

namespace {

// Particle shapes draw with a depth bias of 5 and ground decals with 2; the
// device keeps whatever was set last. Every pass of the ground, the models and
// the water sets its own bias, so a frame after particles draws the ground
// where a frame without them does (a ground drawn with the particles' bias
// covered every decal on it).
TEST_F(PDraw, WorldPassesSetTheirOwnDepthBiasAfterParticles) {
    if (!rendertest::LinkDemoPicturesAndMaterials()) GTEST_SKIP() << "the run folder is not laid out";
    ASSERT_EQ(pdef_Init(), 1);
    Material* spark = pdef_CreateShape("spark", 1, 0, 1);
    ASSERT_NE(spark, nullptr);
    struct Case {
        const char* library;
        const char* material;
        uint32_t bias;
    };
    const Case cases[] = {
        {"materials\\TerrainMaterials.rmt", "TerrainChunk", 0}, {"materials\\TerrainMaterials.rmt", "TerrainFOW", 0},
        {"materials\\ModelMaterials.rmt", "Unit", 0},           {"materials\\ModelMaterials.rmt", "Building", 0},
        {"materials\\ModelMaterials.rmt", "Effect", 0},         {"materials\\ModelMaterials.rmt", "Prop", 0},
        {"materials\\WaterMaterials.rmt", "Water", 0},          {"materials\\WaterMaterials.rmt", "RiverStrip", 0},
        {"materials\\SplatMaterials.rmt", "TeamSplat", 2},
    };
    for (const Case& c : cases) {
        Material* m = materiallist_LoadMaterial(c.library, c.material, "Auto", &allocator_Default);
        ASSERT_NE(m, nullptr) << c.material;
        for (int pass = 0; pass < material_GetPassCount(m); pass++) {
            // The particle shape is applied again before every pass, not once per material.
            // Otherwise a first pass that sets the bias would hide a second pass that does not.
            ASSERT_TRUE(d3d_ApplyMaterialPass(spark, 0));
            ASSERT_EQ(d3d_GetRenderState(D3DRS_ZBIAS), 5u);
            ASSERT_TRUE(d3d_ApplyMaterialPass(m, pass)) << c.material;
            EXPECT_EQ(d3d_GetRenderState(D3DRS_ZBIAS), c.bias) << c.material << " pass " << pass;
            // 99 is not an expected bias, so a read that leaves the variable untouched cannot
            // pass. Asking the device as well shows that the state really arrived there and not
            // only in the d3d layer's own record.
            uint32_t onDevice = 99;
            device->GetRenderState(D3DRS_ZBIAS, &onDevice);
            EXPECT_EQ(onDevice, c.bias) << c.material << " pass " << pass;
        }
        material_Release(m);
    }
    material_Release(spark);
    pdef_Shutdown();
    fontmgr_Shutdown();
}

}  // namespace
