// The ground on screen: the climate's texture set, the terrain materials,
// vertex normals, the 32 x 32-cell chunks with their base and splat passes,
// the map-wide textures (the colour map, the fog texture, the grids), the
// per-frame drawing, and the ground decals and lines (terraindecal.cpp).
//
// Only the drawing program reaches these files: the simulation's programs link
// the terrain queries (terrain.h) without any of this. terrain.cpp frees the
// drawing side through the hooks terrain_Build installs.
//
// How the mission view uses it, once per frame:
//   terrain_AdvanceAnimation (ticks)          per frame step (terrain.h)
//   set the view and projection transforms (d3d_SetViewTransform, ...)
//   terrain_Render ()                         the ground, before the objects
//   ... the objects, whose splats call terrain_DrawSplat and friends ...
//   terrain_PostRender ()                     after the objects
// The map reader calls terrain_Build after the texture map and
// terrain_BuildBaseMapTexture after the water cells. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct Material;
struct TmTexture;

constexpr int TERRAIN_CHUNK_CELLS = 32;
constexpr int TERRAIN_CHUNK_SIDE = 33;                                                // vertices a chunk row
constexpr int TERRAIN_CHUNK_VERTICES = TERRAIN_CHUNK_SIDE * TERRAIN_CHUNK_SIDE;       // 1089
constexpr int TERRAIN_CHUNK_INDICES = TERRAIN_CHUNK_CELLS * TERRAIN_CHUNK_CELLS * 6;  // 6144
constexpr int TERRAIN_VERTEX_SIZE = 52;
constexpr uint32_t TERRAIN_VERTEX_FVF = 0x352;  // position, normal, diffuse, three coordinate pairs
constexpr int TERRAIN_TEXTURE_SLOTS = 28;
constexpr int TERRAIN_LIST_ROWS = 50;
constexpr int TERRAIN_LIST_NAME = 32;
constexpr int TERRAIN_ALPHA_SIZE = 128;  // a splat pass's alpha texture side
constexpr int TERRAIN_GRID_SIZE = 64;
constexpr const char* TERRAIN_MATERIALS = "materials\\TerrainMaterials.rmt";

// TerrainFlags.
enum : uint32_t {
    TERRAIN_DRAW_CHUNKS = 0x01,
    TERRAIN_DRAW_POST = 0x02,
    TERRAIN_DRAW_DECALS = 0x04,
    TERRAIN_DRAW_ROTATING = 0x20,
    TERRAIN_DRAW_FOG = 0x40,
    TERRAIN_DRAW_SKY = 0x80,
    TERRAIN_DRAW_CLOUDS = 0x100,  // the cloud shadows' pass over the ground
};
// TerrainDebugFlags (zero in the game).
enum : uint8_t {
    TERRAIN_DEBUG_WIREFRAME = 0x01,
    TERRAIN_DEBUG_COARSE_GRID = 0x02,
    TERRAIN_DEBUG_OVERLAY = 0x04,
    TERRAIN_DEBUG_FINE_GRID = 0x10,
    TERRAIN_DEBUG_HULL = 0x80,
};

enum : int {
    TERRAIN_MAT_SIDE,
    TERRAIN_MAT_CHUNK,
    TERRAIN_MAT_FOW,
    TERRAIN_MAT_SIMPLE,
    TERRAIN_MAT_COST,
    TERRAIN_MAT_COUNT
};

struct TerrainVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u0, v0;  // detail texture, repeating every 4 cells
    float u1, v1;  // the chunk's own 0..1 square
    float u2, v2;  // the whole map
};
static_assert(sizeof(TerrainVertex) == TERRAIN_VERTEX_SIZE);

struct TerrainSplatPass {
    int32_t textureId;
    IDirect3DIndexBuffer8* buffer;
    uint16_t* indices;
    int32_t indexCount;
    IDirect3DTexture8* alpha;
};

struct TerrainChunk {
    float corners[8][3];
    float planes[6][4];
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    IDirect3DTexture8* overlay;
    TerrainVertex* vertices;
    uint16_t* indices;
    int32_t vertexCount, indexCount;
    int32_t passCount;
    TerrainSplatPass* passes;
    int32_t visible;
    int16_t column, row;
};

// The climate's textures: the list file's colours and names, and the loaded
// slots. slotCount is the rows before the NONE row (at most 28); ids at or
// beyond it have no texture, no weight and no pass.
struct TerrainTextureSet {
    int32_t colours[TERRAIN_LIST_ROWS][3];
    char names[TERRAIN_LIST_ROWS][TERRAIN_LIST_NAME];
    TmTexture* slots[TERRAIN_TEXTURE_SLOTS];
    int32_t slotCount;
    int32_t loadedCount;
};

// ---------------------------------------------------------------- texture set and materials
// The list file's name for a climate: outside 0..4 and plains take the forest list.
const char* terrain_GetClimateListName(int climate);
// Reads a list file's bytes into the set's names and colours (the slots are
// not touched). Bad rows are reported (level 2) and skipped; a row whose
// index skips ahead is reported and leaves the skipped rows empty. The rows
// stored.
int terrain_ReadTextureList(const char* data, uint32_t length, TerrainTextureSet* set);
void terrain_LoadTextureSet(int climate, int purge);
void terrain_ReleaseTextureSet(int purge);
const TerrainTextureSet* terrain_GetTextureSet(void);
// Whether a texture id draws a layer and gives weight (below the loaded rows).
int terrain_IsTextureIdUsed(int id);
void terrain_LoadMaterials(void);
void terrain_FreeMaterials(void);
Material* terrain_GetMaterial(int which);  // no reference added
// Replaces the cloud-shadow material (null: "clouds_default") and hands it to
// the cloud layer. The name's base name is used; a name that is not plain
// after that is refused (reported) and keeps the default.
void terrain_SetCloudTexture(const char* name);

// ---------------------------------------------------------------- normals
void terrain_ComputeNormals(void);
void terrain_ComputeVertexNormal(int x, int y, float out[3]);
const float* terrain_GetNormals(void);  // three floats a vertex, null before a build

// ---------------------------------------------------------------- build and free
// Builds everything drawn from the current maps; sets flags 0x01 to 0x40 and
// the cloud bit.
void terrain_Build(void);
void terrain_FreeDrawing(void);
uint32_t terrain_GetFlags(void);
void terrain_SetFlags(uint32_t flags);
uint8_t terrain_GetDebugFlags(void);
void terrain_SetDebugFlags(uint8_t flags);

int terrain_BuildChunkVertices(int keep);
void terrain_ComputeChunkBounds(void);
void terrain_BuildChunkTextureList(int column, int row, int all);
void terrain_BuildAllTextureLists(int all);
// The s x s x 9 weight table for an alpha resolution (s = resolution / 32).
const float* terrain_ComputeSplatWeights(int resolution);
// The pass's alpha bytes of a chunk, computed into out (128 x 128), without
// making a texture; 0 for a pass or chunk that does not exist.
int terrain_ComputeChunkAlpha(int chunk, int pass, uint8_t* out);
void terrain_BuildChunkTextures(int column, int row);
void terrain_BuildAllChunkAlpha(void);
// Device buffers come from the vertex and index buffer managers, which own
// them: Create releases both managers and fills every chunk's buffers anew
// (a pass without indices gets none); Release drops them all at once.
void terrain_CreateDeviceBuffers(void);
void terrain_ReleaseDeviceBuffersOnly(void);
int terrain_GetDeviceBufferCount(void);  // buffers (and empty entries) the managers hold
int terrain_GetChunkCountX(void);
int terrain_GetChunkCountY(void);
int terrain_GetChunkCount(void);
const TerrainChunk* terrain_GetChunk(int index);
// For the editor's whole-terrain operations (terrainedit.h), which free and
// remake chunk parts between builds: the chunk to change (null outside the
// table), and the table freed and forgotten once its chunks hold nothing.
TerrainChunk* terrain_GetChunkForEdit(int index);
void terrain_ForgetChunkArray(void);
// Every splat pass's alpha bytes of a chunk in one walk, pass after pass
// (128 x 128 each) into out, which holds room for the chunk's passes; the
// passes written (0 for no chunk or no pass).
int terrain_ComputeChunkAlphaPlanes(int chunk, uint8_t* out);
Material* terrain_GetCloudMaterial(void);  // no reference added; null without clouds

// ---------------------------------------------------------------- map-wide textures
// The colour map's pixels (power-of-two width x height, 0xAARRGGBB), before
// or after its blur; 0 without a map.
int terrain_ComputeBaseMapImage(uint32_t* out, int blur);
void terrain_BuildBaseMapTexture(void);
TmTexture* terrain_GetBaseMapTexture(void);  // no reference added
void terrain_CreateFogTexture(void);
TmTexture* terrain_GetFogTexture(void);
// Whether the fog pass would darken anything: 0 while every texel of the
// texture it draws with (the fog material's stage 0) has alpha 255, and
// without the material; 1 otherwise, and when that texture is missing or
// cannot be read (the pass is then drawn).
int terrain_FogHidesAnything(void);
void terrain_BuildGridTexture(void);
void terrain_ReleaseGridTexture(void);
IDirect3DTexture8* terrain_GetGridTexture(int fine);

// ---------------------------------------------------------------- drawing
// Draws the visible chunks with the current view and projection transforms
// (marking them first, as below).
void terrain_Render(void);
// Marks the chunks that the frustum of a view and a projection (as the
// device takes them) may see and clears the others' marks; every chunk is
// marked when the matrices cannot be inverted. The marks hold until the next
// call: the water, the ground lines and the objects read them. A view that
// draws its objects without the ground marks them itself. Returns the
// chunks marked.
int terrain_MarkVisibleChunks(const D3DMATRIX* view, const D3DMATRIX* projection);
// Whether the chunk under a point (world units; a chunk is 32 cells, 64
// units a side) is marked: 1 or 0; -1 where no chunk lies under the point
// (off the map, or no chunks built).
int terrain_IsChunkVisibleAt(float x, float y);
void terrain_PostRender(void);
// One chunk's share of terrain_Render, which draws each visible chunk with
// them: whether the chunk's box meets the current frustum
// (terrain_BuildFrustum, terrain_MarkVisibleChunks), its base pass, its splat
// passes (the passes drawn) and its fog pass. Each sets the chunk's stream.
int terrain_IsChunkVisible(int chunk);
void terrain_DrawChunkPass(int chunk);
int terrain_DrawChunkSplats(int chunk);
void terrain_DrawChunkFow(int chunk);

// What terrain_Render sends for each draw, for diagnostics and tests.
enum : int {
    TERRAIN_PASS_BASE,
    TERRAIN_PASS_SPLAT,
    TERRAIN_PASS_FOG,
    TERRAIN_PASS_CLOUDS,
    TERRAIN_PASS_GRID,
    TERRAIN_PASS_OVERLAY,
};
struct TerrainDrawCall {
    int32_t kind;
    int32_t chunk;
    int32_t textureId;  // splat passes; -1 otherwise
    uint32_t indexCount;
    IDirect3DBaseTexture8* texture;  // stage 0
    IDirect3DBaseTexture8* alpha;    // stage 1 of splat passes
};
typedef void (*TerrainDrawObserver)(const TerrainDrawCall* call);
void terrain_SetDrawObserver(TerrainDrawObserver observer);

// ---------------------------------------------------------------- decals and ground lines (terraindecal.cpp)
void terrain_DrawSplatMesh(float x, float y, float size, Material* material, uint32_t colour);
void terrain_DrawSplat(float x, float y, float width, float height, Material* material, uint32_t colour, int ignored);
void terrain_DrawShadowDecal(float x, float y, float width, float height, Material* material, uint32_t colour);
void terrain_DrawSelectionCircle(float x, float y, float r1, float r2, int kind, uint32_t alpha);
void terrain_DrawSplatQuad(float x, float y, float width, float height, Material* material, uint32_t colour,
                           int ignored);
void terrain_DrawLine(float x1, float y1, uint32_t colour1, float x2, float y2, uint32_t colour2);
void terrain_DrawPlayableBorder(void);
// The colour of a selection ring kind (4 takes the alpha).
uint32_t terrain_SelectionColour(int kind, uint32_t alpha);
