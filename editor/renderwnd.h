// The 3D view: the child window the device draws the map on, its
// free-flying camera (keys, mouse look, presets), the terrain point, vertex
// and cell under the cursor, and what the mouse does in each tool mode.
// Main thread only.
#pragma once
#include "platform/win32/winuser.h"
#include "shared/render/view.h"

constexpr int RENDERWND_ID = 3;
constexpr int RENDERWND_LEFT_COLUMN = 150;  // the mini-map's and the unit preview's column
constexpr int RENDERWND_TOP = 64;
// The colour the empty view is cleared to (ARGB).
constexpr uint32_t RENDERWND_CLEAR_COLOUR = 0xFF204060u;

// Binary angles: 2^32 is a full turn.
constexpr uint32_t RENDERWND_QUARTER_TURN = 0x40000000u;
constexpr uint32_t RENDERWND_EIGHTH_TURN = 0x20000000u;
constexpr int RENDERWND_PRESET_END = 139;  // the camera put back by the End key
enum : int { RENDERWND_PRESET_OVERHEAD_HIGH = 0, RENDERWND_PRESET_RESET_VIEW = 5 };
constexpr int RENDERWND_PICK_STEPS = 1000;
constexpr int RENDERWND_CLICK_SLOP = 10;  // pixels a click may wander on each axis
constexpr unsigned RENDERWND_INPUT_STEP_MS = 16;
constexpr float RENDERWND_SHIFT_SPEED = 0.025f;

// Commands of the view.
enum : int {
    RENDERWND_CMD_SELECT_ALL = 32793,
    RENDERWND_CMD_SELECT_NONE = 32794,
    RENDERWND_CMD_INVERT = 32795,
    RENDERWND_CMD_OVERHEAD_HIGH = 32846,
    RENDERWND_CMD_RESET_VIEW = 32823,
    RENDERWND_CMD_MOUSE_LOOK = 32824,
};
// Texts of the right button in Objects mode with nothing selected.
constexpr int RENDERWND_TEXT_NOTHING_SELECTED = 234;
constexpr int RENDERWND_TEXT_NOTHING_SELECTED_CAPTION = 235;

// What the view asks of the program around it; every entry may be null
// (a safe answer is taken: no key held, no mode, nothing visible).
struct RenderWndHost {
    int (*keyHeld)(int virtualKey);
    int (*toolMode)(void);
    // Presses (1) or releases (0) a toolbar button as the main window does:
    // a pressed mode button becomes the tool mode.
    void (*setToolbarButton)(int id, int pressed);
    void (*checkMenuItem)(int id, int checked);
    int (*lightingVisible)(void);
    int (*messageBox)(HWND owner, const char* text, const char* caption, UINT type);
    // A command to the height-map tool window (1015 set heights, 1014 focus back).
    void (*heightToolCommand)(int id);
    unsigned (*ticks)(void);  // milliseconds; GetTickCount when null
};
void renderwnd_SetHost(const RenderWndHost* host);

// Creates the view in parent; 1 on success.
int renderwnd_Create(HWND parent);
void renderwnd_Destroy(void);
HWND renderwnd_GetWindow(void);
// The device of the view; 0 when it could not be made (the view stays undrawn).
int renderwnd_CreateDevice(void);
void renderwnd_DestroyDevice(void);
// Whether a device exists and is ready to draw.
int renderwnd_DeviceCreated(void);
int renderwnd_DeviceReady(void);
// Places the view in its parent's client area of clientWidth x clientHeight
// below the toolbar, right of the left column and above the status bar.
void renderwnd_Resize(int frameBorderX, int clientWidth, int clientHeight, int statusHeight);
// The view's client size changed: the device is reset to it. 1 when ready.
int renderwnd_ResizeDevice(void);
// One frame of the view (orthographic for the detail map's tiles), after
// renderwnd_UpdateCameraAndPick: the layers whose display flag is on or
// whose tool mode is current, then the current mode's markers.
void renderwnd_Draw(int orthographic);
int renderwnd_FramesDrawn(void);
// What the last frame drew, a bit a pass.
enum : uint32_t {
    RENDERWND_DREW_SKY = 0x001,
    RENDERWND_DREW_TERRAIN = 0x002,
    RENDERWND_DREW_GRID = 0x004,
    RENDERWND_DREW_FOOTPRINT = 0x008,
    RENDERWND_DREW_OBJECTS = 0x010,
    RENDERWND_DREW_BORDER = 0x020,
    RENDERWND_DREW_WATER = 0x040,
    RENDERWND_DREW_COST = 0x080,
    RENDERWND_DREW_RECT = 0x100,
    RENDERWND_DREW_VERTEX_MARKER = 0x200,
    RENDERWND_DREW_SELECTED_VERTICES = 0x400,
    RENDERWND_DREW_TEXTURE_BRUSH = 0x800,
    RENDERWND_DREW_HEIGHT_BRUSH = 0x1000,  // the height brush tool asked to draw its outline
    RENDERWND_DREW_WATER_BRUSH = 0x2000,   // the water tool's circle or its bodies' effects
    RENDERWND_DREW_COST_BRUSH = 0x4000,    // the cost-map brush's outline
};
uint32_t renderwnd_GetFramePasses(void);
uint32_t renderwnd_GetFootprintColour(void);  // of the last footprint drawn
constexpr uint32_t RENDERWND_FOOTPRINT_BLOCKED = 0xFFFF0000u;
constexpr uint32_t RENDERWND_FOOTPRINT_FREE = 0xFFFFFF7Fu;
constexpr uint32_t RENDERWND_MARKER_COLOUR = 0xFFFFFF7Fu;
constexpr uint32_t RENDERWND_BRUSH_COLOUR = 0xFFFFFF00u;
constexpr uint32_t RENDERWND_RECT_COLOUR = 0xFF00FF00u;
void renderwnd_DrawPlacementFootprint(void);
// The placed objects in view (marked by renderwnd_UpdateCameraAndPick): their
// base splats, shadows and selection circles, then their models placed by
// their records (position raised by the vertical offset, the three angles,
// definition scale x object scale x 0.03) and the placement preview.
void renderwnd_DrawObjectDecals(int orthographic);
void renderwnd_DrawObjectModels(void);
constexpr int RENDERWND_MAX_VISIBLE = 9999;
// The models and decals the last frame drew.
int renderwnd_GetObjectsDrawn(void);
int renderwnd_GetDecalsDrawn(void);
// Whether the last camera step set up the placement preview (and the last
// frame drew it), and where: the snapped point under the cursor on the ground.
int renderwnd_GetPreview(float position[3]);
void renderwnd_DrawSelectionRect(void);
void renderwnd_DrawVertexMarker(int vx, int vy);
void renderwnd_DrawTextureBrush(void);

// Build Detail Map (command 32847): the map drawn from straight above in
// tiles of 32 x 32 cells, each 717 x 717 pixels into an offscreen target,
// saved as "ScreenShots/<base>_<i>_<j>.tga" and joined into
// "ScreenShots/detail_<base>.tga". The camera and the gridlines come back
// as they were. 1 when the joined picture was written.
constexpr int RENDERWND_CMD_DETAIL_MAP = 32847;
constexpr int RENDERWND_DETAIL_TILE = 717;
constexpr int RENDERWND_DETAIL_CELLS = 32;
int renderwnd_BuildDetailMap(const char* baseName);
// The tiles drawn by the last Build Detail Map.
int renderwnd_GetDetailTiles(void);
// While it works the status bar's first pane shows "tile <n> of <count>".
// The camera of the last frame drawn (or picked through).
const View* renderwnd_GetView(void);

// ---- camera
void renderwnd_SetCamera(const float position[4], uint32_t yaw, uint32_t pitch, uint32_t roll);
void renderwnd_GetCamera(float position[4], uint32_t* yaw, uint32_t* pitch, uint32_t* roll);
void renderwnd_ResetCamera(const float position[4]);
void renderwnd_CenterView(void);
void renderwnd_SetCameraPreset(int preset);
int renderwnd_GetPreset(void);

// ---- display flags (gridlines 0x01, border 0x02, textures 0x04, objects
// 0x08, mouse look 0x10, water 0x40, cost map 0x80)
constexpr uint32_t RENDERWND_FLAG_MOUSE_LOOK = 0x10;
uint32_t renderwnd_GetDisplayFlags(void);
void renderwnd_ToggleDisplayFlag(uint32_t flag);

// ---- mouse look
void renderwnd_BeginMouseLook(void);
void renderwnd_EndMouseLook(void);
int renderwnd_IsMouseLook(void);
int renderwnd_MouseLookActive(void);  // the same

// ---- input and picking, once a frame
// Waits until 16 ms have passed since the last step, then moves the camera
// by the keys held (nothing more when flag is 0).
void renderwnd_InputStep(int flag);
float renderwnd_GetStepFactor(void);
// The view from the camera (orthographic for the detail map), then the
// picks under the cursor and the objects' update.
void renderwnd_UpdateCameraAndPick(int orthographic);
// The ray through a client pixel of the view, in world units.
void renderwnd_ScreenToRay(int x, int y, float origin[3], float direction[3]);
// Marches the ray through client pixel (x, y) and takes the picks: 1 on a
// hit, 0 (picks kept) without ground within 1,000 units.
int renderwnd_PickAt(int x, int y);
void renderwnd_GetPickedPoint(float point[2]);
void renderwnd_GetPickedVertex(float vertex[2]);  // world units, even
void renderwnd_GetPickedCell(int cell[2]);
// The cursor's last client position in the view.
void renderwnd_GetCursor(int* x, int* y);
// Among the vertices within 10 of (vx, vy) the one nearest the pick ray;
// toggled in the selection when toggle is set. 1 when one was found.
int renderwnd_PickVertexNear(int vx, int vy, int* x, int* y, int toggle);
int renderwnd_IsPlacingObject(void);
// The world to pixel matrix of the view (row-major, column vectors): for a
// world point p, (M p) / w gives the client column, row and depth.
void renderwnd_WorldToScreen(double out[16]);

// ---- the mouse
LRESULT renderwnd_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void renderwnd_OnMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void renderwnd_HeightMouse(UINT message, WPARAM wParam, int x, int y);
void renderwnd_TextureMouse(UINT message, WPARAM wParam, int x, int y);
void renderwnd_ObjectMouse(UINT message, WPARAM wParam, int x, int y);
void renderwnd_WaterMouse(UINT message, WPARAM wParam, int x, int y);
void renderwnd_CostMapMouse(UINT message, WPARAM wParam, int x, int y);
void renderwnd_BrushMouse(UINT message, WPARAM wParam, int x, int y);
int renderwnd_HasSelection(void);

// ---- the selection rectangle
void renderwnd_BeginRect(int x, int y);
void renderwnd_UpdateRect(int x, int y);
int renderwnd_IsRectActive(void);
void renderwnd_EndSelectionRect(int x, int y);
void renderwnd_BuildRectFrustum(void);
int renderwnd_PointInRectFrustum(const float point[3]);

// ---- Select All, None and Invert by the tool mode
void renderwnd_SelectAll(void);
void renderwnd_SelectNone(void);
void renderwnd_InvertSelection(void);
