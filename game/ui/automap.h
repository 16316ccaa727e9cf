// The mini-map: the playable part of the map fitted into a square area
// (letterboxed), a mark per visible unit and building in its team colour,
// icons for plat mines and rally houses, pings (expanding rings raised at a
// place) and the ground footprint of the player's camera; and the
// conversions between mini-map points and world positions for the
// interface's clicks. Marks follow the fog rules: with the fog shown a
// building must have been seen once, a unit must be in sight now.
#pragma once
#include <cstdint>

struct DCB;
struct View;
struct TmTexture;
struct Material;

constexpr int AUTOMAP_PINGS = 32;
constexpr int AUTOMAP_PING_LIFE = 300;              // ticks
constexpr int AUTOMAP_OBJECTS = 768;                // the unit and building records
constexpr int AUTOMAP_ICONS = 40;                   // plat mines, and rally houses, remembered per pass
constexpr float AUTOMAP_PING_INSET = 1.0f / 64.0f;  // of the ring texture, each side
constexpr uint32_t AUTOMAP_FOOTPRINT_COLOUR = 0x8000F000u;

struct AutomapPing {
    int32_t active;
    int32_t x, y;  // world (cells)
    int32_t age;   // ticks
    uint32_t colour;
};

// The fitted view: the display rectangle, the playable source rectangle in
// cells and the letterbox fitting of one into the other.
struct AutomapView {
    float x0, y0, w, h;  // display rectangle, screen pixels
    float ox0, oy0;      // window origin for hit tests
    float a, b;          // stored, unused
    int32_t mapWidth, mapHeight;
    int32_t left, top, right, bottom;  // playable rectangle, cells
    float side;                        // 0: no playable cell, nothing drawn or converted
    float scaleX, scaleY;
    float ox, oy;                      // letterbox offsets
    float drawX, drawY, drawW, drawH;  // drawn rectangle
    float u0, v0, u1, v1;              // texture rectangle
};

// One mark of the object pass.
enum : int32_t { AUTOMAP_MARK_OBJECT = 0, AUTOMAP_MARK_HIGHLIGHT = 1, AUTOMAP_MARK_MINE = 2, AUTOMAP_MARK_HOUSE = 3 };
struct AutomapMark {
    int32_t kind;
    float x, y, w, h;  // top-left corner and size, screen pixels
    uint32_t colour;
    const DCB* object;
};

// The textures: the ring of the pings, the soft ball of marks and
// highlights, and the two icons.
enum : int32_t { AUTOMAP_ICON_RING = 0, AUTOMAP_ICON_BALL = 1, AUTOMAP_ICON_MINE = 2, AUTOMAP_ICON_HOUSE = 3 };
constexpr int AUTOMAP_ICON_TEXTURES = 4;

// The materials of "materials\\AutoMapMaterials.rmt": the terrain quad's,
// the marks' and the pings' (a copy of the marks' named "MapObjMask").
enum : int32_t { AUTOMAP_MATERIAL_FOW = 0, AUTOMAP_MATERIAL_OBJ = 1, AUTOMAP_MATERIAL_MASK = 2 };
constexpr int AUTOMAP_MATERIALS = 3;

// Start-up: the pings cleared and the materials loaded (a missing one is a
// level-1 report; its layer is then not drawn).
int automap_Init(void);
void automap_Shutdown(void);      // the textures and materials released too
int automap_LoadMaterials(void);  // the number loaded
void automap_FreeMaterials(void);
Material* automap_GetMaterial(int which);  // no reference added; null when not loaded
// The four interface textures, loaded by the first render when not before;
// the number found. A missing one leaves its layer undrawn.
int automap_LoadIcons(void);
void automap_FreeIcons(void);
const TmTexture* automap_GetIcon(int which);

// The colour map and fog texture of the terrain quad (stages 0 and 1 of the
// "MapFOW" pass): each holds a reference until replaced, cleared (null) or
// shut down; while none is set the terrain's own are drawn.
void automap_SetMapTexture(TmTexture* texture);
void automap_SetFowTexture(TmTexture* texture);

// Pings.
void automap_AddPing(int32_t x, int32_t y, uint32_t colour);
void automap_AgePings(void);
void automap_ClearPings(void);
const AutomapPing* automap_GetPing(int slot);  // the table's slot 0..31
int automap_GetActivePingCount(void);
float automap_PingSize(int age);  // pixels

// The view and the conversions.
void automap_SetView(float x0, float y0, float w, float h, float ox0, float oy0, float a, float b);
// The map size and margins come from the terrain unless set here (tests, the editor).
void automap_SetMapRect(int width, int height, int marginLowX, int marginLowY, int marginHighX, int marginHighY);
const AutomapView* automap_GetView(void);
int automap_IsInsideMap(float px, float py);
// World position of a mini-map point relative to (x0, y0); 0 when nothing is playable.
int automap_MapToWorld(float mx, float my, float* outX, float* outY);
// Screen point of a world position; 0 when nothing is playable.
int automap_WorldToMap(float x, float y, float* sx, float* sy);

// The object pass: marks over the first 768 records in record order, then
// the icons. fogActive: the fog of war runs; fogShown: the fog is drawn.
int automap_CollectMarks(int fogActive, int fogShown, int localTeam, AutomapMark* out, int capacity);
// The pulsing highlight's growth K for a frame counter.
float automap_PulseSize(int32_t frameCounter);

// The ground the camera sees: for the far corners of the view (in the order
// 5, 4, 6, 7) the point where the line from the camera meets the ground
// height, taken a quarter of the way out where it never meets it; world x, y
// into out. 0 when the camera stands below the ground.
int automap_CameraFootprint(const View* view, const float camera[3], float ground, float out[4][2]);
// That footprint of the player camera as four edges in the footprint colour,
// clipped to the display rectangle; 0 when nothing was drawn (no camera or
// view, or every corner off the mini-map).
int automap_DrawCameraOutline(int alpha);

// Draws the terrain's colour map under the fog, the marks (soft balls in
// the team colour), the icons, the pings (rings) and the camera footprint,
// colours scaled by alpha.
void automap_Render(float a, float b, float c, float d, int alpha);
int automap_GetDrawnCount(void);  // quads drawn by the last render (tests, bench)
