// The Direct3D device layer, least form: the adapter list comes from the
// Direct3D object (the desktop's display modes), the device is created on the
// configured adapter and mode for the game window (the null back end when
// headless, OpenGL otherwise), a frame is checked for a lost device, cleared,
// begun and presented, resets run the registered release and restore
// callbacks, and the state its callers read is kept (device-up flag, windowed
// or full screen, the window rectangles, gamma). Nothing else is drawn yet.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

constexpr int D3D_MAX_ADAPTERS = 8;
constexpr int D3D_MAX_MODES = 128;
constexpr int D3D_DESCRIPTION_SIZE = 512;

struct D3DAdapterMode {
    int32_t width, height, bitsPerPixel;
};

struct D3DAdapterInfo {
    char description[D3D_DESCRIPTION_SIZE];
    int32_t modeCount;
    D3DAdapterMode modes[D3D_MAX_MODES];
};

struct D3DDeviceList {
    int32_t adapterCount;
    D3DAdapterInfo adapters[D3D_MAX_ADAPTERS];
    char lastResult[128];  // the last result as text, for the "no device" report
};

struct IDirect3D8;
struct IDirect3DDevice8;

constexpr int D3D_MAX_CALLBACKS = 30;
typedef void (*D3DCallbackFn)(void);

struct D3DData {
    int32_t initialised;
    int32_t deviceUp;  // the device exists
    HWND window;
    RECT windowRect;   // stored by start-up after it moved the window
    RECT clientRect;
    int32_t windowed;
    int32_t appActive;
    int32_t drawable;  // from WM_SIZE: not minimised
    int32_t adapter, mode;
    int32_t width, height;  // back-buffer size
    float gamma[3];
    int32_t usesDeviceCursor;
    uint32_t vertexShaderVersion, pixelShaderVersion;  // 0: fixed function only
    int32_t inScene;
    int32_t framesPresented;
    int32_t textureBytes;
    int32_t resets;
    IDirect3D8* direct3d;
    IDirect3DDevice8* device;
};

// The adapter enumeration; tests replace it to stand for other machines.
typedef int (*D3DEnumFn)(D3DDeviceList* list);
void d3d_SetEnumerator(D3DEnumFn enumerate);  // null: the desktop's modes

D3DData* d3d_GetData(void);
const D3DDeviceList* d3d_GetDeviceList(void);
// Fills the device list; returns the adapter count. The object argument is the
// Direct3D object the list comes from (unused while the list is the desktop's).
int d3d_BuildDeviceList(void* direct3d);
int d3d_Init(HWND window, int reserved, int adapter, int reserved2, int mode);
void d3d_Shutdown(void);
int d3d_BeginFrame(void);
void d3d_EndFrame(void);
int d3d_IsWindowed(void);
void d3d_OnWindowResized(WPARAM wParam, LPARAM lParam);
void d3d_OnWindowSize(WPARAM wParam, LPARAM lParam);
void d3d_ResetDevice(void);
void d3d_ResetTextureBytes(void);
// Saves the window's surface as the next free "ScreenShots/ScreenShot%03i.tga"
// (32-bit TGA); 1 on success.
int d3d_ScreenShot(int a, int b, int c);
void d3d_SetAppActive(WPARAM wParam, LPARAM lParam);
void d3d_SetGamma(float red, float green, float blue, int calibrate);
void d3d_SetWindowsCursor(HCURSOR cursor);
void d3d_ShowD3DCursor(void);
void d3d_DestroyAllD3DCursors(void);
void d3d_ToggleFullscreen(void);
// The create, release and restore callbacks of a part that owns device
// resources (at most 30): a reset runs the release callbacks newest first and
// the restore callbacks in order. 0 when the table is full.
int d3d_RegisterCallbacks(D3DCallbackFn create, D3DCallbackFn release, D3DCallbackFn restore);

// Device cursors and interface textures, least form (shared/d3dcursor.cpp):
// a cursor slot records its file name and nothing is shown yet; an interface
// texture is the texture cache's record of "interface\<name>" (the base
// texture and the two flags are not used yet).
constexpr int D3D_MAX_CURSORS = 32;
int d3d_CreateD3DCursor(const char* file);  // the slot, -1 when none is free
void d3d_DestroyD3DCursor(int slot);
const char* d3d_GetD3DCursorFile(int slot);  // null for a free slot
struct TmTexture;
TmTexture* d3d_GetInterfaceTexture(const char* name, TmTexture* base, int reload, int secondFlag);
