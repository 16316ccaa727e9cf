// The primitive batcher. Least form: it records the flushes and the queued
// quads and keeps the 2D mode switch; a textured 2D quad is drawn at once
// through the device (four screen vertices with its texture set, as the
// immediate quads do), so that the start-up pictures reach the window. The
// rest (batches, materials, scratch vertices, lines, plain quads) draws
// nothing yet.
#include "shared/render/primitive.h"

#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/texturemgr.h"

int primitive_2DMode;

static struct {
    int flushes;
    int quads;
} primitive;

namespace {

struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kQuadFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Maps (a0, b0)-(a1, b1) of the image's own 0..1 space into the record's
// rectangle of its surface; 0 and 1 take the record's edges exactly.
void primitive_MapCoordinates(const TmTexture* record, float a0, float b0, float a1, float b1, float* uv) {
    D3DSURFACE_DESC desc = {};
    float su = 1.0f, sv = 1.0f;
    if (tmtexture_GetLevelDesc(record->texture, 0, &desc) && desc.Width && desc.Height) {
        su = (float)record->width / (float)desc.Width;
        sv = (float)record->height / (float)desc.Height;
    }
    uv[0] = a0 == 0.0f ? record->umin : record->umin + su * a0;
    uv[1] = b0 == 0.0f ? record->vmin : record->vmin + sv * b0;
    uv[2] = a1 == 1.0f ? record->umax : record->umin + su * a1;
    uv[3] = b1 == 1.0f ? record->vmax : record->vmin + sv * b1;
}

}  // namespace

int primitive_Init(void* device) {
    primitive_2DMode = 0;
    primitive.flushes = 0;
    primitive.quads = 0;
    return 1;
}

void primitive_Shutdown(void) { primitive_2DMode = 0; }

void primitive_DrawQuad2D(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
                          const TmTexture* texture, int flags, uint32_t colour, int blend) {
    primitive.quads++;
}

void primitive_DrawTexturedQuad2D(float x, float y, float width, float height, float left, float top, float right,
                                  float bottom, const TmTexture* texture, int flags, uint32_t colour, int sourceBlend,
                                  int destBlend) {
    primitive.quads++;
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (!device || !d3d_GetData()->ready) return;
    float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (texture && texture->texture) {
        if (width == 0.0f) width = (float)texture->width;
        if (height == 0.0f) height = (float)texture->height;
        primitive_MapCoordinates(texture, left, top, right, bottom, uv);
        d3d_SetD3DTexture(0, texture->texture);
        d3d_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d3d_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d_SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d3d_SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    } else {
        d3d_SetD3DTexture(0, nullptr);
        d3d_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d_SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d_SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    d3d_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d_SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d3d_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d3d_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d_SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d_SetRenderState(D3DRS_ZENABLE, 0);
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d_SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d3d_SetRenderState(D3DRS_SRCBLEND, (uint32_t)sourceBlend);
    d3d_SetRenderState(D3DRS_DESTBLEND, (uint32_t)destBlend);
    d3d_SetVertexShader(kQuadFVF, 1);
    // Pixel centres sit on whole coordinates: the half-pixel shift puts each
    // texel's centre on a pixel's, so an image at its own size is copied exactly.
    float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + width - 0.5f, y1 = y + height - 0.5f;
    QuadVertex quad[4] = {{x0, y0, 0.0f, 1.0f, colour, uv[0], uv[1]},
                          {x0, y1, 0.0f, 1.0f, colour, uv[0], uv[3]},
                          {x1, y0, 0.0f, 1.0f, colour, uv[2], uv[1]},
                          {x1, y1, 0.0f, 1.0f, colour, uv[2], uv[3]}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
}

void primitive_Flush(void) { primitive.flushes++; }
int primitive_GetFlushCount(void) { return primitive.flushes; }
int primitive_GetQuadCount(void) { return primitive.quads; }
void primitive_ClearRecord(void) {
    primitive.flushes = 0;
    primitive.quads = 0;
}
