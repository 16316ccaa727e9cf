// The editor's drawing passes over the terrain (see terrrender.h).
#include "editor/terrrender.h"

#include <cstring>

#include "editor/hgt.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "shared/core/error.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/primitive.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/terrainedit.h"

namespace {
struct TerrRenderData {
    int uploads;
};
TerrRenderData tr;

// The chunk's system-memory vertices into its vertex buffer.
bool Upload(int index) {
    TerrainChunk* c = terrain_GetChunkForEdit(index);
    if (!c || !c->vertices || !c->vertexBuffer) return false;
    uint32_t bytes = (uint32_t)c->vertexCount * TERRAIN_VERTEX_SIZE;
    uint8_t* p = nullptr;
    if (c->vertexBuffer->Lock(0, bytes, &p, 0) != D3D_OK || !p) return false;
    memcpy(p, c->vertices, bytes);
    c->vertexBuffer->Unlock();
    tr.uploads++;
    return true;
}

int MarkVisible(void) {
    const D3DStateCache* cache = d3d_GetStateCache();
    return terrain_MarkVisibleChunks(&cache->view, &cache->projection);
}
}  // namespace

int terrrender_DrawTerrain(void) {
    if (!d3d_GetData()->device || terrain_GetChunkCount() == 0) return 0;
    MarkVisible();
    d3d_SetWorldTransform(nullptr);
    int wireframe = (terr_GetFlags() & TERR_FLAG_1) != 0;
    d3d_SetRenderState(D3DRS_FILLMODE, wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    d3d_SetRenderState(D3DRS_ZENABLE, 1);
    d3d_SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    int drawn = 0;
    for (int i = 0; i < terrain_GetChunkCount(); i++) {
        const TerrainChunk* c = terrain_GetChunk(i);
        if (!c || !c->visible || !Upload(i)) continue;
        drawn++;
        if (terr_GetFlags() & TERR_FLAG_OVERLAY) continue;
        terrain_DrawChunkPass(i);
        terrain_DrawChunkSplats(i);
    }
    terrain_DrawSides();
    primitive_Flush();
    if (wireframe) d3d_SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    return drawn;
}

int terrrender_DrawFogPass(void) {
    if (!d3d_GetData()->device) return 0;
    int drawn = 0;
    for (int i = 0; i < terrain_GetChunkCount(); i++) {
        const TerrainChunk* c = terrain_GetChunk(i);
        if (!c || !c->visible || !Upload(i)) continue;
        terrain_DrawChunkFow(i);
        drawn++;
    }
    return drawn;
}

int terrrender_PostPass(void) {
    int n = 0;
    for (int i = 0; i < terrain_GetChunkCount(); i++) {
        const TerrainChunk* c = terrain_GetChunk(i);
        if (c && c->visible && Upload(i)) n++;
    }
    return n;
}

int terrrender_DrawSelectedVertices(void) {
    int n = 0;
    const float h = TERRRENDER_VERTEX_HALF;
    for (int i = 0; i < hgt_GetSelectionCount(); i++) {
        const HgtVertex* v = hgt_GetVertex(i);
        int height = terr_GetVertexHeight(v->column, v->row);
        if (height < 0) continue;
        float x = 2.0f * (float)v->column, y = 2.0f * (float)v->row, z = (float)height * 0.1f;
        const float xs[4] = {x - h, x + h, x - h, x + h}, ys[4] = {y - h, y - h, y + h, y + h}, zs[4] = {z, z, z, z};
        const uint32_t colours[4] = {TERRRENDER_SELECTED_COLOUR, TERRRENDER_SELECTED_COLOUR, TERRRENDER_SELECTED_COLOUR,
                                     TERRRENDER_SELECTED_COLOUR};
        if (primitive_DrawColoredQuad3D(xs, ys, zs, colours) == 0) n++;
    }
    return n;
}

void terrrender_DrawPlayableBorder(void) { terrain_DrawPlayableBorder(); }

int terrrender_GetUploads(void) { return tr.uploads; }

void terr_RestoreDeviceBuffers(void) {
    if (terrain_GetChunkCount() > 0) terrain_CreateDeviceBuffers();
}
