// Rendered model instances: attachments, bone queries, material overrides,
// rank texture variants and pass priorities.
#include <gtest/gtest.h>

#include <string>

#include "model_fixture.h"

namespace {

using modeltest::ModelFile;

// Checks rendered model instances against one small model that SetUp writes to disk, lists under
// id 7 and loads through the model manager. Each fixture test makes instances from that shared
// model data, changes attachments, materials or pose, and compares the result, mostly through
// reference counts. The rule behind those counts is that a creator holds one reference, each
// holder adds its own, and releasing the instance must return what it took. The data outlives the
// instances and ends with the manager's shutdown, so tests release their instances before
// TearDown.
class TmModelTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ModelFile f("unit");
        WriteModel("unit", f);
        // The model file and the table naming it under id 7 must exist before the manager starts
        // and the lookup below asks for that id.
        Tables({{7, "unit"}});
        ASSERT_EQ(modelmgr_Init(device), 1);
        data = modelmgr_FindModelData(7);
        ASSERT_NE(data, nullptr);
    }
    // The manager goes first, while the base fixture's device still exists; the data pointer is
    // dead from then on.
    void TearDown() override {
        modelmgr_Shutdown();
        ModelTest::TearDown();
    }
    ModelData* data = nullptr;
};

TEST_F(TmModelTest, ACreatedInstanceHoldsItsModelDataAndStartsPlain) {
    int before = data->refcount;
    TmModel* m = tmmodel_Create(data, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(data->refcount, before + 1);
    EXPECT_EQ(m->refcount, 1);
    EXPECT_EQ(m->color, 0xFFFFFFFFu);
    EXPECT_EQ(m->color2, 0u);
    // Elements 0 and 12 are spot checks for an identity world matrix.
    EXPECT_EQ(m->world[0], 1.0f);
    EXPECT_EQ(m->world[12], 0.0f);
    EXPECT_NE(m->flags & TMMODEL_SHADERLESS, 0u) << "the null device has no shaders";
    EXPECT_EQ(m->textureMatrices, nullptr);
    // Release answers the references left, so 0 means the instance is gone and must not be used
    // again; its hold on the model data goes with it.
    EXPECT_EQ(tmmodel_Release(m), 0);
    EXPECT_EQ(data->refcount, before);
}

// Whether an instance draws without shaders is the device's answer, reached
// through the query the program names; the headless tools name none.
TEST_F(TmModelTest, TheShaderFlagFollowsTheDeviceQuery) {
    // The query fills in Direct3D version words: 0xFFFE0101 is vertex shader 1.1, 0xFFFF0101 pixel
    // shader 1.1, and 0xFFFF0000 means no pixel shaders. Only a query that succeeds and names both
    // kinds clears the flag; a missing or failing query counts as shaderless.
    struct Case {
        const char* name;
        TmModelShaderQuery query;
        bool shaderless;
    } cases[] = {
        {"no query", nullptr, true},
        {"no device", [](uint32_t*, uint32_t*) { return false; }, true},
        {"vertex and pixel shaders",
         [](uint32_t* v, uint32_t* p) {
             *v = 0xFFFE0101u;
             *p = 0xFFFF0101u;
             return true;
         },
         false},
        {"no pixel shaders",
         [](uint32_t* v, uint32_t* p) {
             *v = 0xFFFE0101u;
             *p = 0xFFFF0000u;
             return true;
         },
         true},
    };
    for (const Case& c : cases) {
        // Installed before the instance is created, since the flag is read from the new instance.
        tmmodel_SetShaderQuery(c.query);
        TmModel* m = tmmodel_Create(data, nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ((m->flags & TMMODEL_SHADERLESS) != 0, c.shaderless) << c.name;
        tmmodel_Release(m);
    }
    // The query is set for the whole program and not per instance, so it would otherwise stay in
    // force for later tests.
    tmmodel_SetShaderQuery(nullptr);
}

TEST_F(TmModelTest, AttachmentsHoldReferencesUpToSixteen) {
    TmModel* holder = tmmodel_Create(data, nullptr);
    TmModel* sub[17];
    for (TmModel*& s : sub) s = tmmodel_Create(data, nullptr);
    for (int i = 0; i < 16; i++) {
        TmModelAttachment a = {};
        a.instance = sub[i];
        a.parentBone = 1;
        ASSERT_TRUE(tmmodel_AddAttachment(holder, &a)) << i;
        // One reference for the test that created it and one for the holder.
        EXPECT_EQ(sub[i]->refcount, 2);
    }
    // The seventeenth attachment, one more than the holder takes.
    TmModelAttachment extra = {};
    extra.instance = sub[16];
    EXPECT_FALSE(tmmodel_AddAttachment(holder, &extra));
    EXPECT_EQ(sub[16]->refcount, 1) << "a refused attachment adds no reference";
    EXPECT_EQ(holder->attachmentCount, 16);

    // Removing the second of the first three moves the last one into its slot.
    EXPECT_TRUE(tmmodel_RemoveAttachment(holder, sub[1]));
    EXPECT_EQ(sub[1]->refcount, 1);
    EXPECT_EQ(holder->attachmentCount, 15);
    // The gap is filled from the end, so removal does not keep the order: slot 1 now holds what
    // was in slot 15.
    EXPECT_EQ(holder->attachments[1].instance, sub[15]);
    // It is no longer attached, so a second removal finds nothing and must not drop another
    // reference.
    EXPECT_FALSE(tmmodel_RemoveAttachment(holder, sub[1]));

    tmmodel_Release(holder);
    for (TmModel* s : sub) EXPECT_EQ(tmmodel_Release(s), 0) << "the holder gave back every reference";
}

TEST_F(TmModelTest, RemovingTheSecondOfThreeLeavesTheThirdInSlotTwo) {
    TmModel* holder = tmmodel_Create(data, nullptr);
    TmModel* sub[3];
    for (TmModel*& s : sub) {
        s = tmmodel_Create(data, nullptr);
        TmModelAttachment a = {};
        a.instance = s;
        ASSERT_TRUE(tmmodel_AddAttachment(holder, &a));
        // Gives up the test's own reference, leaving the holder's as the only one. Removing sub[1]
        // below therefore ends it, and its pointer must not be followed afterwards.
        tmmodel_Release(s);
    }
    EXPECT_TRUE(tmmodel_RemoveAttachment(holder, sub[1]));
    EXPECT_EQ(holder->attachmentCount, 2);
    EXPECT_EQ(holder->attachments[0].instance, sub[0]);
    EXPECT_EQ(holder->attachments[1].instance, sub[2]);
    // The vacated last slot is cleared, so no stale pointer is left past the count.
    EXPECT_EQ(holder->attachments[2].instance, nullptr);
    tmmodel_Release(holder);
}

TEST_F(TmModelTest, BonePositionsComeFromThePoseAndABadIndexAnswersTheOrigin) {
    TmModel* m = modelmgr_CreateInstance("test", 7, 0);
    ASSERT_NE(m, nullptr);
    float move[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};  // translation in the fourth column
    tmmodel_SetWorldMatrix(m, move);
    // The bone positions are read from the computed pose, so it has to be worked out after the
    // world matrix is set. The child ends at (1 + 10, 0 + 2 + 20, 0 + 30) = (11, 22, 30).
    modelmgr_ComputeWorldPose(m);
    float p[4];
    // Root at (1, 0, 0), child 2 along y from it; the world matrix moves both.
    ASSERT_NE(tmmodel_GetBoneWorldPosition(m, "child", p, 0), nullptr);
    EXPECT_NEAR(p[0], 11.0f, 1e-4);
    EXPECT_NEAR(p[1], 22.0f, 1e-4);
    EXPECT_NEAR(p[2], 30.0f, 1e-4);
    EXPECT_EQ(p[3], 1.0f);
    // The skeleton has bones 0 and 1, so 2 is the first index past its end.
    for (int bad : {-1, 2, 1000}) {
        // Filled with fives so that an answer left unwritten would show.
        float q[4] = {5, 5, 5, 5};
        EXPECT_EQ(tmmodel_GetBonePosition(m, bad, q), q);
        EXPECT_EQ(q[0], 0.0f);
        EXPECT_EQ(q[1], 0.0f);
        EXPECT_EQ(q[2], 0.0f);
        EXPECT_EQ(q[3], 1.0f) << bad;
    }
    reports.Forget();
    // An unknown name is treated differently from a bad index: it gives null and a report, not the
    // origin.
    EXPECT_EQ(tmmodel_GetBoneWorldPosition(m, "tail", p, 0), nullptr);
    EXPECT_TRUE(reports.Saw("Unable to find bone tail", ERROR_LEVEL_ASSET));
    tmmodel_Release(m);
}

TEST_F(TmModelTest, ALongBoneNameIsReportedOnceAndLeaksNothing) {
    TmModel* m = tmmodel_Create(data, nullptr);
    std::string name(150, 'b');
    reports.Forget();
    // Counted after the instance and the name exist, so only blocks the lookup itself leaves
    // behind would change it.
    int blocks = mem_CountBlocks();
    EXPECT_EQ(tmmodel_FindBone(m, name.c_str(), 0), -1);
    EXPECT_EQ(mem_CountBlocks(), blocks);
    EXPECT_EQ(reports.Count("would overflow convertion buffer"), 1);
    EXPECT_EQ(tmmodel_FindBone(m, "CHILD", 0), 1) << "bone names match without regard to case";
    std::string hundred(100, 'c');
    reports.Forget();
    // Not finding a bone is silent in this call; only the overlong name was reported.
    EXPECT_EQ(tmmodel_FindBone(m, hundred.c_str(), 0), -1);
    EXPECT_FALSE(reports.SawAny()) << "100 characters fit";
    tmmodel_Release(m);
}

TEST_F(TmModelTest, AnEmbeddedRecordAnswersFromTheRestSkeleton) {
    // A zeroed record that points at the data without going through tmmodel_Create: it took no
    // reference, so it is not released. With no pose of its own, the child is at its rest position
    // (1, 2, 0).
    TmModel embedded = {};
    embedded.data = data;
    EXPECT_EQ(tmmodel_FindBone(&embedded, "child"), 1);
    float p[4];
    tmmodel_GetBonePosition(&embedded, 1, p);
    EXPECT_NEAR(p[0], 1.0f, 1e-5);
    EXPECT_NEAR(p[1], 2.0f, 1e-5);
    EXPECT_EQ(tmmodel_SetMaterialVariant(&embedded, 2), 2);
    // Without model data there is nothing to vary, and the call answers -1 and does not touch a
    // null pointer.
    TmModel empty = {};
    EXPECT_EQ(tmmodel_SetMaterialVariant(&empty, 1), -1);
}

TEST_F(TmModelTest, SettingASlotTwiceMovesTheReference) {
    Material* own = NewMaterial("own");
    // The model's two slots each take a reference, so own stands at 3 here; the lookup further
    // down makes it the 4 that is checked.
    GiveSlots(data, own, 2);
    TmModel* m = tmmodel_Create(data, nullptr);
    Material* a = NewMaterial("a");
    Material* b = NewMaterial("b");
    tmmodel_SetMeshMaterial(m, 0, 1, a);
    EXPECT_EQ(a->refs, 2);
    tmmodel_SetMeshMaterial(m, 0, 1, a);
    EXPECT_EQ(a->refs, 2) << "setting the same material again keeps one reference";
    tmmodel_SetMeshMaterial(m, 0, 1, b);
    EXPECT_EQ(a->refs, 1);
    EXPECT_EQ(b->refs, 2);
    // Out of range: nothing.
    tmmodel_SetMeshMaterial(m, 0, 2, a);
    tmmodel_SetMeshMaterial(m, 1, 0, a);
    EXPECT_EQ(a->refs, 1);
    EXPECT_EQ(tmmodel_GetMeshMaterial(m, 0, 2), nullptr);
    EXPECT_EQ(tmmodel_GetMeshMaterial(m, -1, 0), nullptr);

    Material* got = tmmodel_GetMeshMaterial(m, 0, 0);
    EXPECT_EQ(got, own) << "a slot without override draws the model's material";
    EXPECT_EQ(own->refs, 4);
    // The getter adds a reference for its caller, so each result is released before the counts are
    // checked again.
    material_Release(got);
    got = tmmodel_GetMeshMaterial(m, 0, 1);
    EXPECT_EQ(got, b);
    material_Release(got);

    // Both slots now hold a, 1 + 2 = 3 references, and the override that held b is let go.
    tmmodel_SetAllMeshMaterials(m, a);
    EXPECT_EQ(a->refs, 3) << "one reference per slot";
    EXPECT_EQ(b->refs, 1);
    tmmodel_Release(m);
    EXPECT_EQ(a->refs, 1);
    material_Release(a);
    material_Release(b);
    material_Release(own);
}

TEST_F(TmModelTest, ReplacingMaterialsCanKeepEachSlotsTextures) {
    Material* own = NewMaterial("own", "skin.tga");
    GiveSlots(data, own, 1);
    TmModel* m = tmmodel_Create(data, nullptr);
    Material* glow = NewMaterial("glow", "glow.tga");
    // With true the slot gets a copy of glow that carries the slot's skin.tga; with false, further
    // down, it gets glow itself and its own textures.
    EXPECT_TRUE(tmmodel_ReplaceMaterials(m, glow, true));
    Material* got = tmmodel_GetMeshMaterial(m, 0, 0);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, glow) << "a copy receives the slot's textures";
    EXPECT_STREQ(material_GetStageTextureName(got, 0, 0), "skin.tga");
    material_Release(got);
    EXPECT_TRUE(tmmodel_ReplaceMaterials(m, glow, false));
    got = tmmodel_GetMeshMaterial(m, 0, 0);
    EXPECT_EQ(got, glow);
    material_Release(got);
    tmmodel_Release(m);
    EXPECT_EQ(glow->refs, 1);
    material_Release(glow);
    material_Release(own);
}

TEST_F(TmModelTest, PassPrioritiesChangeTheMaterialsThemselves) {
    Material* own = NewMaterial("own");
    material_AddPass(own, "p1");
    // Pass 1 gets priority 3 while pass 0 stays at 0, so replacing 3 by 9 must touch only pass 1.
    material_SetPassRenderState(own, 1, MATERIAL_RS_PRIORITY, 3);
    GiveSlots(data, own, 1);
    TmModel* m = tmmodel_Create(data, nullptr);
    EXPECT_TRUE(tmmodel_ReplacePassPriority(m, 3, 9));
    EXPECT_EQ(material_GetPassPriority(own, 1), 9);
    EXPECT_EQ(material_GetPassPriority(own, 0), 0);
    // No pass has priority 3 any more, so nothing is replaced and the call says so.
    EXPECT_FALSE(tmmodel_ReplacePassPriority(m, 3, 9));
    EXPECT_TRUE(tmmodel_SetAllPassPriority(m, 5));
    EXPECT_EQ(material_GetPassPriority(own, 0), 5);
    EXPECT_EQ(material_GetPassPriority(own, 1), 5);
    tmmodel_Release(m);
    material_Release(own);
}

TEST_F(TmModelTest, RankVariantsMakeFindAndClearTextureSets) {
    // 4 x 4 texels of 32 bits make the 64 bytes of pixel data.
    std::vector<uint8_t> dds =
        rendertest::MakeDDS(4, 4, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, std::vector<uint8_t>(64, 7));
    // Written before the variant is asked for, since making it loads this file.
    ASSERT_TRUE(rendertest::WriteBytes("textures/knight_R2.dds", dds));
    Material* own = NewMaterial("knight", "knight_R1.dds");
    GiveSlots(data, own, 1);
    TmModel* m = tmmodel_Create(data, nullptr);
    EXPECT_EQ(tmmodel_SetMaterialVariant(m, 2), 1);
    Material* variant = tmmodel_GetMeshMaterial(m, 0, 0);
    ASSERT_NE(variant, nullptr);
    // The variant takes its name from the new texture's file name without the extension, not from
    // the base material.
    EXPECT_STREQ(material_GetName(variant), "knight_R2");
    EXPECT_STREQ(material_GetStageTextureName(variant, 0, 0), "knight_R2.dds");
    TmTexture* texture = material_GetStageTexture(variant, 0, 0);
    EXPECT_NE(texture, nullptr) << "the variant's texture was loaded";
    // EXPECT lets the test run on after a failure, so the release is guarded against null.
    if (texture) tmtexture_Release(texture);

    // A second instance finds the registered variant and loads nothing.
    int textures = texturemgr_GetCount();
    TmModel* second = tmmodel_Create(data, nullptr);
    EXPECT_EQ(tmmodel_SetMaterialVariant(second, 2), 1);
    Material* found = tmmodel_GetMeshMaterial(second, 0, 0);
    EXPECT_EQ(found, variant);
    EXPECT_EQ(texturemgr_GetCount(), textures);
    material_Release(found);

    // Variant 1 clears every override: the model's own material again.
    EXPECT_EQ(tmmodel_SetMaterialVariant(m, 1), 1);
    Material* back = tmmodel_GetMeshMaterial(m, 0, 0);
    EXPECT_EQ(back, own);
    material_Release(back);
    // Kept until now so the pointer comparison with the second instance's material was against a
    // live object.
    material_Release(variant);

    // No "_R1" in the texture, no registered variant: nothing changes.
    EXPECT_EQ(tmmodel_SetMaterialVariant(second, 3), -1);
    EXPECT_EQ(tmmodel_SetMaterialVariant(second, -1), -1);
    tmmodel_Release(m);
    tmmodel_Release(second);
    material_Release(own);
}

// Works on strings alone, so it needs neither the device nor the fixture. Only the first _R1
// changes, as a_R1_R1.tga with 3 gives a_R3_R1.tga; a name without _R1 is refused, and so is 10,
// which does not fit in one digit.
TEST(TmModelNames, VariantTextureNamesReplaceTheDigitOfTheFirstR1) {
    struct Case {
        const char* in;
        int n;
        const char* out;  // null: refused
    } cases[] = {{"knight_R1.dds", 2, "knight_R2.dds"},
                 {"a_R1_R1.tga", 3, "a_R3_R1.tga"},
                 {"plain.dds", 2, nullptr},
                 {"x_R2.dds", 3, nullptr},
                 {"knight_R1.dds", 10, nullptr}};
    for (const Case& c : cases) {
        char out[64];
        bool ok = tmmodel_MakeVariantTextureName(c.in, c.n, out, sizeof out);
        EXPECT_EQ(ok, c.out != nullptr) << c.in;
        if (ok && c.out) {
            EXPECT_STREQ(out, c.out);
        }
    }
    // knight_R2.dds needs 13 characters and the terminator, so a 4-byte buffer must be refused and
    // not filled with a cut name.
    char small[4];
    EXPECT_FALSE(tmmodel_MakeVariantTextureName("knight_R1.dds", 2, small, sizeof small));
}

}  // namespace
