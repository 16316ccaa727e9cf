// Water on screen: one mesh per terrain chunk from the water cells, every
// cell with its own four vertices at its level, faded by the depth under each
// corner, drawn in the two passes of the "Water" material whose layers
// scroll against each other with the water clock.
//
// Each chunk's index list puts the cells with water showing first and draws
// only those: a dry cell's corners all have alpha 0 and would cost a software
// rasteriser its fill for nothing. Cells outside the 256 x 256 water table, or
// beyond the map's edge in a partial chunk, are dry.
//
// The reflection (off unless asked for) mirrors the transform cache's view
// in the plane of the commonest water level and draws the caller's scene
// through it into a render-to-texture slot; a third pass over the chunks
// then lays that picture over the layers, projected from the camera-space
// position of each water vertex so that the water shows what lies above it
// in the mirror, by the vertex's depth alpha.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dpass.h"
#include "shared/render/d3dstate.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/vbmgr.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"

namespace {

constexpr uint32_t kTransformFlags = 2;         // D3DTTFF_COUNT2
constexpr uint32_t kEditorScrollRegister = 92;  // the editor's layers scroll in the vertex shader
constexpr int kCorner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

struct WaterDraw {
    IDirect3DDevice8* device;
    Material* material;
    WaterChunkData* chunks;
    int32_t chunkCount;
    int32_t edgeBlend;
    int32_t hidden;
    // Every device buffer of the chunks comes from these two, so that a
    // device reset or the mission's end throws all of them away at once.
    VertexBufferManager vertexBuffers;
    IndexBufferManager indexBuffers;
    // The reflection: asked for, its slot, the mirror's height, whether this
    // frame's picture was drawn, and the camera-space-to-picture transform
    // of that picture.
    int32_t reflectionOn;
    ViewportSlot* reflection;
    float reflectionLevel;
    int32_t reflected;
    D3DMATRIX reflectionTransform;
    WaterDrawObserver observer;
};
WaterDraw wd;

IDirect3DDevice8* Device() { return d3d_GetData()->device; }

// The strips lie on the water: they go with it when the ground is freed.
void HookFree(void) {
    strip_MissionEnd();
    water_Free();
}
void HookAdvance(int steps) { water_AdvanceTime(steps); }

// Corner k of a cell's quad at `level`, without its colour: the position,
// the normal, a quarter a cell per texture unit and the whole map for the
// fog texture. The ground under it (no water) in *ground.
void CornerVertex(int column, int row, int k, float level, const TerrainSize* s, WaterVertex* v, float* ground) {
    float fx = (float)(column + kCorner[k][0]), fy = (float)(row + kCorner[k][1]);
    *v = WaterVertex{};
    v->x = 2.0f * fx;
    v->y = 2.0f * fy;
    v->z = level;
    v->nz = 1.0f;
    v->u0 = fx * 0.25f;
    v->v0 = fy * 0.25f;
    v->u1 = fx / (float)s->width2;
    v->v1 = fy / (float)s->height2;
    *ground = terrain_GetHeight(v->x, v->y, 0);
}

// The commonest non-zero level of the table (the lowest of equals).
float CommonestLevel(void) {
    std::vector<float> levels;
    const TerrainSize* s = terrain_GetSize();
    const int columns = std::min(s->width, WATER_SIDE), rows = std::min(s->height, WATER_SIDE);
    for (int row = 0; row < rows; row++)
        for (int column = 0; column < columns; column++) {
            float level = terrain_GetWaterCell(column, row).level;
            if (level != 0.0f && std::isfinite(level)) levels.push_back(level);
        }
    std::sort(levels.begin(), levels.end());
    float best = 0.0f;
    size_t bestRun = 0;
    for (size_t i = 0; i < levels.size();) {
        size_t j = i;
        while (j < levels.size() && levels[j] == levels[i]) j++;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = levels[i];
        }
        i = j;
    }
    return best;
}

// A render state set for the reflection and locked against the material
// passes the scene applies; Put gives back the value and the lock it had.
struct HeldState {
    uint32_t state, value, lock;
    void Hold(uint32_t s, uint32_t v) {
        state = s;
        value = 0;  // from the device: the cache may hold its mark of a state never set
        Device()->GetRenderState(s, &value);
        lock = d3d_GetStateCache()->renderLocks[s];
        d3d_LockRenderState(s, 0);
        d3d_SetRenderState(s, v);
        d3d_LockRenderState(s, 1);
    }
    void Put() const {
        d3d_LockRenderState(state, 0);
        d3d_SetRenderState(state, value);
        d3d_LockRenderState(state, (int)lock);
    }
};

void FreeReflection(void) {
    if (wd.reflection) vportrend_Free(wd.reflection);
    wd.reflection = nullptr;
    wd.reflected = 0;
}

// The third pass of a chunk: the reflection's picture over the layers,
// stage 0 taking the camera-space position through the picture's projection,
// its alpha the vertex's depth alpha times the strength. Stage 1 (the fog)
// is left as the first layer set it. The changed stage states go back.
bool DrawReflection(int chunk, const WaterChunkData& w, int pass, IDirect3DTexture8* picture,
                    IDirect3DBaseTexture8* fog) {
    if (pass < 0 || !d3d_ApplyMaterialPass(wd.material, pass)) return false;
    static const uint32_t kStates[] = {D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_ALPHAOP,
                                       D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX,
                                       D3DTSS_ADDRESSU,  D3DTSS_ADDRESSV,  D3DTSS_TEXTURETRANSFORMFLAGS};
    static const uint32_t kValues[] = {D3DTOP_SELECTARG1, D3DTA_TEXTURE,     D3DTOP_MODULATE,
                                       D3DTA_DIFFUSE,     D3DTA_TFACTOR,     D3DTSS_TCI_CAMERASPACEPOSITION,
                                       D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED};
    constexpr int n = (int)(sizeof kStates / sizeof kStates[0]);
    uint32_t saved[n];
    for (int i = 0; i < n; i++) {
        saved[i] = 0;  // from the device, as HeldState does
        Device()->GetTextureStageState(0, kStates[i], &saved[i]);
        d3d_SetTextureStageState(0, kStates[i], kValues[i]);
    }
    uint32_t factor = 0;
    Device()->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
    d3d_SetRenderState(D3DRS_TEXTUREFACTOR, WATER_REFLECTION_STRENGTH << 24 | 0x00FFFFFFu);
    d3d_SetTextureTransform(0, &wd.reflectionTransform);
    d3d_SetD3DTexture(0, picture);
    if (fog)
        d3d_SetD3DTexture(1, fog);
    else
        d3d_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    bool ok = w.indexBuffer && Device()->SetIndices(w.indexBuffer, 0) == D3D_OK &&
              Device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, WATER_CHUNK_VERTICES, 0,
                                             (uint32_t)w.drawIndexCount / 3) == D3D_OK;
    if (!ok) REPORT_CAPTION(ERROR_LEVEL_WARNING, "water_Render()", "Unable to draw the reflection");
    if (ok) d3d_CountDrawCall();
    if (ok && wd.observer) wd.observer(chunk, 2);
    d3d_SetD3DTexture(0, nullptr);
    d3d_SetD3DTexture(1, nullptr);
    d3d_SetTextureTransform(0, nullptr);
    d3d_SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    for (int i = 0; i < n; i++) d3d_SetTextureStageState(0, kStates[i], saved[i]);
    return ok;
}

}  // namespace

uint32_t water_DepthAlpha(float level, float ground, int edgeBlend) {
    if (ground > level) return 0;
    if (!edgeBlend) return 255;
    float a = (level - ground) / WATER_OPAQUE_DEPTH * 255.0f;
    if (!(a > 0.0f)) return 0;
    if (a >= 255.0f) return 255;
    return (uint32_t)a;
}

void water_SetEdgeBlend(int on) { wd.edgeBlend = on != 0; }
int water_GetEdgeBlend(void) { return wd.edgeBlend; }
void water_SetHidden(int hidden) { wd.hidden = hidden != 0; }
int water_GetHidden(void) { return wd.hidden; }
int water_GetChunkCount(void) { return wd.chunkCount; }
const WaterChunkData* water_GetChunk(int index) {
    return index >= 0 && index < wd.chunkCount ? &wd.chunks[index] : nullptr;
}

void water_Init(void) {
    wd.device = Device();
    water_SetTime(0);
    if (!wd.material) {
        wd.material = materiallist_LoadMaterial(WATER_MATERIALS, "Water", "Auto");
        if (wd.material)
            material_LoadTextures(wd.material);
        else
            REPORT_CAPTION(ERROR_LEVEL_ERROR, "Water Error", "Unable to load Water material");
    }
    strip_LoadMaterial();
    wd.edgeBlend = 1;
    water_BuildChunkMeshes();
    water_CreateDeviceBuffers();
    water_ClearEffectPoints();
    water_FreeBodies();
    static const TerrainDrawHooks hooks = {HookFree, water_ReleaseDeviceBuffersOnly, water_CreateDeviceBuffers,
                                           HookAdvance};
    terrain_SetWaterHooks(&hooks);
}

void water_Free(void) {
    FreeReflection();
    water_FreeBodies();
    if (wd.material) material_Release(wd.material);
    wd.material = nullptr;
    strip_FreeMaterial();
    water_FreeChunkMeshes();
    wd.device = nullptr;
    terrain_SetWaterHooks(nullptr);
}

void water_BuildChunkMeshes(void) {
    water_FreeChunkMeshes();
    const TerrainSize* s = terrain_GetSize();
    int cx = terrain_GetChunkCountX(), cy = terrain_GetChunkCountY();
    if (!terrain_IsAllocated() || cx <= 0 || cy <= 0) return;
    wd.chunks = (WaterChunkData*)MEM_ALLOC((uint32_t)(cx * cy) * sizeof(WaterChunkData), MEMA_ZERO, "WaterChunkData");
    wd.chunkCount = cx * cy;
    uint32_t latest = 0;  // the colour bytes of the latest wet vertex; black before the first
    for (int chunkRow = 0; chunkRow < cy; chunkRow++)
        for (int chunkColumn = 0; chunkColumn < cx; chunkColumn++) {
            WaterChunkData& w = wd.chunks[chunkRow * cx + chunkColumn];
            w.vertexCount = WATER_CHUNK_VERTICES;
            w.indexCount = WATER_CHUNK_INDICES;
            w.vertices = (WaterVertex*)MEM_ALLOC(WATER_CHUNK_VERTICES * sizeof(WaterVertex), MEMA_ZERO, "VertexBuffer");
            w.indices = (uint16_t*)MEM_ALLOC(WATER_CHUNK_INDICES * sizeof(uint16_t), 0, "IndexBuffer");
            int shown = 0, hiddenAt = WATER_CHUNK_INDICES;
            for (int r = 0; r < TERRAIN_CHUNK_CELLS; r++)
                for (int c = 0; c < TERRAIN_CHUNK_CELLS; c++) {
                    int column = chunkColumn * TERRAIN_CHUNK_CELLS + c, row = chunkRow * TERRAIN_CHUNK_CELLS + r;
                    TerrainWaterCell cell{0.0f, 0u};
                    if (column < s->width && row < s->height) cell = terrain_GetWaterCell(column, row);
                    int base = (r * TERRAIN_CHUNK_CELLS + c) * 4;
                    bool anyShown = false;
                    for (int k = 0; k < 4; k++) {
                        WaterVertex& v = w.vertices[base + k];
                        float g = 0.0f;
                        CornerVertex(column, row, k, cell.level, s, &v, &g);
                        if (cell.level != 0.0f && g <= cell.level) {
                            uint32_t a = water_DepthAlpha(cell.level, g, wd.edgeBlend);
                            latest = cell.colour & 0x00FFFFFFu;
                            v.colour = a << 24 | latest;
                            anyShown = anyShown || a > 0;
                        } else {
                            v.colour = latest;
                        }
                    }
                    static const int order[6] = {0, 1, 3, 0, 3, 2};
                    uint16_t* out = anyShown ? w.indices + shown : w.indices + hiddenAt - 6;
                    for (int k = 0; k < 6; k++) out[k] = (uint16_t)(base + order[k]);
                    if (anyShown)
                        shown += 6;
                    else
                        hiddenAt -= 6;
                }
            w.drawIndexCount = shown;
        }
    wd.reflectionLevel = CommonestLevel();
}

void water_CreateDeviceBuffers(void) {
    water_ReleaseDeviceBuffersOnly();
    IDirect3DDevice8* device = Device();
    if (!device) return;
    vbmgr_Init(&wd.vertexBuffers, device);
    ibmgr_Init(&wd.indexBuffers, device);
    for (int i = 0; i < wd.chunkCount; i++) {
        WaterChunkData& w = wd.chunks[i];
        if (!w.vertices || !w.drawIndexCount) continue;  // nothing of it is ever drawn
        uint32_t bytes = (uint32_t)w.vertexCount * WATER_VERTEX_SIZE;
        uint8_t* p = nullptr;
        w.vertexBuffer = vbmgr_CreateVertexBuffer(&wd.vertexBuffers, bytes, WATER_VERTEX_FVF, 0);
        if (w.vertexBuffer && w.vertexBuffer->Lock(0, bytes, &p, 0) == D3D_OK && p) {
            memcpy(p, w.vertices, bytes);
            w.vertexBuffer->Unlock();
        }
        uint32_t indexBytes = (uint32_t)w.indexCount * 2;
        p = nullptr;
        w.indexBuffer = ibmgr_CreateIndexBuffer(&wd.indexBuffers, indexBytes, 0);
        if (w.indexBuffer && w.indexBuffer->Lock(0, indexBytes, &p, 0) == D3D_OK && p) {
            memcpy(p, w.indices, indexBytes);
            w.indexBuffer->Unlock();
        }
    }
}

void water_FreeChunkMesh(int chunk) {
    if (chunk < 0 || chunk >= wd.chunkCount) return;
    WaterChunkData& w = wd.chunks[chunk];
    // The buffers belong to the managers, which release them.
    if (w.vertices) MEM_FREE(w.vertices);
    if (w.indices) MEM_FREE(w.indices);
    w = WaterChunkData{};
}

void water_FreeChunkMeshes(void) {
    water_ReleaseDeviceBuffersOnly();
    for (int i = 0; i < wd.chunkCount; i++) water_FreeChunkMesh(i);
    if (wd.chunks) MEM_FREE(wd.chunks);
    wd.chunks = nullptr;
    wd.chunkCount = 0;
    wd.reflectionLevel = 0.0f;
    wd.reflected = 0;
}

void water_FreeAllChunkMeshes(void) {
    if (wd.chunks) water_FreeChunkMeshes();
}

void water_ReleaseDeviceBuffersOnly(void) {
    vbmgr_ReleaseAll(&wd.vertexBuffers);
    ibmgr_ReleaseAll(&wd.indexBuffers);
    for (int i = 0; i < wd.chunkCount; i++) {
        wd.chunks[i].vertexBuffer = nullptr;
        wd.chunks[i].indexBuffer = nullptr;
    }
}

int water_GetDeviceBufferCount(void) { return vbmgr_GetCount(&wd.vertexBuffers) + ibmgr_GetCount(&wd.indexBuffers); }

void water_ReleaseDeviceBuffers(void) { water_ReleaseDeviceBuffersOnly(); }
void water_RestoreDeviceBuffers(void) { water_CreateDeviceBuffers(); }

int water_Render(void) {
    IDirect3DDevice8* device = Device();
    if (wd.hidden || !device || !wd.material || !wd.chunks) return 0;
    int passes[2] = {material_GetPass(wd.material, 0), material_GetPass(wd.material, 1)};
    float t = water_GetScroll();
    IDirect3DBaseTexture8* fog = nullptr;
    if (terrain_GetFlags() & TERRAIN_DRAW_FOG)
        if (TmTexture* f = terrain_GetFogTexture()) fog = tmtexture_GetD3DTexture(f);
    d3d_SetWorldTransform(nullptr);
    IDirect3DTexture8* picture =
        wd.reflectionOn && wd.reflected && wd.reflection ? vportrend_GetTexture(wd.reflection) : nullptr;
    int drawn = 0;
    for (int i = 0; i < wd.chunkCount; i++) {
        const TerrainChunk* chunk = terrain_GetChunk(i);
        WaterChunkData& w = wd.chunks[i];
        if (!chunk || !chunk->visible || !w.drawIndexCount || !w.vertexBuffer || !w.indexBuffer) continue;
        if (device->SetStreamSource(0, w.vertexBuffer, WATER_VERTEX_SIZE) != D3D_OK) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "water_Render()", "Unable to set vertex source");
            continue;
        }
        for (int layer = 0; layer < 2; layer++) {
            if (passes[layer] < 0 || !d3d_ApplyMaterialPass(wd.material, passes[layer])) continue;
            D3DMATRIX m{};
            m._11 = m._22 = 0.5f;
            m._33 = m._44 = 1.0f;
            m._31 = layer == 0 ? t : -t;
            m._32 = t;
            d3d_SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, kTransformFlags);
            d3d_SetTextureTransform(0, &m);
            if (fog)
                d3d_SetD3DTexture(1, fog);
            else
                d3d_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            bool ok = device->SetIndices(w.indexBuffer, 0) == D3D_OK;
            if (!ok) REPORT_CAPTION(ERROR_LEVEL_WARNING, "water_RenderLayer0()", "Unable to set index buffer");
            if (ok && device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, WATER_CHUNK_VERTICES, 0,
                                                   (uint32_t)w.drawIndexCount / 3) != D3D_OK) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "water_RenderLayer0()", "Unable to draw primitive");
                ok = false;
            }
            if (ok) d3d_CountDrawCall();
            if (ok && wd.observer) wd.observer(i, layer);
            d3d_SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
            d3d_SetTextureTransform(0, nullptr);
            d3d_SetD3DTexture(1, nullptr);
        }
        if (picture) DrawReflection(i, w, passes[0], picture, fog);
        drawn++;
    }
    wd.reflected = 0;
    water_UpdateBodies();
    return drawn;
}

/*
================
water_RenderEditor

The editor's view: every wet cell as its own quad at its level through the
primitive batcher, made from the cells as they are now (the editor changes
them between frames, and the chunk meshes are built once), each corner's
alpha from the depth under it and 0 where the ground stands above the
level. The layers' scroll goes to the material's vertex shader, pass 0
(t, t) and pass 1 (-t, t). The cells drawn.
================
*/
int water_RenderEditor(void) {
    if (wd.hidden || !wd.material || !terrain_IsAllocated()) return 0;
    const float t = water_GetScroll();
    for (int layer = 0; layer < 2; layer++) {
        int pass = material_GetPass(wd.material, layer);
        const float scroll[4] = {layer == 0 ? t : -t, t, 0.0f, 0.0f};
        if (pass >= 0) material_SetPassVSConstants(wd.material, pass, kEditorScrollRegister, scroll, 1);
    }
    int pass = material_GetPass(wd.material, 0);
    if (pass < 0 || material_GetPassStreamStride(wd.material, pass, 0) != WATER_VERTEX_SIZE) return 0;
    const TerrainSize* s = terrain_GetSize();
    const int columns = s->width < WATER_SIDE ? s->width : WATER_SIDE;
    const int rows = s->height < WATER_SIDE ? s->height : WATER_SIDE;
    static const uint16_t strip[4] = {0, 1, 2, 3};
    WaterVertex quad[4];
    const void* sources[1] = {quad};
    primitive_SetMaterial(wd.material, PRIMITIVE_TRIANGLESTRIP);
    int drawn = 0;
    for (int row = 0; row < rows; row++)
        for (int column = 0; column < columns; column++) {
            TerrainWaterCell cell = terrain_GetWaterCell(column, row);
            if (cell.level == 0.0f) continue;
            for (int k = 0; k < 4; k++) {
                float g = 0.0f;
                CornerVertex(column, row, k, cell.level, s, &quad[k], &g);
                quad[k].colour = water_DepthAlpha(cell.level, g, wd.edgeBlend) << 24 | (cell.colour & 0x00FFFFFFu);
            }
            primitive_EmitIndexedPrimitive(sources, 4, strip, 4);
            drawn++;
        }
    primitive_Flush();
    return drawn;
}

/*
================
Reflection
================
*/
void water_SetReflection(int on) {
    wd.reflectionOn = on != 0;
    if (!wd.reflectionOn) FreeReflection();
}
int water_GetReflection(void) { return wd.reflectionOn; }
ViewportSlot* water_GetReflectionSlot(void) { return wd.reflection; }
float water_GetReflectionLevel(void) { return wd.reflectionLevel; }
void water_SetDrawObserver(WaterDrawObserver observer) { wd.observer = observer; }

void water_MirrorView(const D3DMATRIX* view, float level, D3DMATRIX* out) {
    // A row vector (x, y, z, 1) first goes to (x, y, 2 level - z, 1).
    D3DXMATRIX mirror;
    D3DXMatrixIdentity(&mirror);
    mirror._33 = -1.0f;
    mirror._43 = 2.0f * level;
    D3DXMATRIX v(*view), m;
    D3DXMatrixMultiply(&m, &mirror, &v);
    *out = m;
}

bool water_RenderReflection(void (*drawScene)(void)) {
    wd.reflected = 0;
    IDirect3DDevice8* device = Device();
    if (!wd.reflectionOn || wd.hidden || !device || !wd.material || !wd.chunks || wd.reflectionLevel == 0.0f ||
        !drawScene)
        return false;
    if (!wd.reflection) {
        vportrend_Init();
        wd.reflection = vportrend_Create(WATER_REFLECTION_SIDE, WATER_REFLECTION_SIDE, WATER_REFLECTION_SKY);
        if (!wd.reflection) return false;
    }
    const D3DStateCache* cache = d3d_GetStateCache();
    const D3DMATRIX mainView = cache->view, projection = cache->projection;
    View mirrored{};
    water_MirrorView(&mainView, wd.reflectionLevel, &mirrored.d3dView);
    mirrored.projection = projection;
    if (!vportrend_Begin(wd.reflection, &mirrored) || !wd.reflection->redirected) return false;
    // Keep what stands above the mirror (planes are given in the world
    // before the view, so before the mirror too).
    const float plane[4] = {0.0f, 0.0f, 1.0f, -wd.reflectionLevel};
    device->SetClipPlane(0, plane);
    HeldState clip{}, cull{};
    clip.Hold(D3DRS_CLIPPLANEENABLE, 1);
    cull.Hold(D3DRS_CULLMODE, D3DCULL_NONE);  // the mirror turns every triangle's winding round
    drawScene();
    primitive_Flush();
    cull.Put();
    clip.Put();
    vportrend_End(wd.reflection);
    // Camera space of the main view -> world -> the mirrored picture's clip
    // space -> the picture's (u, v) times w, divided by w by the stage.
    D3DXMATRIX inverse, toClip, m;
    D3DXMATRIX v(mainView), p(projection), mv(mirrored.d3dView);
    if (!D3DXMatrixInverse(&inverse, nullptr, &v)) return false;
    D3DXMatrixMultiply(&toClip, &mv, &p);
    D3DXMatrixMultiply(&m, &inverse, &toClip);
    D3DXMATRIX bias;  // all zero
    bias._11 = 0.5f;
    bias._22 = -0.5f;
    bias._41 = 0.5f;
    bias._42 = 0.5f;
    bias._43 = 1.0f;
    D3DXMATRIX t;
    D3DXMatrixMultiply(&t, &m, &bias);
    wd.reflectionTransform = t;
    wd.reflected = 1;
    return true;
}
