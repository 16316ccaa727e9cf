// Water: a flat level per terrain cell with a colour (the cell table lives in
// terrain.h). On screen it is a second mesh over the terrain chunks, faded at
// the shore by the depth under each corner, in two texture layers that scroll
// against each other, darkened by the fog texture. Objects in water ask for
// ripples and wakes; the editor traces water bodies along the shores whose
// samples send waves, and places effect points.
//
// water.cpp holds the cells, the clock, the effects and the bodies (no
// renderer); waterdraw.cpp the meshes and the drawing.
//
// How the mission view uses it:
//   the map reader, after the water cells:   water_Init ()
//   per frame step:                           terrain_AdvanceAnimation (ticks) (advances the water clock)
//   per frame, after terrain_Render and terrain_PostRender, before the objects:
//                                             water_Render () (the editor then draws the strips)
//   per object in water, from its visual update: water_SpawnWake / water_SpawnRipple
//   mission end:                              water_Free ()
// Main thread only.
#pragma once
#include <cstdint>

#include "shared/core/bspline.h"

constexpr int WATER_SIDE = 256;  // cells a row and rows of the table
constexpr int WATER_CHUNK_VERTICES = 32 * 32 * 4;
constexpr int WATER_CHUNK_INDICES = 32 * 32 * 6;
constexpr int WATER_VERTEX_SIZE = 44;
constexpr uint32_t WATER_VERTEX_FVF = 0x252;  // position, normal, diffuse, two coordinate pairs
constexpr int WATER_CLOCK_PERIOD = 2000;      // ticks of one scroll cycle
constexpr float WATER_OPAQUE_DEPTH = 0.5f;    // world units of water that hide the bed
constexpr int WATER_MAX_BODIES = 100;
constexpr int WATER_MAX_EFFECT_POINTS = 100;
constexpr int WATER_MAX_SHORE_POINTS = 10;
constexpr int WATER_MAX_SAMPLES = 29;
constexpr uint32_t WATER_BODY_START = 0x02000000u;  // bit 1 of a cell colour's top byte
constexpr const char* WATER_MATERIALS = "materials\\WaterMaterials.rmt";

struct WaterVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;  // the cell's red, green, blue; the depth alpha on top
    float u0, v0;     // a quarter a cell
    float u1, v1;     // the whole map (the fog texture)
};
static_assert(sizeof(WaterVertex) == WATER_VERTEX_SIZE);

struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

struct WaterChunkData {
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DIndexBuffer8* indexBuffer;
    WaterVertex* vertices;  // "VertexBuffer"
    uint16_t* indices;      // "IndexBuffer"; the cells with water showing come first
    int32_t vertexCount, indexCount;
    int32_t drawIndexCount;  // the indices of the cells with water showing
};

struct WaterBody {
    float corners[8][3];
    float planes[6][4];
    float shore[WATER_MAX_SHORE_POINTS][4];
    float samples[WATER_MAX_SAMPLES][4];
    float sides[WATER_MAX_SAMPLES][4];  // from the water toward the shore
    float shoreDistance[WATER_MAX_SAMPLES];
    uint32_t facing[WATER_MAX_SAMPLES];  // binary angles
    int16_t sample, sampleCount, shoreCount;
    int32_t nextSpawn;
    BSpline spline;
};

// ---------------------------------------------------------------- cells
void water_ClearCellTable(void);
void water_ResetSettings(void);
void water_ResetCells(void);      // both of the above
int water_GetSetting(int which);  // the editor's three brush settings
// The editor's water colour: red, green and blue, each cut to 0..255.
void water_SetSettings(int red, int green, int blue);
// Outside 0..255 false. Unless colourOnly, a wet cell keeps its level against
// another non-zero level (true at once, nothing changed); otherwise the level
// (unless colourOnly) and the colour are written.
bool water_SetCell(int column, int row, float level, uint32_t colour, int colourOnly);

// ---------------------------------------------------------------- clock
void water_AdvanceTime(int ticks);
int32_t water_GetTime(void);
void water_SetTime(int32_t ticks);
// The layers' scroll: ((clock x 10) mod 20000) x 0.00005, one cycle per 2000 ticks.
float water_GetScroll(void);

// ---------------------------------------------------------------- effects
enum : int { WATER_EFFECT_WAVE, WATER_EFFECT_RIPPLE, WATER_EFFECT_SPRAY, WATER_EFFECT_WAKE, WATER_EFFECT_KINDS };
// Each asks the particle layer for one particle at the cell's level; over
// ground above the cell's level nothing happens (false).
bool water_SpawnWave(const float point[3], uint32_t facing);
bool water_SpawnRipple(const float point[3], float scale);
bool water_SpawnSpray(const float point[3], float scale);
bool water_SpawnWake(const float point[3], uint32_t facing);
// Requests accepted since the last reset, per kind (particles made or not).
int water_GetEffectCount(int kind);
void water_ResetEffectCounts(void);
// Whether a point stands in water: the ground there (no water) is not above
// its cell's level and the cell is wet.
bool water_IsWet(float x, float y);

// ---------------------------------------------------------------- editor effect points and bodies
void water_AddEffectPoint(const float point[3], uint32_t value);
void water_UpdateEffectPoints(void);
int water_GetEffectPointCount(void);
void water_ClearEffectPoints(void);

void water_InitBodyTable(void);
int water_GetBodyCount(void);
WaterBody* water_GetBody(int index);
void water_RebuildBodiesInRect(int x0, int y0, int x1, int y1);
bool water_TraceBody(WaterBody* body, int x, int y);
void water_FixShorePoints(WaterBody* body);
void water_ComputeBodySamples(WaterBody* body);
void water_SpawnBodyEffects(WaterBody* body);
void water_SpawnBodySpray(WaterBody* body);
bool water_IsChunkVisible(const WaterBody* body);
void water_ClearBody(WaterBody* body);
void water_ZeroBody(WaterBody* body);
void water_FreeBodies(void);
void water_ZeroBodies(void);
// The editor's loops: water_ClearBody for every body in use, then none in
// use; water_ZeroBody for all the records; water_SpawnBodyEffects for every
// body in use, in table order, that water_IsChunkVisible passes (the bodies
// that spawned).
void water_ClearAllBodies(void);
void water_ZeroAllBodies(void);
int water_SpawnVisibleBodyEffects(void);
// The fog of war the bodies' waves respect: the value of the fog cell under a
// world point, or -1 outside the fog map. Null (the default): no fog.
typedef int (*WaterFogQuery)(float x, float y);
void water_SetFogQuery(WaterFogQuery query);
// Step 4 of the drawing: the timed waves of the visible bodies.
void water_UpdateBodies(void);

// ---------------------------------------------------------------- drawing (waterdraw.cpp)
void water_Init(void);
void water_Free(void);
void water_BuildChunkMeshes(void);
void water_CreateDeviceBuffers(void);
void water_FreeChunkMesh(int chunk);
void water_FreeChunkMeshes(void);
// The editor's rebuild: water_FreeChunkMeshes when the meshes exist.
void water_FreeAllChunkMeshes(void);
void water_ReleaseDeviceBuffers(void);
void water_RestoreDeviceBuffers(void);
void water_ReleaseDeviceBuffersOnly(void);
// The buffers the two buffer managers hold (vertex and index together).
int water_GetDeviceBufferCount(void);
// Draws the water of the chunks terrain_Render found visible; nothing while
// hidden. The chunks drawn.
int water_Render(void);
// The editor's water view: every wet cell drawn afresh through the primitive
// batcher (see waterdraw.cpp); nothing while hidden. The cells drawn.
int water_RenderEditor(void);
void water_SetEdgeBlend(int on);
int water_GetEdgeBlend(void);
void water_SetHidden(int hidden);
int water_GetHidden(void);
int water_GetChunkCount(void);
const WaterChunkData* water_GetChunk(int index);
// The depth alpha of a vertex at `level` over ground `ground`.
uint32_t water_DepthAlpha(float level, float ground, int edgeBlend);

// ---------------------------------------------------------------- reflection (waterdraw.cpp)
// The ground above the water mirrored in a plane at the level most wet cells
// have, drawn into a render-to-texture slot of its own (WATER_REFLECTION_SIDE
// square, cleared to the sky colour), and laid over the two layers by the
// water's depth alpha at WATER_REFLECTION_STRENGTH: where the mirrored ground
// does not reach, the water shows the sky. Off until set: the game leaves it
// off (the mission view's developer switch turns it on); the slot is made at
// the first reflection drawn and freed by water_Free or by turning it off.
constexpr int WATER_REFLECTION_SIDE = 256;
constexpr uint32_t WATER_REFLECTION_SKY = 0xFFA8C4E0u;
constexpr uint32_t WATER_REFLECTION_STRENGTH = 0x80;  // of 255, over opaque water

struct ViewportSlot;
struct D3DMATRIX;

void water_SetReflection(int on);
int water_GetReflection(void);
// The slot, null before the first reflection or while off.
ViewportSlot* water_GetReflectionSlot(void);
// The mirror's height: the level most wet cells have (the lowest of equals),
// 0 without water.
float water_GetReflectionLevel(void);
// `view` (row vectors) with the world mirrored in the plane z = level first.
void water_MirrorView(const D3DMATRIX* view, float level, D3DMATRIX* out);
// Draws the reflection of this frame: drawScene runs with the slot as target
// and the transform cache's view mirrored (its projection kept), culling
// off and everything under the mirror clipped away; the device is left as it
// was. The next water_Render lays it over the water. False (nothing drawn)
// while off or hidden, without water or material, or when no target can be
// had.
bool water_RenderReflection(void (*drawScene)(void));
// Told of every layer water_Render draws: 0 and 1 the material's layers,
// 2 the reflection. Null: none.
typedef void (*WaterDrawObserver)(int chunk, int layer);
void water_SetDrawObserver(WaterDrawObserver observer);
