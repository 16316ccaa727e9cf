// The building ghost's look: each material slot of the ghost's drawn model
// wears its own copy of the "BuildCursor" material, named after the material
// it replaces and holding that material's textures; the tint goes into the
// copies only, never into a material that other buildings of the model share;
// a material library without the material is reported once at start-up.
#include <gtest/gtest.h>

#include <string>

#include "game/ui/c3input.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/world/model_fixture.h"
#include "shared/world/modelmgr.h"
#include "support/report_capture.h"

namespace {

class C3GhostLookTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        modeltest::ModelFile hut("hut");
        WriteModel("hut", hut);
        Tables({{7, "hut"}});
        ASSERT_EQ(modelmgr_Init(device), 1);
        own = NewMaterial("HutStone", "stone.dds");
        GiveSlots(modelmgr_FindModelData(7), own, 2);
        cursor = NewMaterial("BuildCursor");
        model = modelmgr_CreateInstance("t", 7, 0);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override {
        if (model) tmmodel_Release(model);
        if (cursor) material_Release(cursor);
        if (own) material_Release(own);
        ModelTest::TearDown();
    }
    Material* Slot(int slot) {
        Material* m = tmmodel_GetMeshMaterial(model, 0, slot);
        material_Release(m);  // the model keeps its own
        return m;
    }
    Material* own = nullptr;
    Material* cursor = nullptr;
    TmModel* model = nullptr;
};

TEST_F(C3GhostLookTest, EachSlotWearsANamedCopyHoldingItsTextures) {
    ASSERT_EQ(c3_DressGhostModel(model, cursor), 2);
    Material* first = Slot(0);
    Material* second = Slot(1);
    for (Material* m : {first, second}) {
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m, own);
        EXPECT_NE(m, cursor) << "a copy, not the shared material";
        EXPECT_STREQ(material_GetName(m), "HutStone__BuildCursor");
        EXPECT_STREQ(material_GetStageTextureName(m, 0, 0), "stone.dds") << "the replaced material's texture";
    }
    EXPECT_NE(first, second) << "one copy per slot";
    EXPECT_EQ(material_GetStageTextureName(cursor, 0, 0), nullptr) << "the loaded material is left as it was";
    EXPECT_EQ(c3_DressGhostModel(model, cursor), 0) << "a dressed ghost is not dressed twice";
    EXPECT_EQ(Slot(0), first);
}

TEST_F(C3GhostLookTest, WithoutTheMaterialTheGhostKeepsItsOwn) {
    EXPECT_EQ(c3_DressGhostModel(model, nullptr), 0);
    EXPECT_EQ(Slot(0), own);
    EXPECT_EQ(c3_DressGhostModel(nullptr, cursor), 0);
}

// The tint of a pass without a pixel shader is its texture factor; the
// model's own material, which every building of the model draws with, is
// never tinted.
TEST_F(C3GhostLookTest, TheTintIsTheCopysTextureFactor) {
    ASSERT_EQ(c3_DressGhostModel(model, cursor), 2);
    const uint32_t before = material_GetPassRenderState(own, 0, C3_MATERIAL_RS_TEXTURE_FACTOR);
    for (uint32_t tint : {0x7FFF7F7Fu, 0x7F7FFF7Fu}) {
        c3_TintGhostMaterial(Slot(0), tint);
        EXPECT_EQ(material_GetPassRenderState(Slot(0), 0, C3_MATERIAL_RS_TEXTURE_FACTOR), tint);
    }
    EXPECT_EQ(material_GetPassRenderState(own, 0, C3_MATERIAL_RS_TEXTURE_FACTOR), before);
    EXPECT_EQ(material_GetPassRenderState(cursor, 0, C3_MATERIAL_RS_TEXTURE_FACTOR), before);
    c3_TintGhostMaterial(nullptr, 0x7FFF7F7Fu);  // nothing to tint
}

// A renderer whose material library lacks the material: one level-1 report
// in the interface's words, and the start goes on without it.
TEST_F(C3GhostLookTest, AMissingMaterialIsReportedAndLeftOut) {
    testsupport::ReportCapture reports;
    EXPECT_EQ(c3_LoadBuildCursorMaterial(), 0);
    EXPECT_EQ(c3_GetBuildCursorMaterial(), nullptr);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].level, ERROR_LEVEL_ERROR);
    EXPECT_EQ(reports.Reports()[0].message, "Unable to load builder cursor material");
    EXPECT_EQ(reports.Reports()[0].caption, "C3 Error");
    c3_ReleaseBuildCursorMaterial();
}

}  // namespace
