// Render-target chains: a ring of render textures (a power of two of them,
// each with its own depth surface when a depth format is given) used in
// turn, one per begin. The device layer offers them beside the viewport
// slots of vportrend.h; they keep the device layer's names. Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct RenderTargetChain {
    IDirect3DTexture8** textures;
    IDirect3DSurface8** depthSurfaces;  // null without a depth format
    D3DVIEWPORT8 viewport;              // (0, 0, width, height, 0, 1)
    IDirect3DSurface8* savedTarget;
    IDirect3DSurface8* savedDepth;
    D3DVIEWPORT8 savedViewport;
    uint32_t counter;
    IDirect3DDevice8* device;
    uint32_t count;  // a power of two
};

// Null (reported) when the formats are not offered, the count is not a power
// of two or any texture or surface cannot be made; nothing is left behind.
// depthFormat D3DFMT_UNKNOWN: no depth surfaces.
RenderTargetChain* d3d_CreateRenderTargetChain(IDirect3DDevice8* device, uint32_t width, uint32_t height,
                                               D3DFORMAT colourFormat, D3DFORMAT depthFormat, uint32_t count);
void d3d_FreeRenderTargetChain(RenderTargetChain* chain);
// Draws into the next entry. False for null, or when the device refused the
// entry as its target (the device left as it was).
bool d3d_BeginRenderTargetChain(RenderTargetChain* chain);
// Puts back the target, depth surface and viewport of the begin; false for
// null or when there was nothing to put back.
bool d3d_EndRenderTargetChain(RenderTargetChain* chain);
// The current entry's texture or its top-level surface, with a reference; null for null.
IDirect3DTexture8* d3d_GetRenderTargetChainTexture(RenderTargetChain* chain);
IDirect3DSurface8* d3d_GetRenderTargetChainSurface(RenderTargetChain* chain);
