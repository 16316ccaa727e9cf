// River strips on screen: each visible strip as one ribbon across its five
// rows (left edge, inner left, centre, inner right, right edge), drawn over
// the water. The outer edges fade to nothing so the ribbon melts into the
// bank; the inner rows carry the full colour.
#include <cstring>

#include "shared/core/error.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dpass.h"
#include "shared/render/d3dstate.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/world/strips.h"
#include "shared/world/water.h"

namespace {

constexpr int kColumns = 5;

struct StripVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(StripVertex) == 24);

struct StripDraw {
    Material* material;
    int32_t hidden;
    StripVertex vertices[STRIP_ROW_POINTS * kColumns];
    uint16_t indices[(STRIP_ROW_POINTS - 1) * (kColumns - 1) * 6];
};
StripDraw sd;

// A little above the rows, so the ribbon wins the depth test over the water
// surface it lies on.
constexpr float kLift = 0.05f;

}  // namespace

void strip_LoadMaterial(void) {
    if (sd.material) return;
    sd.material = materiallist_LoadMaterial(WATER_MATERIALS, "RiverStrip", "Auto");
    if (!sd.material) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Water Error", "Unable to load RiverStrip material");
        return;
    }
    material_LoadTextures(sd.material);
}

void strip_FreeMaterial(void) {
    if (sd.material) material_Release(sd.material);
    sd.material = nullptr;
}

void strip_SetHidden(int hidden) { sd.hidden = hidden != 0; }
int strip_GetHidden(void) { return sd.hidden; }

int strip_Render(void) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (sd.hidden || !device || !sd.material) return 0;
    int pass = material_GetPass(sd.material, 0);
    if (pass < 0) return 0;
    d3d_SetWorldTransform(nullptr);
    int drawn = 0;
    for (int s = 0; s < STRIP_MAX; s++) {
        const Strip* strip = strip_Get(s);
        if (!(strip->flags & STRIP_IN_USE) || !(strip->flags & STRIP_VISIBLE) || !strip->centre) continue;
        int n = strip->pointCount;
        if (n < 2) continue;
        const float* rows[kColumns] = {strip->left, strip->innerLeft, strip->centre, strip->innerRight, strip->right};
        static const uint32_t alpha[kColumns] = {0, 200, 230, 200, 0};
        for (int i = 0; i < n; i++)
            for (int c = 0; c < kColumns; c++) {
                const float* p = rows[c] + 4 * i;
                StripVertex& v = sd.vertices[i * kColumns + c];
                v.x = p[0];
                v.y = p[1];
                v.z = p[2] + kLift;
                v.colour = alpha[c] << 24 | 0x00FFFFFFu;
                v.u = (float)c / (float)(kColumns - 1);
                v.v = strip->distances[i] * 0.25f;
            }
        int k = 0;
        for (int i = 0; i + 1 < n; i++)
            for (int c = 0; c + 1 < kColumns; c++) {
                uint16_t a = (uint16_t)(i * kColumns + c), b = (uint16_t)((i + 1) * kColumns + c);
                uint16_t quad[6] = {a, (uint16_t)(a + 1), (uint16_t)(b + 1), a, (uint16_t)(b + 1), b};
                memcpy(sd.indices + k, quad, sizeof quad);
                k += 6;
            }
        if (!d3d_ApplyMaterialPass(sd.material, pass)) continue;
        if (device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (uint32_t)(n * kColumns), (uint32_t)k / 3, sd.indices,
                                           D3DFMT_INDEX16, sd.vertices, sizeof(StripVertex)) != D3D_OK) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "strip_Render()", "Unable to draw primitive");
            continue;
        }
        d3d_CountDrawCall();
        drawn++;
    }
    return drawn;
}
