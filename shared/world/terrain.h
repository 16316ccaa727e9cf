// The ground of the current map: the height map, the texture map, the coarse
// hull grid, the size record with its playable margins and the water cell
// table, and the read-only questions the simulation, the camera and the
// effects ask of them. Drawing the ground is in terraindraw.h; water is not here.
//
// Units: a terrain cell is 2 world units wide and one world unit is one
// cost-map cell. A height byte is a tenth of a world unit.
#pragma once
#include <cstdint>

constexpr int TERRAIN_MAX_CELLS = 256;       // a side; the water table has 256 cells a row
constexpr int TERRAIN_WATER_SIDE = 256;      // water cells a row and rows
constexpr int TERRAIN_FLAT_HEIGHT = 64;      // the byte a new height map holds (6.4 units)
constexpr int TERRAIN_HULL_CELL = 4;         // terrain cells per hull cell
constexpr float TERRAIN_STEEP_SPAN = 0.85f;  // world units: a cell whose corners span more is steep

// The codes the water classification gives (the cost map's terrain types).
enum : int {
    TERRAIN_TYPE_DRY = 1,
    TERRAIN_TYPE_SHALLOW_WATER = 7,
    TERRAIN_TYPE_OFF_MAP = 11,
    TERRAIN_TYPE_DEEP_WATER = 12,
    TERRAIN_TYPE_SHALLOW_HOT = 14,
};

// The size record's fields the game reads; margins are in cells.
struct TerrainSize {
    int32_t width, height;  // cells
    int32_t climate;
    uint16_t width2, height2;  // powers of two not below width and height
    uint16_t marginHighY, marginHighX, marginLowY, marginLowX;
};

struct TerrainWaterCell {
    float level;      // world units; 0 = no water
    uint32_t colour;  // 0xAARRGGBB
};

// A view frustum: eight corners (x, y, z) and six planes (a, b, c, d) whose
// value is <= 0 at every inside point.
struct TerrainFrustum {
    float corners[8][3];
    float planes[6][4];
};

// Life of the terrain. terrain_Allocate makes a flat map (every height 64,
// no water) of 1..256 cells a side and gives 0 (reported) for any other size.
int terrain_Allocate(int width, int height);
void terrain_Free(void);
int terrain_IsAllocated(void);
// Margins beyond the map's size are refused (0, reported) and leave the
// record as it was.
int terrain_SetMargins(int highY, int highX, int lowY, int lowX);
void terrain_SetClimate(int climate);
// The map lists' words for a climate (0-4, any other value "unknown") and
// for a map's size by its cell count (up to 4096, 9216, 16384, larger).
const char* terrain_GetClimateText(int climate);
const char* terrain_GetMapSizeText(int width, int height);
const TerrainSize* terrain_GetSize(void);

// Whole-map setters for the map reader: the byte counts must be exactly the
// map's ((width + 1) x (height + 1) heights, width x height texture ids);
// anything else is refused (0, reported) and changes nothing.
int terrain_SetHeightMap(const uint8_t* heights, uint32_t size);
int terrain_SetTextureMap(const uint8_t* ids, uint32_t size);
const uint8_t* terrain_GetHeightMap(void);
const uint8_t* terrain_GetTextureMap(void);
void terrain_SetHeightByte(int x, int y, uint8_t height);    // vertex; out of the map ignored
void terrain_SetTextureId(int column, int row, uint8_t id);  // cell; out of the map ignored
// The water table from its file form (8 bytes a cell: little-endian f32
// level, u32 colour), filling the table's start; the rest is cleared. A size
// above the table, not a whole number of cells, or a level that is not a
// finite height refuses the bytes (0, reported) and leaves the table clear.
int terrain_SetWaterCells(const uint8_t* bytes, uint32_t size);
void terrain_SetWaterCell(int column, int row, float level, uint32_t colour);
TerrainWaterCell terrain_GetWaterCell(int column, int row);  // outside the table: no water
void terrain_ClearWaterCells(void);

// The hull grid: (width / 4 + 1) x (height / 4 + 1) smoothed heights.
void terrain_ComputeHullHeights(void);
int terrain_GetHullWidth(void);
int terrain_GetHullHeightCount(void);
const uint8_t* terrain_GetHullGrid(void);

// Queries.
float terrain_GetHeight(float x, float y, int withWater);
int32_t terrain_GetHeightFixed(int32_t x, int32_t y, int withWater);  // 16.16 in and out
int32_t terrain_GetHullHeightFixed(int32_t x, int32_t y);
float terrain_GetHullHeight(float x, float y);
int terrain_GetWaterType(int x, int y);  // integer world units; TERRAIN_TYPE_*
// The same for a caller that has the cell's corner heights at hand (as
// terrain_GetHeight gives them without water at (x, y), (x + 1, y),
// (x, y + 1) and (x + 1, y + 1)): no height is looked up again.
int terrain_GetWaterTypeFrom(int x, int y, const float corners[4]);
int terrain_IsSteepCell(int x, int y);
int terrain_IntersectRay(const float origin[3], const float direction[3], float out[3]);
bool terrain_IsSegmentBlocked(const float start[3], const float end[3]);
bool terrain_ClipSegmentToPlane(float p[3], float q[3], float a, float b, float c, float d);
void terrain_ClampToPlayableArea(float out[4], const float in[4]);

// The frustum from the view and projection matrices (16 floats each, row-major
// with column vectors: clip = projection x view x point); 0 when they cannot
// be inverted, leaving the frustum as it was.
int terrain_BuildFrustum(const float* view, const float* projection);
const TerrainFrustum* terrain_GetFrustum(void);
// Whether a box (eight corners; its planes are accepted for the caller's
// layout and not needed) may be seen in the current frustum. Never hides a
// box that meets the frustum.
bool terrain_IsBoxVisible(const float corners[8][3], const float planes[6][4]);
// The box between two points as terrain_IsBoxVisible takes it: corners 0..3
// low, 4..7 high; 1, 2, 5, 6 at the high x and 2, 3, 6, 7 at the high y; the
// six planes from corner triples (a flat box keeps zero normals).
void terrain_MakeBox(const float lo[3], const float hi[3], float corners[8][3], float planes[6][4]);

// The clock of water and clouds.
void terrain_AdvanceAnimation(int steps);
int32_t terrain_GetAnimationStep(void);
// The device-lost pair; they run the drawing side's hooks when it is built.
void terrain_ReleaseDeviceBuffers(void);
void terrain_RestoreDeviceBuffers(void);

// The drawing side's calls (terraindraw.h), installed when the ground is
// built, so that programs without a renderer never link it: freed with the
// terrain, and its device buffers released and made again around resets.
struct TerrainDrawHooks {
    void (*free)(void);
    void (*releaseBuffers)(void);
    void (*restoreBuffers)(void);
    void (*advance)(int steps);  // the clock moved on
};
void terrain_SetDrawHooks(const TerrainDrawHooks* hooks);  // null removes them
// The water's own set (water.h), run after the ground's on release and
// restore and before it on free; terrain_AdvanceAnimation moves its clock.
void terrain_SetWaterHooks(const TerrainDrawHooks* hooks);

// The editor's operations on the current maps (the game never calls them).
//
// terrain_SetSize records a map size and its four margins (cells) without
// touching the arrays: width, height, the power-of-two sizes, the chunk counts
// (width / 32 by height / 32) and the margins. Sizes outside 1..256 are
// refused (0, reported).
int terrain_SetSize(int width, int height, int highY, int highX, int lowY, int lowX);
int terrain_GetChunkColumns(void);
int terrain_GetChunkRows(void);
// Height map back to 64, texture map to 0, water cells cleared.
void terrain_ResetMaps(void);
// Everything derived from the current maps made again after an edit: the
// hull grid here, then the drawing side's chunk geometry, bounds, texture
// lists, splat and fog textures through the rebuild hook when one is set.
void terrain_RebuildAll(void);
void terrain_SetRebuildHook(void (*rebuild)(void));  // null removes it
// Every steep cell (terrain_IsSteepCell) gets the steep texture of its id's
// family: ids 0-3 become 9, 4-7 become 5, 8-11 become 9, 12-15 become 12 and
// 16-27 become 9; ids above 27 are left alone.
void terrain_RemapTextureIds(void);

// The detail patches: small textured quads scattered over even ground.
constexpr int TERRAIN_MAX_DETAIL_PATCHES = 500;
struct TerrainDetailPatch {
    int16_t cellX, cellY;
    float x[4], y[4], z[4];  // corners (X, Y + 1), (X + 1, Y + 1), (X, Y), (X + 1, Y)
    float u[4], v[4];
    float normal[3];
    int16_t state;    // 2 on a textured cell, else 1 for variants 4-7, else 0
    int16_t variant;  // 0..7
    int16_t chunk;    // (x / 32) + (y / 32) x (width / 32)
};
// Scatters patches with the given density (percent x 1.5 chance a cell)
// over cells whose inner neighbours share their texture; the random numbers
// come from the seed (the editor passes its clock), so one seed and one map
// give the same table. Answers the count (at most 500).
int terrain_ScatterDetailPatches(int density, uint32_t seed);
void terrain_ClassifyDetailPatches(void);
void terrain_RefreshDetailPatches(void);  // corner heights again from the map
int terrain_GetDetailPatchCount(void);
const TerrainDetailPatch* terrain_GetDetailPatches(void);
