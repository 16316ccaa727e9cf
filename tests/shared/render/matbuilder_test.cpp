// Material descriptions and the object builder: the operations' preconditions,
// the accessors, and runtime materials built for one named method.
#include <cstring>

#include "render_fixture.h"
#include "shared/render/material.h"
#include "shared/render/matscript.h"
#include "support/counting_allocator.h"

namespace {

// Records material descriptions through a builder and turns one named method of them into a
// runtime material. The adding operations take no indices: each one lands in the method, pass and
// stage opened last, so the order of calls decides where a state goes, while the accessors take
// explicit indices. A fresh builder named "Water" serves each test, and Fill gives it the two
// methods that the read-back and build tests expect. Builder and built materials draw on the same
// counting allocator, so a test has to release its materials before TearDown looks for live
// blocks.
class MatBuilderTest : public rendertest::NullDevice {
protected:
    // The builder goes first because its own storage counts as live until it is destroyed.
    void TearDown() override {
        matscript_DestroyBuilder(builder);
        EXPECT_TRUE(counting.live.empty()) << "the builder freed everything it took";
        NullDevice::TearDown();
    }
    // A two-method description: a fixed-function geForce2 with one stage and a
    // vertex-shader geForce3 whose source names no file.
    void Fill() {
        ASSERT_TRUE(matscript_AddMethod(builder, "geForce2"));
        ASSERT_TRUE(matscript_SetMethodUserSlotCount(builder, 1));
        ASSERT_TRUE(matscript_AddPass(builder, "base"));
        ASSERT_TRUE(matscript_AddPassState(builder, 7, 1));
        // Index 1029 carries the pass priority, not a device state: the build test reads this 5
        // back with material_GetPassPriority.
        ASSERT_TRUE(matscript_AddPassState(builder, 1029, 5));
        ASSERT_TRUE(matscript_AddStage(builder));
        ASSERT_TRUE(matscript_AddStageState(builder, 0, 4));
        ASSERT_TRUE(matscript_SetStageTextureName(builder, "water.dds"));
        EXPECT_FALSE(matscript_SetPassFVF(builder, D3DFVF_XYZ | D3DFVF_TEX1));  // taken, answers false
        ASSERT_TRUE(matscript_AddMethod(builder, "geForce3"));
        ASSERT_TRUE(matscript_AddPass(builder, nullptr));
        ASSERT_TRUE(matscript_SetVertexShaderVersion(builder, 0xFFFE0101u));
        // The length is passed explicitly and covers the eight characters without the terminator.
        // The version has to be set before this, since a source is refused while it is 0.
        ASSERT_TRUE(matscript_SetVertexShaderSource(builder, "hlsl { }", 8));
        const float b[4] = {2, 2, 2, 2}, a[4] = {1, 1, 1, 1};
        ASSERT_TRUE(matscript_AddVSConstantF(builder, "B", b));
        // B is added before A so that the register order shows insertion order and not sorting by
        // name.
        ASSERT_TRUE(matscript_AddVSConstantF(builder, "A", a));
        EXPECT_FALSE(matscript_AddVSConstantB(builder, "zero", 0));
    }
    // Declared before the builder, whose initialiser takes its slots: members are initialised in
    // declaration order.
    CountingAllocator counting;
    MaterialBuilder* builder = matscript_CreateObjectBuilder("Water", &counting.slots);
};

TEST_F(MatBuilderTest, OperationsNeedAnOpenMethodPassAndStage) {
    ASSERT_NE(builder, nullptr);
    EXPECT_FALSE(matscript_AddPass(builder, "p"));
    EXPECT_FALSE(matscript_SetMethodUserSlotCount(builder, 1));
    EXPECT_FALSE(matscript_SetDescription(builder, "x", 0));
    ASSERT_TRUE(matscript_AddMethod(builder, "m"));
    EXPECT_FALSE(matscript_AddPassState(builder, 1, 1));
    ASSERT_TRUE(matscript_AddPass(builder, "p"));
    EXPECT_FALSE(matscript_AddStageState(builder, 0, 1));  // no stage yet
    EXPECT_FALSE(matscript_SetStageTextureName(builder, "t.dds"));
    EXPECT_FALSE(matscript_SetVertexShaderSource(builder, "x", 1));  // version 0
    EXPECT_FALSE(matscript_SetVertexShaderVersion(builder, 0));
    // The result is ignored because this setter answers false even when it stores the format; the
    // read-back below is what tells.
    matscript_SetPassFVF(builder, D3DFVF_XYZ);
    EXPECT_FALSE(matscript_SetVertexShaderVersion(builder, 0xFFFE0101u));  // after a format
    EXPECT_FALSE(matscript_SetPassFVF(builder, D3DFVF_XYZRHW));
    EXPECT_EQ(matscript_GetPassFVF(builder, 0, 0), (uint32_t)D3DFVF_XYZ);
    // Zero is accepted for the pixel shader, unlike the vertex-shader version above.
    EXPECT_TRUE(matscript_SetPixelShaderVersion(builder, 0));
    EXPECT_FALSE(matscript_SetPixelShaderSource(builder, nullptr, 3));
}

TEST_F(MatBuilderTest, AccessorsReadTheDescription) {
    Fill();
    ASSERT_TRUE(matscript_SetDescription(builder, "no terminator", 2));
    char buffer[4] = {};
    // Room for 1 is less than the 2 characters kept, so the call reports the length needed and
    // leaves the buffer's first byte at 0.
    EXPECT_EQ(matscript_CopyDescription(builder, buffer, 1), 2u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(matscript_CopyDescription(builder, buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "no");
    EXPECT_STREQ(matscript_GetName(builder), "Water");
    EXPECT_EQ(matscript_GetMethodCount(builder), 2);
    EXPECT_STREQ(matscript_GetMethodName(builder, 1), "geForce3");
    EXPECT_EQ(matscript_GetMethodUserSlotCount(builder, 0), 1u);
    EXPECT_EQ(matscript_GetPassStateCount(builder, 0, 0), 2);
    uint32_t index = 0, value = 0;
    // The fourth argument is the position in the pass, not the state index: position 1 holds the
    // pair 1029 and 5, and position 2 is past the end.
    ASSERT_TRUE(matscript_GetPassStateIndex(builder, 0, 0, 1, &index));
    ASSERT_TRUE(matscript_GetPassStateValue(builder, 0, 0, 1, &value));
    EXPECT_EQ(index, 1029u);
    EXPECT_EQ(value, 5u);
    EXPECT_FALSE(matscript_GetPassStateIndex(builder, 0, 0, 2, &index));
    EXPECT_STREQ(matscript_GetStageTextureName(builder, 0, 0, 0), "water.dds");
    EXPECT_EQ(matscript_GetStageIndex(builder, 0, 0, 1), -1);
    EXPECT_EQ(matscript_GetPassIndex(builder, 1, 1), -1);
    EXPECT_EQ(matscript_GetPassName(builder, 1, 0), nullptr);
    EXPECT_EQ(matscript_GetVSConstantCount(builder, 1, 0), 2);
    EXPECT_STREQ(matscript_GetVSConstantName(builder, 1, 0, 0), "B");
    EXPECT_EQ(matscript_GetVertexShaderSourceLength(builder, 1, 0), 8u);
    EXPECT_EQ(matscript_GetPassFVF(builder, 1, 0), 0u);
}

TEST_F(MatBuilderTest, BuildsTheNamedMethod) {
    Fill();
    BuildRequest request{nullptr, device, &counting.slots, "geForce2"};
    ASSERT_TRUE(matscript_BuildMaterial(builder, &request));
    Material* m = request.material;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(material_GetName(m), "Water_geForce2");
    EXPECT_EQ(material_GetUserSlotCount(m), 1u);
    EXPECT_EQ(material_GetPassRenderState(m, 0, 7), 1u);
    EXPECT_EQ(material_GetPassPriority(m, 0), 5);
    EXPECT_EQ(material_GetStageState(m, 0, 0, 0), 4u);
    EXPECT_STREQ(material_GetStageTextureName(m, 0, 0), "water.dds");
    EXPECT_TRUE(material_PassUsesFVF(m, 0));
    // Three position floats take 12 bytes and one texture coordinate pair 8, so the stride of 20
    // shows the format was stored.
    EXPECT_EQ(material_GetPassStreamStride(m, 0, 0), 20u);
    material_Release(m);

    // The shader method: the source has no object, so the pass keeps no vertex
    // shader, but the constants are registers 0 and 1 in the order added.
    request.method = "geForce3";
    ASSERT_TRUE(matscript_BuildMaterial(builder, &request));
    m = request.material;
    EXPECT_EQ(material_GetPassVertexShader(m, 0), 0u);
    ASSERT_EQ(material_GetPassVSConstantCount(m, 0), 2u);
    EXPECT_FLOAT_EQ(((const float*)material_GetPassVSConstants(m, 0))[0], 2.0f);
    // A register is four floats, so element 4 starts register 1, which is A.
    EXPECT_FLOAT_EQ(((const float*)material_GetPassVSConstants(m, 0))[4], 1.0f);
    material_Release(m);

    request.method = "GeForce2";  // letter case counts
    EXPECT_FALSE(matscript_BuildMaterial(builder, &request));
    // A failed build clears the field, which otherwise would still point at the material released
    // above.
    EXPECT_EQ(request.material, nullptr);

    matscript_ResetBuilder(builder);
    EXPECT_EQ(matscript_GetMethodCount(builder), 0);
    EXPECT_EQ(matscript_GetName(builder), nullptr);
    request.method = "geForce2";
    EXPECT_FALSE(matscript_BuildMaterial(builder, &request));
    EXPECT_FALSE(matscript_AddPass(builder, "p"));  // the reset closed the method
    EXPECT_FALSE(matscript_BuildMaterial(nullptr, &request));
}

}  // namespace
