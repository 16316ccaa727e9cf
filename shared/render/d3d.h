// The Direct3D device layer: the only owner of the Direct3D object and of the
// program's one device. It enumerates adapters, devices and display modes,
// creates the device for the main window, switches between windowed and
// full-screen presentation, survives lost devices and resets, keeps the list
// of device functions through which every module that owns device resources
// releases and rebuilds them, runs the frame, sets the gamma ramp, makes raw
// buffers for the primitive batcher and answers capability questions.
//
// The state caches, transforms and shader constants of the same layer are in
// d3dstate.h, the layer's own record in renderint.h (both included here). Cursors keep their own small operations at the
// end of this header; screenshots are in d3dshot.h. Main thread only.
//
// Results: the operations that talk to the device answer with Direct3D-style
// codes (0 success, negative failure); the rest answer true or false.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "shared/render/d3dstate.h"
#include "shared/render/renderint.h"

constexpr int D3D_MAX_ADAPTERS = 10;
constexpr int D3D_MAX_DEVICES = 5;
constexpr int D3D_MAX_MODES = 150;
constexpr int D3D_MAX_COLLECTED_MODES = 100;
constexpr int D3D_MAX_COLLECTED_FORMATS = 20;
constexpr int D3D_MIN_TEXCOORD_SETS = 3;

// What the device layer answers when no adapter has a usable device.
constexpr HRESULT D3DAPPERR_NOCOMPATIBLEDEVICES = (HRESULT)0x82000003u;

// One display mode of a device. Width, height and bits per pixel come first:
// the video settings dialog reads them.
struct ModeRecord {
    int32_t width, height;
    int32_t bitsPerPixel;  // 32 for R8G8B8, A8R8G8B8, X8R8G8B8; 16 for the rest
    D3DFORMAT format;
    uint32_t behavior;  // D3DCREATE_HARDWARE_VERTEXPROCESSING or _SOFTWARE_
    D3DFORMAT depthStencilFormat;
};

struct DeviceRecord {
    D3DDEVTYPE deviceType;  // only hardware devices are enumerated
    D3DCAPS8 caps;
    char description[8];  // "HAL"
    int32_t canRunWindowed;
    int32_t modeCount;
    ModeRecord modes[D3D_MAX_MODES];
    int32_t currentMode;
    int32_t windowed;
    D3DMULTISAMPLE_TYPE multiSampleWindowed, multiSampleFullScreen;
};

struct AdapterRecord {
    D3DADAPTER_IDENTIFIER8 identifier;
    D3DDISPLAYMODE desktopMode;
    int32_t deviceCount;
    DeviceRecord devices[D3D_MAX_DEVICES];
    int32_t currentDevice;
};

// The adapter table, read directly by the video settings dialog.
struct D3DDeviceList {
    int32_t adapterCount;
    AdapterRecord adapters[D3D_MAX_ADAPTERS];
    char lastResult[D3D_MESSAGE_SIZE];  // the last result as text, for the "no device" report
};

const D3DDeviceList* d3d_GetDeviceList(void);
// The record of the current device, or null before enumeration.
DeviceRecord* d3d_GetCurrentDeviceRecord(void);

// The enumeration; tests replace it to stand for other machines. The function
// fills the table and returns the adapter count (null: the Direct3D object's).
typedef int (*D3DEnumFn)(D3DDeviceList* list);
void d3d_SetEnumerator(D3DEnumFn enumerate);
// Where the layer gets its Direct3D object; tests hand in their own (null:
// Direct3DCreate8, which picks the back end).
typedef IDirect3D8* (*D3DCreateFn)(uint32_t sdkVersion);
void d3d_SetDirect3DFactory(D3DCreateFn create);

// ---------------------------------------------------------------- bring-up
int d3d_Init(HWND window, int useFullScreenSize, int adapter, int device, int mode);
HRESULT d3d_Create3DEnvironment(void);
HRESULT d3d_BuildDeviceList(IDirect3D8* direct3d);
int d3d_CompareModes(const ModeRecord* a, const ModeRecord* b);
int d3d_FindDepthStencilFormat(uint32_t adapter, D3DDEVTYPE deviceType, D3DFORMAT format, D3DFORMAT* depthFormat);
void d3d_BuildPresentParameters(void);
HRESULT d3d_Initialize3DEnvironment(void);
HRESULT d3d_CheckDeviceRequirements(const D3DCAPS8* caps, char* message);
uint32_t d3d_ChooseVertexProcessing(const D3DCAPS8* caps);
void d3d_Shutdown(void);

// The last Direct3D result and the text that describes the last failure
// (at most D3D_LAST_ERROR_TEXT_MAX characters; null empties it); d3d_Init
// clears both. The text is the device list's lastResult.
constexpr int D3D_LAST_ERROR_TEXT_MAX = D3D_MESSAGE_SIZE - 1;
void d3d_SetLastResult(HRESULT hr);
void d3d_SetLastErrorText(const char* text);
HRESULT d3d_GetLastResult(void);
const char* d3d_GetLastErrorText(void);

// ---------------------------------------------------------------- modes and window
void d3d_GetDisplayMode(int index, int32_t* width, int32_t* height);
int d3d_GetCurrentDisplayMode(void);
int d3d_SetDisplayMode(int index);
int d3d_IsWindowed(void);
HRESULT d3d_ToggleFullscreen(void);
void d3d_ApplyWindowStyle(void);
void d3d_UpdateWindowRects(HWND window);

// ---------------------------------------------------------------- device functions and resets
// Appends a (create, release, restore) triple; never removed. A reset runs the
// release functions last-registered first and the restore functions in order.
void d3d_AddDeviceFunctions(D3DDeviceFn create, D3DDeviceFn release, D3DDeviceFn restore);
void d3d_RunCreateCallbacks(void);
void d3d_RunRestoreCallbacks(void);
void d3d_RunReleaseCallbacks(void);
void d3d_ReleaseCallbacks(void);
void d3d_RestoreCallbacks(void);
void d3d_ResetDevice(void);
HRESULT d3d_Reset3DEnvironment(void);
HRESULT d3d_CheckDevice(void);
HRESULT d3d_FreeDevice(void);

// ---------------------------------------------------------------- frames
int d3d_BeginFrame(void);
HRESULT d3d_EndFrame(void);
int d3d_BeginScene(void);
void d3d_EndScene(void);
void d3d_Clear(D3DCOLOR colour);
// The colour frames are cleared to (the fog module sets it).
void d3d_SetFrameColour(D3DCOLOR colour);
// Counts a draw call of the frame (up to a ceiling).
void d3d_CountDrawCall(void);

// ---------------------------------------------------------------- window messages
void d3d_SetAppActive(WPARAM wParam, LPARAM lParam);
void d3d_OnWindowSize(WPARAM sizeType, LPARAM lParam);
void d3d_OnWindowResized(WPARAM wParam, LPARAM lParam);
// A windowed device follows its window's client size (the editor's view):
// 0 when the size is unchanged (nothing is reset), 1 after a reset to the
// new size, -1 when that reset failed (the device is then not ready and the
// caller reports it).
int d3d_ResizeToWindow(void);

// ---------------------------------------------------------------- other operations
void d3d_SetGamma(float red, float green, float blue, int calibrate);
IDirect3DVertexBuffer8* d3d_CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t unused, D3DPOOL pool);
IDirect3DIndexBuffer8* d3d_CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
// A managed one-level A4R4G4B4 texture filled with the 4-bit components.
IDirect3DTexture8* d3d_CreateFilledTexture(int width, int height, int alpha, int red, int green, int blue);
uint32_t d3d_PackVector(const float* vector, float w);
int32_t d3d_QueryDeviceCaps(int index, uint32_t argument);
uint32_t d3d_GetAdapterVendorID(void);
uint32_t d3d_GetAdapterDeviceID(void);

// Tests: stands for a card with programmable shaders (versions in effect and
// the vertex-constant register count), which neither back end offers.
void d3d_OverrideShaderSupport(uint32_t vertexShaderVersion, uint32_t pixelShaderVersion, int vertexConstants);

// ---------------------------------------------------------------- cursors
// Screenshots and texture dumps are in d3dshot.h.
// Cursors (shared/render/d3dcursor.cpp): a device cursor from a cursor
// texture when the device shows colour cursors, else the system cursor; the
// calls of the kind not in use do nothing. Before a device exists a slot only
// records its file name.
constexpr int D3D_MAX_CURSORS = 32;
void d3d_InitCursorMode(void);  // chooses the kind from the current device
void d3d_ClearCursorMode(void);
int d3d_UsesWindowsCursor(void);
int d3d_CreateD3DCursor(const char* file);  // the slot; 0 also for a failure
void d3d_SetD3DCursor(int slot, int hotX, int hotY);
void d3d_RestoreD3DCursor(void);
int d3d_GetD3DCursor(void);  // the current slot, -1 for none
void d3d_DestroyD3DCursor(int slot);
void d3d_DestroyAllD3DCursors(void);
const char* d3d_GetD3DCursorFile(int slot);  // null for a free slot
void d3d_SetD3DCursorVisible(int visible);
void d3d_ShowD3DCursor(void);
void d3d_ShowCursor(int show);
void d3d_ShowWindowsCursor(int show);
void d3d_SetCursorPosition(int x, int y);
void d3d_SetWindowsCursorPos(int x, int y);
void d3d_SetD3DCursorPosition(int x, int y);
void d3d_SetWindowsCursor(HCURSOR cursor);
