// Model drawing through the primitive batcher: skinned vertices and group
// indices, baked static vertices with their colour, the offset, and drawing
// with one material.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model_fixture.h"
#include "shared/data/objdef.h"
#include "shared/render/d3dstate.h"
#include "shared/render/dxutil.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/gblock.h"
#include "shared/world/modelmaterials.h"

namespace {

using modeltest::ModelFile;

struct Drawn {
    const Material* material;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertices;
};
std::vector<Drawn> drawn;

void Observe(const PrimitiveDrawInfo* info) {
    Drawn d;
    d.material = info->batch ? info->batch->material : nullptr;
    if (info->indices) d.indices.assign(info->indices, info->indices + info->indexCount);
    d.vertices.assign(info->vertices, info->vertices + info->vertexBytes);
    drawn.push_back(std::move(d));
}

constexpr uint32_t kModelFVF = 0x2D2;  // position, normal, two colours, two coordinate pairs: 48 bytes

class ModelDrawTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(primitive_Init(nullptr), 1);
        primitive_SetDrawObserver(Observe);
        drawn.clear();
        ModelFile f("unit");
        WriteModel("unit", f);
        Tables({{7, "unit"}});
        ASSERT_EQ(modelmgr_Init(device), 1);
        data = modelmgr_FindModelData(7);
        ASSERT_NE(data, nullptr);
        own = Fvf("own");
        GiveSlots(data, own, 1);
    }
    void TearDown() override {
        modelmgr_Shutdown();
        primitive_SetDrawObserver(nullptr);
        primitive_Shutdown();
        for (Material* m : made) material_Release(m);
        ModelTest::TearDown();
    }
    Material* Fvf(const char* name) {
        Material* m = NewMaterial(name);
        material_SetPassFVF(m, 0, kModelFVF);
        made.push_back(m);
        return m;
    }
    static float At(const Drawn& d, int vertex, int f) {
        float v;
        memcpy(&v, d.vertices.data() + vertex * 48 + 4 * f, 4);
        return v;
    }
    static uint32_t Colour(const uint8_t* vertex) {
        uint32_t c;
        memcpy(&c, vertex + 24, 4);
        return c;
    }
    ModelData* data = nullptr;
    Material* own = nullptr;
    std::vector<Material*> made;
};

TEST_F(ModelDrawTest, AnInstanceDrawsItsSkinnedVerticesUnderItsMaterial) {
    TmModel* m = modelmgr_CreateInstance("t", 7, 0);
    modelmgr_ComputeWorldPose(m);
    const float offset[3] = {100, 0, 0};
    modelmgr_DrawInstance(m, offset);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].material, own);
    EXPECT_EQ(drawn[0].indices, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_GE(drawn[0].vertices.size(), 3u * 48);
    EXPECT_NEAR(At(drawn[0], 1, 0), 101.0f, 1e-4) << "the second vertex (1, 0, 0) moved by the offset";
    EXPECT_EQ(m->vertexRanges[0][1], 3);

    // An override draws instead of the model's material.
    Material* glow = Fvf("glow");
    tmmodel_SetMeshMaterial(m, 0, 0, glow);
    drawn.clear();
    modelmgr_DrawInstance(m, nullptr);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].material, glow);
    EXPECT_NEAR(At(drawn[0], 1, 0), 1.0f, 1e-4);
    tmmodel_Release(m);
}

TEST_F(ModelDrawTest, StaticInstancesCopyTheirBakedVerticesRecolouredAndIgnoreTheOffset) {
    TmModel* m = modelmgr_CreateInstance("t", 7, MODELMGR_CREATE_STATIC);
    modelmgr_ComputeWorldPose(m);
    ASSERT_NE(m->flags & TMMODEL_BAKED, 0u);
    m->color = 0xFF00FF00u;
    m->flags |= TMMODEL_COLOR_CHANGED;
    const float offset[3] = {100, 0, 0};
    modelmgr_DrawInstance(m, offset);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(At(drawn[0], 1, 0), 1.0f, 1e-4) << "static instances ignore the offset";
    for (int v = 0; v < 3; v++) {
        EXPECT_EQ(Colour(drawn[0].vertices.data() + 48 * v), 0xFF00FF00u) << v;
        EXPECT_EQ(Colour(reinterpret_cast<const uint8_t*>(m->staticVertices[0]) + 48 * v), 0xFF00FF00u) << v;
    }
    EXPECT_EQ(m->flags & TMMODEL_COLOR_CHANGED, 0u);
    tmmodel_Release(m);
}

// An instance is skinned once for each pose: a second draw (or pass) of the
// same pose copies the kept vertices, and a new world matrix, colour or
// offset skins again, with what a fresh instance would draw.
int blendedCalls = 0;
int CountedBlended(const ModelDataMesh* mesh, const TmModel* m, void* out) {
    blendedCalls++;
    return modelmgr_SkinBlended(mesh, m, out);
}
int CountedOffset(const ModelDataMesh* mesh, const TmModel* m, const float* offset, void* out) {
    blendedCalls++;
    return modelmgr_SkinBlendedOffset(mesh, m, offset, out);
}

TEST_F(ModelDrawTest, AnInstanceIsSkinnedOncePerPose) {
    ModelSkinRoutines saved = *modelmgr_GetSkinRoutines();
    ModelSkinRoutines counted = saved;
    counted.blended = CountedBlended;
    counted.offset = CountedOffset;
    modelmgr_SetSkinRoutines(counted);
    TmModel* m = modelmgr_CreateInstance("t", 7, 0);
    TmModel* fresh = modelmgr_CreateInstance("t", 7, 0);
    auto draw = [&](TmModel* which, const float* offset) {
        drawn.clear();
        modelmgr_DrawInstance(which, offset);
        primitive_Flush();
        return drawn.empty() ? std::vector<uint8_t>{} : drawn[0].vertices;
    };
    modelmgr_ComputeWorldPose(m);
    blendedCalls = 0;
    std::vector<uint8_t> first = draw(m, nullptr);
    ASSERT_EQ(first.size(), 3u * 48);
    modelmgr_ComputeWorldPose(m);  // the same pose again
    EXPECT_EQ(draw(m, nullptr), first);
    drawn.clear();
    modelmgr_DrawInstanceWithMaterial(m, own);  // a second pass
    primitive_Flush();
    EXPECT_EQ(blendedCalls, 1);

    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    world[3] = 5.0f;  // moved along x (translation in the fourth column)
    const float offset[3] = {0, 7, 0};
    struct Change {
        const char* what;
        void (*apply)(TmModel*, const float*);
        const float* offset;
    } changes[] = {
        {"world matrix", [](TmModel* t, const float* w) { tmmodel_SetWorldMatrix(t, w); }, nullptr},
        {"colour", [](TmModel* t, const float*) { t->color = 0xFF123456u; }, nullptr},
        {"offset", [](TmModel*, const float*) {}, offset},
    };
    for (const Change& c : changes) {
        for (TmModel* t : {m, fresh}) {
            c.apply(t, world);
            modelmgr_ComputeWorldPose(t);
        }
        blendedCalls = 0;
        std::vector<uint8_t> kept = draw(m, c.offset);
        EXPECT_EQ(blendedCalls, 1) << c.what;
        std::vector<uint8_t> made = draw(fresh, c.offset);
        ASSERT_EQ(kept.size(), made.size()) << c.what;
        for (size_t v = 0; v < kept.size() / 48; v++)  // bytes 40-47 of a vertex are not written
            EXPECT_EQ(memcmp(kept.data() + 48 * v, made.data() + 48 * v, 40), 0) << c.what << " vertex " << v;
        EXPECT_NE(kept, first) << c.what;
        EXPECT_EQ(draw(m, c.offset), kept) << c.what;
        EXPECT_EQ(blendedCalls, 2) << c.what << ": the repeated draw skinned nothing";
        first = kept;
    }
    tmmodel_Release(m);
    tmmodel_Release(fresh);
    modelmgr_SetSkinRoutines(saved);
}

TEST_F(ModelDrawTest, DrawingWithAMaterialTakesOnlyTheMarkedAttachments) {
    TmModel* holder = modelmgr_CreateInstance("t", 7, 0);
    TmModel* marked = modelmgr_CreateInstance("t", 7, 0);
    TmModel* plain = modelmgr_CreateInstance("t", 7, 0);
    TmModelAttachment a = {};
    a.instance = marked;
    a.flags = TMMODEL_ATTACH_OVERRIDE_MATERIAL;
    tmmodel_AddAttachment(holder, &a);
    a.instance = plain;
    a.flags = 0;
    tmmodel_AddAttachment(holder, &a);
    modelmgr_ComputeWorldPose(holder);
    Material* ghost = Fvf("ghost");
    modelmgr_DrawInstanceWithMaterial(holder, ghost);
    primitive_Flush();
    size_t indices = 0;
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.material, ghost);
        indices += d.indices.size();
    }
    EXPECT_EQ(indices, 6u) << "the holder and the marked attachment";
    drawn.clear();
    EXPECT_EQ(modelmgr_DrawAttachments(holder), 2);
    primitive_Flush();
    indices = 0;
    for (const Drawn& d : drawn) indices += d.indices.size();
    EXPECT_EQ(indices, 6u) << "both attachments";
    for (TmModel* m : {holder, marked, plain}) tmmodel_Release(m);
}

TEST_F(ModelDrawTest, AMeshTheBatcherCannotTakeIsSkippedWithoutWriting) {
    TmModel* m = modelmgr_CreateInstance("t", 7, 0);
    modelmgr_ComputeWorldPose(m);
    ModelDataMesh& mesh = data->level->meshes[0];
    int saved = mesh.vertexCount;
    // More vertices than the batcher's space: the lock is refused, so nothing
    // is skinned (the mesh's 3 vertices would otherwise be read far past).
    mesh.vertexCount = PRIMITIVE_VERTEX_BYTES / MODELMGR_VERTEX_SIZE + 1;
    modelmgr_DrawInstance(m, nullptr);
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(m->vertexRanges[0][1], 0);
    mesh.vertexCount = saved;
    tmmodel_Release(m);
}

TEST_F(ModelDrawTest, GroupsOutsideTheMaterialsOrTheIndicesAreNotDrawn) {
    TmModel* m = modelmgr_CreateInstance("t", 7, 0);
    modelmgr_ComputeWorldPose(m);
    ModelDataMesh& mesh = data->level->meshes[0];
    int saved = mesh.indexCount;
    mesh.indexCount = 2;  // the group's triangle runs past the copy
    modelmgr_DrawInstance(m, nullptr);
    primitive_Flush();
    for (const Drawn& d : drawn) EXPECT_TRUE(d.indices.empty());
    mesh.indexCount = saved;
    tmmodel_Release(m);
}

// Each frame's cloud shadow goes on every material a model draws with, as
// the transform of the second stage of its first pass (camera space to the
// map's 0..1): both when the model draws with its own materials and with one
// given material. Before, only the ground took it.
TEST_F(ModelDrawTest, EveryMaterialDrawnGetsThisFramesCloudShadow) {
    clouds_SetMapSize(200.0f, 100.0f);
    D3DMATRIX view = {};
    for (int i = 0; i < 4; i++) view.m[i][i] = 1.0f;
    view.m[3][0] = 30.0f;  // the camera moved along x
    d3d_SetViewTransform(&view);
    float expected[16];
    clouds_GetTextureMatrix(expected);
    Material* given = Fvf("given");
    for (Material* drawnWith : {own, given}) {
        SCOPED_TRACE(material_GetName(drawnWith));
        TmModel* m = modelmgr_CreateInstance("t", 7, 0);
        modelmgr_ComputeWorldPose(m);
        if (drawnWith == own)
            modelmgr_DrawInstance(m, nullptr);
        else
            modelmgr_DrawInstanceWithMaterial(m, given);
        primitive_Flush();
        const float* t = material_GetPassTransform(drawnWith, 0, MATERIAL_TEXTURE_TRANSFORM + 1);
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(t[i], expected[i]) << i;
        EXPECT_FLOAT_EQ(t[12], -30.0f / 200.0f) << "the camera's move, in map widths";
        tmmodel_Release(m);
    }
    clouds_SetMapSize(1.0f, 1.0f);
}

// A unit's or building's materials always hold a texture on their team and
// cloud stage (the second of the first pass): the plain "NULL_TM.dds" where
// the material names none, what it names otherwise; a material without that
// stage is left alone. Without it the stage samples nothing and the model
// draws black.
TEST_F(ModelDrawTest, UnitsAndBuildingsGetThePlainTeamTextureWhereTheyHaveNone) {
    constexpr uint32_t kSide = 4;
    std::vector<uint32_t> white(kSide * kSide, 0xffffffffU);
    std::vector<uint8_t> file(dxutil_GetDDSFileSize(kSide, kSide));
    ASSERT_TRUE(dxutil_WriteDDS(white.data(), kSide, kSide, file.data(), file.size()));
    for (const char* name : {"textures/NULL_TM.dds", "textures/own_team.dds"})
        ASSERT_TRUE(rendertest::WriteBytes(name, file));
    GBlockRenderCalls calls;
    calls.ensureTeamTexture = modelmaterials_EnsureTeamTexture;
    gblock_SetRenderCalls(&calls);
    gblock_SetDrawing(1);

    struct Case {
        const char* what;
        int type;
        int stages;            // of the first pass
        const char* named;     // the second stage's texture
        const char* expected;  // bound there after the set, null: no stage
    };
    const Case cases[] = {
        {"troop, no texture", GBLOCK_TROOP, 2, nullptr, MODELMATERIALS_NULL_TEAM_TEXTURE},
        {"kest, no texture", GBLOCK_KEST, 2, nullptr, MODELMATERIALS_NULL_TEAM_TEXTURE},
        {"building, no texture", GBLOCK_BUILDING, 2, nullptr, MODELMATERIALS_NULL_TEAM_TEXTURE},
        {"knight, its own", GBLOCK_KNIGHT, 2, "own_team.dds", "own_team.dds"},
        {"troop, one stage", GBLOCK_TROOP, 1, nullptr, nullptr},
        {"decoration, no texture", GBLOCK_DECORATION, 2, nullptr, ""},
    };
    material_Release(data->level->meshes[0].materials[0]);  // the fixture's slot
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Material* m = Fvf(c.what);
        if (c.stages > 1) {
            int stage = material_AddStage(m, 0);
            if (c.named) {
                material_SetStageTextureName(m, 0, stage, c.named);
                ASSERT_TRUE(material_LoadTextures(m));
            }
        }
        GiveSlots(data, m, 1);
        gblock g = {};
        ASSERT_EQ(gblock_Set(&g, 7, c.type, 0), 1);
        int stage = material_GetStage(m, 0, 1);
        if (!c.expected) {
            EXPECT_LT(stage, 0);
        } else {
            TmTexture* t = material_GetStageTexture(m, 0, stage);
            if (!*c.expected) {
                EXPECT_EQ(t, nullptr) << "only units and buildings are given one";
            } else {
                ASSERT_NE(t, nullptr);
                EXPECT_STREQ(t->name, c.expected);
            }
            if (t) tmtexture_Release(t);
        }
        gblock_Clear(&g);
        material_Release(data->level->meshes[0].materials[0]);
        data->level->meshes[0].materials[0] = nullptr;
        data->level->meshes[0].materialCount = 0;
    }
    GiveSlots(data, own, 1);
    gblock_SetDrawing(0);
    gblock_SetRenderCalls(nullptr);
}

}  // namespace
