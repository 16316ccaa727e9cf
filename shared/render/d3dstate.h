// The device layer's state cache: every change of device state in the program
// goes through these setters, which skip calls that would change nothing and
// leave locked states alone. Transforms are mirrored into fixed vertex-shader
// constant registers (all matrices transposed, one row per register):
//   c0-c3 world x view x projection, c4-c7 projection, c8-c11 view,
//   c12 viewer position, c16 on a pass's own constants, c28-c31 world,
//   c39 fog start and end, c59-c89 ambient and lights.
// A cached value whose bytes are all 0xFE was not sent since the last reset.
// Main thread only; the setters expect a device (d3d.h).
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

constexpr int D3D_CACHED_RENDERSTATES = 1000;
constexpr int D3D_CACHED_STAGESTATES = 1000;
constexpr int D3D_CACHED_STAGES = 8;
constexpr int D3D_VERTEX_CONSTANTS = 96;
constexpr int D3D_PIXEL_CONSTANTS = 8;
constexpr uint32_t D3D_STATE_NOT_SENT = 0xFEFEFEFEu;

// Vertex-shader constant registers the transforms fill.
enum : int {
    D3D_VSREG_WORLDVIEWPROJ = 0,
    D3D_VSREG_PROJECTION = 4,
    D3D_VSREG_VIEW = 8,
    D3D_VSREG_VIEWER = 12,
    D3D_VSREG_PASS = 16,
    D3D_VSREG_WORLD = 28,
    D3D_VSREG_FOG = 39,
    D3D_VSREG_AMBIENT = 59,
    D3D_VSREG_DIRLIGHT = 60,
    D3D_VSREG_POINTLIGHTS = 66,
};

struct D3DStateCache {
    uint32_t renderStates[D3D_CACHED_RENDERSTATES];
    uint32_t renderLocks[D3D_CACHED_RENDERSTATES];  // bit 0: locked
    uint32_t stageStates[D3D_CACHED_STAGES][D3D_CACHED_STAGESTATES];
    uint32_t stageLocks[D3D_CACHED_STAGES][D3D_CACHED_STAGESTATES];
    float vertexConstants[D3D_VERTEX_CONSTANTS][4];
    uint32_t vertexConstantLocks[D3D_VERTEX_CONSTANTS];
    float pixelConstants[D3D_PIXEL_CONSTANTS][4];
    uint32_t pixelConstantLocks[D3D_PIXEL_CONSTANTS];
    uint32_t vertexShader;
    int32_t fixedFormat;  // the vertex shader is a fixed vertex format
    uint32_t vertexShaderLock, pixelShaderLock;
    uint32_t pixelShader;                               // 0: none
    uint32_t textureTransformLocks[D3D_CACHED_STAGES];  // bit 1: locked
    D3DMATRIX world, view, projection, inverseView;
    float viewerPosition[3];
    uint32_t textureBytes;  // bytes of the textures bound this frame
};

const D3DStateCache* d3d_GetStateCache(void);

// ---------------------------------------------------------------- states
void d3d_ResetStateCache(void);

// The cache record itself, read by the inline setters below: the batcher sets
// the same states thousands of times a frame, and the skip must cost less
// than the device call it saves. Write it only through this module.
extern D3DStateCache d3dStateCache;
// The slow halves of the setters: range reports, the device call, the cache update.
void d3d_SendRenderState(uint32_t state, uint32_t value);
void d3d_SendTextureStageState(uint32_t stage, uint32_t state, uint32_t value);

// A locked state, or a value equal to the cached one, sends nothing.
inline void d3d_SetRenderState(uint32_t state, uint32_t value) {
    if (state < (uint32_t)D3D_CACHED_RENDERSTATES &&
        ((d3dStateCache.renderLocks[state] & 1) || d3dStateCache.renderStates[state] == value))
        return;
    d3d_SendRenderState(state, value);
}
uint32_t d3d_GetRenderState(uint32_t state);  // the cached value
void d3d_LockRenderState(uint32_t state, int lock);
// Sets the state (when it differs) and locks it; value -1 only unlocks.
void d3d_ForceRenderState(uint32_t state, uint32_t value);
inline void d3d_SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage < (uint32_t)D3D_CACHED_STAGES && state < (uint32_t)D3D_CACHED_STAGESTATES &&
        ((d3dStateCache.stageLocks[stage][state] & 1) || d3dStateCache.stageStates[stage][state] == value))
        return;
    d3d_SendTextureStageState(stage, state, value);
}
uint32_t d3d_GetTextureStageState(uint32_t stage, uint32_t state);
void d3d_LockTextureStageState(uint32_t stage, uint32_t state, int lock);
void d3d_ForceTextureStageState(uint32_t state, uint32_t value);
void d3d_DisableZ(void);
void d3d_SetLinearFilterStage0(void);
void d3d_ResetStages(IDirect3DDevice8* device);
uint32_t d3d_ValidateDevice(IDirect3DDevice8* device);

// ---------------------------------------------------------------- shaders
void d3d_SetVertexShader(uint32_t handle, int fixedFormat);
uint32_t d3d_GetVertexShader(void);
int d3d_IsFixedVertexFormat(void);
void d3d_LockVertexShader(int lock);
void d3d_SetPixelShader(uint32_t handle);
uint32_t d3d_GetPixelShader(void);
int d3d_NoPixelShaderSet(void);
void d3d_LockPixelShader(int lock);
void d3d_SetVertexShaderConstants(int first, const float* data, int count);
void d3d_SetPixelShaderConstants(int first, const float* data, int count);
void d3d_LockVertexShaderConstant(int reg, int lock);
void d3d_LockPixelShaderConstant(int reg, int lock);
void d3d_ResetShaderConstants(void);

// ---------------------------------------------------------------- transforms (null = identity)
void d3d_SetWorldTransform(const D3DMATRIX* matrix);
void d3d_SetViewTransform(const D3DMATRIX* matrix);
void d3d_SetProjectionTransform(const D3DMATRIX* matrix);
void d3d_SetTextureTransform(uint32_t stage, const D3DMATRIX* matrix);
void d3d_LockTextureTransform(uint32_t stage, int lock);
void d3d_SetViewerPosition(float x, float y, float z, float w);
void d3d_GetCameraAxes(D3DVECTOR* toViewer, D3DVECTOR* up, D3DVECTOR* side);
// The world direction that runs to the right of the screen (the view's x
// column, normalised); it is the side axis unless the view mirrors the world.
void d3d_GetScreenRight(D3DVECTOR* right);

// ---------------------------------------------------------------- textures
// Binds a Direct3D texture (null for none) and counts its bytes for the frame.
void d3d_SetTextureWithBytes(uint32_t stage, IDirect3DBaseTexture8* texture, uint32_t bytes);
void d3d_SetD3DTexture(uint32_t stage, IDirect3DBaseTexture8* texture);
void d3d_SetStripTexture(uint32_t stage, IDirect3DBaseTexture8* texture);
void d3d_ResetTextureBytes(void);
uint32_t d3d_GetTextureBytes(void);

// ---------------------------------------------------------------- render targets and viewport
int d3d_SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth);
IDirect3DSurface8* d3d_GetRenderTarget(void);
IDirect3DSurface8* d3d_GetDepthStencilSurface(void);
HRESULT d3d_SetViewport(const D3DVIEWPORT8* viewport);
HRESULT d3d_GetViewport(D3DVIEWPORT8* viewport);

// ---------------------------------------------------------------- named render options
// The row's result (the value text, or null as the option says); null for an
// unknown name. Names match without regard to case.
const char* d3d_ApplyRenderOption(const char* name, const char* value);
// Writes the option's current setting into the buffer (cut to its size); 0 for
// an unknown name or an option without a description.
int d3d_DescribeRenderOption(const char* name, char* buffer, int size);
