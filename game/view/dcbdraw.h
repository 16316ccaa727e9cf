// The object passes of the mission's drawing: the render list of the
// objects in view (at most DCBDRAW_LIST_MAX, nearest first), the fog of war
// deciding what is shown, the ground splats under the objects (base
// splats, auras, shadows, team rings, highlight rings, in that order), then
// the opaque objects and last the transparent ones.
//
// dcbdraw_Init is the render side's one entry point for the objects: it
// turns on drawn instances for the visuals and hands them the renderer's
// calls, hands the draw and visual-update functions and the construction
// materials to the simulation's tables (rfuncdraw, cdfuncdraw), makes the
// aura splat materials and gives mission_Render this module's pass. A
// program that never calls it (simrun, the tools) draws no object and links
// no renderer.
//
// Only this machine's view changes here: the drawn-this-frame and
// seen-before flags (which the game-state checksum leaves out), the fog's
// seen marks and the view records.
#pragma once
#include <cstdint>

struct DCB;
struct Material;
struct View;

constexpr int DCBDRAW_LIST_MAX = 1023;

// After the device, the material list, the splat materials and the model
// manager are up, before a mission starts. 1; materials that fail to load
// are reported and their splats left out.
int dcbdraw_Init(void);
void dcbdraw_Shutdown(void);

// The whole object pass of a frame (what mission_Render runs): the render
// list from the mission's view, the splats, the opaque and the transparent
// objects. Returns the objects listed.
int dcbdraw_Render(const View* view);

// Detail: 2 shadows and decoration base splats, 1 shadows only, other
// levels neither. The options' detail listener calls it.
void dcbdraw_SetDetailLevel(int level);
uint32_t dcbdraw_GetDetailSwitches(void);  // bit 0 shadows, bit 1 decoration splats

// ---- The render list --------------------------------------------------------------------------------
// Lists the objects of count slots from first that pass the fog and the
// view (all of them without a view, at depth 0). In the view means, but for
// effects, props and markers: on a terrain chunk the ground last marked as
// seen (terrain_MarkVisibleChunks; a point off the chunks has none to ask)
// and with the bounding sphere in the frustum, a building's ground (0.75 of
// its footprint's longer side about its point) as a second chance. The list
// is ascending by the distance in front of the near plane; once
// DCBDRAW_LIST_MAX are listed the rest of the scan is left out however
// near. Returns the count.
int dcbdraw_BuildRenderList(const View* view, DCB* first, int count);
int dcbdraw_GetListCount(void);
DCB* dcbdraw_GetListObject(int index);
float dcbdraw_GetListDepth(int index);
// The list's objects, for picking.
DCB* const* dcbdraw_GetList(void);
// The radius, in world units about the object's point, of all the pass
// draws for it: its model's bounding sphere and its splats on the ground.
float dcbdraw_DrawnRadius(const DCB* r);
// The sphere of the object's model as drawn (world units, at the object's
// scale, about its point plus the record's bound centre): what a click
// picks against. 0 for an object without a model that has a bound of its
// own (the pass draws those whatever the frustum says).
int dcbdraw_ModelSphere(const DCB* r, float centre[3], float* radius);

// ---- The passes -------------------------------------------------------------------------------------
// Water effects, the first step of the splat pass: every listed object that
// walks on the ground (not an effect, a decoration or dying) whose water
// timer has run out, on a cell the fog does not hide, asks the water for a
// wake when it moves (next in 12 frames) or a ripple when it stands (next in
// 37 to 48); the water answers only over water, and each answer splashes.
void dcbdraw_StartWaterEffects(void);
// Team rings are left out with hideAuras or while the current player
// profile hides them (option word A 0x2); auras with hideAuras or the
// profile's 0x4, unless forceAuras.
void dcbdraw_DrawSplats(int hideAuras, int forceAuras);
// After the opaque objects: while the cursor places a building (cursor
// mode 5) the range circles of the listed towers of teams allied with the
// local team (the first spell slot with a range, for the tower's rank; 64
// segments 0.05 above the tower, in green), so the player sees what the
// towers already cover; then the developer overlays that are switched on.
void dcbdraw_DrawOpaqueObjects(float scale);
// The interface's cursor mode, told by the interface whenever it changes.
void dcbdraw_SetCursorMode(int mode);
int dcbdraw_GetCursorMode(void);
// Developer overlays (off in the game; ORU_DEV_OVERLAYS): circles of 64
// segments and squares 0.1 above each listed object.
enum : uint32_t {
    DCBDRAW_OVERLAY_FOOTPRINT = 0x1,  // a circle of the footprint's radius
    // For the interface's focus unit: circles of its sight range, aggro
    // radius, weapon range and its six spells' ranges (a radius equal to one
    // already drawn is nudged out by 0.02 until it is not), and squares of
    // half size 0.6 about its sight and 0.7 about its aggro neighbours.
    DCBDRAW_OVERLAY_FOCUS = 0x2,
    DCBDRAW_OVERLAY_SQUARE = 0x4,    // a square of half size 0.5
    DCBDRAW_OVERLAY_PATH = 0x8,      // a square (0.5) at the next path point, coloured by id (16 colours)
    DCBDRAW_OVERLAY_FACTORS = 0x10,  // per aura factor off 1: a square of half size 0.2 + 0.05 x factor
    DCBDRAW_OVERLAY_PICK = 0x20,     // the pick spheres (dcb_PickDCB), each a circle at its centre
    DCBDRAW_OVERLAY_TARGETS = 0x80,  // lines and circles to the attack and movement targets
    DCBDRAW_OVERLAY_ALL = 0xBF,
};
// The overlays' colours: the focus unit's circles (0 sight, 1 aggro, 2
// weapon, 3 spells) and neighbour squares (4 sight, 5 aggro); a factor's
// square above (6) and below (7) 1; the pick spheres (8).
uint32_t dcbdraw_OverlayColour(int which);
// The colour of the path square of an object id (a cycle of 16).
uint32_t dcbdraw_PathColour(int32_t id);
void dcbdraw_SetOverlays(uint32_t bits);
uint32_t dcbdraw_GetOverlays(void);
void dcbdraw_DrawTransparentObjects(void);

// The ghost's tint: 0x7F7FFF7F where the building may be placed (fog
// checked), 0x7FFF7F7F where it may not.
uint32_t dcbdraw_GhostTint(const DCB* ghost);

// Where the ground splats go: the terrain's decal drawing unless a test
// hands in its own (null: the terrain's).
struct DCBDrawSplatCalls {
    void (*splat)(float x, float y, float width, float height, Material* material, uint32_t colour, int ignored);
    void (*shadow)(float x, float y, float width, float height, Material* material, uint32_t colour);
    void (*circle)(float x, float y, float r1, float r2, int kind, uint32_t alpha);
    // The range circles' and overlays' lines (null: the primitives' thick line).
    void (*line)(const float* start, const float* end, uint32_t colour);
};
void dcbdraw_SetSplatCalls(const DCBDrawSplatCalls* calls);
// The aura table: row (0..3) by mega faction, column 0 harmful, 1 centre,
// 2 beneficial; null where it did not load or there is none.
Material* dcbdraw_GetAuraMaterial(int row, int column);
// Puts a material in the table in place of what is there (whose reference
// the caller then holds); the table's references are released at shutdown.
// For tests that draw without the splat textures.
void dcbdraw_SetAuraMaterial(int row, int column, Material* material);
int dcbdraw_AuraRow(int megaFaction);
