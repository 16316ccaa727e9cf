// Render-to-texture viewports: ten slots, each a pair of render textures
// with their own depth surfaces used in turn, so that the picture drawn in the
// previous frame can be shown while the next one is drawn. A begin/end pair
// redirects drawing into a slot with its own viewport, view and projection
// and puts everything back afterwards. The slots are rebuilt (cleared) after
// a device reset. Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct View;

constexpr int VPORTREND_SLOTS = 10;

struct ViewportSlot {
    uint8_t inUse;
    uint8_t redirected;  // between a begin that set the slot's target and its end
    int32_t width, height;
    D3DCOLOR clearColour;
    IDirect3DTexture8* textures[2];  // null where a half could not be made
    IDirect3DSurface8* depthSurfaces[2];
    D3DVIEWPORT8 viewport;
    uint32_t frameCounter;  // the begin renders into texture (counter AND 1) after incrementing it
    D3DMATRIX savedView, savedProjection;
    IDirect3DSurface8* savedTarget;
    IDirect3DSurface8* savedDepth;
    D3DVIEWPORT8 savedViewport;
};

int vportrend_Init(void);  // 1
void vportrend_Shutdown(void);
// A slot of the size, cleared to the colour at each begin; null (reported)
// when all ten are in use.
ViewportSlot* vportrend_Create(int32_t width, int32_t height, D3DCOLOR clearColour);
void vportrend_Free(ViewportSlot* slot);
ViewportSlot* vportrend_FindFreeSlot(void);
void vportrend_ReleaseDeviceObjects(void);
void vportrend_RestoreDeviceObjects(void);
void vportrend_ReleaseSlotSurfaces(ViewportSlot* slot);
void vportrend_RestoreSlot(ViewportSlot* slot);
// Redirects drawing into the slot's next texture with the view's matrices.
// True also when that texture could not be made (nothing is redirected);
// false for a slot that is not in use or whose target the device refused,
// the device left as it was.
bool vportrend_Begin(ViewportSlot* slot, const View* view);
// Puts back the target, depth surface, viewport and transforms of the begin.
void vportrend_End(ViewportSlot* slot);
// The texture of the last begin (no reference added), null when none.
IDirect3DTexture8* vportrend_GetTexture(const ViewportSlot* slot);
