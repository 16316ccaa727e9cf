// The 3D view in its least form: an OpenGL child view of the main window
// with the device made for it, cleared each frame. Camera, picking and the
// map's drawing come with their own modules.
#pragma once
#include "platform/win32/winuser.h"
#include "shared/render/view.h"

constexpr int RENDERWND_ID = 3;
constexpr int RENDERWND_LEFT_COLUMN = 150;  // the mini-map's and the unit preview's column
constexpr int RENDERWND_TOP = 64;
// The colour the empty view is cleared to (ARGB).
constexpr uint32_t RENDERWND_CLEAR_COLOUR = 0xFF204060u;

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
void renderwnd_InputStep(int flag);
void renderwnd_Draw(int flag);
void renderwnd_CenterView(void);
// The view's display flags (gridlines 0x01, border 0x02, textures 0x04,
// objects 0x08, water 0x40, cost map 0x80).
uint32_t renderwnd_GetDisplayFlags(void);
void renderwnd_ToggleDisplayFlag(uint32_t flag);
int renderwnd_FramesDrawn(void);
// The camera of the last frame drawn.
const View* renderwnd_GetView(void);
// Mouse look: display flag 0x10 set while it lasts (the camera follows the
// mouse with the camera module).
constexpr uint32_t RENDERWND_FLAG_MOUSE_LOOK = 0x10;
void renderwnd_BeginMouseLook(void);
void renderwnd_EndMouseLook(void);
int renderwnd_MouseLookActive(void);
