// The editor's ground operations (see terrainedit.h).
//
// The chunk table and the drawing state belong to terraindraw.cpp; these
// operations reach a chunk through terrain_GetChunkForEdit and leave the
// device buffers to the buffer managers, which the rebuild's last step
// (terrain_RestoreDeviceBuffers) makes again for every chunk at once.
#include "shared/world/terrainedit.h"

#include <cmath>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/registry.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dpass.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"

namespace {

// A chunk thus spans 32 cells a side. The overlay functions use this both as the texture size and
// as the step from one chunk's texels to the next.
constexpr int kOverlaySide = 64;       // texels a side: two a cell
constexpr float kSideBottom = -10.0f;  // world z the map's sides reach down to
constexpr uint32_t kWireColour = 0xFF101010u;
constexpr int kMaterialDepthBias = 3;

// At most one of the two overlay pointers is set, and overlayCount is 0 when neither is. The
// sources are borrowed: nothing here copies or frees them.
struct TerrainEdit {
    uint32_t options;
    const uint8_t* overlayGrey;
    const uint32_t* overlayColours;
    uint32_t overlayCount;
};
// Zeroed at program start, so before any setter or terrain_LoadSettings runs the options are 0 and
// the overlay has no source.
TerrainEdit edit;

IDirect3DDevice8* Device() { return d3d_GetData()->device; }

// Takes the pointer by reference so that the owner's field is cleared as well; a second call on
// the same field then does nothing.
void ReleaseTexture(IDirect3DTexture8*& t) {
    if (t) t->Release();
    t = nullptr;
}

// The chunk's vertices as stream 0; false (nothing to draw) without them.
bool SetChunkStream(const TerrainChunk* c) {
    IDirect3DDevice8* device = Device();
    // Callers pass the result of terrain_GetChunk straight in, so a null chunk has to be caught
    // here. They touch c again only after this function has returned true.
    if (!device || !c || !c->vertexBuffer || !c->indexBuffer) return false;
    if (device->SetStreamSource(0, c->vertexBuffer, TERRAIN_VERTEX_SIZE) != D3D_OK) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to set vertex source");
        return false;
    }
    return true;
}

// Relies on SetChunkStream having succeeded first: it binds the vertices these indices refer to
// and has already ruled out a null device, which is not tested again here.
void DrawIndexed(IDirect3DIndexBuffer8* buffer, int32_t indexCount) {
    IDirect3DDevice8* device = Device();
    if (!buffer || indexCount < 3) return;
    if (device->SetIndices(buffer, 0) != D3D_OK) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to set index buffer");
        return;
    }
    // The indices may refer to any of the chunk's vertices from 0 up. The count is turned into
    // whole triangles, so 384 indices draw 128, and one or two left over would be dropped.
    if (device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, TERRAIN_CHUNK_VERTICES, 0, (uint32_t)indexCount / 3) !=
        D3D_OK) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to render primitive");
        return;
    }
    // Reached only after a successful draw, so failed calls do not raise the count.
    d3d_CountDrawCall();
}

void DrawBase(const TerrainChunk* c) { DrawIndexed(c->indexBuffer, c->indexCount); }

// Each lower level of an A4R4G4B4 alpha chain from the one above it: the
// mean of 2 x 2 alpha nibbles, colour bits 0, so distant ground blends as
// near ground does.
void FillLowerLevels(IDirect3DTexture8* texture) {
    uint32_t levels = texture->GetLevelCount();
    // Goes from the largest level down, since each level is averaged from the one written just
    // before it. A failure ends the loop, because the levels below would have nothing valid to
    // read.
    for (uint32_t level = 1; level < levels; level++) {
        D3DSURFACE_DESC above, below;
        D3DLOCKED_RECT src, dst;
        if (texture->GetLevelDesc(level - 1, &above) != D3D_OK || texture->GetLevelDesc(level, &below) != D3D_OK)
            return;
        if (texture->LockRect(level - 1, &src, nullptr, D3DLOCK_READONLY) != D3D_OK) return;
        if (texture->LockRect(level, &dst, nullptr, 0) != D3D_OK) {
            // The level above is already locked at this point and must be unlocked before leaving.
            texture->UnlockRect(level - 1);
            return;
        }
        for (uint32_t y = 0; y < below.Height; y++) {
            uint16_t* out = (uint16_t*)((uint8_t*)dst.pBits + (size_t)y * (size_t)dst.Pitch);
            for (uint32_t x = 0; x < below.Width; x++) {
                uint32_t sum = 0;
                for (uint32_t k = 0; k < 4; k++) {
                    // k runs through the four texels (0,0), (1,0), (0,1) and (1,1) of the block
                    // above. For x = 3, y = 1 these are columns 6 and 7 of rows 2 and 3.
                    uint32_t sx = 2 * x + (k & 1), sy = 2 * y + (k >> 1);
                    // When the level above is only one texel wide or high, the second column or
                    // row does not exist and the first is read twice. Going from 8 x 1 to 4 x 1,
                    // sy = 1 becomes 0.
                    if (sx >= above.Width) sx = above.Width - 1;
                    if (sy >= above.Height) sy = above.Height - 1;
                    const uint16_t* in = (const uint16_t*)((const uint8_t*)src.pBits + (size_t)sy * (size_t)src.Pitch);
                    // Alpha is the top nibble of an A4R4G4B4 texel: 0xA000 gives 10.
                    sum += in[sx] >> 12;
                }
                // Adding 2 rounds to the nearest value instead of down: nibbles 15, 15, 12 and 0
                // sum to 42, and 44 / 4 gives 11, stored as 0xB000. The largest sum, 60, gives 15,
                // so the result always fits the nibble.
                out[x] = (uint16_t)(((sum + 2) / 4) << 12);
            }
        }
        texture->UnlockRect(level);
        texture->UnlockRect(level - 1);
    }
}

// One overlay texel from the source: the entry at (sx, sy) of rows 2 x
// power-of-two width long.
uint32_t OverlaySource(int sx, int sy) {
    const TerrainSize* s = terrain_GetSize();
    uint32_t rowLength = 2u * s->width2;
    // Without the test against the row length, a column past the end of a row would read the start
    // of the next row.
    if (sx < 0 || sy < 0 || (uint32_t)sx >= rowLength) return 0;
    // Computed in 64 bits so that a large row cannot wrap round and pass the count test. With
    // width2 = 128 a row has 256 entries, and (69, 2) is entry 581.
    uint64_t at = (uint64_t)sy * rowLength + (uint64_t)sx;
    if (at >= edit.overlayCount) return 0;
    // The multiplication copies the byte into red, green and blue and leaves alpha 0: 0x80 becomes
    // 0x00808080. terrain_GetOverlayTexel adds the alpha.
    if (edit.overlayGrey) return edit.overlayGrey[at] * 0x010101u;
    if (edit.overlayColours) return edit.overlayColours[at];
    return 0;
}

void PutSideVertex(TerrainVertex* v, float x, float y, float z, const float normal[3], float u, float vCoord) {
    // Clears the fields not set below, such as the u2 and v2 pair, so that no leftover heap
    // contents reach the device.
    memset(v, 0, sizeof *v);
    v->x = x;
    v->y = y;
    v->z = z;
    v->nx = normal[0];
    v->ny = normal[1];
    v->nz = normal[2];
    v->colour = 0xFFFFFFFFu;
    v->u0 = u;
    v->v0 = vCoord;
}

}  // namespace

/*
================
One chunk
================
*/
void terrain_ReleaseChunkSplatBuffers(int chunk) {
    TerrainChunk* c = terrain_GetChunkForEdit(chunk);
    if (!c) return;
    // Only the pointers are cleared; the pass records, their alpha textures and index lists stay
    // until terrain_FreeChunkSplats. The test of c->passes covers a chunk whose count is set but
    // whose table is absent.
    for (int p = 0; p < c->passCount && c->passes; p++) c->passes[p].buffer = nullptr;
}

void terrain_FreeChunkSplats(int chunk) {
    TerrainChunk* c = terrain_GetChunkForEdit(chunk);
    if (!c) return;
    for (int p = 0; p < c->passCount && c->passes; p++) {
        TerrainSplatPass& s = c->passes[p];
        ReleaseTexture(s.alpha);
        if (s.indices) MEM_FREE(s.indices);
        // Resets the whole record, so the freed index list and the buffer pointer do not linger in
        // it. The buffer itself is not released here.
        s = TerrainSplatPass{};
    }
    if (c->passes) MEM_FREE(c->passes);
    c->passes = nullptr;
    c->passCount = 0;
}

// The two device buffer pointers are dropped without a release, so the buffers must already have
// been given up through their managers, as terrain_FreeAllChunks does. With the counts at 0 and
// the pointers null, the drawing functions skip the chunk afterwards, and a repeated call finds
// nothing to free.
void terrain_FreeChunkCpuData(int chunk) {
    TerrainChunk* c = terrain_GetChunkForEdit(chunk);
    if (!c) return;
    terrain_FreeChunkSplats(chunk);
    ReleaseTexture(c->overlay);
    if (c->vertices) MEM_FREE(c->vertices);
    if (c->indices) MEM_FREE(c->indices);
    c->vertices = nullptr;
    c->indices = nullptr;
    c->vertexCount = c->indexCount = 0;
    c->vertexBuffer = nullptr;
    c->indexBuffer = nullptr;
}

/*
================
terrain_CreateChunkAlphaTextures

The editor's build of the splat textures: a full mip chain each, so that
the ground an editor camera sees from afar blends as it does near by.
================
*/
int terrain_CreateChunkAlphaTextures(int chunk) {
    TerrainChunk* c = terrain_GetChunkForEdit(chunk);
    IDirect3DDevice8* device = Device();
    // The pass table must already be built. The upper limit also bounds the size of the allocation
    // below.
    if (!c || c->passCount <= 0 || c->passCount > TERRAIN_TEXTURE_SLOTS || !c->passes) return 0;
    const uint32_t plane = TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE;
    // One scratch block holds a plane of one byte per texel for each pass, laid end to end. At 128
    // x 128 a plane is 16384 bytes, so pass 2 starts at byte 32768.
    uint8_t* alphas = (uint8_t*)MEM_ALLOC(plane * (uint32_t)c->passCount, 0, "alphatex");
    if (!alphas) return 0;
    int made = 0;
    int passes = terrain_ComputeChunkAlphaPlanes(chunk, alphas);
    for (int p = 0; p < passes; p++) {
        TerrainSplatPass& s = c->passes[p];
        // Lets the function run again on a chunk that already has textures without leaking the old
        // ones.
        ReleaseTexture(s.alpha);
        // The device is tested inside the loop, so a missing device is reported for each pass like
        // any other failed creation, and the pass ends with a null alpha. A level count of 0 asks
        // Direct3D for the full mip chain.
        if (!device ||
            device->CreateTexture(TERRAIN_ALPHA_SIZE, TERRAIN_ALPHA_SIZE, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                  &s.alpha) != D3D_OK ||
            !s.alpha) {
            s.alpha = nullptr;
            REPORT_CAPTION(ERROR_LEVEL_ERROR, text_GetTextOr(TEXT_TEXTURE_CAPTION_ID, "Renderer"), "%s",
                           text_GetTextOr(TEXT_TEXTURE_NOT_CREATED_ID, "A texture could not be created."));
            continue;
        }
        D3DLOCKED_RECT locked;
        if (s.alpha->LockRect(0, &locked, nullptr, 0) != D3D_OK) continue;
        const uint8_t* alpha = alphas + (size_t)p * plane;
        for (int y = 0; y < TERRAIN_ALPHA_SIZE; y++) {
            // Rows are stepped by the pitch the lock returned, which may be wider than the texels
            // themselves.
            uint16_t* out = (uint16_t*)((uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch);
            // Keeps the upper four bits of the alpha and moves them to the top nibble: 0xA7
            // becomes 0xA0 and is stored as 0xA000, with the colour bits 0.
            for (int x = 0; x < TERRAIN_ALPHA_SIZE; x++)
                out[x] = (uint16_t)((alpha[y * TERRAIN_ALPHA_SIZE + x] & 0xF0) << 8);
        }
        s.alpha->UnlockRect(0);
        // Must follow the unlock, since the first step locks level 0 again to read it.
        FillLowerLevels(s.alpha);
        made++;
    }
    MEM_FREE(alphas);
    return made;
}

/*
================
Every chunk
================
*/
void terrain_ReleaseAllChunkSplatBuffers(void) {
    for (int i = 0; i < terrain_GetChunkCount(); i++) terrain_ReleaseChunkSplatBuffers(i);
}

void terrain_FreeAllChunkSplats(void) {
    for (int i = 0; i < terrain_GetChunkCount(); i++) terrain_FreeChunkSplats(i);
}

void terrain_FreeAllChunks(void) {
    // The chunks' device buffers point into the table: the managers drop them first.
    terrain_ReleaseDeviceBuffersOnly();
    // The table has to outlive this loop, because each call looks its chunk up in it.
    for (int i = 0; i < terrain_GetChunkCount(); i++) terrain_FreeChunkCpuData(i);
    terrain_ForgetChunkArray();
}

// Row and column give the same order as a plain count through the chunks: with 4 columns, row 1,
// column 2 is chunk 6.
void terrain_CreateAllChunkAlphaTextures(int flag) {
    for (int row = 0; row < terrain_GetChunkCountY(); row++)
        for (int column = 0; column < terrain_GetChunkCountX(); column++)
            terrain_CreateChunkAlphaTextures(row * terrain_GetChunkCountX() + column);
    terrain_BuildBaseMapTexture();
}

uint32_t terrain_GetOptions(void) { return edit.options; }

// Everything is freed before anything is built. Normals come before the vertices that carry them,
// and the texture lists before the alpha textures, which need each chunk's pass table and make
// nothing without it. The splats freed by the second call are visited again inside
// terrain_FreeAllChunks, which by then finds them empty.
void terrain_RebuildChunks(void) {
    terrain_ReleaseAllChunkSplatBuffers();
    terrain_FreeAllChunkSplats();
    terrain_FreeAllChunks();
    water_FreeAllChunkMeshes();
    terrain_ComputeNormals();  // the heights may have changed since the last build
    terrain_BuildChunkVertices(0);
    terrain_ComputeChunkBounds();
    terrain_BuildAllTextureLists(0);
    terrain_CreateAllChunkAlphaTextures(0);
    water_BuildChunkMeshes();
    terrain_RestoreDeviceBuffers();
}

void terrain_SetOptions(uint32_t options) { edit.options = options; }

void terrain_LoadSettings(void) {
    if (registry_ValueExists("TerrainOptions")) edit.options = registry_ReadDword("TerrainOptions");
}

void terrain_SaveSettings(void) { registry_WriteDword("TerrainOptions", edit.options); }

/*
================
Overlay textures
================
*/
void terrain_SetOverlayGrey(const uint8_t* bytes, uint32_t count) {
    // Only the pointer is kept, and existing overlay textures do not change until they are created
    // again. A null source forces the count to 0, so every lookup then yields 0.
    edit.overlayGrey = bytes;
    edit.overlayColours = nullptr;
    edit.overlayCount = bytes ? count : 0;
}

void terrain_SetOverlayColours(const uint32_t* colours, uint32_t count) {
    edit.overlayGrey = nullptr;
    edit.overlayColours = colours;
    edit.overlayCount = colours ? count : 0;
}

// Turns chunk texels into map texels: column 2, row 1, x = 3, y = 4 reads the source at (131, 68).
// The OR can only raise alpha: 0x20 becomes 0x7F, and 0x80 becomes 0xFF. A texel without a source
// comes out as half-transparent black, 0x7F000000.
uint32_t terrain_GetOverlayTexel(int column, int row, int x, int y) {
    return OverlaySource(column * kOverlaySide + x, row * kOverlaySide + y) | 0x7F000000u;
}

int terrain_CreateOverlayTexture(int column, int row) {
    // Column and row are checked separately because a bad column can still give a valid index:
    // with 4 columns, column 4 of row 0 would be chunk 4, the first of row 1.
    if (column < 0 || row < 0 || column >= terrain_GetChunkCountX() || row >= terrain_GetChunkCountY()) return 0;
    TerrainChunk* c = terrain_GetChunkForEdit(row * terrain_GetChunkCountX() + column);
    IDirect3DDevice8* device = Device();
    if (!c) return 0;
    ReleaseTexture(c->overlay);
    D3DLOCKED_RECT locked;
    // The tests run in order, so the lock is tried only on a texture that exists. If the lock
    // alone fails, the new texture is released below and the chunk is left with no overlay.
    if (!device ||
        device->CreateTexture(kOverlaySide, kOverlaySide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &c->overlay) !=
            D3D_OK ||
        !c->overlay || c->overlay->LockRect(0, &locked, nullptr, 0) != D3D_OK) {
        ReleaseTexture(c->overlay);
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "terrain", "Failed to create base texture");
        return 0;
    }
    for (int y = 0; y < kOverlaySide; y++) {
        uint32_t* out = (uint32_t*)((uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch);
        for (int x = 0; x < kOverlaySide; x++) out[x] = terrain_GetOverlayTexel(column, row, x, y);
    }
    c->overlay->UnlockRect(0);
    return 1;
}

void terrain_CreateAllOverlayTextures(void) {
    // A chunk that fails is reported by the call and does not stop the others.
    for (int row = 0; row < terrain_GetChunkCountY(); row++)
        for (int column = 0; column < terrain_GetChunkCountX(); column++) terrain_CreateOverlayTexture(column, row);
}

/*
================
Editor drawing
================
*/
int terrain_BuildSideStrip(int edge, TerrainVertex* out, int capacity) {
    const TerrainSize* s = terrain_GetSize();
    const uint8_t* heights = terrain_GetHeightMap();
    if (!heights || edge < 0 || edge > 3 || !out) return 0;
    bool alongX = edge < 2;
    int count = (alongX ? s->width : s->height) + 1;
    if (capacity < 2 * count) return 0;
    static const float kNormals[4][3] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < count; i++) {
        int mx = alongX ? i : (edge == 2 ? 0 : s->width);
        int my = alongX ? (edge == 0 ? 0 : s->height) : i;
        // The height map has one more entry per row than there are cells. A height byte counts
        // tenths of a world unit, so 55 stands at z = 5.5.
        float z = heights[my * (s->width + 1) + mx] * 0.1f;
        float x = 2.0f * (float)mx, y = 2.0f * (float)my;
        // Cells are 2 units wide and both texture coordinates are a tenth of the world distance,
        // so u grows by 1 every five cells. The bottom vertex's v of -1 is kSideBottom on the same
        // scale.
        float along = 2.0f * (float)i * 0.1f;
        PutSideVertex(&out[2 * i], x, y, z, kNormals[edge], along, z * 0.1f);
        PutSideVertex(&out[2 * i + 1], x, y, kSideBottom, kNormals[edge], along, -1.0f);
    }
    return 2 * count;
}

int terrain_DrawSides(void) {
    IDirect3DDevice8* device = Device();
    Material* side = terrain_GetMaterial(TERRAIN_MAT_SIDE);
    if (!device || !side || !terrain_IsAllocated()) return 0;
    // Room for the longest edge allowed, so one buffer serves all four strips in turn.
    const int capacity = 2 * (TERRAIN_MAX_CELLS + 1);
    TerrainVertex* strip = (TerrainVertex*)MEM_ALLOC(capacity * sizeof(TerrainVertex), 0, "TerrainSides");
    if (!strip) return 0;
    // The strip's vertices are already in world coordinates, so no transform of their own is
    // supplied.
    d3d_SetWorldTransform(nullptr);
    int drawn = 0;
    for (int edge = 0; edge < 4; edge++) {
        int n = terrain_BuildSideStrip(edge, strip, capacity);
        // Two points, or four vertices, are the least that form a side. This also skips an edge
        // that terrain_BuildSideStrip refused with 0.
        if (n < 4) continue;
        for (int pass = 0; pass < material_GetPassCount(side); pass++) {
            if (!d3d_ApplyMaterialPass(side, material_GetPass(side, pass))) continue;
            // A strip of n vertices holds n - 2 triangles: 130 vertices make 128.
            if (device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, (uint32_t)(n - 2), strip, TERRAIN_VERTEX_SIZE) != D3D_OK) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to draw primitive");
                continue;
            }
            d3d_CountDrawCall();
        }
        drawn++;
    }
    MEM_FREE(strip);
    return drawn;
}

void terrain_DrawChunkWireframe(int chunk) {
    const TerrainChunk* c = terrain_GetChunk(chunk);
    Material* simple = terrain_GetMaterial(TERRAIN_MAT_SIMPLE);
    if (!simple || !SetChunkStream(c) || !d3d_ApplyMaterialPass(simple, material_GetPass(simple, 0))) return;
    // These states are set after the material pass so that the pass cannot override them. With the
    // depth test off, the wires show through ground in front of them, and with depth writes off
    // they hide nothing drawn later.
    d3d_SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    d3d_SetRenderState(D3DRS_ZENABLE, 0);
    d3d_SetRenderState(D3DRS_ZWRITEENABLE, 0);
    // Colour and alpha are both taken from the texture factor alone, so every wire has the same
    // opaque dark grey whatever the material's texture or the vertex colours.
    d3d_SetRenderState(D3DRS_TEXTUREFACTOR, kWireColour);
    d3d_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d3d_SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d_SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    DrawBase(c);
    d3d_SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // The depth states go back too: the next pass may not set them itself.
    d3d_SetRenderState(D3DRS_ZENABLE, 1);
    d3d_SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

void terrain_DrawChunkCost(int chunk, IDirect3DBaseTexture8* texture) {
    const TerrainChunk* c = terrain_GetChunk(chunk);
    Material* cost = terrain_GetMaterial(TERRAIN_MAT_COST);
    if (!cost || !SetChunkStream(c) || !d3d_ApplyMaterialPass(cost, material_GetPass(cost, 0))) return;
    // Follows the material pass, so the caller's texture replaces whatever the pass put in stage
    // 0.
    d3d_SetD3DTexture(0, texture);
    DrawBase(c);
}

void terrain_DrawChunkClouds(int chunk) {
    const TerrainChunk* c = terrain_GetChunk(chunk);
    Material* clouds = terrain_GetCloudMaterial();
    if (!clouds || !SetChunkStream(c) || !d3d_ApplyMaterialPass(clouds, material_GetPass(clouds, 0))) return;
    DrawBase(c);
}

// The bias lets a material drawn over the same triangles as the ground win the depth test instead
// of flickering against it.
int terrain_GetMaterialDepthBias(void) { return d3d_GetData()->radeon ? 0 : kMaterialDepthBias; }

void terrain_DrawChunkMaterial(int chunk, Material* material) {
    const TerrainChunk* c = terrain_GetChunk(chunk);
    if (!material || !SetChunkStream(c)) return;
    for (int pass = 0; pass < material_GetPassCount(material); pass++) {
        if (!d3d_ApplyMaterialPass(material, material_GetPass(material, pass))) continue;
        // Set again for each pass, after it is applied, because a pass may bring its own depth
        // bias.
        d3d_SetRenderState(D3DRS_ZBIAS, (uint32_t)terrain_GetMaterialDepthBias());
        DrawBase(c);
    }
}

// Works from the vertices in memory, so it needs no device buffers. Each vertex gets a red line
// along its normal, a blue one along its second texture offset (u2, v2) taken as a direction in
// the ground plane, and a green one straight up for one unit as a reference.
void terrain_DrawChunkNormals(int chunk) {
    const TerrainChunk* c = terrain_GetChunk(chunk);
    if (!c || !c->vertices) return;
    for (int i = 0; i < c->vertexCount; i++) {
        const TerrainVertex& v = c->vertices[i];
        float at[3] = {v.x, v.y, v.z};
        float normal[3] = {v.x + v.nx, v.y + v.ny, v.z + v.nz};
        // Raised by 0.1 so that the blue line, which runs level, does not lie in flat ground.
        float lifted[3] = {v.x, v.y, v.z + 0.1f};
        float mapped[3] = {lifted[0] + v.u2, lifted[1] + v.v2, lifted[2]};
        float up[3] = {v.x, v.y, v.z + 1.0f};
        primitive_DrawThickLine3D(at, 0xFFFF0000u, normal, 0xFFFF0000u, 0.1f, 0, 0);
        primitive_DrawThickLine3D(lifted, 0xFF0000FFu, mapped, 0xFF8080FFu, 0.1f, 0, 0);
        primitive_DrawThickLine3D(at, 0xFF00FF00u, up, 0xFF00FF00u, 0.1f, 0, 1);
    }
    primitive_Flush();
}

/*
================
terrain_DrawCellMarker

Ten points round the cell's highest corner on a ring 1.75 across at that
height, ten on a ring 0.7 across 1.125 below it: a small funnel of ten
triangles pointing into the ground.
================
*/
void terrain_DrawCellMarker(int column, int row) {
    const TerrainSize* s = terrain_GetSize();
    const uint8_t* heights = terrain_GetHeightMap();
    // The upper limits are in cells, so the corners at column + 1 and row + 1 are still inside the
    // height map.
    if (!heights || column < 0 || row < 0 || column >= s->width || row >= s->height) return;
    int best = 0, bestX = column, bestY = row;
    for (int k = 0; k < 4; k++) {
        int x = column + (k & 1), y = row + (k >> 1);
        int h = heights[y * (s->width + 1) + x];
        // On equal heights the first corner stays. With corners 10, 30, 30 and 5, the one at
        // (column + 1, row) is taken and the marker's top is at z = 3.0, its lower ring at 1.875.
        if (k == 0 || h > best) {
            best = h;
            bestX = x;
            bestY = y;
        }
    }
    float cx = 2.0f * (float)bestX, cy = 2.0f * (float)bestY, top = best * 0.1f;
    struct MarkerVertex {
        float x, y, z;
        uint32_t colour;
    } vertices[20];
    uint16_t indices[30];
    for (int i = 0; i < 10; i++) {
        // A tenth of a full turn, in radians.
        float a = (float)i * 0.62831853f;
        float ca = cosf(a), sa = sinf(a);
        vertices[i] = {cx + 0.875f * ca, cy + 0.875f * sa, top, 0xFFFFFF00u};
        vertices[10 + i] = {cx + 0.35f * ca, cy + 0.35f * sa, top - 1.125f, 0xFFFF8000u};
        // Each triangle joins two neighbouring points of the upper ring to the lower point under
        // the first of them. The remainder closes the ring: the last triangle uses 9, 0 and 19.
        indices[3 * i] = (uint16_t)i;
        indices[3 * i + 1] = (uint16_t)((i + 1) % 10);
        indices[3 * i + 2] = (uint16_t)(10 + i);
    }
    Material* simple = primitive_GetBuiltInMaterial(PRIMITIVE_MAT_SIMPLE);
    if (!simple) return;
    primitive_SetMaterial(simple, PRIMITIVE_TRIANGLELIST);
    const void* sources[1] = {vertices};
    primitive_EmitIndexedPrimitive(sources, 20, indices, 30);
    primitive_Flush();
}

int terrain_SetupView(IDirect3DBaseTexture8* texture) {
    const D3DStateCache* cache = d3d_GetStateCache();
    // Must run before the loop, which reads the visible mark of each chunk.
    terrain_MarkVisibleChunks(&cache->view, &cache->projection);
    d3d_SetWorldTransform(nullptr);
    int drawn = 0;
    for (int i = 0; i < terrain_GetChunkCount(); i++) {
        const TerrainChunk* c = terrain_GetChunk(i);
        if (!c || !c->visible) continue;
        // Counts visible chunks; the flag below decides only whether their cost is drawn.
        drawn++;
        if (terrain_GetFlags() & TERRAIN_DRAW_CHUNKS) terrain_DrawChunkCost(i, texture);
    }
    return drawn;
}
