// The editor's drawing passes over the terrain (see terrrender.h).
#include "editor/terrrender.h"

#include <cstring>

#include "editor/costmapwnd.h"
#include "editor/hgt.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "shared/core/error.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/vbmgr.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/terrainedit.h"

namespace {
// State kept between frames by the passes below. The overlay material is loaded on first use, and
// the two buffer managers hold something valid only while buffersMade is nonzero.
struct TerrRenderData {
    int uploads;
    int overlayAsked;
    Material* overlay;
    // The editor's own chunk vertex buffers, made after a device reset.
    VertexBufferManager vertexBuffers;
    IndexBufferManager indexBuffers;
    int buffersMade;
};
// Texture indices 0 to 27 get a round in the paint overlay; a cell with a higher index matches
// none and gets no quad.
constexpr int kOverlayTextures = 28;
TerrRenderData tr;

// The chunk's system-memory vertices into its vertex buffer.
bool Upload(int index) {
    // Fails when the chunk has no vertices or no buffer, as after terr_ReleaseDeviceBuffers. The
    // drawing passes then skip the chunk and leave it out of their counts.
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

Material* Overlay(void) {
    if (!tr.overlayAsked) {
        // Set before the load, so a missing material is asked for once and not again on each
        // frame. terrrender_Shutdown clears it, which allows another try.
        tr.overlayAsked = 1;
        tr.overlay = materiallist_LoadMaterial(TERRRENDER_MATERIALS, TERRRENDER_OVERLAY, "Auto");
    }
    return tr.overlay;
}

// One painted cell as a strip of four terrain vertices.
bool EmitCell(int column, int row, const float* normals) {
    static const uint16_t strip[4] = {0, 1, 2, 3};
    auto* v = (TerrainVertex*)primitive_EmitIndexedInPlace(4, strip, 4);
    if (!v) return false;
    int width = terr_GetWidth();
    const uint8_t* heights = terrain_GetHeightMap();
    // Texture coordinates restart at -4 in each chunk and advance 0.25 a cell: column 5 of a chunk
    // gives 5 * 8 / 32 - 4 = -2.75 at its left edge and -2.5 at its right.
    float u = (float)(column % TERRAIN_CHUNK_CELLS) * 8.0f / 32.0f - 4.0f;
    float w = (float)(row % TERRAIN_CHUNK_CELLS) * 8.0f / 32.0f - 4.0f;
    for (int k = 0; k < 4; k++) {
        // Bit 0 of k picks the right column and bit 1 the lower row, which gives strip order.
        // Vertices lie on a grid one wider than the cells: with width 64, cell (3, 2) and k = 3
        // give x = 4, y = 3 and index 3 * 65 + 4 = 199.
        int x = column + (k & 1), y = row + (k >> 1), at = y * (width + 1) + x;
        TerrainVertex& t = v[k];
        t = TerrainVertex{};
        t.x = 2.0f * (float)x;
        t.y = 2.0f * (float)y;
        t.z = (float)heights[at] * 0.1f;
        if (normals) {
            t.nx = normals[3 * at];
            t.ny = normals[3 * at + 1];
            t.nz = normals[3 * at + 2];
        } else {
            t.nz = 1.0f;
        }
        t.colour = 0xFFFFFFFFu;
        t.u0 = u + 0.25f * (float)(k & 1);
        t.v0 = w + 0.25f * (float)(k >> 1);
    }
    return true;
}

// Sets the visible flags from the cached view and projection. Only terrrender_DrawTerrain calls
// this; the overlay, fog and post passes read the flags as they find them, so they follow the
// camera only if it ran first.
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
        // With the overlay flag set the chunk is still uploaded and counted, but its textures are
        // left to terrrender_DrawPaintOverlay, which then draws every cell instead of just the
        // painted ones.
        if (terr_GetFlags() & TERR_FLAG_OVERLAY) continue;
        terrain_DrawChunkPass(i);
        terrain_DrawChunkSplats(i);
    }
    terrain_DrawSides();
    primitive_Flush();
    // Fill mode is shared device state, so it goes back to solid after the flush, or later passes
    // would come out as wireframe too.
    if (wireframe) d3d_SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    return drawn;
}

int terrrender_DrawCostTexture(void) {
    IDirect3DTexture8* texture = costmapwnd_GetTexture();
    return texture ? terrain_SetupView(texture) : 0;
}

int terrrender_DrawPaintOverlay(void) {
    // Submits what earlier passes queued before the depth bias and the overlay's texture change.
    primitive_Flush();
    Material* overlay = Overlay();
    int pass = overlay ? material_GetPass(overlay, 0) : -1;
    if (pass < 0 || material_GetStageCount(overlay, pass) < 1 || terr_GetHeight() < TERRAIN_CHUNK_CELLS ||
        !terrain_IsAllocated())
        return 0;
    const TerrainTextureSet* set = terrain_GetTextureSet();
    const uint8_t* textures = terrain_GetTextureMap();
    const uint8_t* blend = terr_GetBlendMap();
    const float* normals = terrain_GetNormals();
    int width = terr_GetWidth(), height = terr_GetHeight(), all = (terr_GetFlags() & TERR_FLAG_OVERLAY) != 0;
    // The quads lie in the same plane as the ground; the bias brings them in front so the two
    // don't flicker. It is reset to 0 at the end.
    d3d_SetRenderState(D3DRS_ZBIAS, 2);
    int drawn = 0;
    for (int i = 0; i < terrain_GetChunkCount(); i++) {
        const TerrainChunk* c = terrain_GetChunk(i);
        if (!c || !c->visible) continue;
        int x0 = c->column * TERRAIN_CHUNK_CELLS, y0 = c->row * TERRAIN_CHUNK_CELLS;
        // One round per texture, so that cells sharing a texture go out in one batch.
        for (int t = 0; t < kOverlayTextures; t++) {
            primitive_SetMaterial(overlay, D3DPT_TRIANGLESTRIP);
            if (set && set->slots[t]) material_SetStageTexture(overlay, pass, 0, set->slots[t]);
            for (int y = y0; y < y0 + TERRAIN_CHUNK_CELLS && y < height; y++)
                for (int x = x0; x < x0 + TERRAIN_CHUNK_CELLS && x < width; x++) {
                    int at = y * width + x;
                    // Without a blend map nothing counts as painted, so quads appear only when the
                    // overlay flag asks for all cells.
                    if (textures[at] != t || (!all && (!blend || blend[at] == 0))) continue;
                    drawn += EmitCell(x, y, normals);
                }
            // Must come before the next round changes the stage texture of the shared material, or
            // the queued cells would be drawn with the wrong one.
            primitive_Flush();
        }
    }
    d3d_SetRenderState(D3DRS_ZBIAS, 0);
    return drawn;
}

void terrrender_Shutdown(void) {
    if (tr.overlay) material_Release(tr.overlay);
    tr.overlay = nullptr;
    tr.overlayAsked = 0;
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
        // A negative height means there is nothing to mark at this vertex. Otherwise column 10,
        // row 4 and height 50 give a square centred on (20, 8) at z = 5.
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

void terr_ReleaseDeviceBuffers(void) {
    if (!tr.buffersMade) return;
    // The chunks that hold one of these lose it with them.
    for (int i = 0; i < terrain_GetChunkCount(); i++)
        if (TerrainChunk* c = terrain_GetChunkForEdit(i)) c->vertexBuffer = nullptr;
    vbmgr_ReleaseAll(&tr.vertexBuffers);
    ibmgr_ReleaseAll(&tr.indexBuffers);
    tr.buffersMade = 0;
}

void terr_RestoreDeviceBuffers(void) {
    // Drops any earlier set first, so calling this twice does not initialise managers that still
    // hold buffers. Without a device the chunks stay without buffers.
    terr_ReleaseDeviceBuffers();
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (!device) return;
    vbmgr_Init(&tr.vertexBuffers, device);
    ibmgr_Init(&tr.indexBuffers, device);
    tr.buffersMade = 1;
    // Rewritten every frame from the system-memory vertices, so dynamic.
    for (int i = 0; i < terrain_GetChunkCount(); i++) {
        TerrainChunk* c = terrain_GetChunkForEdit(i);
        if (!c || !c->vertices) continue;
        // The size must match the byte count Upload locks and copies.
        c->vertexBuffer = vbmgr_CreateVertexBuffer(&tr.vertexBuffers, (uint32_t)c->vertexCount * TERRAIN_VERTEX_SIZE, 0,
                                                   BUFMGR_DYNAMIC);
    }
}

int terrrender_GetDeviceBufferCount(void) {
    return tr.buffersMade ? vbmgr_GetCount(&tr.vertexBuffers) + ibmgr_GetCount(&tr.indexBuffers) : 0;
}
