// The mission view's input: the cursor modes, the view window's procedure,
// selection at a point, in a box and by type, the object and ground picks,
// the building placement ghost, targeting, and the keys of a mission.
//
// The view window calls c3_MapWndProc from its own procedure for every
// message it gets (the toolkit's numbers: 103 move, 104 wheel, 105..112 the
// buttons, 115 draw, 130 resized) before the toolkit's default procedure;
// before each drawn frame it tells the picks where the view looks
// (c3_SetPickView, or c3_UpdatePickView from the render camera).
#pragma once
#include <cstdint>

struct DCB;
struct ObjDef;
struct RWin;
struct View;
struct Material;
struct TmModel;

// eC3CursorMode
enum : int {
    C3_MODE_NORMAL = 0,
    C3_MODE_FREE_LOOK = 1,
    C3_MODE_PRESSED = 2,
    C3_MODE_DRAG_BOX = 3,
    C3_MODE_ROTATE = 4,
    C3_MODE_PLACE_BUILDING = 5,
    C3_MODE_PLACE_OBJECT = 6,
    C3_MODE_TARGETING = 7,
    C3_MODE_WINDOW_DRAG = 8,
    C3_MODE_REORDER = 9,
};

// eTargetingCommand
enum : int {
    C3_TARGET_ABILITY0 = 1,  // .. 4
    C3_TARGET_MOVE = 5,
    C3_TARGET_ADVANCE = 6,
    C3_TARGET_RALLY = 7,
    C3_TARGET_PATROL = 8,
    C3_TARGET_GUARD_POINT = 9,
    C3_TARGET_FORCE_FIRE = 10,
    C3_TARGET_ITEM0 = 11,  // .. 14
    C3_TARGET_PING = 15,
    C3_TARGET_GUARD = 16,
};

constexpr int C3_DRAG_THRESHOLD = 6;  // pixels before a press becomes a box
constexpr uint32_t C3_BOX_COLOUR = 0xFF00FF00u;
constexpr int C3_BOX_CAPACITY = 128;
constexpr uint32_t C3_BUTTON_SHIFT = 4;
constexpr uint32_t C3_BUTTON_CTRL = 8;
constexpr int C3_GROUP_KEY_TICKS = 100;

// Points travel packed: y in the high 16 bits, x in the low 16 bits.
constexpr uint32_t c3_PackPoint(int x, int y) { return ((uint32_t)(uint16_t)y << 16) | (uint16_t)x; }
constexpr int c3_PointX(uint32_t p) { return (int16_t)(p & 0xFFFF); }
constexpr int c3_PointY(uint32_t p) { return (int16_t)(p >> 16); }

// Cursor modes (the one-argument c3_SetCursorMode of c3.h only stores).
int c3_SetCursorMode(int mode, int kind, uint32_t point);  // 1 accepted, 0 refused
void c3_EndCursorMode(void);
void c3_ApplyCursorClick(uint32_t buttons, uint32_t point, int onMiniMap);
// The mode's cursor texture ("" for the toolkit's default).
const char* c3_GetCursorName(void);
int c3_IsMouseCaptured(void);

// Targeting state.
void c3_BeginTargeting(int command, int kind, DCB* source);  // 1 when the mode was entered
int c3_GetTargetingCommand(void);
void c3_SetTargetingTarget(DCB* target);  // chosen through the hero panel
void c3_SetCastWithAll(int on);
void c3_CancelTargetingForItem(DCB* source, int slot);
void c3_ForgetLastClicked(DCB* object);
DCB* c3_GetLastClicked(void);

// Placement.
void c3_BeginBuildingPlacement(const ObjDef* def);
void c3_BeginObjectPlacement(const ObjDef* def);
const ObjDef* c3_GetPlacementDef(void);
DCB* c3_GetPlacementGhost(void);
// The building ghost's look: c3_Init loads the "BuildCursor" material (0
// without a renderer, and then nothing is reported); each building ghost's
// material slots get copies of it named "<slot's material>__BuildCursor"
// that keep the slot's textures. A missing material leaves the ghost its own.
int c3_LoadBuildCursorMaterial(void);
void c3_ReleaseBuildCursorMaterial(void);
Material* c3_GetBuildCursorMaterial(void);  // no reference; null when not loaded
// Puts copies of the material into every slot of the instance; the count made.
int c3_DressGhostModel(TmModel* model, const Material* buildCursor);
// The tint: a pass without a pixel shader takes it as its texture factor,
// one with a pixel shader as constant register 0 ((r, g, b, a) / 255). Only
// the ghost's own copies are tinted, never a material other objects share.
void c3_SetGhostColour(uint32_t argb);
uint32_t c3_GetGhostColour(void);
void c3_TintGhostMaterial(Material* material, uint32_t argb);
// The texture factor's place in the material render-state table.
constexpr int C3_MATERIAL_RS_TEXTURE_FACTOR = 6;
void c3_UpdateGhost(int mouseX, int mouseY);  // the overlay pass, once per drawn frame
void c3_UpdateGhostAtPointer(void);           // at the pointer's last place in the view
// The hovered list (c3.h) from the pointer or the drag box; every 10th tick.
void c3_RefreshHovered(void);

// Reordering the selection (the stats window sets both ends).
void c3_SetReorder(int from, int to);

// Selection.
void c3_SelectAt(int x, int y, int shift);
void c3_SelectInBox(int x0, int y0, int x1, int y1, int shift);
int c3_CollectUnitsInBox(DCB** out, int capacity, int x0, int y0, int x1, int y1);
void c3_SelectAllOfTypeOnScreen(int x, int y, int add);

// Picks. The view the picks look through: its viewport gives the window size.
void c3_SetPickView(const View* view);
int c3_UpdatePickView(int width, int height);  // from the render camera; 0 without one
const View* c3_GetPickView(void);
int c3_ProjectDCB(const DCB* object, float* sx, float* sy);  // 1 on the view
int c3_PickDCBAt(DCB** out, int x, int y, int acceptDying);
int c3_PickGroundPoint(int x, int y, int* cellX, int* cellY);
// Tests replace the picks with their own (null restores the view's).
struct C3PickHooks {
    int (*project)(const DCB* object, float* sx, float* sy);
    DCB* (*pick)(int x, int y);
    int (*ground)(int x, int y, int* cellX, int* cellY);
    int width, height;
};
void c3_SetPickHooks(const C3PickHooks* hooks);

// The view window's procedure; also the mini-map's targeting click.
int c3_MapWndProc(RWin* window, int message, uint32_t a, uint32_t b);
int c3_MiniMapTargetClick(uint32_t buttons, int cellX, int cellY);
// The drag box as drawn in the last frame (0 when none).
int c3_GetDragBox(int* x0, int* y0, int* x1, int* y1);
void c3_SetMousePoint(int x, int y);  // where the procedure last saw the mouse

// Keys (called by the main window's procedure in the mission state).
void c3_TickGroupKey(void);  // the 10 ms tick
int c3_GetGroupKeyTimer(void);
int c3_HandleEscape(void);
void c3_CycleHomeBuildings(void);
void c3_CycleHeroPanelFocus(int direction);
void c3_CycleSelectionFocus(int direction);
void c3_BeginPingTargeting(void);
// The menu bar's commands (F10 and the Alt letters: 3 mini-map, 4 hero
// panel, 5 chat, 6 stats, 7 portrait, 8 button pad, 9 quest log, 10
// alliances) go to the menu bar's owner; null: nowhere.
void c3_SetMenuBarCommandHandler(void (*handler)(int command));
// Where the keys read Shift and Ctrl (GetKeyState's form); null restores it.
void c3_SetModifierReader(int16_t (*reader)(int virtualKey));
