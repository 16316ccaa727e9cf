// The portrait window's pages: the unit portrait (the 3D view, the HP, mana
// and stamina bars and eight buff icons) and the building portrait (the 3D
// view and the HP bar). The 3D view draws the object the panel shows through
// its model's portrait camera into a 256 x 256 render target, then puts that
// picture over the window.
#pragma once
#include <cstdint>

struct DCB;
struct IDirect3DTexture8;
struct Light;
struct RWin;
struct View;

constexpr int C3PORTRAIT_VIEW = 100;  // the 3D view's child id on both pages
constexpr int C3PORTRAIT_TARGET_SIZE = 256;

int64_t c3portrait_UnitPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3portrait_BuildingPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3portrait_ViewProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Frees the render target and the portrait scene (the panel's windows go).
void c3portrait_Shutdown(void);

// The view the object's portrait is drawn through: its model's portrait
// camera (raised with the object's height offset, as the model is) with the
// window's size; 0 for an object without a model camera.
int c3portrait_FrameView(const DCB* object, int width, int height, View* view);
// Draws the object's portrait into the render target (made on the first)
// through its frame for a window of width x height, lit by the portrait
// scene: 1 when a model was drawn. The target's picture afterwards.
int c3portrait_Render(DCB* object, int width, int height);
IDirect3DTexture8* c3portrait_GetTexture(void);
// The portrait scene's directional or ambient light (null before the first
// portrait).
const Light* c3portrait_GetLight(int kind);

// For the checks: how many portraits were drawn into the target, and the
// target's size (0 before the first).
int c3portrait_GetDrawCount(void);
int c3portrait_GetTargetSize(int* width, int* height);
