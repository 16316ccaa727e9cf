// The unit preview pane: a sizable child of the main window, below the
// mini-map, that shows the object tool's selected type from an orbiting
// camera. It draws into a 128 x 128 render-to-texture viewport only when it
// is marked dirty, reads the picture back into a DIB and stretches that onto
// its client area. The mouse turns (right button), zooms (left) and pans
// (middle) the camera; each move asks the object tool window, with message
// 0xC0DE, to mark the pane dirty. Sizing the pane lays out the mini-map, the
// object list and the 3D view around it. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

#define MINIUNIT_CLASS_NAME "miniunitclass"
constexpr int MINIUNIT_SIDE = 128;    // the viewport and the bitmap
constexpr int MINIUNIT_CLIENT = 150;  // the client area the picture is stretched onto
constexpr uint32_t MINIUNIT_CLEAR_COLOUR = 0xFF0F0F0F;
constexpr float MINIUNIT_MIN_DISTANCE = 0.1f, MINIUNIT_MAX_DISTANCE = 8.0f;
constexpr int MINIUNIT_MIN_PALETTE_HEIGHT = 40;
constexpr int MINIUNIT_MIN_TOP = 56;

// The camera: angles A and B in turns, distance D, look offsets Ox and Oy.
struct MiniUnitCamera {
    float a, b, d, ox, oy;
};

// Registers the class, makes the window, the viewport and the bitmap (those
// two once a device exists, else at the first render), and marks the pane
// dirty; 1 when the window exists.
int miniunit_Create(HINSTANCE instance, HWND mainWindow);
// Destroys the window and frees the bitmap and the viewport.
void miniunit_Shutdown(void);
HWND miniunit_GetWindow(void);
// Draws the pane when it is dirty (or the object tool chose another type),
// during the 3D view's frame.
void miniunit_Render(void);
// The selected type at rest at the camera's target, lit by a fixed light.
void miniunit_DrawScene(void);
LRESULT miniunit_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void miniunit_SetDirty(void);
int miniunit_IsDirty(void);
int miniunit_GetRenders(void);  // pictures drawn
const MiniUnitCamera* miniunit_GetCamera(void);
// The picture last read back (128 x 128, 0xAARRGGBB, top row first); null before.
const uint32_t* miniunit_GetPixels(void);
