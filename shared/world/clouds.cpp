// Cloud shadows and sky.
//
// The offset is taken from the tick count in integer steps before it becomes
// a float, so a long game scrolls as smoothly as a short one.
#include "shared/world/clouds.h"

#include <cstring>

#include "shared/render/d3d.h"
#include "shared/render/material.h"
#include "shared/render/texturemgr.h"

namespace {

struct CloudState {
    Material* cloud;
    Material* sky;
    int32_t time;
    float width, height;
    float matrix[16];  // row-major, diag(1 / width, 1 / height, 1, 1)
};
CloudState clouds;

void Identity(float m[16]) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

// Drops the material pointers without releasing them, so materials held from earlier use must go
// through clouds_Shutdown first.
void clouds_Init(void) {
    clouds.cloud = nullptr;
    clouds.sky = nullptr;
    clouds.time = 0;
    clouds_SetMapSize(1.0f, 1.0f);
}

void clouds_Shutdown(void) {
    if (clouds.sky) material_Release(clouds.sky);
    if (clouds.cloud) material_Release(clouds.cloud);
    clouds.sky = clouds.cloud = nullptr;
}

// Sizes of zero or below become 1 to keep the divisions valid. A width of 256 puts 1/256 in the
// matrix, taking world coordinate 128 to 0.5.
void clouds_SetMapSize(float width, float height) {
    clouds.width = width > 0.0f ? width : 1.0f;
    clouds.height = height > 0.0f ? height : 1.0f;
    Identity(clouds.matrix);
    clouds.matrix[0] = 1.0f / clouds.width;
    clouds.matrix[5] = 1.0f / clouds.height;
}

// Adds as unsigned so that a very long count wraps around instead of overflowing a signed integer.
void clouds_AdvanceTime(int ticks) { clouds.time = (int32_t)((uint32_t)clouds.time + (uint32_t)ticks); }
int32_t clouds_GetTime(void) { return clouds.time; }
void clouds_SetTime(int32_t ticks) { clouds.time = ticks; }

// Gives a scroll position from 0 up to just under 1, repeating every 8000 ticks within the period:
// t = 2000 gives 20000 * 0.0000125 = 0.25. The unsigned cast keeps the remainder from going
// negative.
float clouds_GetOffset(void) {
    uint32_t t = (uint32_t)clouds.time % (uint32_t)CLOUDS_PERIOD_TICKS;
    return (float)((t * 10u) % 80000u) * 0.0000125f;
}

int clouds_SetMaterial(Material* material) {
    // Setting the same material again must stop here, or the release below could drop the last
    // reference to the material about to be kept.
    if (material == clouds.cloud) return 0;
    int result = 0;
    if (clouds.cloud) result = material_Release(clouds.cloud);
    clouds.cloud = material;
    if (material) material->refs++;
    return result;
}

Material* clouds_GetMaterial(void) { return clouds.cloud; }

TmTexture* clouds_GetTexture(void) {
    if (!clouds.cloud) return nullptr;
    int pass = material_GetPass(clouds.cloud, 0);
    return material_GetStageTexture(clouds.cloud, pass, material_GetStage(clouds.cloud, pass, 0));
}

// Multiplies the cached inverse view by the map scale, so the view must be current in the state
// cache when this is called.
void clouds_GetTextureMatrix(float out[16]) {
    // Row-vector convention as the device's: camera space -> world -> map 0..1.
    const D3DMATRIX& inv = d3d_GetStateCache()->inverseView;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++) s += inv.m[r][k] * clouds.matrix[k * 4 + c];
            out[r * 4 + c] = s;
        }
}

// With shader support the offset and scale go into vertex shader constants; otherwise the texture
// matrix is set on the passes that exist. Returns -1 if the shader path finds no third stage in
// the first pass.
int clouds_ApplyToMaterial(Material* material) {
    if (!material) return 0;
    const DeviceLayerState* d = d3d_GetData();
    // Version tokens keep major.minor in the low word; 1.0 is 0x0100.
    bool shaders = (d->vertexShaderVersion & 0xFFFFu) >= 0x0100u && (d->pixelShaderVersion & 0xFFFFu) >= 0x0100u;
    if (shaders) {
        int pass = material_GetPass(material, 0);
        if (material_GetStage(material, pass, 2) < 0) return -1;
        float offset = clouds_GetOffset();
        // The offset fills both z and w, so the shadows drift diagonally; x and y stay 0.
        const float shift[4] = {0.0f, 0.0f, offset, offset};
        const float scale[4] = {0.0f, 0.0f, 1.0f / clouds.width, 1.0f / clouds.height};
        material_SetPassVSConstants(material, pass, CLOUDS_VS_OFFSET, shift, 1);
        return material_SetPassVSConstants(material, pass, CLOUDS_VS_SCALE, scale, 1) ? 1 : 0;
    }
    int pass0 = material_GetPass(material, 0), pass1 = material_GetPass(material, 1);
    if (pass0 < 0 && pass1 < 0) return 1;
    float m[16];
    clouds_GetTextureMatrix(m);
    bool ok = true;
    // The first pass takes the matrix on texture stage 1, the second pass on stage 0.
    if (pass0 >= 0) ok = material_SetPassTransform(material, pass0, MATERIAL_TEXTURE_TRANSFORM + 1, m);
    if (pass1 >= 0) ok = material_SetPassTransform(material, pass1, MATERIAL_TEXTURE_TRANSFORM, m);
    return ok ? 1 : 0;
}

void clouds_DrawSkyBox(const float centre[3]) {
    (void)centre;
    if (!clouds.sky) return;  // nothing sets a sky material; the game shows no sky box
}
