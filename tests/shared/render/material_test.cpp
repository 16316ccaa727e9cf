// Runtime materials: render and stage states by index, the pseudo-states, the
// read cache, copies sharing shader cores, texture bindings and constant runs.
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "material_fixture.h"
#include "render_fixture.h"
#include "shared/core/dwlist.h"
#include "shared/render/material.h"
#include "shared/render/texturemgr.h"
#include "support/counting_allocator.h"

namespace {

using rendertest::Words;

using rendertest::Lists;

// Builds one runtime material on the null device and checks what its setters store, refuse and
// answer. Every test starts with a named material that has two user slots and one pass, "base", at
// index 0, and adds the stages, shaders or constants it needs. The state setters return the value
// they replace, so results are checked as well as later reads. The material's storage comes from
// the counting allocator; TearDown drops the last reference and then expects no live block. A test
// that releases the material itself has to null the member first, or it would be released twice.
class MaterialTest : public rendertest::NullDevice {
protected:
    // The base set-up runs first, as it provides the device the material is created on.
    void SetUp() override {
        NullDevice::SetUp();
        material = material_Create(device, 2, &counting.slots);
        ASSERT_NE(material, nullptr);
        ASSERT_TRUE(material_SetName(material, "Water_geForce2"));
        ASSERT_EQ(material_AddPass(material, "base"), 0);
    }
    void TearDown() override {
        if (material) {
            // A result of 0 means no reference to the material is left over from the test.
            EXPECT_EQ(material_Release(material), 0);
        }
        EXPECT_TRUE(counting.live.empty()) << "the material freed everything it took";
        NullDevice::TearDown();
    }
    CountingAllocator counting;
    Material* material = nullptr;
};

TEST_F(MaterialTest, RenderStatesByIndex) {
    // ALPHABLENDENABLE (index 7) twice, SRCBLEND (1), an unknown index and a pseudo-state.
    Lists states{{7, 1}, {1, 5}, {7, 0}, {500, 9}, {1029, 42}};
    ASSERT_TRUE(material_SetPassRenderStates(material, 0, states.a, states.b));
    // Five pairs go in and three are kept: both entries for index 7 and the one for index 1. Index
    // 500 is dropped, and 1029 goes to the priority.
    ASSERT_EQ(material_GetPassStateCount(material, 0), 3u);
    EXPECT_EQ(material_GetPassStates(material, 0)[0].state, (uint32_t)D3DRS_ALPHABLENDENABLE);
    EXPECT_EQ(material_GetPassRenderState(material, 0, 7), 0u);  // the later pair
    EXPECT_EQ(material_GetPassRenderState(material, 0, 1), 5u);
    EXPECT_EQ(material_GetPassPriority(material, 0), 42);
    EXPECT_EQ(material_GetPassRenderState(material, 0, 500), 0u);

    // A state the pass lacks is not added.
    EXPECT_EQ(material_SetPassRenderState(material, 0, 3, 2), 0u);
    EXPECT_EQ(material_GetPassStateCount(material, 0), 3u);
    EXPECT_EQ(material_GetPassRenderState(material, 0, 3), 0u);

    // Setting changes every pair; the cached read sees the new value.
    EXPECT_EQ(material_GetPassRenderState(material, 0, 7), 0u);
    // The answer is the old value, 0 from the later pair. The read just before fills the cache, so
    // a setter that left the cache alone would make the next read return a stale 0.
    EXPECT_EQ(material_SetPassRenderState(material, 0, 7, 1), 0u);
    EXPECT_EQ(material_GetPassRenderState(material, 0, 7), 1u);
    EXPECT_EQ(material_GetPassStates(material, 0)[0].value, 1u);

    // Pseudo-states: ambient and emissive drop the alpha; diffuse keeps it.
    EXPECT_EQ(material_SetPassRenderState(material, 0, MATERIAL_RS_AMBIENT, 0x7F102030u), 0u);
    EXPECT_EQ(material_GetPassRenderState(material, 0, MATERIAL_RS_AMBIENT), 0x00102030u);
    material_SetPassRenderState(material, 0, MATERIAL_RS_DIFFUSE, 0x80FF0001u);
    EXPECT_EQ(material_GetPassRenderState(material, 0, MATERIAL_RS_DIFFUSE), 0x80FF0001u);
    // The colour is packed as alpha, red, green, blue: 80, FF, 00, 01. Element 1 is green, hence
    // 0.
    EXPECT_FLOAT_EQ(material_GetPassDiffuse(material, 0)[1], 0.0f);
    // Returns the 42 that the list stored under index 1029.
    EXPECT_EQ(material_SetPassRenderState(material, 0, MATERIAL_RS_PRIORITY, 7), 42u);
    EXPECT_EQ(material_SetPassRenderState(material, 0, 2000, 7), 0u);

    // Invalid passes and a null material answer 0 and do nothing.
    EXPECT_EQ(material_GetPassRenderState(material, 1, 7), 0u);
    EXPECT_EQ(material_GetPassRenderState(nullptr, 0, 7), 0u);
    EXPECT_EQ(material_GetPass(material, 1), -1);
    // Five indices against one value: lists of different lengths are refused. The temporary lives
    // until the end of the full expression, so its list is still valid during the call.
    EXPECT_FALSE(material_SetPassRenderStates(material, 0, states.a, Lists{{1, 1}}.b));
}

TEST_F(MaterialTest, StagesAndStageStates) {
    ASSERT_EQ(material_AddStage(material, 0), 0);
    Lists states{{0, 4}, {17, 2}, {0, 5}, {27, 1}};  // index 27 is beyond the table
    ASSERT_TRUE(material_SetStageStates(material, 0, 0, states.a, states.b));
    // The pair for index 27 is dropped and both pairs for index 0 are kept, which leaves three; a
    // read of index 0 gives the later value, 5.
    EXPECT_EQ(material_GetStageStateCount(material, 0, 0), 3u);
    EXPECT_EQ(material_GetStageState(material, 0, 0, 0), 5u);
    EXPECT_EQ(material_GetStageStates(material, 0, 0)[1].state, (uint32_t)D3DTSS_MAGFILTER);
    EXPECT_EQ(material_SetStageState(material, 0, 0, 0, 7), 5u);
    EXPECT_EQ(material_GetStageState(material, 0, 0, 0), 7u);
    EXPECT_EQ(material_SetStageState(material, 0, 0, 13, 1), 0u);  // absent: not added
    EXPECT_EQ(material_GetStageStateCount(material, 0, 0), 3u);
    EXPECT_EQ(material_GetStage(material, 0, 1), -1);
    EXPECT_TRUE(material_SetStageTextureName(material, 0, 0, "a_long_texture_name.dds"));
    // A shorter name over a longer one must leave nothing of the old tail behind.
    EXPECT_TRUE(material_SetStageTextureName(material, 0, 0, "short.dds"));
    EXPECT_STREQ(material_GetStageTextureName(material, 0, 0), "short.dds");
}

TEST_F(MaterialTest, StageTexturesHoldReferences) {
    ASSERT_EQ(texturemgr_Init(nullptr), 1);
    ASSERT_EQ(material_AddStage(material, 0), 0);
    IDirect3DTexture8* t = d3d_CreateFilledTexture(4, 4, 15, 1, 2, 3);
    TmTexture* record = tmtexture_CreateFromD3DTexture("grass.dds", t);
    t->Release();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(material_SetStageTexture(material, 0, 0, record));
    EXPECT_FALSE(material_SetStageTexture(material, 0, 0, record));  // the same again
    // One reference belongs to the test and one to the stage; setting the same texture again adds
    // none.
    EXPECT_EQ(record->refs, 2);
    EXPECT_STREQ(material_GetStageTextureName(material, 0, 0), "grass.dds");
    TmTexture* got = material_GetStageTexture(material, 0, 0);
    EXPECT_EQ(got, record);
    // The getter hands out a reference of its own, so the caller has to release it; the count is
    // back at 2 before the copy is made.
    tmtexture_Release(got);

    Material* copy = material_Copy(material, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(record->refs, 3);
    material_ReleaseTextures(copy);
    // Only the copy's binding is dropped; the original's stage still holds its reference.
    EXPECT_EQ(record->refs, 2);
    material_CopyStageTextures(copy, material, 0);
    EXPECT_EQ(record->refs, 3);
    EXPECT_EQ(material_Release(copy), 0);
    EXPECT_FALSE(material_SetStageTexture(material, 0, 0, nullptr));
    EXPECT_STREQ(material_GetStageTextureName(material, 0, 0), "grass.dds");  // the name stays
    // Releasing the copy took the count from 3 to 2 and unbinding the stage took it to 1, although
    // that call answered false, so this release reaches 0. The stage has to be empty before the
    // texture manager shuts down, because the material itself lives on until TearDown.
    EXPECT_EQ(tmtexture_Release(record), 0);
    texturemgr_Shutdown();
}

TEST_F(MaterialTest, CopiesShareShaderCores) {
    mkdir("vs", 0700);
    // The smallest object file: a version word and the end token, with no instructions between
    // them.
    ASSERT_TRUE(rendertest::WriteBytes("vs/a.vso", Words({0xFFFE0101u, 0x0000FFFFu})));
    // The path is written with a backslash while the file was created with a forward slash, so
    // loading depends on the separator being converted.
    const std::string source = "vsobj {\r\nvs\\a.vso\r\n}\r\nvertexdesc { Stream0; v0=float3; }";
    ASSERT_TRUE(material_SetPassVertexShader(material, 0, source.data(), (int)source.size()));
    EXPECT_FALSE(material_SetPassFVF(material, 0, D3DFVF_XYZ));  // a shader pass keeps its shader
    EXPECT_FALSE(material_PassUsesFVF(material, 0));
    ASSERT_EQ(material_AddPass(material, "fixed"), 1);
    ASSERT_TRUE(material_SetPassFVF(material, 1, D3DFVF_XYZ | D3DFVF_TEX1));
    EXPECT_TRUE(material_PassUsesFVF(material, 1));
    EXPECT_EQ(material_GetPassStreamStride(material, 1, 0), 20u);
    // The exclusion works both ways: a pass with a vertex format refuses a shader. Its vertex
    // shader value stays the format itself, as the next check shows.
    EXPECT_FALSE(material_SetPassVertexShader(material, 1, source.data(), (int)source.size()));
    EXPECT_EQ(material_GetPassVertexShader(material, 1), (uint32_t)(D3DFVF_XYZ | D3DFVF_TEX1));
    material_SetUserSlot(material, 1, 99);
    material_SetPassDisabled(material, 1, true);

    // Read before the copy so that it can be compared once the original is gone.
    uint32_t handle = material_GetPassVertexShader(material, 0);
    Material* copy = material_Copy(material, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(material_GetName(copy), "Water_geForce2");
    EXPECT_EQ(material_GetUserSlot(copy, 1), 99);
    EXPECT_TRUE(material_IsPassEnabled(copy, 1));  // flags are not copied
    // The same pointer, not an equal shader: the copy adds an owner to the core instead of loading
    // it again.
    EXPECT_EQ(material_GetPassRecord(copy, 0)->vertexShader, material_GetPassRecord(material, 0)->vertexShader);
    EXPECT_EQ(material_Release(material), 0);
    // Keeps TearDown from releasing the material a second time.
    material = nullptr;
    EXPECT_EQ(material_GetPassVertexShader(copy, 0), handle);
    EXPECT_EQ(device->SetVertexShader(handle), D3D_OK) << "the shared device shader still exists";
    // TearDown knows only the member, so the copy has to be released here for the allocator check
    // to pass.
    EXPECT_EQ(material_Release(copy), 0);

    Material* unnamed = material_Create(device, 0, &counting.slots);
    // A material without a name cannot be copied.
    EXPECT_EQ(material_Copy(unnamed, nullptr), nullptr);
    material_Release(unnamed);
}

TEST_F(MaterialTest, PixelShaderWithoutSource) {
    EXPECT_TRUE(material_HasNoPixelShader(material, 0));
    EXPECT_FALSE(material_SetPassPixelShader(material, 0, "", 0));
    // The failed call still leaves a mark: the pass no longer counts as having no pixel shader,
    // although its handle reads as none.
    EXPECT_FALSE(material_HasNoPixelShader(material, 0));
    EXPECT_EQ(material_GetPassPixelShader(material, 0), MATERIAL_NO_PIXEL_SHADER);
}

TEST_F(MaterialTest, ConstantRegisterRuns) {
    std::vector<std::array<float, 4>> values(8);
    DWList* list = dwlist_Create(8, &allocator_Default);
    // The list holds pointers into the vector, which is sized beforehand so that they stay valid.
    // Register i gets i as its first component.
    for (size_t i = 0; i < values.size(); i++) {
        values[i] = {(float)i, 0, 0, 1};
        dwlist_Add(list, values[i].data());
    }
    ASSERT_TRUE(material_SetPassVSConstantList(material, 0, list));
    ASSERT_TRUE(material_SetPassPSConstantList(material, 0, list));
    dwlist_Destroy(list);
    ASSERT_EQ(material_GetPassVSConstantCount(material, 0), 8u);
    const auto* regs = (const float*)material_GetPassVSConstants(material, 0);
    // Registers are 16 bytes each and start on a 16-byte boundary.
    EXPECT_EQ((uintptr_t)regs % 16, 0u);
    EXPECT_FLOAT_EQ(regs[5 * 4], 5.0f);

    float run[4 * 4] = {};
    for (float& f : run) f = 9.0f;
    // There are eight registers, so a run has to end at 8 or before: 6 + 4 ends at 10 and is
    // refused, 6 + 2 just fits. In the last case the 32-bit sum wraps round to 1, so comparing the
    // plain sum with 8 would let it through.
    struct Case {
        uint32_t first, count;
        bool vs, ps;
    } cases[] = {
        {6, 4, false, false},  // past register 8
        {6, 2, true, true},
        {8, 0, true, false},  // pixel-shader writers refuse an empty run
        {0xFFFFFFFFu, 2, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(material_SetPassVSConstants(material, 0, c.first, run, c.count), c.vs) << c.first << "+" << c.count;
        EXPECT_EQ(material_SetPassPSConstants(material, 0, c.first, run, c.count), c.ps) << c.first << "+" << c.count;
    }
    // The pointer was taken before the writes, so they change the registers in place. The accepted
    // run covers 6 and 7 and leaves 5 alone.
    EXPECT_FLOAT_EQ(regs[5 * 4], 5.0f);
    EXPECT_FLOAT_EQ(regs[7 * 4], 9.0f);
    EXPECT_EQ(material_GetPassVSBoolConstants(material, 0), nullptr);
}

TEST_F(MaterialTest, TransformsAndUserSlots) {
    float m[16];
    for (int i = 0; i < 16; i++) m[i] = (float)i;
    EXPECT_EQ(material_GetPassTransform(material, 0, MATERIAL_TEXTURE_TRANSFORM), nullptr);
    ASSERT_TRUE(material_SetPassTransform(material, 0, MATERIAL_TEXTURE_TRANSFORM, m));
    m[3] = 100;
    // A second set replaces the stored matrix, so the read below finds the 100 and not the first
    // call's 3.
    ASSERT_TRUE(material_SetPassTransform(material, 0, MATERIAL_TEXTURE_TRANSFORM, m));
    const float* got = material_GetPassTransform(material, 0, MATERIAL_TEXTURE_TRANSFORM);
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(got[3], 100.0f);
    int32_t slots[3] = {4, 5, 6};
    // Three values are offered to the two slots made in SetUp; the extra one is dropped and the
    // answer is the number stored.
    EXPECT_EQ(material_SetUserSlots(material, slots, 3), 2u);
    EXPECT_EQ(material_GetUserSlot(material, 1), 5);
    EXPECT_EQ(material_GetUserSlot(material, 2), 0);
    EXPECT_EQ(material_FindPass(material, "base"), 0);
    EXPECT_EQ(material_FindPass(material, "Base"), -1);
}

}  // namespace
