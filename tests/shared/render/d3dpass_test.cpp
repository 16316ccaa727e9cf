// Applying material passes on the null device: what a repeated pass sends,
// the stage after the last one, and the light constants of shader passes.
#include <gtest/gtest.h>

#include <vector>

#include "material_fixture.h"
#include "render_fixture.h"
#include "shared/core/allocator.h"
#include "shared/core/dwlist.h"
#include "shared/render/d3dpass.h"
#include "shared/render/lightmgr.h"
#include "shared/render/material.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"

namespace {

constexpr uint32_t kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

using rendertest::Lists;

// A test starts with a scene pushed and a material whose one pass, number 0, has no vertex format
// or states yet; the test fills it in and applies it to the null device, then reads back what the
// device holds.
class PassTest : public rendertest::NullDevice {
protected:
    // The base class goes first because the managers and the material are built on its device.
    void SetUp() override {
        NullDevice::SetUp();
        ASSERT_EQ(texturemgr_Init(nullptr), 1);
        ASSERT_TRUE(lightmgr_Init(device));
        ASSERT_TRUE(Scene_Init());
        scene = Scene_Create("lit");
        Scene_Push(scene);
        material = material_Create(device, 0, &allocator_Default);
        ASSERT_NE(material, nullptr);
        ASSERT_EQ(material_AddPass(material, "base"), 0);
    }
    // This undoes SetUp in reverse: the material and the scene give up their textures and lights
    // before the managers shut down, and the device goes last.
    void TearDown() override {
        material_Release(material);
        Scene_Release(scene);
        Scene_Shutdown();
        lightmgr_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    // A stage with a texture of its own, modulating it with the lit colour.
    void AddTexturedStage(int pass) {
        int stage = material_AddStage(material, pass);
        ASSERT_GE(stage, 0);
        Lists states{{0, D3DTOP_MODULATE}};
        ASSERT_TRUE(material_SetStageStates(material, pass, stage, states.a, states.b));
        IDirect3DTexture8* t = d3d_CreateFilledTexture(4, 4, 15, 1, 2, 3);
        // The first stage's texture is called grass.dds and a later one's detail.dds, so a pass
        // with two stages has two records of different names.
        TmTexture* record = tmtexture_CreateFromD3DTexture(stage ? "detail.dds" : "grass.dds", t);
        // The test gives up its own reference at once. From here the texture lives through the
        // record, and after the record's release below through the stage.
        t->Release();
        ASSERT_TRUE(material_SetStageTexture(material, pass, stage, record));
        tmtexture_Release(record);
    }
    // The returned pointer is borrowed: the creating reference is dropped here, so the light stays
    // valid only while the scene holds it. Tests use the pointer to edit the light after it was
    // added and before the pass is applied.
    Light* AddLight(uint32_t kind) {
        Light* light = lightmgr_CreateLight(kind, lightmgr_GetNextLightID());
        Scene_AddLight(scene, light);
        light_Release(light);
        return light;
    }
    // Reads one constant register, four floats, back from the device.
    std::vector<float> Register(int reg) {
        std::vector<float> v(4);
        device->GetVertexShaderConstant((uint32_t)reg, v.data(), 1);
        return v;
    }
    Scene* scene = nullptr;
    Material* material = nullptr;
};

// The first apply brings the device and the cache into step. The second uses the same unchanged
// pass, so what the device holds afterwards tells which calls were repeated.
TEST_F(PassTest, TheSecondIdenticalPassSendsOnlyTexturesAndLights) {
    material_SetPassFVF(material, 0, kLitFVF);
    Lists states{{MATERIAL_RSI_LIGHTING, 1}, {3, 2}};  // and any plain state
    ASSERT_TRUE(material_SetPassRenderStates(material, 0, states.a, states.b));
    AddTexturedStage(0);
    // The green of 0.5 is a mark: it is looked for in the device's light after the second apply.
    AddLight(LIGHT_DIRECTIONAL)->diffuse[1] = 0.5f;
    ASSERT_TRUE(d3d_ApplyMaterialPass(material, 0));
    IDirect3DBaseTexture8* bound = nullptr;
    device->GetTexture(0, &bound);
    ASSERT_NE(bound, nullptr);
    // GetTexture adds a reference to what it returns, so each successful read needs its own
    // Release.
    bound->Release();

    // Change the device behind the cache: whatever the second apply sends shows.
    ASSERT_EQ(material_GetPassStateCount(material, 0), 2u);
    // The device's number for the plain state is taken from the pass, since the 3 given above is
    // an index of the material's own. The count of two checked before makes entry 1 valid.
    uint32_t plain = material_GetPassStates(material, 0)[1].state;
    // The pass sets this state to 2, so 12345 can survive only if the state is not sent again.
    device->SetRenderState(plain, 12345);
    // ADD differs both from the MODULATE of stage 0 and from the DISABLE that belongs on stage 1,
    // so a resend on either stage would show.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTexture(0, nullptr);
    D3DLIGHT8 poked{};
    // The scene's light is directional, so a point light left in slot 0 would mean the lights were
    // not loaded again.
    poked.Type = D3DLIGHT_POINT;
    device->SetLight(0, &poked);
    ASSERT_TRUE(d3d_ApplyMaterialPass(material, 0));

    uint32_t value = 0;
    device->GetRenderState(plain, &value);
    EXPECT_EQ(value, 12345u) << "render states were not sent again";
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, (uint32_t)D3DTOP_ADD) << "stage states were not sent again";
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, (uint32_t)D3DTOP_ADD) << "the disabled stage was not sent again";
    device->GetTexture(0, &bound);
    EXPECT_NE(bound, nullptr) << "the texture is bound every time";
    if (bound) bound->Release();
    D3DLIGHT8 light{};
    ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(light.Type, (uint32_t)D3DLIGHT_DIRECTIONAL) << "the lights are loaded every time";
    EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
    int32_t on = 0;
    device->GetLightEnable(0, &on);
    EXPECT_NE(on, 0);
    EXPECT_FALSE(d3d_ApplyMaterialPass(material, -1));
}

TEST_F(PassTest, TheStageAfterTheLastIsDisabledAndUnbound) {
    material_SetPassFVF(material, 0, kLitFVF);
    AddTexturedStage(0);
    AddTexturedStage(0);
    // This texture is bound straight on the device, past the material, on stage 2: the first one
    // after the material's stages 0 and 1.
    IDirect3DTexture8* stray = d3d_CreateFilledTexture(4, 4, 15, 9, 9, 9);
    device->SetTexture(2, stray);
    ASSERT_TRUE(d3d_ApplyMaterialPass(material, 0));
    uint32_t colour = 0, alpha = 0;
    device->GetTextureStageState(2, D3DTSS_COLOROP, &colour);
    device->GetTextureStageState(2, D3DTSS_ALPHAOP, &alpha);
    EXPECT_EQ(colour, (uint32_t)D3DTOP_DISABLE);
    EXPECT_EQ(alpha, (uint32_t)D3DTOP_DISABLE);
    // Starting from stray makes the check strict: the pointer is null afterwards only if
    // GetTexture wrote null.
    IDirect3DBaseTexture8* bound = stray;
    device->GetTexture(2, &bound);
    EXPECT_EQ(bound, nullptr);
    device->GetTexture(1, &bound);
    EXPECT_NE(bound, nullptr) << "the second stage has its own texture";
    if (bound) bound->Release();
    stray->Release();
}

// A pass that generates a stage's coordinates from the position through a
// transform (the models' cloud stage) must not hand them on: a later pass
// on that stage gets the first set untransformed unless it names its own,
// else a window's bitmap or the ground's splat alpha reads one texel.
TEST_F(PassTest, AStagesGeneratedCoordinatesDoNotOutliveTheirPass) {
    // Both are indices into the material's own list of stage states. The device shows them as
    // D3DTSS_TEXCOORDINDEX and D3DTSS_TEXTURETRANSFORMFLAGS below.
    constexpr int kSetIndex = 12, kFlagsIndex = MATERIAL_SSI_TEXTURETRANSFORMFLAGS;
    Material* cloudy = material_Create(device, 0, &allocator_Default);
    ASSERT_NE(cloudy, nullptr);
    ASSERT_EQ(material_AddPass(cloudy, "base"), 0);
    material_SetPassFVF(cloudy, 0, kLitFVF);
    // Two stages are needed because the states under test sit on stage 1.
    for (int i = 0; i < 2; i++) ASSERT_GE(material_AddStage(cloudy, 0), 0);
    Lists generated{{0, D3DTOP_MODULATE}, {kSetIndex, D3DTSS_TCI_CAMERASPACEPOSITION | 1}, {kFlagsIndex, 2}};
    ASSERT_TRUE(material_SetStageStates(cloudy, 0, 1, generated.a, generated.b));

    struct Case {
        const char* what;
        int setNamed;    // the later pass's own set on the stage, -1: none named
        int flagsNamed;  // its own transform flags, -1: none named
        // What the device must hold on stage 1 once the later pass is applied.
        uint32_t set, flags;
    } const cases[] = {
        {"names neither", -1, -1, 0, D3DTTFF_DISABLE},
        {"names its set", 1, -1, 1, D3DTTFF_DISABLE},
        {"names both", 1, 2, 1, 2},
    };
    material_SetPassFVF(material, 0, kLitFVF);
    AddTexturedStage(0);
    AddTexturedStage(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three lists are built for each case, and a -1 becomes 0xFFFFFFFF in the lists that
        // do not fit it. The choice below never picks such a list: with set 1 and flags -1 it
        // takes ownSet, which has no flags entry.
        Lists plain{{0, D3DTOP_MODULATE}}, ownSet{{0, D3DTOP_MODULATE}, {kSetIndex, (uint32_t)c.setNamed}},
            both{{0, D3DTOP_MODULATE}, {kSetIndex, (uint32_t)c.setNamed}, {kFlagsIndex, (uint32_t)c.flagsNamed}};
        const Lists& later = c.setNamed < 0 ? plain : c.flagsNamed < 0 ? ownSet : both;
        ASSERT_TRUE(material_SetStageStates(material, 0, 1, later.a, later.b));
        // The generating pass is applied anew for each case, so each starts from generated
        // coordinates and not from what the previous case left.
        ASSERT_TRUE(d3d_ApplyMaterialPass(cloudy, 0));
        uint32_t set = 0, flags = 0;
        device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &set);
        device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
        EXPECT_EQ(set, (uint32_t)(D3DTSS_TCI_CAMERASPACEPOSITION | 1)) << "the generating pass";
        EXPECT_EQ(flags, 2u);
        ASSERT_TRUE(d3d_ApplyMaterialPass(material, 0));
        device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &set);
        device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
        EXPECT_EQ(set, c.set);
        EXPECT_EQ(flags, c.flags);
    }
    material_Release(cloudy);
}

TEST_F(PassTest, ShaderLightsLoadFourPointLightsAndZeroWhatIsMissing) {
    d3d_OverrideShaderSupport(0xFFFE0101u, 0xFFFF0101u, 96);
    // The three colour channels differ, so a swapped channel would show in the registers.
    material_SetPassDiffuse(material, 0, 1.0f, 0.5f, 0.25f, 1.0f);
    material_SetPassSpecular(material, 0, 1.0f, 1.0f, 1.0f, 8.0f);
    material_SetPassAmbient(material, 0, 0.5f, 0.5f, 0.5f, 1.0f);
    material_SetPassEmissive(material, 0, 0.1f, 0.0f, 0.0f, 0.0f);

    // No lights: every light register is zero.
    std::vector<float> sevens(4 * 32, 7.0f);
    // Registers 59 to 90 start at 7, so a zero read below must have been written. Register 90 lies
    // past the last light's block and must still hold its 7 at the end.
    d3d_SetVertexShaderConstants(59, sevens.data(), 32);
    d3d_SetShaderLights(material, 0);
    // Register 59 is left out because it takes the material's emissive colour as well as the
    // ambient light.
    for (int r = 60; r <= 89; r++) EXPECT_EQ(Register(r), std::vector<float>(4, 0.0f)) << r;

    AddLight(LIGHT_AMBIENT);  // half grey: 127 per channel
    Light* sun = AddLight(LIGHT_DIRECTIONAL);
    sun->direction[0] = 0.25f;
    Light* points[5];
    for (int k = 0; k < 5; k++) {
        points[k] = AddLight(LIGHT_POINT);
        // The positions 1 to 5 tell the lights apart, which shows that they are loaded in the
        // order they were added.
        points[k]->position[0] = (float)(k + 1);
        points[k]->diffuse[1] = 1.0f;
        points[k]->attenuation[2] = 0.5f;
    }
    d3d_SetShaderLights(material, 0);
    std::vector<float> c59 = Register(59);
    // Red is 127 / 255 x 0.5 + 0.1, about 0.349. The emissive colour has red only, so green stays
    // at about 0.249.
    EXPECT_NEAR(c59[0], 127.0f / 255.0f * 0.5f + 0.1f, 1e-6f);
    EXPECT_NEAR(c59[1], 127.0f / 255.0f * 0.5f, 1e-6f);
    for (int k = 0; k < 4; k++) {
        // Each point light takes six registers: the blocks start at 66, 72, 78 and 84, and the
        // last one ends at 89.
        int first = 66 + 6 * k;
        EXPECT_EQ(Register(first), (std::vector<float>{1, 0, 0, 8})) << "specular and the power, light " << k;
        // The light's colour times the pass's diffuse: green is 1 x 0.5. Blue is 0 although the
        // pass has 0.25, so the light itself brings no blue.
        EXPECT_EQ(Register(first + 2), (std::vector<float>{1, 0.5f, 0, 0})) << "diffuse, light " << k;
        EXPECT_EQ(Register(first + 4)[0], (float)(k + 1)) << "position, light " << k;
        EXPECT_EQ(Register(first + 5), (std::vector<float>{0, 1, 0.5f, 0})) << "attenuation, light " << k;
    }
    EXPECT_EQ(Register(63)[0], 0.25f) << "the direction";
    // The fourth component is 0 although the pass's diffuse alpha is 1.
    EXPECT_EQ(Register(62), (std::vector<float>{1, 0.5f, 0.25f, 0})) << "the directional diffuse";
    EXPECT_EQ(Register(90)[0], 7.0f) << "the fifth point light goes nowhere";
}

TEST_F(PassTest, LightKindsAndDeviceTypesMapBothWays) {
    for (uint32_t kind : {LIGHT_POINT, LIGHT_DIRECTIONAL, LIGHT_SPOT})
        EXPECT_EQ(d3d_D3DLightTypeToKind(d3d_LightKindToD3DType(kind)), (int)kind);
    // Direct3D's light types are 1 to 3, so 7 has no kind.
    EXPECT_EQ(d3d_D3DLightTypeToKind(7), -1);
    Light spot;
    light_Init(LIGHT_SPOT, &spot);
    spot.theta = 0.25f;
    spot.phi = 0.5f;
    spot.range = 9.0f;
    // The structure is left uninitialised on purpose of the checks: each field read below has to
    // come from the fill.
    D3DLIGHT8 out;
    d3d_FillD3DLight(&spot, &out);
    EXPECT_EQ(out.Type, (uint32_t)D3DLIGHT_SPOT);
    EXPECT_EQ(out.Diffuse.r, 1.0f);
    EXPECT_EQ(out.Diffuse.a, 0.0f);
    EXPECT_EQ(out.Attenuation1, 1.0f);
    EXPECT_EQ(out.Range, 9.0f);
    EXPECT_EQ(out.Phi, 0.5f);
}

}  // namespace
