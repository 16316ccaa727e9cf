// What the renderer's modules share inside the folder: the device layer's
// record, which d3d.cpp owns and keeps, and which the state cache reads for
// the device and what it can do; the shader cores of a material's pass,
// which the material owns and its script parser fills. Other folders reach
// them through d3d.h and material.h.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"

struct dwArray;

constexpr int D3D_MAX_DEVICE_FUNCTIONS = 30;
constexpr int D3D_MESSAGE_SIZE = 512;
constexpr int D3D_DESCRIPTION_SIZE = 90;

typedef void (*D3DDeviceFn)(void);
struct DeviceFunctionEntry {
    D3DDeviceFn create, release, restore;
};

struct DeviceLayerState {
    int32_t initialised;
    IDirect3D8* direct3d;
    IDirect3DDevice8* device;
    int32_t currentAdapter, currentDevice, currentMode;

    int32_t windowed;
    int32_t visible;  // the window is neither minimised nor hidden
    int32_t ready;    // a usable device exists
    int32_t appActive;
    int32_t useDepthBuffer;
    int32_t showCursorFullScreen;
    int32_t clipCursorFullScreen;
    int32_t pureDevice;
    // The release callbacks ran and the restore callbacks have not yet: a reset
    // that failed leaves it set, so a retry neither releases twice nor restores
    // on a device that did not come back.
    int32_t resourcesReleased;

    D3DPRESENT_PARAMETERS presentParams;
    HWND window, focusWindow;
    HMENU menu;
    DWORD savedStyle;
    DWORD appliedStyle;  // the style the window should have now
    RECT windowRect, clientRect;
    char title[32];
    int32_t defaultWidth, defaultHeight;
    int32_t minDepthBits, minStencilBits;

    D3DCAPS8 caps;
    D3DSURFACE_DESC backBufferDesc;
    uint32_t behaviorFlags;
    char deviceDescription[D3D_DESCRIPTION_SIZE];

    int32_t vertexConstantCount, pixelConstantCount, vertexStreamCount;
    int32_t conditionalNonPow2;
    uint32_t vertexShaderVersion, pixelShaderVersion;  // in effect
    int32_t radeon;

    float gamma[3];
    D3DGAMMARAMP gammaRamp;
    D3DVIEWPORT8 viewport;
    D3DCOLOR frameColour;

    DeviceFunctionEntry functions[D3D_MAX_DEVICE_FUNCTIONS];
    int32_t functionCount;

    char requirementMessage[D3D_MESSAGE_SIZE];
    HRESULT lastResult;

    int32_t drawCalls;
    int32_t inScene;
    int32_t usesDeviceCursor;  // the cursor module draws the cursor with the device
    // Diagnostics: frames presented and successful resets since d3d_Init.
    int32_t framesPresented, resets;
};

DeviceLayerState* d3d_GetData(void);

// A pass's vertex and pixel shaders, shared by reference between passes.
struct VShaderCore {
    uint32_t handle;       // the device's vertex shader, or the fixed vertex format
    dwArray* object;       // shader words; null for a fixed vertex format
    dwArray* declaration;  // declaration tokens; null for a fixed vertex format
    dwArray* strides;      // bytes per vertex, one per stream
    int32_t refs;
};

struct PShaderCore {
    uint32_t handle;  // the device's pixel shader, or MATERIAL_NO_PIXEL_SHADER (material.h)
    dwArray* object;  // shader words, or null
    int32_t refs;
};
