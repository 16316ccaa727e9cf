// What the draw functions do to drawn models: a bone made larger about
// itself (the head of a grown unit, the body of a loaded carrier: vertices
// bound to the bone stay attached at the bone and spread from it by the
// scale), and the construction look lent from the material pool and given
// back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/sim/cdfunc.h"
#include "game/sim/dcbs.h"
#include "game/view/cdfuncdraw.h"
#include "game/view/rfuncdraw.h"
#include "shared/world/model_fixture.h"

namespace {

using modeltest::ModelFile;

// Row vectors, translation in the fourth row.
void Transform(const float* m, const float v[3], float out[3]) {
    for (int j = 0; j < 3; j++) out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + m[12 + j];
}
float Distance(const float a[3], const float b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

class DrawnModelTest : public modeltest::ModelTest {
protected:
    void TearDown() override {
        if (model) tmmodel_Release(model);
        cdfuncdraw_Shutdown();
        ModelTest::TearDown();
    }
    TmModel* model = nullptr;
};

TEST_F(DrawnModelTest, ABoneIsScaledAboutItsOwnPlace) {
    ModelFile cart("cart");
    cart.bones[1].Name = "Body";
    WriteModel("cart", cart);
    Tables({{7, "cart"}});
    ASSERT_EQ(modelmgr_Init(device), 1);
    model = modelmgr_CreateInstance("t", 7, 0);
    ASSERT_NE(model, nullptr);
    const float move[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    tmmodel_SetWorldMatrix(model, move);
    modelmgr_ComputeWorldPose(model);
    int body = tmmodel_FindBone(model, "Body");
    ASSERT_GE(body, 0);

    // A vertex at the bone's rest place and one a cell beside it.
    float rest[3];
    ASSERT_TRUE(tmmodel_GetBoneRestPosition(model, body, rest));
    const float beside[3] = {rest[0] + 1.0f, rest[1], rest[2]};
    float at0[3], off0[3];
    Transform(GrannyGetWorldPoseComposite4x4(model->worldPose, body), rest, at0);
    Transform(GrannyGetWorldPoseComposite4x4(model->worldPose, body), beside, off0);

    struct Case {
        float scale;
    } cases[] = {{1.5f}, {2.0f}, {0.5f}};
    for (const Case& c : cases) {
        modelmgr_ComputeWorldPose(model);
        ASSERT_EQ(rfuncdraw_ScaleBone(model, body, c.scale), 1);
        float at[3], off[3];
        Transform(GrannyGetWorldPoseComposite4x4(model->worldPose, body), rest, at);
        Transform(GrannyGetWorldPoseComposite4x4(model->worldPose, body), beside, off);
        EXPECT_NEAR(Distance(at, at0), 0.0f, 1e-4) << "the bone stays in place: " << c.scale;
        EXPECT_NEAR(Distance(off, at), c.scale * Distance(off0, at0), 1e-4) << c.scale;
    }
    EXPECT_EQ(rfuncdraw_ScaleBone(model, 99, 1.5f), 0) << "no such bone";
    EXPECT_EQ(rfuncdraw_ScaleBone(model, -1, 1.5f), 0);
    EXPECT_EQ(rfuncdraw_ScaleBone(nullptr, 0, 1.5f), 0);
}

TEST_F(DrawnModelTest, BuildingsUnderConstructionWearPoolMaterialsAndGiveThemBack) {
    ModelFile hut("hut");
    WriteModel("hut", hut);
    Tables({{7, "hut"}});
    ASSERT_EQ(modelmgr_Init(device), 1);
    Material* own = NewMaterial("HutStone", "stone.dds");
    GiveSlots(modelmgr_FindModelData(7), own, 1);
    // Without user slots, as the demo's template is built: the marks are the pool's.
    Material* templ = NewMaterial("QM_Construction");
    ASSERT_EQ(material_GetUserSlotCount(templ), 0u);
    ASSERT_EQ(cdfuncdraw_InitPool(templ), 1);

    DCB first{}, second{}, third{};
    TmModel* models[3] = {modelmgr_CreateInstance("t", 7, 0), modelmgr_CreateInstance("t", 7, 0),
                          modelmgr_CreateInstance("t", 7, 0)};
    DCB* records[3] = {&first, &second, &third};
    // Records of the test's own: each shows its copy from a preview's view record.
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(models[i], nullptr);
        ASSERT_TRUE(dcbs_BindPreviewView(records[i]));
        dcbs_GetVisual(records[i])->instance = models[i];
    }
    auto worn = [](TmModel* m) {
        Material* mat = tmmodel_GetMeshMaterial(m, 0, 0);
        material_Release(mat);
        return mat;
    };
    cdfuncdraw_Construction(&first, CDEVENT_CREATE);
    cdfuncdraw_Construction(&second, CDEVENT_CREATE);
    Material* a = worn(models[0]);
    Material* b = worn(models[1]);
    EXPECT_NE(a, own);
    EXPECT_NE(b, own);
    EXPECT_NE(a, b) << "two buildings, two pool materials";
    EXPECT_TRUE(cdfuncdraw_IsLent(a));
    EXPECT_TRUE(cdfuncdraw_IsLent(b));
    EXPECT_STREQ(material_GetStageTextureName(a, 0, 0), "stone.dds") << "the lent material wears the model's texture";

    cdfuncdraw_Construction(&first, CDEVENT_DESTROY);
    EXPECT_FALSE(cdfuncdraw_IsLent(a)) << "given back on removal";
    cdfuncdraw_Construction(&third, CDEVENT_CREATE);
    EXPECT_EQ(worn(models[2]), a) << "the freed material goes to the next building";
    EXPECT_EQ(cdfuncdraw_GetPoolSize(), 2);
    for (DCB* r : records) {
        dcbs_GetVisual(r)->instance = nullptr;
        dcbs_UnbindPreviewView(r);
    }
    for (TmModel* m : models) tmmodel_Release(m);
    material_Release(own);
}

}  // namespace
