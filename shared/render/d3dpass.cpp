// Applying material passes (see d3dpass.h).
//
// Fixed-format passes and shader passes share the device: fog's table states
// belong to the fixed pipeline, so a shader pass locks them (the shader fogs
// from c39) and a fixed pass frees them again; likewise the texture
// transforms of the first eight stages, which shaders do not read.
#include "shared/render/d3dpass.h"

#include <cstring>

#include "shared/render/d3d.h"
#include "shared/render/framereport.h"
#include "shared/render/light.h"
#include "shared/render/material.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"

namespace {
// d3d_ApplyMaterialPass locks or frees these five as one group, so a fixed-format fog pass does
// not find one of them still held by an earlier shader pass.
constexpr uint32_t kFogStates[] = {D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY,
                                   D3DRS_FOGVERTEXMODE};
// Both uses of textureTransformLocks test the stage against this bound before they index it, so
// keep that test first in the condition.
constexpr int kTransformStages = 8;
// Four blocks of six registers fill the 24 registers c66 to c89. Raising the count would write
// past that range.
constexpr int kPointLights = 4;
constexpr int kLightRegisters = 6;  // specular, ambient, diffuse, (unused), position or direction, attenuation

// Direct3D render states carry floats as raw 32-bit patterns, so 0x3F800000 comes back as 1.0f.
// Copying the bytes avoids both a numeric conversion and an aliasing cast.
float d3d_BitsToFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// Alpha is passed separately because the fourth float is not alpha in every array: the specular
// colour keeps its power there.
D3DCOLORVALUE d3d_Colour(const float* c, float alpha) { return D3DCOLORVALUE{c[0], c[1], c[2], alpha}; }

// One light's block of six registers: the colours scaled by the pass's, the
// light's direction or position in register `place` (3 or 4) and its
// attenuation in the last. The other of registers 3 and 4 is not written.
void d3d_UploadLightBlock(int first, const Light* light, const float* D, const float* S, const float* A,
                          const float* where, int place) {
    // Starting from zero leaves the fourth component of the ambient and diffuse registers at 0,
    // since the loop fills only three channels.
    float block[kLightRegisters][4];
    memset(block, 0, sizeof block);
    for (int c = 0; c < 3; c++) {
        block[0][c] = light->specular[c] * S[c];
        block[1][c] = light->ambient[c] * A[c];
        block[2][c] = light->diffuse[c] * D[c];
    }
    block[0][3] = S[3];  // the specular power
    // Four floats are copied from `where`, and four from the attenuation below, so both arrays
    // must have a readable fourth element.
    memcpy(block[place], where, sizeof block[place]);
    memcpy(block[5], light->attenuation, sizeof block[5]);
    // Two uploads step around the unused register. With place 3, registers 0 to 3 go first and
    // then register 5 alone; with place 4, registers 0 to 2 go first and then 4 and 5 together.
    d3d_SetVertexShaderConstants(first, block[0], place == 3 ? 4 : 3);
    d3d_SetVertexShaderConstants(first + (place == 3 ? 5 : 4), block[place == 3 ? 5 : 4], place == 3 ? 1 : 2);
}
// A stage's coordinate set and transform flags stay on the device until set
// again: a pass that generates coordinates (the models' cloud stage) would
// hand them to every later pass on that stage that names neither (the
// ground's splat alpha, the windows' bitmaps). Such a pass gets the plain
// ones the device starts with: the first set, untransformed.
void d3d_SetPlainCoordinates(uint32_t stage, const MatStatePair* states, uint32_t count) {
    // The state list is searched first so that a plain value is sent only for a state the pass
    // does not name. A pass that lists only a colour operation gets both defaults; one that lists
    // a coordinate set gets only the flags reset.
    bool namesSet = false, namesFlags = false;
    for (uint32_t s = 0; s < count; s++) {
        namesSet |= states[s].state == D3DTSS_TEXCOORDINDEX;
        namesFlags |= states[s].state == D3DTSS_TEXTURETRANSFORMFLAGS;
    }
    if (!namesSet) d3d_SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    // The flags are left alone on a stage whose lock has the bit of value 2 set, the same test
    // that guards the matrix upload in d3d_ApplyMaterialPass.
    if (!namesFlags && stage < (uint32_t)kTransformStages && !(d3d_GetStateCache()->textureTransformLocks[stage] & 2))
        d3d_SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}
}  // namespace

/*
==============
d3d_ApplyMaterialPass
==============
*/
bool d3d_ApplyMaterialPass(Material* material, int pass) {
    // A missing pass record ends the call here, before the pass is counted or any device state is
    // touched.
    if (pass == -1 || !material_GetPassRecord(material, pass)) return false;
    framereport_CountPass();
    bool fixedFormat = material_PassUsesFVF(material, pass);
    uint32_t pixelShader = material_GetPassPixelShader(material, pass);
    uint32_t vertexShader = material_GetPassVertexShader(material, pass);
    // True when this pass and the state now on the device differ in kind, one using a vertex
    // shader and the other a fixed format. It has to be worked out before d3d_SetVertexShader
    // below changes what d3d_IsFixedVertexFormat reports.
    bool shaderSwitch = (vertexShader != 0 && !fixedFormat) != !d3d_IsFixedVertexFormat();

    bool fog = material_GetPassRenderState(material, pass, MATERIAL_RSI_FOGENABLE) != 0;
    // The locks are settled before the pass's render states are sent, so that fog states in its
    // list meet the lock that suits this pass. A pass without fog leaves the locks as they are.
    if (fog)
        for (uint32_t state : kFogStates) d3d_LockRenderState(state, fixedFormat ? 0 : 1);

    const MatStatePair* states = material_GetPassStates(material, pass);
    uint32_t stateCount = material_GetPassStateCount(material, pass);
    for (uint32_t i = 0; i < stateCount; i++) d3d_SetRenderState(states[i].state, states[i].value);

    int stageCount = material_GetStageCount(material, pass);
    for (int i = 0; i < stageCount; i++) {
        // Transform locks change only when the kind of pass changes; between two passes of the
        // same kind they already stand as needed.
        if (shaderSwitch && i < kTransformStages) d3d_LockTextureTransform((uint32_t)i, fixedFormat ? 0 : 1);
        const MatStatePair* stage = material_GetStageStates(material, pass, i);
        uint32_t count = material_GetStageStateCount(material, pass, i);
        // The defaults go in before the pass's own stage states, which then have the last word.
        d3d_SetPlainCoordinates((uint32_t)i, stage, count);
        for (uint32_t s = 0; s < count; s++) d3d_SetTextureStageState((uint32_t)i, stage[s].state, stage[s].value);
        TmTexture* texture = material_GetStageTexture(material, pass, i);
        d3d_SetTexture((uint32_t)i, texture);
        // The texture handed out by material_GetStageTexture is released here, once it has been
        // bound, so the reference does not outlive the loop step.
        tmtexture_Release(texture);
        if (i < kTransformStages && !(d3d_GetStateCache()->textureTransformLocks[i] & 2)) {
            uint32_t flags = material_GetStageState(material, pass, i, MATERIAL_SSI_TEXTURETRANSFORMFLAGS);
            // The projected flag alone does not ask for a matrix; some other flag must be set too.
            // D3DTTFF_COUNT2 with D3DTTFF_PROJECTED is 2 + 256, which leaves 2 after the mask, so
            // the matrix is sent; D3DTTFF_PROJECTED alone leaves 0 and it is skipped.
            if (flags & ~(uint32_t)D3DTTFF_PROJECTED) {
                const float* m = material_GetPassTransform(material, pass, MATERIAL_TEXTURE_TRANSFORM + (uint32_t)i);
                D3DMATRIX transform;
                if (m) memcpy(&transform, m, sizeof transform);
                d3d_SetTextureTransform((uint32_t)i, m ? &transform : nullptr);
            }
        }
    }
    // The stage after the last one is switched off, which ends the texture cascade there. With two
    // stages, numbers 0 and 1 are in use and stage 2 is disabled, so stages left over from a
    // longer pass do not blend in.
    if (stageCount < D3D_CACHED_STAGES) {
        d3d_SetD3DTexture((uint32_t)stageCount, nullptr);
        d3d_SetTextureStageState((uint32_t)stageCount, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d_SetTextureStageState((uint32_t)stageCount, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }

    if (!fixedFormat) {
        if (vertexShader) {
            // With a vertex shader each stage must read the coordinate set of its own number. This
            // runs after the stage loop because it has to replace any other index set there.
            uint32_t textures = d3d_GetData()->caps.MaxSimultaneousTextures;
            for (uint32_t s = 0; s < textures && s < (uint32_t)D3D_CACHED_STAGES; s++)
                d3d_SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
            d3d_SetVertexShader(vertexShader, 0);
        }
        uint32_t constants = material_GetPassVSConstantCount(material, pass);
        const float* data = (const float*)material_GetPassVSConstants(material, pass);
        // The pass's array is counted from c0, but the registers below D3D_VSREG_PASS are not sent
        // from it. Each register is four floats, hence the offset of 4 * D3D_VSREG_PASS, and the
        // count shrinks by the same number of registers.
        if (data && constants > (uint32_t)D3D_VSREG_PASS)
            d3d_SetVertexShaderConstants(D3D_VSREG_PASS, data + 4 * D3D_VSREG_PASS, (int)constants - D3D_VSREG_PASS);
    } else if (vertexShader) {
        // In a fixed-format pass this value is a vertex format code, not a shader handle; the
        // second argument tells d3d_SetVertexShader which of the two it gets.
        d3d_SetVertexShader(vertexShader, 1);
    }

    if (pixelShader) {
        uint32_t constants = material_GetPassPSConstantCount(material, pass);
        const float* data = (const float*)material_GetPassPSConstants(material, pass);
        // A longer array is cut to D3D_PIXEL_CONSTANTS registers, so the upload never runs past
        // that limit.
        if (data && constants)
            d3d_SetPixelShaderConstants(
                0, data, constants > (uint32_t)D3D_PIXEL_CONSTANTS ? D3D_PIXEL_CONSTANTS : (int)constants);
        if (pixelShader != MATERIAL_NO_PIXEL_SHADER) d3d_SetPixelShader(pixelShader);
    } else if (!d3d_GetStateCache()->pixelShaderLock && !d3d_NoPixelShaderSet()) {
        d3d_SetPixelShader(0);
    }

    // This asks about the device after the vertex shader has been chosen, so it must stay below
    // that step. Start and end are stored as bit patterns in the pass and reach the shader as the
    // x and y of one register.
    if (fog && !d3d_IsFixedVertexFormat()) {
        const float range[4] = {d3d_BitsToFloat(material_GetPassRenderState(material, pass, MATERIAL_RSI_FOGSTART)),
                                d3d_BitsToFloat(material_GetPassRenderState(material, pass, MATERIAL_RSI_FOGEND)), 0.0f,
                                0.0f};
        d3d_SetVertexShaderConstants(D3D_VSREG_FOG, range, 1);
    }

    // Fixed-function lights are used only when the pass has neither a pixel shader nor a vertex
    // shader of its own. Each other lit pass gets its lights as vertex-shader constants.
    if (material_GetPassRenderState(material, pass, MATERIAL_RSI_LIGHTING)) {
        if (material_HasNoPixelShader(material, pass) && fixedFormat)
            d3d_SetMaterialAndLights(material, pass);
        else
            d3d_SetShaderLights(material, pass);
    }
    return true;
}

/*
==============
d3d_SetMaterialAndLights

The scene's lights take the device's light slots in scene order; an ambient
or disabled light leaves its slot off (the scene's ambient colour carries the
ambient lights).
==============
*/
void d3d_SetMaterialAndLights(Material* material, int pass) {
    // The scene obtained here is released at the end, so a new early return below this check would
    // have to release it too.
    Scene* scene = Scene_GetCurrent();
    if (!scene) return;
    IDirect3DDevice8* device = d3d_GetData()->device;
    const float* D = material_GetPassDiffuse(material, pass);
    const float* S = material_GetPassSpecular(material, pass);
    const float* A = material_GetPassAmbient(material, pass);
    const float* E = material_GetPassEmissive(material, pass);
    // The device material is replaced only when all four colours are present; otherwise the one
    // set before stays in force.
    if (device && D && S && A && E) {
        D3DMATERIAL8 m{};
        m.Diffuse = d3d_Colour(D, D[3]);
        m.Ambient = d3d_Colour(A, 0.0f);
        m.Specular = d3d_Colour(S, 0.0f);
        m.Emissive = d3d_Colour(E, 0.0f);
        // The specular power travels in the fourth float of the specular colour.
        m.Power = S[3];
        device->SetMaterial(&m);
    }
    d3d_SetRenderState(D3DRS_AMBIENT, Scene_GetAmbientColor(scene));
    int slots = (int)d3d_GetData()->caps.MaxActiveLights;
    int count = Scene_GetLightCount(scene);
    // With 8 device slots and 3 lights, slots 0 to 2 are handled in the loop and 3 to 7 are
    // switched off after it. With 10 lights the last two are dropped.
    int n = count < slots ? count : slots;
    for (int i = 0; i < n; i++) {
        Light* light = Scene_GetLight(scene, i);
        if (device && light && light->enabled && light->kind != LIGHT_AMBIENT) {
            D3DLIGHT8 out;
            d3d_FillD3DLight(light, &out);
            device->SetLight((uint32_t)i, &out);
            device->LightEnable((uint32_t)i, 1);
        } else if (device) {
            device->LightEnable((uint32_t)i, 0);
        }
        light_Release(light);
    }
    // Slots past the scene's lights may still be on from a scene with more of them, so they are
    // switched off explicitly.
    for (int i = n; device && i < slots; i++) device->LightEnable((uint32_t)i, 0);
    Scene_Release(scene);
}

/*
==============
d3d_SetShaderLights

c59 the ambient term, c60-c65 the first directional light, c66-c89 up to
four point lights; what no light fills is zero.
==============
*/
void d3d_SetShaderLights(Material* material, int pass) {
    Scene* scene = Scene_GetCurrent();
    if (!scene) return;
    static const float zero[4] = {0, 0, 0, 0};
    const float* D = material_GetPassDiffuse(material, pass);
    const float* S = material_GetPassSpecular(material, pass);
    const float* A = material_GetPassAmbient(material, pass);
    const float* E = material_GetPassEmissive(material, pass);
    // A missing colour counts as black, so its product with each light vanishes and the upload can
    // go on without further null checks.
    if (!D) D = zero;
    if (!S) S = zero;
    if (!A) A = zero;
    if (!E) E = zero;
    uint32_t ambient = Scene_GetAmbientColor(scene);
    const float scene3[3] = {(float)((ambient >> 16) & 255), (float)((ambient >> 8) & 255), (float)(ambient & 255)};
    float reg[4] = {0, 0, 0, 0};
    // The ambient colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    // For red 128, a pass ambient of 0.5 and an emissive of 0.1 the result is 128 / 255 * 0.5 +
    // 0.1, about 0.35. Nothing is clamped here.
    for (int c = 0; c < 3; c++) reg[c] = scene3[c] / 255.0f * A[c] + E[c];
    d3d_SetVertexShaderConstants(D3D_VSREG_AMBIENT, reg, 1);

    float block[kLightRegisters][4];
    memset(block, 0, sizeof block);
    // All six registers are cleared first: this wipes the light of an earlier pass when the scene
    // has none, and zeroes the register that d3d_UploadLightBlock skips.
    d3d_SetVertexShaderConstants(D3D_VSREG_DIRLIGHT, block[0], kLightRegisters);
    // Only the first directional light reaches the shader.
    if (Light* light = Scene_GetLightOfKind(scene, LIGHT_DIRECTIONAL, 0)) {
        d3d_UploadLightBlock(D3D_VSREG_DIRLIGHT, light, D, S, A, light->direction, 3);
        light_Release(light);
    }
    for (int k = 0; k < kPointLights; k++) {
        int first = D3D_VSREG_POINTLIGHTS + kLightRegisters * k;
        // Here k counts point lights only, not places in the scene's list. When there is no k-th
        // one, the still zeroed block from above blanks its registers.
        Light* light = Scene_GetLightOfKind(scene, LIGHT_POINT, k);
        if (light) {
            d3d_UploadLightBlock(first, light, D, S, A, light->position, 4);
            light_Release(light);
        } else {
            d3d_SetVertexShaderConstants(first, block[0], kLightRegisters);
        }
    }
    Scene_Release(scene);
}

// The structure is cleared first, then each field is copied whatever the kind of light, so spot
// values are passed on for a point light too.
void d3d_FillD3DLight(const Light* light, D3DLIGHT8* out) {
    memset(out, 0, sizeof *out);
    out->Type = d3d_LightKindToD3DType(light->kind);
    out->Diffuse = d3d_Colour(light->diffuse, 0.0f);
    out->Specular = d3d_Colour(light->specular, 0.0f);
    out->Ambient = d3d_Colour(light->ambient, 0.0f);
    out->Position = D3DVECTOR{light->position[0], light->position[1], light->position[2]};
    out->Direction = D3DVECTOR{light->direction[0], light->direction[1], light->direction[2]};
    out->Range = light->range;
    out->Falloff = light->falloff;
    out->Attenuation0 = light->attenuation[0];
    out->Attenuation1 = light->attenuation[1];
    out->Attenuation2 = light->attenuation[2];
    out->Theta = light->theta;
    out->Phi = light->phi;
}

// An ambient light has no device type and gives 0, which is not a valid Direct3D light type.
// d3d_SetMaterialAndLights therefore filters such lights out before it fills a slot.
uint32_t d3d_LightKindToD3DType(uint32_t kind) {
    switch (kind) {
    case LIGHT_POINT: return D3DLIGHT_POINT;
    case LIGHT_DIRECTIONAL: return D3DLIGHT_DIRECTIONAL;
    case LIGHT_SPOT: return D3DLIGHT_SPOT;
    default: return 0;
    }
}

// The inverse of d3d_LightKindToD3DType for the three kinds both know. Failure is -1 here but 0
// there, so the two results need different tests.
int d3d_D3DLightTypeToKind(uint32_t type) {
    switch (type) {
    case D3DLIGHT_POINT: return LIGHT_POINT;
    case D3DLIGHT_SPOT: return LIGHT_SPOT;
    case D3DLIGHT_DIRECTIONAL: return LIGHT_DIRECTIONAL;
    default: return -1;
    }
}

void d3d_SetTexture(uint32_t stage, const TmTexture* texture) {
    // A record whose Direct3D texture is null unbinds the stage just as a null record does, and
    // counts no bytes.
    IDirect3DBaseTexture8* bound = texture ? texture->texture : nullptr;
    // The byte size is signed, so it is tested before the cast; a negative one would otherwise
    // turn into a huge count.
    d3d_SetTextureWithBytes(stage, bound, bound && texture->byteSize > 0 ? (uint32_t)texture->byteSize : 0);
}
