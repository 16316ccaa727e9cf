// The ground on screen: texture set, materials, normals, chunks, splat alpha,
// map-wide textures and the per-frame drawing.
//
// The ground is cut into chunks of 32 x 32 cells, each with its 33 x 33
// vertices in one static buffer. The base pass paints texture slot 0 over the
// whole chunk; every texture id found in or next to the chunk then gets its
// own splat pass: the cells that hold or touch it, drawn with the texture in
// stage 0 and a 128 x 128 alpha texture in stage 1 giving its share. The
// shares come from a small table of weights that each of the 3 x 3 cells
// around a sample gives to its id, so a border blends over about a cell.
//
// Every id read from the texture map is checked against the rows the list
// file loaded: a map may hold ids that this climate's list lacks, and such a
// cell must neither index past the slot table nor take a share of alpha.
// Cells outside the 256 x 256 water table count as dry, as the height query
// does. Maps whose sides are not whole chunks get partial chunks at the high
// edges, so no cell of the map goes undrawn.
#include "shared/world/terraindraw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dpass.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/vbmgr.h"
#include "shared/world/clouds.h"
#include "shared/world/splat.h"
#include "shared/world/terrain.h"

namespace {

// Indexed by the climate number once terrain_GetClimateListName has brought it into range, so the
// order of the rows is tied to those numbers.
constexpr const char* kListNames[5] = {
    "terrain_forest_list.txt", "terrain_desert_list.txt", "terrain_plains_list.txt",
    "terrain_snow_list.txt",   "terrain_blight_list.txt",
};
// Indexed by the TERRAIN_MAT constants, as is kMaterialFailures below. A new material needs its
// row in both arrays at the same position, or terrain_LoadMaterials would load or report the wrong
// one.
constexpr const char* kMaterialNames[TERRAIN_MAT_COUNT] = {"TerrainSide", "TerrainChunk", "TerrainFOW", "TerrainSimple",
                                                           "TerrainCost"};
constexpr const char* kMaterialFailures[TERRAIN_MAT_COUNT] = {
    "Failed to load terrain side material", "Failed to load terrain side material",
    "Failed to load terrain FOW material", "Failed to load terrain simple material",
    "Failed to load terrain cost material"};
// The most alpha samples along one side of a cell: 128 / 32 = 4. The weight table is sized from
// it, 4 x 4 samples with 9 weights each, or 144 floats.
constexpr int kMaxWeightSamples = TERRAIN_ALPHA_SIZE / TERRAIN_CHUNK_CELLS;
constexpr uint32_t kCloudTransformFlags = 2;  // D3DTTFF_COUNT2
constexpr float kCellUnits = 2.0f;            // world units between two vertices of a row

// The one state shared by building, drawing and freeing. It starts zeroed, so null pointers and
// zero counts mean "not made yet", and the release functions put them back to that.
struct TerrainDraw {
    TerrainTextureSet set;
    Material* materials[TERRAIN_MAT_COUNT];
    Material* clouds;
    // Three floats for each map vertex, row by row, with width + 1 vertices in a row. Vertex (x,
    // y) starts at 3 * (y * (width + 1) + x).
    float* normals;
    int32_t normalWidth, normalHeight;  // the map the normals were made for
    // Stored row by row, so the chunk at (column, row) is chunks[row * chunksX + column]. Both
    // counts are zero while there is no array, which is what ends the loops over it.
    TerrainChunk* chunks;
    int32_t chunksX, chunksY;
    // The chunks' device buffers: the managers own them, the chunks only
    // point at them, and they go all together (a reset, a rebuild, the end).
    VertexBufferManager vertexBuffers;
    IndexBufferManager indexBuffers;
    // Nine weights for each sample, one for each cell of the 3 x 3 block around it, row by row.
    // Entry 4 of the nine is the sample's own cell.
    float weights[kMaxWeightSamples * kMaxWeightSamples * 9];
    // Samples along a cell's side in the current table, 0 before the first. ChunkAlphaPlanes
    // compares it to decide whether the table must be made again.
    int32_t weightSide;
    TmTexture* baseMap;
    TmTexture* fog;
    IDirect3DTexture8* grids[2];
    uint32_t flags;
    uint8_t debug;
    // Set as the last step of terrain_Build and cleared by terrain_FreeDrawing; terrain_Render and
    // terrain_PostRender draw nothing while it is 0.
    int32_t built;
    TerrainDrawObserver observer;
};
TerrainDraw draw;

IDirect3DDevice8* Device() { return d3d_GetData()->device; }

const TerrainSize& Size() { return *terrain_GetSize(); }

// The id of a cell when it is inside the map and draws, else -1.
int CellId(int column, int row) {
    const TerrainSize& s = Size();
    const uint8_t* ids = terrain_GetTextureMap();
    if (!ids || column < 0 || row < 0 || column >= s.width || row >= s.height) return -1;
    int id = ids[row * s.width + column];
    // Used means below the slot count, not that a texture is loaded. A hole inside the list
    // therefore keeps its id here, gets a pass and takes its share of the alpha, and is skipped at
    // last in terrain_DrawChunkSplats.
    return terrain_IsTextureIdUsed(id) ? id : -1;
}

// The raw height byte of a vertex, worth 0.1 world units a step. Coordinates are clamped to
// 0..width and 0..height inclusive, because a map has one more vertex than cells along each side:
// on a map 64 cells wide, x = 70 reads column 64.
int HeightByte(int x, int y) {
    const TerrainSize& s = Size();
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x > s.width) x = s.width;
    if (y > s.height) y = s.height;
    return terrain_GetHeightMap()[y * (s.width + 1) + x];
}

// A vector of length zero is left as it is, which avoids a division by zero.
void Normalise(float v[3]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

// Takes the pointer by reference and clears it, so that a second release of the same field does
// nothing.
void ReleaseTexture(IDirect3DTexture8*& t) {
    if (t) t->Release();
    t = nullptr;
}

// A managed one-level texture filled from 32-bit texels; null (reported at
// level 1 with the message) when it cannot be made.
IDirect3DTexture8* MakeTexture32(int width, int height, const uint32_t* texels, const char* failure) {
    IDirect3DDevice8* device = Device();
    IDirect3DTexture8* t = nullptr;
    if (!device ||
        device->CreateTexture((uint32_t)width, (uint32_t)height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) !=
            D3D_OK ||
        !t) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "terrain", "%s", failure);
        return nullptr;
    }
    D3DLOCKED_RECT locked;
    if (t->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
        // Copied row by row because the locked surface's pitch may be larger than width * 4.
        for (int y = 0; y < height; y++)
            memcpy((uint8_t*)locked.pBits + y * locked.Pitch, texels + y * width, (size_t)width * 4);
        t->UnlockRect(0);
    }
    return t;
}

// Wraps a texture as a named record, replacing any of that name in the manager.
TmTexture* Publish(const char* name, IDirect3DTexture8* texture) {
    // The caller's reference to the texture is given up here even when no record comes back, so
    // the caller must not use or release the texture after this call.
    TmTexture* record = tmtexture_CreateFromD3DTexture(name, texture);
    texture->Release();  // the record holds its own
    if (!record) return nullptr;
    texturemgr_RemoveTextureByName(name);
    texturemgr_AddTexture(record);
    return record;
}

// Called just before a draw is issued, so the observer also hears of a draw that the device then
// refuses. The call record lives on the stack: its address is good only until the observer
// returns.
void Observe(int kind, int chunk, int id, uint32_t indices, IDirect3DBaseTexture8* texture,
             IDirect3DBaseTexture8* alpha) {
    if (!draw.observer) return;
    TerrainDrawCall call{kind, chunk, id, indices, texture, alpha};
    draw.observer(&call);
}

// Null for an id outside the slots and for a slot with no texture. The splat pass skips such an
// id, while the base pass binds the null and still draws.
IDirect3DBaseTexture8* SlotTexture(int id) {
    if (id < 0 || id >= TERRAIN_TEXTURE_SLOTS || !draw.set.slots[id]) return nullptr;
    return tmtexture_GetD3DTexture(draw.set.slots[id]);
}

// The chunk's own memory and textures; its device buffers are the managers'.
void FreeChunk(TerrainChunk& c) {
    ReleaseTexture(c.overlay);
    for (int p = 0; p < c.passCount; p++) {
        TerrainSplatPass& s = c.passes[p];
        ReleaseTexture(s.alpha);
        if (s.indices) MEM_FREE(s.indices);
    }
    if (c.passes) MEM_FREE(c.passes);
    if (c.vertices) MEM_FREE(c.vertices);
    if (c.indices) MEM_FREE(c.indices);
    // Clears the counts together with the pointers, so freeing the chunk again finds nothing. The
    // device buffer pointers are dropped here without a release, so the managers must have
    // released those buffers first, as FreeChunks sees to.
    c = TerrainChunk{};
}

void FreeChunks(void) {
    // Comes first because it walks the chunk array to clear the buffer pointers, and the array is
    // gone a few lines further down.
    terrain_ReleaseDeviceBuffersOnly();
    for (int i = 0; i < draw.chunksX * draw.chunksY && draw.chunks; i++) FreeChunk(draw.chunks[i]);
    if (draw.chunks) MEM_FREE(draw.chunks);
    draw.chunks = nullptr;
    draw.chunksX = draw.chunksY = 0;
}

void ReleaseRecord(TmTexture*& r) {
    if (r) {
        texturemgr_RemoveTexture(r);
        tmtexture_Release(r);
    }
    r = nullptr;
}

// Goes into the hook table that terrain_Build installs. It frees everything drawn and ends by
// taking the table out again, so after it has run the next terrain_Build has to install the hooks
// anew.
void HookFree(void) { terrain_FreeDrawing(); }
// Refills new buffers from the vertices and indices that the chunks keep in main memory, which is
// why those arrays stay allocated after the first upload.
void HookRestore(void) { terrain_CreateDeviceBuffers(); }

// Whether cell (column, row) holds id t or touches it through one of its 8 neighbours.
bool CellTakesPass(int column, int row, int t) {
    // The coordinates are the map's, not the chunk's, so a neighbour in the next chunk counts too.
    // An id in column 32 gives cells in column 31 of the first chunk a pass, and the blend runs on
    // across the border.
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            if (CellId(column + dx, row + dy) == t) return true;
    return false;
}

// The cells of a chunk that lie inside the map.
void ChunkCells(const TerrainChunk& c, int* columns, int* rows) {
    // A chunk at the high edge may hold fewer cells. On a map 80 cells wide the third chunk starts
    // at column 64 and has 80 - 64 = 16 columns.
    const TerrainSize& s = Size();
    int x0 = c.column * TERRAIN_CHUNK_CELLS, y0 = c.row * TERRAIN_CHUNK_CELLS;
    *columns = s.width - x0 < TERRAIN_CHUNK_CELLS ? s.width - x0 : TERRAIN_CHUNK_CELLS;
    *rows = s.height - y0 < TERRAIN_CHUNK_CELLS ? s.height - y0 : TERRAIN_CHUNK_CELLS;
}

// Two triangles that share the diagonal from (r, c) to (r + 1, c + 1), wound the same way. The
// indices count within the chunk's own 33 x 33 vertices: cell (0, 0) has a = 0 and b = 33 and
// gives 0, 34, 33 and 0, 1, 34. The largest possible index, 1088, fits 16 bits.
void PutCell(uint16_t* out, int r, int c) {
    int a = r * TERRAIN_CHUNK_SIDE + c, b = (r + 1) * TERRAIN_CHUNK_SIDE + c;
    out[0] = (uint16_t)a;
    out[1] = (uint16_t)(b + 1);
    out[2] = (uint16_t)b;
    out[3] = (uint16_t)a;
    out[4] = (uint16_t)(a + 1);
    out[5] = (uint16_t)(b + 1);
}

// The buffer belongs to draw.indexBuffers; the caller just keeps the pointer, and
// terrain_ReleaseDeviceBuffersOnly ends its life. Each index takes two bytes.
IDirect3DIndexBuffer8* MakeIndexBuffer(const uint16_t* indices, int count) {
    IDirect3DIndexBuffer8* b = ibmgr_CreateIndexBuffer(&draw.indexBuffers, count > 0 ? (uint32_t)count * 2 : 0, 0);
    if (!b) return nullptr;
    uint8_t* p = nullptr;
    if (b->Lock(0, (uint32_t)count * 2, &p, 0) == D3D_OK && p) {
        memcpy(p, indices, (size_t)count * 2);
        b->Unlock();
    }
    return b;
}

// The chunk's vertex buffer must already be the stream source. The vertex range given is the full
// chunk's, even for a partial one, whose buffer has the same size. A whole chunk has 32 x 32 x 6 =
// 6144 indices, so 2048 triangles. The draw is counted only after the device has accepted it.
bool DrawIndexed(IDirect3DIndexBuffer8* buffer, int indexCount) {
    IDirect3DDevice8* device = Device();
    if (device->SetIndices(buffer, 0) != D3D_OK) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to set index buffer");
        return false;
    }
    if (device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, TERRAIN_CHUNK_VERTICES, 0, (uint32_t)indexCount / 3) !=
        D3D_OK) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to draw primitive");
        return false;
    }
    d3d_CountDrawCall();
    return true;
}

// The base name of a path without its extension.
void BaseName(const char* path, char* out, int size) {
    // The folders are cut off before the last dot is looked for, so a dot in a folder name does no
    // harm. "sky/clouds.day.dds" gives "clouds.day".
    const char* start = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') start = p + 1;
    snprintf(out, (size_t)size, "%s", start);
    if (char* dot = strrchr(out, '.')) *dot = 0;
}

}  // namespace

/*
================
Texture set
================
*/
const char* terrain_GetClimateListName(int climate) {
    // Numbers outside 0..4 are folded to 0 as well, so the array is read at 0, 1, 3 or 4.
    if (climate < 0 || climate > 4 || climate == 2) climate = 0;  // plains maps use the forest set
    return kListNames[climate];
}

// Fills the names and colours from rows of the form "index name red green blue" and returns how
// many rows were stored. A bad row is reported and skipped, and the rest is still read. A repeated
// index replaces the earlier row and is counted again. The texture slots are not touched.
int terrain_ReadTextureList(const char* data, uint32_t length, TerrainTextureSet* set) {
    if (!set) return 0;
    memset(set->names, 0, sizeof set->names);
    memset(set->colours, 0, sizeof set->colours);
    if (!data) return 0;
    // One past the highest index seen so far; it serves only to report gaps.
    int stored = 0, expected = 0;
    uint32_t at = 0;
    char line[FILE_TOKEN_LINE_SIZE];
    while (at < length) {
        // The end of the line is found within length, so the data needs no terminating zero.
        uint32_t end = at;
        while (end < length && data[end] != '\r' && data[end] != '\n') end++;
        uint32_t n = end - at;
        bool tooLong = n >= sizeof line;
        if (!tooLong) {
            memcpy(line, data + at, n);
            line[n] = 0;
        }
        // Steps over one line-end character. For a "\r\n" pair the next turn finds an empty line,
        // which the test below drops.
        at = end + 1;
        if (n == 0) continue;
        // The length is tested first because an overlong line was not copied into the buffer. A
        // zero byte inside the line would end the string early and hide the rest of the row from
        // the tokenizer.
        if (tooLong || memchr(line, 0, n)) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Parsing error in terrain list");
            continue;
        }
        const FileTokenLine* t = file_TokenizeLine(line);
        if (!t || t->count == 0) continue;
        char* stop = nullptr;
        long index = strtol(t->tokens[0], &stop, 10);
        // The whole first token must be a number, so "12a" is refused, and the name has to fit
        // with its terminating zero.
        if (t->count < 2 || !stop || *stop || index < 0 || index >= TERRAIN_LIST_ROWS ||
            strlen(t->tokens[1]) >= TERRAIN_LIST_NAME || !splat_IsPlainName(t->tokens[1])) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Parsing error in terrain list");
            continue;
        }
        // A gap is reported but the row is kept. After rows 0 and 1, row 4 is reported as skipping
        // rows 2 to 3; those keep empty names, which terrain_LoadTextureSet treats as holes, and
        // the next index expected is 5.
        if (index > expected)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain",
                           "Parsing error in terrain list: row %ld skips rows %i to %ld", index, expected, index - 1);
        if (index >= expected) expected = (int)index + 1;
        snprintf(set->names[index], TERRAIN_LIST_NAME, "%s", t->tokens[1]);
        for (int k = 0; k < 3; k++) {
            // A missing or unreadable colour counts as 0, and values are clamped to 0..255, so 300
            // becomes 255.
            long v = t->count > 2 + k ? strtol(t->tokens[2 + k], nullptr, 10) : 0;
            set->colours[index][k] = (int32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        stored++;
    }
    return stored;
}

void terrain_LoadTextureSet(int climate, int purge) {
    // The old textures are released before the slots are filled, since an overwritten slot would
    // lose its reference. It also sets the slot count to 0, so if the list cannot be read no id
    // counts as used and the chunks get no splat passes.
    terrain_ReleaseTextureSet(purge);
    const char* list = terrain_GetClimateListName(climate);
    void* buffer = nullptr;
    int size = file_Exists(list) ? file_ReadWholeFile(list, &buffer, FILE_READ_BINARY, 0) : 0;
    if (size <= 0 || !buffer) {
        if (buffer) MEM_FREE(buffer);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to load terrain list");
        memset(draw.set.names, 0, sizeof draw.set.names);
        return;
    }
    terrain_ReadTextureList((const char*)buffer, (uint32_t)size, &draw.set);
    MEM_FREE(buffer);
    draw.set.slotCount = 0;
    draw.set.loadedCount = 0;
    // "NONE" ends the list, while a hole keeps its place so that later ids still match their rows.
    // With Grass, NOTUSED, Rock, NONE the slot count is 3, and the loaded count is 2 if both
    // textures load. A texture that fails to load leaves a hole of the same kind.
    for (int i = 0; i < TERRAIN_TEXTURE_SLOTS; i++) {
        const char* name = draw.set.names[i];
        if (strcasecmp(name, "NONE") == 0) break;
        draw.set.slotCount = i + 1;
        if (!*name || strcasecmp(name, "NOTUSED") == 0) continue;  // a hole: no layer for this id
        char file[TERRAIN_LIST_NAME + 8];
        snprintf(file, sizeof file, "%s.dds", name);
        draw.set.slots[i] = d3d_GetTexture(file, nullptr, 0);
        if (draw.set.slots[i]) draw.set.loadedCount++;
    }
}

// Names and colours stay; the slots and counts go. From here until the next load
// terrain_IsTextureIdUsed refuses each id, so chunk lists must not be built in between. The purge
// comes last, once these references are gone.
void terrain_ReleaseTextureSet(int purge) {
    for (TmTexture*& t : draw.set.slots) {
        if (t) tmtexture_Release(t);
        t = nullptr;
    }
    draw.set.slotCount = 0;
    draw.set.loadedCount = 0;
    if (purge) texturemgr_PurgeUnused();
}

const TerrainTextureSet* terrain_GetTextureSet(void) { return &draw.set; }

int terrain_IsTextureIdUsed(int id) { return id >= 0 && id < draw.set.slotCount; }

/*
================
Materials
================
*/
void terrain_LoadMaterials(void) {
    terrain_LoadTextureSet(Size().climate, 0);
    for (int i = 0; i < TERRAIN_MAT_COUNT; i++) {
        // A material that is already there is kept, so another build loads just those that are
        // missing. The texture set above is reloaded each time, because the climate may have
        // changed.
        if (!draw.materials[i])
            draw.materials[i] = materiallist_LoadMaterial(TERRAIN_MATERIALS, kMaterialNames[i], "Auto");
        if (!draw.materials[i]) REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain warning", "%s", kMaterialFailures[i]);
    }
    material_LoadTextures(draw.materials[TERRAIN_MAT_SIDE]);
    splat_Init();  // the cloud material is a splat variant; a second start loads nothing
    // A null name selects the default clouds, so each build undoes an earlier choice of cloud
    // texture.
    terrain_SetCloudTexture(nullptr);
}

void terrain_FreeMaterials(void) {
    for (Material*& m : draw.materials) {
        if (m) material_Release(m);
        m = nullptr;
    }
    if (draw.clouds) {
        // The cloud code is told to forget the material before it is released, and only if it
        // still uses this one: a material set there by someone else is left in place.
        if (clouds_GetMaterial() == draw.clouds) clouds_SetMaterial(nullptr);
        material_Release(draw.clouds);
    }
    draw.clouds = nullptr;
    terrain_ReleaseTextureSet(0);
}

Material* terrain_GetMaterial(int which) {
    if (which < 0 || which >= TERRAIN_MAT_COUNT) return nullptr;
    return draw.materials[which];
}

void terrain_SetCloudTexture(const char* name) {
    char base[TERRAIN_LIST_NAME * 2];
    // Just the base name counts, so "sky/clouds_storm.dds" becomes "clouds_storm". A null or empty
    // name, or one that splat_IsPlainName refuses, gives the default.
    BaseName(name && *name ? name : "clouds_default", base, (int)sizeof base);
    if (!splat_IsPlainName(base)) snprintf(base, sizeof base, "clouds_default");
    Material* m = splat_CreateClouds(base);
    if (draw.clouds) material_Release(draw.clouds);
    draw.clouds = m;
    clouds_SetMaterial(m);
}

/*
================
Normals
================
*/
void terrain_ComputeVertexNormal(int x, int y, float out[3]) {
    const TerrainSize& s = Size();
    // Left, low, right and high neighbour in turn. Each one with the next spans a triangle at the
    // vertex, and this order makes the cross product point up: (-1, 0) with (0, -1) gives a
    // positive z. In another order the ground would be lit from below.
    static const int around[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    float sum[3] = {0, 0, 0};
    int triangles = 0;
    int h = HeightByte(x, y);
    for (int i = 0; i < 4; i++) {
        int ax = x + around[i][0], ay = y + around[i][1];
        int bx = x + around[(i + 1) % 4][0], by = y + around[(i + 1) % 4][1];
        // A triangle with a corner off the map is left out. An inner vertex averages four
        // triangles, one on an edge two and one in a corner of the map a single triangle.
        if (ax < 0 || ay < 0 || ax > s.width || ay > s.height || bx < 0 || by < 0 || bx > s.width || by > s.height)
            continue;
        // Both steps in world units, as the vertices are placed: a rise over
        // the cell's two units, not over one, or every slope would light as
        // if it were twice as steep as it is drawn.
        float a[3] = {kCellUnits * (float)(ax - x), kCellUnits * (float)(ay - y), (HeightByte(ax, ay) - h) * 0.1f};
        float b[3] = {kCellUnits * (float)(bx - x), kCellUnits * (float)(by - y), (HeightByte(bx, by) - h) * 0.1f};
        Normalise(a);
        Normalise(b);
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // Each triangle's normal is made unit length before it is added, so all of them weigh the
        // same however steep they are. On an even slope that rises 10 height steps (1 world unit)
        // per cell along x, the right-hand pair is (2, 0, 1) and (0, 2, 0), and the result is
        // about (-0.447, 0, 0.894).
        Normalise(n);
        for (int k = 0; k < 3; k++) sum[k] += n[k];
        triangles++;
    }
    // With no triangle to average, as on a map without width or height, the normal points straight
    // up and the division below is avoided.
    if (!triangles) {
        out[0] = out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    for (int k = 0; k < 3; k++) out[k] = sum[k] / (float)triangles;
    Normalise(out);
}

void terrain_ComputeNormals(void) {
    const TerrainSize& s = Size();
    if (!terrain_IsAllocated()) return;
    // The array is kept while the map has the same size and made again when either side differs.
    if (draw.normals && (draw.normalWidth != s.width || draw.normalHeight != s.height)) {
        MEM_FREE(draw.normals);
        draw.normals = nullptr;
    }
    uint32_t count = (uint32_t)(s.width + 1) * (uint32_t)(s.height + 1);
    if (!draw.normals) draw.normals = (float*)MEM_ALLOC(count * 3 * sizeof(float), MEMA_ZERO, "NormalData");
    // Kept so that terrain_BuildChunkVertices can tell normals of another map size. Both sides are
    // needed: maps of 64 x 32 and 32 x 64 have equally many vertices but rows of different length.
    draw.normalWidth = s.width;
    draw.normalHeight = s.height;
    for (int y = 0; y <= s.height; y++)
        for (int x = 0; x <= s.width; x++)
            terrain_ComputeVertexNormal(x, y, draw.normals + 3 * (y * (s.width + 1) + x));
}

const float* terrain_GetNormals(void) { return draw.normals; }

/*
================
Build and free
================
*/
void terrain_Build(void) {
    if (!terrain_IsAllocated()) return;
    const TerrainSize& s = Size();
    // Static, so that the table outlives this call.
    static const TerrainDrawHooks hooks = {HookFree, terrain_ReleaseDeviceBuffersOnly, HookRestore, nullptr};
    terrain_SetDrawHooks(&hooks);
    terrain_ComputeNormals();
    terrain_ReleaseTextureSet(0);
    // The old base map goes here and is not made again by the build; that takes a call of
    // terrain_BuildBaseMapTexture.
    ReleaseRecord(draw.baseMap);
    // Apart from the sky bit, flags set before a build do not outlast it, so terrain_SetFlags has
    // to be called afterwards.
    draw.flags = (draw.flags & TERRAIN_DRAW_SKY) | 0x7F | TERRAIN_DRAW_CLOUDS;
    // The texture set must be loaded before the chunk lists are built, because CellId refuses each
    // id while the slot count is 0. The fog material loaded here is needed by
    // terrain_CreateFogTexture as well.
    terrain_LoadMaterials();
    clouds_SetMapSize(2.0f * (float)s.width, 2.0f * (float)s.height);
    terrain_BuildChunkVertices(0);
    terrain_ComputeChunkBounds();
    // From here each step feeds a later one: the lists create the passes, the alpha step gives
    // them their textures, and the device buffers are filled from their indices. In another order
    // splat layers would lack one of these and not be drawn.
    terrain_BuildAllTextureLists(0);
    terrain_BuildAllChunkAlpha();
    terrain_CreateFogTexture();
    terrain_ComputeHullHeights();
    terrain_CreateDeviceBuffers();
    terrain_BuildGridTexture();
    // Done after terrain_CreateFogTexture, which puts its texture into this stage. The stage
    // lookup hands out a reference, so it is released once the name has been read.
    if (Material* fow = draw.materials[TERRAIN_MAT_FOW]) {
        int pass = material_GetPass(fow, 0);
        if (TmTexture* t = material_GetStageTexture(fow, pass, material_GetStage(fow, pass, 0))) {
            materiallist_SetEnvironmentVariable("FOWTexture", t->name);
            tmtexture_Release(t);
        }
    }
    if (TmTexture* t = clouds_GetTexture()) {
        materiallist_SetEnvironmentVariable("CloudTexture", t->name);
        tmtexture_Release(t);
    }
    draw.built = 1;
}

// Undoes terrain_Build. Each release clears its pointer, so a second call finds nothing to free.
// The flags, debug flags and observer are left as they are.
void terrain_FreeDrawing(void) {
    terrain_ReleaseGridTexture();
    terrain_FreeMaterials();
    ReleaseRecord(draw.baseMap);
    ReleaseRecord(draw.fog);
    FreeChunks();
    if (draw.normals) MEM_FREE(draw.normals);
    draw.normals = nullptr;
    draw.built = 0;
    terrain_SetDrawHooks(nullptr);
}

uint32_t terrain_GetFlags(void) { return draw.flags; }
void terrain_SetFlags(uint32_t flags) { draw.flags = flags; }
uint8_t terrain_GetDebugFlags(void) { return draw.debug; }
void terrain_SetDebugFlags(uint8_t flags) { draw.debug = flags; }

/*
================
Chunks
================
*/
int terrain_BuildChunkVertices(int keep) {
    const TerrainSize& s = Size();
    if (!terrain_IsAllocated()) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "terrain", "terrain not loaded");
        return 0;
    }
    // Rounded up, so that cells past the last whole chunk get one of their own: a width of 80
    // gives (80 + 31) / 32 = 3 columns of chunks.
    int cx = (s.width + TERRAIN_CHUNK_CELLS - 1) / TERRAIN_CHUNK_CELLS;
    int cy = (s.height + TERRAIN_CHUNK_CELLS - 1) / TERRAIN_CHUNK_CELLS;
    // With keep set and the same number of chunks each way, the chunks stay with their passes and
    // device buffers and just the vertices in main memory are rewritten; they reach the device at
    // the next terrain_CreateDeviceBuffers. Otherwise everything is freed, and texture lists,
    // alpha and buffers must be built again.
    if (!keep || !draw.chunks || cx != draw.chunksX || cy != draw.chunksY) {
        FreeChunks();
        draw.chunks = (TerrainChunk*)MEM_ALLOC((uint32_t)(cx * cy) * sizeof(TerrainChunk), MEMA_ZERO, "ChunkData");
        draw.chunksX = cx;
        draw.chunksY = cy;
    }
    // Normals of another size (the map was resized since) would be read past their end.
    if (!draw.normals || draw.normalWidth != s.width || draw.normalHeight != s.height) terrain_ComputeNormals();
    const uint8_t* heights = terrain_GetHeightMap();
    for (int row = 0; row < cy; row++)
        for (int column = 0; column < cx; column++) {
            TerrainChunk& c = draw.chunks[row * cx + column];
            c.column = (int16_t)column;
            c.row = (int16_t)row;
            c.vertexCount = TERRAIN_CHUNK_VERTICES;
            if (!c.vertices)
                c.vertices =
                    (TerrainVertex*)MEM_ALLOC(TERRAIN_CHUNK_VERTICES * sizeof(TerrainVertex), 0, "VertexBuffer");
            for (int j = 0; j < TERRAIN_CHUNK_SIDE; j++) {
                // Vertices past a partial chunk's edge sit on the edge; no cell uses them.
                int my = row * TERRAIN_CHUNK_CELLS + j;
                if (my > s.height) my = s.height;
                for (int k = 0; k < TERRAIN_CHUNK_SIDE; k++) {
                    int mx = column * TERRAIN_CHUNK_CELLS + k;
                    if (mx > s.width) mx = s.width;
                    int at = my * (s.width + 1) + mx;
                    TerrainVertex& v = c.vertices[j * TERRAIN_CHUNK_SIDE + k];
                    v.x = kCellUnits * (float)mx;
                    v.y = kCellUnits * (float)my;
                    v.z = heights[at] * 0.1f;
                    v.nx = draw.normals[3 * at];
                    v.ny = draw.normals[3 * at + 1];
                    v.nz = draw.normals[3 * at + 2];
                    v.colour = 0xFFFFFFFFu;
                    // Runs from -4 to 4 over the chunk, so a repeating ground texture is laid
                    // eight times, once every four cells. Both ends are whole numbers, so the
                    // pattern meets itself at the next chunk.
                    v.u0 = 8.0f * (float)k / 32.0f - 4.0f;
                    v.v0 = 8.0f * (float)j / 32.0f - 4.0f;
                    // The second set spans the chunk once, as an alpha plane does.
                    v.u1 = (float)k / 32.0f * 0.9999f;
                    v.v1 = (float)j / 32.0f * 0.9999f;
                    // The third set spans the map's padded size, width2 by height2, not its real
                    // one. With 96 cells in a width2 of 128, the right edge of the map lies at
                    // 0.75; DrawChunkClouds scales this back to 1.
                    v.u2 = (float)mx / (float)s.width2;
                    v.v2 = (float)my / (float)s.height2;
                }
            }
        }
    return 1;
}

void terrain_ComputeChunkBounds(void) {
    for (int i = 0; i < draw.chunksX * draw.chunksY; i++) {
        TerrainChunk& c = draw.chunks[i];
        // The limits start reversed, so that the first vertex sets both of them.
        float lo[3] = {65536.0f, 65536.0f, 65536.0f}, hi[3] = {-65536.0f, -65536.0f, -65536.0f};
        for (int v = 0; v < c.vertexCount; v++) {
            // Reads x, y and z as three floats in a row, so these must stay adjacent and in this
            // order in TerrainVertex.
            const float* p = &c.vertices[v].x;
            for (int k = 0; k < 3; k++) {
                if (p[k] < lo[k]) lo[k] = p[k];
                if (p[k] > hi[k]) hi[k] = p[k];
            }
        }
        // The box is what visibility is tested against, so it must be made again whenever the
        // vertices change. Vertices of a partial chunk that were clamped to the map's edge do not
        // widen it.
        terrain_MakeBox(lo, hi, c.corners, c.planes);
    }
}

// Builds the chunk's passes and index lists anew. The new passes have neither alpha texture nor
// device buffer, and terrain_DrawChunkSplats skips them until terrain_BuildChunkTextures and
// terrain_CreateDeviceBuffers have run. With all set, each id of the list gets a pass, even one
// with no cells.
void terrain_BuildChunkTextureList(int column, int row, int all) {
    if (column < 0 || row < 0 || column >= draw.chunksX || row >= draw.chunksY) return;
    TerrainChunk& c = draw.chunks[row * draw.chunksX + column];
    // The old passes' index buffers stay with the manager until its next
    // release; the new passes get theirs from terrain_CreateDeviceBuffers.
    for (int p = 0; p < c.passCount; p++) {
        TerrainSplatPass& s = c.passes[p];
        ReleaseTexture(s.alpha);
        if (s.indices) MEM_FREE(s.indices);
    }
    if (c.passes) MEM_FREE(c.passes);
    c.passes = nullptr;
    c.passCount = 0;
    int columns, rows;
    ChunkCells(c, &columns, &rows);
    int x0 = column * TERRAIN_CHUNK_CELLS, y0 = row * TERRAIN_CHUNK_CELLS;
    int counts[TERRAIN_TEXTURE_SLOTS] = {};
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < columns; k++) {
            int id = CellId(x0 + k, y0 + r);
            if (id >= 0) counts[id]++;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int n = (dx || dy) ? CellId(x0 + k + dx, y0 + r + dy) : -1;
                    // Neighbours count even when they lie in the next chunk, so an id found just
                    // across the border gets a pass here. Later code only asks whether a count is
                    // zero.
                    if (n >= 0 && n != id) counts[n]++;
                }
        }
    int ids[TERRAIN_TEXTURE_SLOTS], passes = 0;
    // Passes come out in rising order of id, one for each id. The order matters: ChunkAlphaPlanes
    // sums the weights in it and terrain_DrawChunkSplats draws in it.
    for (int t = 0; t < TERRAIN_TEXTURE_SLOTS; t++)
        if (counts[t] || (all && t < draw.set.slotCount)) ids[passes++] = t;
    if (passes)
        c.passes = (TerrainSplatPass*)MEM_ALLOC((uint32_t)passes * sizeof(TerrainSplatPass), MEMA_ZERO, "SplatData");
    c.passCount = passes;
    for (int p = 0; p < passes; p++) {
        TerrainSplatPass& s = c.passes[p];
        s.textureId = ids[p];
        int cells = 0;
        // The cells are counted first, with the same test that fills the list below, so the
        // allocation fits exactly.
        for (int r = 0; r < rows; r++)
            for (int k = 0; k < columns; k++) cells += CellTakesPass(x0 + k, y0 + r, ids[p]);
        s.indexCount = cells * 6;
        if (!cells) continue;  // only with `all`: an id nobody paints yet
        s.indices = (uint16_t*)MEM_ALLOC((uint32_t)s.indexCount * 2, 0, "IndexBuffer");
        int filled = 0;
        for (int r = 0; r < rows; r++)
            for (int k = 0; k < columns; k++)
                if (CellTakesPass(x0 + k, y0 + r, ids[p])) {
                    if (filled + 6 > s.indexCount) {
                        REPORT_CAPTION(ERROR_LEVEL_ERROR, "terrain", "Index buffer overflow");
                        break;
                    }
                    PutCell(s.indices + filled, r, k);
                    filled += 6;
                }
    }
    // Allocated once at the size of a whole chunk and refilled on later calls; a partial chunk
    // uses just the front of it.
    if (!c.indices) c.indices = (uint16_t*)MEM_ALLOC(TERRAIN_CHUNK_INDICES * 2, 0, "IndexBuffer");
    c.indexCount = 0;
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < columns; k++) {
            PutCell(c.indices + c.indexCount, r, k);
            c.indexCount += 6;
        }
}

void terrain_BuildAllTextureLists(int all) {
    for (int row = 0; row < draw.chunksY; row++)
        for (int column = 0; column < draw.chunksX; column++) terrain_BuildChunkTextureList(column, row, all);
}

const float* terrain_ComputeSplatWeights(int resolution) {
    // A resolution of 128 gives 4 samples along a cell's side. The result is held to 1..4 so that
    // the table cannot be overrun.
    int s = resolution / TERRAIN_CHUNK_CELLS;
    if (s < 1) s = 1;
    if (s > kMaxWeightSamples) s = kMaxWeightSamples;
    float e = 1.0f / (float)s;
    // The distance, in cells squared, at which a weight falls to zero. For 4 samples e is 0.25 and
    // reach is 0.75 * 1.414, about 1.06.
    float reach = (e + 0.5f) * 1.414f;
    for (int i = 0; i < s; i++)
        for (int j = 0; j < s; j++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    // The sample's offset from the centre of the neighbour cell, in cells. For the
                    // first of 4 samples it is 0.125 - 0.5 = -0.375 each way to its own cell,
                    // which weighs 1.06 - 0.28 = 0.78. The cell on the near side, at 0.625 and
                    // -0.375, weighs about 0.53, the near diagonal one about 0.28, and those on
                    // the far side come out negative and are set to 0.
                    float a = ((float)i + 0.5f) * e - 0.5f - (float)dy;
                    float b = ((float)j + 0.5f) * e - 0.5f - (float)dx;
                    float w = reach - (a * a + b * b);
                    draw.weights[((i * s + j) * 3 + (dy + 1)) * 3 + (dx + 1)] = w > 0.0f ? w : 0.0f;
                }
    draw.weightSide = s;
    // Points at the shared table, which the next call overwrites.
    return draw.weights;
}

namespace {
/*
ChunkAlphaPlanes

The alpha of passes 0 to last of a chunk in one walk of its cells, into
planes[p] (a null plane is not wanted). A sample's alpha is its pass's
weight over the sum of the weights of the passes up to it, summed in pass
order, as each pass's own walk would sum them. A cell whose eight
neighbours all share its texture is whole: its own pass is opaque there and
every other pass clear, so it needs no sums.
*/
void ChunkAlphaPlanes(const TerrainChunk& c, int last, uint8_t* const* planes) {
    // The walk writes s samples per cell into planes 128 texels wide, so a table made for a
    // coarser resolution would leave most of each cell unfilled.
    if (draw.weightSide != kMaxWeightSamples) terrain_ComputeSplatWeights(TERRAIN_ALPHA_SIZE);
    const int s = draw.weightSide;
    for (int p = 0; p <= last; p++)
        if (planes[p]) memset(planes[p], 0, TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE);
    // Each sample's whole weight, summed in the order the walk sums it.
    float whole[kMaxWeightSamples * kMaxWeightSamples];
    for (int i = 0; i < s * s; i++) {
        float sum = 0.0f;
        for (int n = 0; n < 9; n++) sum += draw.weights[i * 9 + n];
        whole[i] = sum;
    }
    // From texture id to pass number, -1 for an id with no pass in 0..last. A chunk holds each id
    // in one pass at most, so no entry is written twice.
    int passOf[TERRAIN_TEXTURE_SLOTS];
    for (int& p : passOf) p = -1;
    for (int p = 0; p <= last; p++) passOf[c.passes[p].textureId] = p;
    int columns, rows;
    ChunkCells(c, &columns, &rows);
    int x0 = c.column * TERRAIN_CHUNK_CELLS, y0 = c.row * TERRAIN_CHUNK_CELLS;
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < columns; k++) {
            int around[9];
            bool same = true;
            for (int n = 0; n < 9; n++) {
                // n walks the 3 x 3 block row by row in the order of the weight table: 0 is (-1,
                // -1), 4 the cell itself and 8 is (1, 1). The two must stay in step, as around[n]
                // is paired with table[n] below.
                around[n] = CellId(x0 + k + n % 3 - 1, y0 + r + n / 3 - 1);
                same = same && around[n] == around[0];
            }
            // Nine cells without a usable id also count as the same; they find no pass and stay
            // clear. A cell at the map's edge with a usable id has -1 among its neighbours and
            // takes the long way.
            if (same) {
                int p = around[0] >= 0 ? passOf[around[0]] : -1;
                if (p < 0 || !planes[p]) continue;
                for (int i = 0; i < s; i++)
                    for (int j = 0; j < s; j++)
                        if (whole[i * s + j] > 0.0f) planes[p][(r * s + i) * TERRAIN_ALPHA_SIZE + k * s + j] = 255;
                continue;
            }
            for (int i = 0; i < s; i++)
                for (int j = 0; j < s; j++) {
                    float w[TERRAIN_TEXTURE_SLOTS] = {};
                    const float* table = draw.weights + (i * s + j) * 9;
                    // A neighbour off the map or with an unused id adds nothing, so the ids that
                    // are left divide the whole sample among themselves.
                    for (int n = 0; n < 9; n++)
                        if (around[n] >= 0) w[around[n]] += table[n];
                    float sum = 0.0f;
                    for (int p = 0; p <= last; p++) {
                        float mine = w[c.passes[p].textureId];
                        // Added before the null plane is skipped, since later passes need the sum
                        // of all earlier ones. Weights 0.6, 0.3 and 0.1 give alphas 1, 0.3 / 0.9 =
                        // 0.333 and 0.1. Blended over each other in that order they leave the
                        // intended shares: 0.1 for the last, 0.333 * 0.9 = 0.3 for the second and
                        // 0.6 for the first.
                        sum += mine;
                        if (!planes[p]) continue;
                        float alpha = sum > 0.0f ? mine / sum : 0.0f;
                        int byte = (int)(alpha * 255.0f);
                        planes[p][(r * s + i) * TERRAIN_ALPHA_SIZE + k * s + j] = (uint8_t)(byte > 255 ? 255 : byte);
                    }
                }
        }
}
}  // namespace

// One pass's plane, written to out, which must hold 128 x 128 bytes. The walk stops at that pass,
// because a pass's alpha depends on the earlier ones but not on the later.
int terrain_ComputeChunkAlpha(int chunk, int pass, uint8_t* out) {
    if (chunk < 0 || chunk >= draw.chunksX * draw.chunksY || !out) return 0;
    const TerrainChunk& c = draw.chunks[chunk];
    if (pass < 0 || pass >= c.passCount) return 0;
    uint8_t* planes[TERRAIN_TEXTURE_SLOTS] = {};
    planes[pass] = out;
    ChunkAlphaPlanes(c, pass, planes);
    return 1;
}

void terrain_BuildChunkTextures(int column, int row) {
    if (column < 0 || row < 0 || column >= draw.chunksX || row >= draw.chunksY) return;
    int index = row * draw.chunksX + column;
    TerrainChunk& c = draw.chunks[index];
    IDirect3DDevice8* device = Device();
    if (c.passCount <= 0) return;
    // Every pass's alpha in one walk of the chunk.
    const uint32_t plane = TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE;
    uint8_t* alphas = (uint8_t*)MEM_ALLOC(plane * (uint32_t)c.passCount, 0, "alphatex");
    if (!alphas) return;
    uint8_t* planes[TERRAIN_TEXTURE_SLOTS] = {};
    for (int p = 0; p < c.passCount; p++) planes[p] = alphas + (size_t)p * plane;
    terrain_ComputeSplatWeights(TERRAIN_ALPHA_SIZE);
    ChunkAlphaPlanes(c, c.passCount - 1, planes);
    for (int p = 0; p < c.passCount; p++) {
        TerrainSplatPass& s = c.passes[p];
        // The old texture goes first, so the function can be called again for the same passes
        // after the ids have changed. If the new one cannot be made the pointer stays null and
        // that layer is not drawn.
        ReleaseTexture(s.alpha);
        const uint8_t* alpha = planes[p];
        if (!device || device->CreateTexture(TERRAIN_ALPHA_SIZE, TERRAIN_ALPHA_SIZE, 1, 0, D3DFMT_A4R4G4B4,
                                             D3DPOOL_MANAGED, &s.alpha) != D3D_OK) {
            s.alpha = nullptr;
            REPORT_CAPTION(ERROR_LEVEL_ERROR, "terrain", "Failed to create a splat texture");
            continue;
        }
        D3DLOCKED_RECT locked;
        if (s.alpha->LockRect(0, &locked, nullptr, 0) != D3D_OK) continue;
        for (int y = 0; y < TERRAIN_ALPHA_SIZE; y++) {
            // The texel's top four bits are its alpha and the colour bits stay 0, so a value keeps
            // just its high half: 0xFF becomes 0xF000, 0x7F becomes 0x7000, and anything below
            // 0x10 is fully clear.
            uint16_t* out = (uint16_t*)((uint8_t*)locked.pBits + y * locked.Pitch);
            for (int x = 0; x < TERRAIN_ALPHA_SIZE; x++)
                out[x] = (uint16_t)((alpha[y * TERRAIN_ALPHA_SIZE + x] & 0xF0) << 8);
        }
        s.alpha->UnlockRect(0);
    }
    MEM_FREE(alphas);
}

void terrain_BuildAllChunkAlpha(void) {
    for (int row = 0; row < draw.chunksY; row++)
        for (int column = 0; column < draw.chunksX; column++) terrain_BuildChunkTextures(column, row);
}

void terrain_CreateDeviceBuffers(void) {
    // Starting with a release makes this usable as a rebuild at any time after chunk data has
    // changed. It uploads all chunks, not just the changed ones.
    terrain_ReleaseDeviceBuffersOnly();
    IDirect3DDevice8* device = Device();
    if (!device) return;
    // The managers are set up again only after the release above; before it they would still hold
    // the old buffers.
    vbmgr_Init(&draw.vertexBuffers, device);
    ibmgr_Init(&draw.indexBuffers, device);
    for (int i = 0; i < draw.chunksX * draw.chunksY; i++) {
        TerrainChunk& c = draw.chunks[i];
        if (!c.vertices) continue;  // its memory was freed: nothing to draw
        uint32_t bytes = (uint32_t)c.vertexCount * TERRAIN_VERTEX_SIZE;
        c.vertexBuffer = vbmgr_CreateVertexBuffer(&draw.vertexBuffers, bytes, TERRAIN_VERTEX_FVF, 0);
        uint8_t* p = nullptr;
        if (c.vertexBuffer && c.vertexBuffer->Lock(0, bytes, &p, 0) == D3D_OK && p) {
            memcpy(p, c.vertices, bytes);
            c.vertexBuffer->Unlock();
        }
        c.indexBuffer = MakeIndexBuffer(c.indices, c.indexCount);
        for (int p = 0; p < c.passCount; p++)
            c.passes[p].buffer = MakeIndexBuffer(c.passes[p].indices, c.passes[p].indexCount);
    }
}

// Lets go of the vertex and index buffers and clears the pointers to them, but keeps the chunks'
// main memory, so terrain_CreateDeviceBuffers can bring them back. The alpha textures can stay
// through a device reset because they are in the managed pool. Until the buffers return,
// SetChunkStream refuses each chunk.
void terrain_ReleaseDeviceBuffersOnly(void) {
    vbmgr_ReleaseAll(&draw.vertexBuffers);
    ibmgr_ReleaseAll(&draw.indexBuffers);
    for (int i = 0; i < draw.chunksX * draw.chunksY && draw.chunks; i++) {
        TerrainChunk& c = draw.chunks[i];
        c.vertexBuffer = nullptr;
        c.indexBuffer = nullptr;
        for (int p = 0; p < c.passCount; p++) c.passes[p].buffer = nullptr;
    }
}

int terrain_GetDeviceBufferCount(void) {
    return vbmgr_GetCount(&draw.vertexBuffers) + ibmgr_GetCount(&draw.indexBuffers);
}

int terrain_GetChunkCountX(void) { return draw.chunksX; }
int terrain_GetChunkCountY(void) { return draw.chunksY; }
int terrain_GetChunkCount(void) { return draw.chunksX * draw.chunksY; }
const TerrainChunk* terrain_GetChunk(int index) {
    if (index < 0 || index >= draw.chunksX * draw.chunksY) return nullptr;
    return &draw.chunks[index];
}

// What is changed through this pointer shows on screen only after terrain_CreateDeviceBuffers has
// copied it, and moved vertices need terrain_ComputeChunkBounds as well.
TerrainChunk* terrain_GetChunkForEdit(int index) {
    if (!draw.chunks || index < 0 || index >= draw.chunksX * draw.chunksY) return nullptr;
    return &draw.chunks[index];
}

// Unlike FreeChunks this frees the array alone. The vertices, indices, passes and textures that
// the chunks point to are not released, so the caller must have dealt with them first.
void terrain_ForgetChunkArray(void) {
    if (draw.chunks) MEM_FREE(draw.chunks);
    draw.chunks = nullptr;
    draw.chunksX = draw.chunksY = 0;
}

// Writes the planes of all passes one after another, pass p at p * 16384, and returns their
// number, 0 on failure. The buffer must have room for passCount planes of 128 x 128 bytes.
int terrain_ComputeChunkAlphaPlanes(int chunk, uint8_t* out) {
    if (chunk < 0 || chunk >= draw.chunksX * draw.chunksY || !out || !draw.chunks) return 0;
    const TerrainChunk& c = draw.chunks[chunk];
    if (c.passCount <= 0 || c.passCount > TERRAIN_TEXTURE_SLOTS) return 0;
    uint8_t* planes[TERRAIN_TEXTURE_SLOTS] = {};
    for (int p = 0; p < c.passCount; p++) planes[p] = out + (size_t)p * TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE;
    terrain_ComputeSplatWeights(TERRAIN_ALPHA_SIZE);
    ChunkAlphaPlanes(c, c.passCount - 1, planes);
    return c.passCount;
}

Material* terrain_GetCloudMaterial(void) { return draw.clouds; }

/*
================
Map-wide textures
================
*/
int terrain_ComputeBaseMapImage(uint32_t* out, int blur) {
    const TerrainSize& s = Size();
    if (!terrain_IsAllocated() || !s.width || !s.height || !out) return 0;
    const int w = s.width2, h = s.height2;
    const uint8_t* ids = terrain_GetTextureMap();
    for (int j = 0; j < h; j++)
        for (int k = 0; k < w; k++) {
            // The image has power-of-two sides, width2 by height2; what lies past the real map is
            // filled with opaque black.
            if (k >= s.width || j >= s.height) {
                out[j * w + k] = 0xFF000000u;
                continue;
            }
            int id = ids[j * s.width + k];
            int rgb[3] = {0, 0, 0};
            if (id < TERRAIN_LIST_ROWS)
                for (int c = 0; c < 3; c++) rgb[c] = draw.set.colours[id][c];
            // Higher ground is lighter. With the clamp below, height bytes of 128 and more give
            // full colour and those of 64 and less give half.
            float shade = (float)HeightByte(k, j) / 128.0f;
            TerrainWaterCell water = terrain_GetWaterCell(k, j);  // outside the table: dry
            // A level of 0 means no water. The colour changes only where the ground lies below the
            // surface, so dry land in a water cell keeps its own.
            if (water.level != 0.0f && terrain_GetHeight(2.0f * (float)k, 2.0f * (float)j, 0) < water.level) {
                rgb[0] = (int)((water.colour >> 16) & 0xFF);
                rgb[1] = (int)((water.colour >> 8) & 0xFF);
                rgb[2] = (int)(water.colour & 0xFF);
                // 1.57 is about a quarter turn, so the product steps through a short pattern: for
                // j * k of 0 or 1 the sum is about 1, for 2 or 3 about -1, which the clamp raises
                // to 0.5. Water thus gets a texture of light and dark texels.
                shade = std::cos(1.57f * (float)(j * k)) + std::sin(1.57f * (float)(j * k));
            }
            if (shade < 0.5f) shade = 0.5f;
            if (shade > 1.0f) shade = 1.0f;
            out[j * w + k] = 0xFF000000u | ((uint32_t)(int)(rgb[0] * shade) << 16) |
                             ((uint32_t)(int)(rgb[1] * shade) << 8) | (uint32_t)(int)(rgb[2] * shade);
        }
    if (!blur) return 1;
    // The blur reads from a copy, because the image is overwritten in place and later texels would
    // otherwise mix in results already blurred.
    uint32_t* copy = (uint32_t*)MEM_ALLOC((uint32_t)(w * h) * 4, 0, "TerrainMap");
    memcpy(copy, out, (size_t)w * h * 4);
    for (int j = 0; j < h; j++)
        for (int k = 0; k < w; k++) {
            int sum[3] = {0, 0, 0}, weight = 0;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int x = k + dx, y = j + dy;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    // The centre counts 4, a side neighbour 2 and a diagonal one 1, which makes 16
                    // inside the image, 12 on an edge and 9 in a corner. Dividing by the weight
                    // really gathered keeps the borders from turning dark.
                    int f = (dx == 0 && dy == 0) ? 4 : (dx == 0 || dy == 0) ? 2 : 1;
                    uint32_t p = copy[y * w + x];
                    sum[0] += f * (int)((p >> 16) & 0xFF);
                    sum[1] += f * (int)((p >> 8) & 0xFF);
                    sum[2] += f * (int)(p & 0xFF);
                    weight += f;
                }
            out[j * w + k] = 0xFF000000u | ((uint32_t)(sum[0] / weight) << 16) | ((uint32_t)(sum[1] / weight) << 8) |
                             (uint32_t)(sum[2] / weight);
        }
    MEM_FREE(copy);
    return 1;
}

void terrain_BuildBaseMapTexture(void) {
    const TerrainSize& s = Size();
    if (!terrain_IsAllocated() || !s.width || !s.height) return;
    uint32_t* image = (uint32_t*)MEM_ALLOC((uint32_t)(s.width2 * s.height2) * 4, 0, "TerrainMap");
    terrain_ComputeBaseMapImage(image, 1);
    IDirect3DTexture8* t = MakeTexture32(s.width2, s.height2, image, "Failed to create base texture");
    MEM_FREE(image);
    // The old record is released only after this point, so a failure leaves the previous base map
    // in place.
    if (!t) return;
    ReleaseRecord(draw.baseMap);
    draw.baseMap = Publish("TerrainMap", t);
}

TmTexture* terrain_GetBaseMapTexture(void) { return draw.baseMap; }

void terrain_CreateFogTexture(void) {
    const TerrainSize& s = Size();
    Material* fow = draw.materials[TERRAIN_MAT_FOW];
    if (!s.width || !s.height || !fow) return;
    // Two texels along each cell side, or one for each world unit, over the padded map size. The
    // fill with 0xFF makes everything seen until something else writes to it.
    int w = 2 * s.width2, h = 2 * s.height2;
    uint32_t* image = (uint32_t*)MEM_ALLOC((uint32_t)(w * h) * 4, 0, "FOWTex");
    memset(image, 0xFF, (size_t)w * h * 4);
    IDirect3DTexture8* t = MakeTexture32(w, h, image, "Failed to create fow texture");
    MEM_FREE(image);
    if (!t) return;
    ReleaseRecord(draw.fog);
    draw.fog = Publish("FOWTex", t);
    int pass = material_GetPass(fow, 0);
    // The fog pass takes its texture from this material stage, so a new fog texture must be put
    // there to be drawn.
    material_SetStageTexture(fow, pass, material_GetStage(fow, pass, 0), draw.fog);
}

TmTexture* terrain_GetFogTexture(void) { return draw.fog; }

// The pass multiplies the ground by the alpha of its texture, so while every
// texel of it is seen (255) it changes no pixel, and on a software rasteriser
// it costs a blended layer of the whole ground. Once the fog is written, a
// row with an unseen texel ends the scan; only an all-seen texture is read
// whole.
int terrain_FogHidesAnything(void) {
    Material* fow = draw.materials[TERRAIN_MAT_FOW];
    if (!fow) return 0;
    int pass = material_GetPass(fow, 0);
    TmTexture* record = material_GetStageTexture(fow, pass, material_GetStage(fow, pass, 0));
    IDirect3DTexture8* texture = record ? record->texture : nullptr;
    // Starts as true, so a texture that is absent, of another format or cannot be locked counts as
    // hiding something, and the fog pass is drawn rather than wrongly left out.
    bool hides = true;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (texture && texture->GetLevelDesc(0, &desc) == D3D_OK && desc.Format == D3DFMT_A8R8G8B8 &&
        texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        // Row by row, the texels AND-ed together: the alpha byte stays 0xFF
        // only while every texel's is.
        hides = false;
        for (uint32_t y = 0; y < desc.Height && !hides; y++) {
            const uint8_t* row = (const uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch;
            uint32_t all = 0xFFFFFFFFu;
            for (uint32_t x = 0; x < desc.Width; x++) {
                uint32_t texel;
                memcpy(&texel, row + 4 * x, 4);
                all &= texel;
            }
            hides = (all >> 24) != 0xFF;
        }
        texture->UnlockRect(0);
    }
    if (record) tmtexture_Release(record);
    return hides ? 1 : 0;
}

void terrain_BuildGridTexture(void) {
    terrain_ReleaseGridTexture();
    uint32_t image[TERRAIN_GRID_SIZE * TERRAIN_GRID_SIZE];
    for (int fine = 0; fine < 2; fine++) {
        memset(image, 0, sizeof image);
        // Lines lie 16 texels apart in the coarse grid and 8 in the fine one. They are dotted: the
        // coarse grid sets even texels along a line and the fine grid odd ones, so with both shown
        // neither covers the other's dots. The rest of the image stays transparent.
        int step = fine ? 8 : 16;
        uint32_t colour = fine ? 0xFF7F7F7Fu : 0xFFFFFFFFu;
        for (int i = fine; i < TERRAIN_GRID_SIZE; i += 2)
            for (int line = 0; line < TERRAIN_GRID_SIZE; line += step) {
                image[i * TERRAIN_GRID_SIZE + line] = colour;
                image[line * TERRAIN_GRID_SIZE + i] = colour;
            }
        draw.grids[fine] = MakeTexture32(TERRAIN_GRID_SIZE, TERRAIN_GRID_SIZE, image, "Failed to create base texture");
    }
}

void terrain_ReleaseGridTexture(void) {
    ReleaseTexture(draw.grids[0]);
    ReleaseTexture(draw.grids[1]);
}

IDirect3DTexture8* terrain_GetGridTexture(int fine) { return draw.grids[fine ? 1 : 0]; }

/*
================
Drawing
================
*/
void terrain_SetDrawObserver(TerrainDrawObserver observer) { draw.observer = observer; }

int terrain_MarkVisibleChunks(const D3DMATRIX* view, const D3DMATRIX* projection) {
    float v[16], p[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            v[r * 4 + c] = view->m[c][r];  // the device's row vectors as column vectors
            p[r * 4 + c] = projection->m[c][r];
        }
    // When no frustum can be built, all chunks are marked visible, so the ground is drawn in full
    // instead of vanishing.
    bool frustum = terrain_BuildFrustum(v, p) != 0;
    int marked = 0;
    for (int i = 0; i < draw.chunksX * draw.chunksY; i++) {
        TerrainChunk& c = draw.chunks[i];
        // The mark lasts until the next call, and terrain_DrawLine, terrain_IsChunkVisibleAt and
        // terrain_PostRender read it.
        c.visible = !frustum || terrain_IsBoxVisible(c.corners, c.planes) ? 1 : 0;
        marked += c.visible;
    }
    return marked;
}

// Gives 1 or 0 from the last marking, and -1 when there are no chunks or the point lies off them.
// A chunk is 64 world units wide, so (70, 10) falls in column 1, row 0.
int terrain_IsChunkVisibleAt(float x, float y) {
    if (!draw.chunks || !std::isfinite(x) || !std::isfinite(y) || x < 0.0f || y < 0.0f) return -1;
    const float side = kCellUnits * (float)TERRAIN_CHUNK_CELLS;
    // Compared before the truncation, so that a point far off the map cannot overflow it.
    if (x >= side * (float)draw.chunksX || y >= side * (float)draw.chunksY) return -1;
    int column = (int)(x / side), row = (int)(y / side);
    return draw.chunks[row * draw.chunksX + column].visible ? 1 : 0;
}

namespace {
// The fog layer reads the whole-map coordinates (set 2) on stage 0; whatever
// draws next (the interface, when nothing else is in view) takes the first
// set there, as the device starts. Left at 2, every bitmap of the windows
// reads one texel and draws as a solid block.
void RestoreStages(void) { d3d_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0); }

bool SetChunkStream(IDirect3DDevice8* device, const TerrainChunk* c) {
    // Without both device buffers, as between a release and the next rebuild, the chunk is passed
    // over without a report.
    if (!device || !c || !c->vertexBuffer || !c->indexBuffer) return false;
    if (device->SetStreamSource(0, c->vertexBuffer, TERRAIN_VERTEX_SIZE) != D3D_OK) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "Unable to set vertex source");
        return false;
    }
    return true;
}

// The chunk at an index with its stream set, or null.
const TerrainChunk* StreamedChunk(int chunk) {
    const TerrainChunk* c = terrain_GetChunk(chunk);
    return SetChunkStream(Device(), c) ? c : nullptr;
}

// The cloud texture once over the map, scrolled with the cloud clock; the map
// coordinates run to the power-of-two size, hence the scale.
void DrawChunkClouds(int chunk, const TerrainChunk& c) {
    int pass = material_GetPass(draw.clouds, 0);
    if (!d3d_ApplyMaterialPass(draw.clouds, pass)) return;
    const TerrainSize& s = Size();
    float offset = clouds_GetOffset();
    D3DMATRIX m{};
    // Undoes the padding of the third coordinate set: 96 cells in a width2 of 128 end at 0.75, and
    // 0.75 * 128 / 96 = 1, so the texture covers the real map exactly once.
    m._11 = (float)s.width2 / (float)s.width;
    m._22 = (float)s.height2 / (float)s.height;
    m._33 = m._44 = 1.0f;
    // The scroll goes in the third row, not the fourth, because a two-part texture coordinate is
    // extended with a 1 in third place.
    m._31 = offset;
    m._32 = offset;
    d3d_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 2);
    d3d_SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, kCloudTransformFlags);
    d3d_SetTextureTransform(0, &m);
    TmTexture* t = clouds_GetTexture();
    IDirect3DBaseTexture8* texture = t ? tmtexture_GetD3DTexture(t) : nullptr;
    d3d_SetD3DTexture(0, texture);
    Observe(TERRAIN_PASS_CLOUDS, chunk, -1, (uint32_t)c.indexCount, texture, nullptr);
    DrawIndexed(c.indexBuffer, c.indexCount);
    // The record is held until the draw has been issued, and released on this path even if the
    // draw failed.
    if (t) tmtexture_Release(t);
    // Put back for the next chunk, whose base pass would otherwise be drawn with the clouds'
    // coordinates and scroll.
    d3d_SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    d3d_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d3d_SetTextureTransform(0, nullptr);
}

}  // namespace

int terrain_IsChunkVisible(int chunk) {
    const TerrainChunk* c = terrain_GetChunk(chunk);
    // Tests the box against the frustum built last and does not look at the chunk's visible mark.
    return c && terrain_IsBoxVisible(c->corners, c->planes) ? 1 : 0;
}

void terrain_DrawChunkPass(int chunk) {
    Material* m = draw.materials[TERRAIN_MAT_CHUNK];
    const TerrainChunk* c = m ? StreamedChunk(chunk) : nullptr;
    if (!c || !d3d_ApplyMaterialPass(m, material_GetPass(m, 0))) return;
    IDirect3DBaseTexture8* base = SlotTexture(0);
    d3d_SetD3DTexture(0, base);
    Observe(TERRAIN_PASS_BASE, chunk, 0, (uint32_t)c->indexCount, base, nullptr);
    DrawIndexed(c->indexBuffer, c->indexCount);
}

int terrain_DrawChunkSplats(int chunk) {
    Material* m = draw.materials[TERRAIN_MAT_CHUNK];
    // Splats need the material's second pass; if there is none, nothing is drawn and the result is
    // 0.
    int pass = m ? material_GetPass(m, 1) : -1;
    const TerrainChunk* c = pass >= 0 ? StreamedChunk(chunk) : nullptr;
    if (!c) return 0;
    int drawn = 0;
    for (int p = 0; p < c->passCount && c->passes; p++) {
        const TerrainSplatPass& sp = c->passes[p];
        IDirect3DBaseTexture8* texture = SlotTexture(sp.textureId);
        if (!texture || !sp.buffer || !sp.alpha) continue;  // a NOTUSED hole draws no layer
        // A first pass of slot 0 lays the base's own texture, lit alike,
        // over the base wherever its alpha is not 0: it would change no
        // pixel, and on a software rasteriser it costs a layer of the
        // whole ground. Later passes' shares already count it.
        if (p == 0 && sp.textureId == 0) continue;
        // Applied afresh for each layer, and before the two textures are set, so that the layer's
        // own textures are the ones in place when it is drawn.
        if (!d3d_ApplyMaterialPass(m, pass)) continue;
        d3d_SetD3DTexture(0, texture);
        d3d_SetD3DTexture(1, sp.alpha);
        Observe(TERRAIN_PASS_SPLAT, chunk, sp.textureId, (uint32_t)sp.indexCount, texture, sp.alpha);
        DrawIndexed(sp.buffer, sp.indexCount);
        drawn++;
    }
    // Takes the last alpha texture out of stage 1 so that it does not stay bound for the passes
    // that follow.
    d3d_SetD3DTexture(1, nullptr);
    return drawn;
}

void terrain_DrawChunkFow(int chunk) {
    Material* fow = draw.materials[TERRAIN_MAT_FOW];
    const TerrainChunk* c = fow ? StreamedChunk(chunk) : nullptr;
    if (!c || !d3d_ApplyMaterialPass(fow, material_GetPass(fow, 0))) return;
    const TerrainSize& s = Size();
    float scale[4] = {0, 0, 1.0f / (2.0f * s.width2), 1.0f / (2.0f * s.height2)};
    float shift[4] = {0, 0, (float)c->column / (float)draw.chunksX, (float)c->row / (float)draw.chunksY};
    d3d_SetVertexShaderConstants(37, scale, 1);
    d3d_SetVertexShaderConstants(36, shift, 1);
    // Looked up just for the observer. The draw itself uses what terrain_CreateFogTexture put into
    // the material's stage.
    IDirect3DBaseTexture8* texture = draw.fog ? tmtexture_GetD3DTexture(draw.fog) : nullptr;
    Observe(TERRAIN_PASS_FOG, chunk, -1, (uint32_t)c->indexCount, texture, nullptr);
    DrawIndexed(c->indexBuffer, c->indexCount);
}

void terrain_Render(void) {
    IDirect3DDevice8* device = Device();
    if (!draw.built || !device) return;
    const D3DStateCache* cache = d3d_GetStateCache();
    // Must come before the loop, which skips chunks by the marks set here.
    terrain_MarkVisibleChunks(&cache->view, &cache->projection);
    if (draw.debug & TERRAIN_DEBUG_WIREFRAME) d3d_SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    d3d_SetWorldTransform(nullptr);
    Material* simple = draw.materials[TERRAIN_MAT_SIMPLE];
    // Decided once a frame, since the answer may mean reading the whole fog texture. The cheap
    // tests stand first, so nothing is read while the fog is switched off.
    bool fog = (draw.flags & TERRAIN_DRAW_FOG) && draw.materials[TERRAIN_MAT_FOW] && terrain_FogHidesAnything();
    for (int i = 0; i < draw.chunksX * draw.chunksY; i++) {
        TerrainChunk& c = draw.chunks[i];
        if (!c.visible || !(draw.flags & TERRAIN_DRAW_CHUNKS) || !SetChunkStream(device, &c)) continue;
        // The overlay view takes the place of the ground layers; the grids below are still laid
        // over it.
        if (draw.debug & TERRAIN_DEBUG_OVERLAY) {
            if (simple && c.overlay && d3d_ApplyMaterialPass(simple, material_GetPass(simple, 0))) {
                d3d_SetD3DTexture(0, c.overlay);
                Observe(TERRAIN_PASS_OVERLAY, i, -1, (uint32_t)c.indexCount, c.overlay, nullptr);
                DrawIndexed(c.indexBuffer, c.indexCount);
            }
        } else if (draw.materials[TERRAIN_MAT_CHUNK]) {
            // The order is the picture: the base first, the splats blended over it, then the
            // clouds, and the fog last so that it dims all of them.
            terrain_DrawChunkPass(i);
            terrain_DrawChunkSplats(i);
            if ((draw.flags & TERRAIN_DRAW_CLOUDS) && draw.clouds) DrawChunkClouds(i, c);
            if (fog) terrain_DrawChunkFow(i);
        }
        // Drawn after the other layers so that the lines lie on top, and with the stream source
        // still set to this chunk.
        for (int fine = 0; fine < 2; fine++) {
            if (!(draw.debug & (fine ? TERRAIN_DEBUG_FINE_GRID : TERRAIN_DEBUG_COARSE_GRID)) || !simple) continue;
            if (!d3d_ApplyMaterialPass(simple, material_GetPass(simple, 0))) continue;
            d3d_SetD3DTexture(0, draw.grids[fine]);
            Observe(TERRAIN_PASS_GRID, i, -1, (uint32_t)c.indexCount, draw.grids[fine], nullptr);
            DrawIndexed(c.indexBuffer, c.indexCount);
        }
    }
    if (draw.debug & TERRAIN_DEBUG_WIREFRAME) d3d_SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    RestoreStages();
}

void terrain_PostRender(void) {
    if (!draw.built || !(draw.flags & TERRAIN_DRAW_POST) || (draw.debug & TERRAIN_DEBUG_WIREFRAME)) return;
    d3d_SetWorldTransform(nullptr);
    // Only the editor's overlay view draws here; the game's post pass is empty.
    if (!(draw.debug & TERRAIN_DEBUG_OVERLAY)) return;
    IDirect3DDevice8* device = Device();
    Material* simple = draw.materials[TERRAIN_MAT_SIMPLE];
    // Relies on the visible marks from terrain_Render, so it has to run after it in the frame.
    for (int i = 0; i < draw.chunksX * draw.chunksY && simple; i++) {
        TerrainChunk& c = draw.chunks[i];
        if (!c.visible || !c.vertexBuffer || !c.overlay) continue;
        if (device->SetStreamSource(0, c.vertexBuffer, TERRAIN_VERTEX_SIZE) != D3D_OK) continue;
        if (!d3d_ApplyMaterialPass(simple, material_GetPass(simple, 0))) continue;
        d3d_SetD3DTexture(0, c.overlay);
        DrawIndexed(c.indexBuffer, c.indexCount);
    }
}
