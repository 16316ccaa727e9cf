// Render-to-texture viewports (see vportrend.h).
//
// Each slot owns two halves, a render texture and its depth surface, and a
// begin draws into the half the previous begin did not, so a picture shown
// this frame is never the one being drawn. A half is made whole or not at
// all: a texture without its depth surface (or the reverse) is released and
// reported, and a begin on a missing half draws nothing. A begin saves the
// device's target, depth surface, viewport and transforms and the end puts
// all of them back, the transforms sent again so that the device and the
// state cache agree when the caller goes on drawing.
#include "shared/render/vportrend.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/render/d3d.h"
#include "shared/render/dxutil.h"
#include "shared/render/view.h"

namespace {

struct VportrendState {
    int32_t initialised;
    ViewportSlot slots[VPORTREND_SLOTS];
};
VportrendState vportrend;

void vportrend_ReleaseHalf(ViewportSlot* slot, int half) {
    if (slot->textures[half]) slot->textures[half]->Release();
    if (slot->depthSurfaces[half]) slot->depthSurfaces[half]->Release();
    slot->textures[half] = nullptr;
    slot->depthSurfaces[half] = nullptr;
}

// Makes one half, its texture cleared to zero bytes; reports and leaves the
// half empty when the device refuses any part of it.
void vportrend_MakeHalf(ViewportSlot* slot, int half) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (!device) return;
    D3DDISPLAYMODE mode{};
    HRESULT hr = device->GetDisplayMode(&mode);
    if (D3D_SUCCEEDED(hr))
        hr = device->CreateTexture((uint32_t)slot->width, (uint32_t)slot->height, 1, D3DUSAGE_RENDERTARGET, mode.Format,
                                   D3DPOOL_DEFAULT, &slot->textures[half]);
    if (D3D_SUCCEEDED(hr)) hr = dxutil_ClearTexture(device, slot->textures[half], nullptr, 0);
    if (D3D_SUCCEEDED(hr))
        hr = device->CreateDepthStencilSurface((uint32_t)slot->width, (uint32_t)slot->height, D3DFMT_D16,
                                               D3DMULTISAMPLE_NONE, &slot->depthSurfaces[half]);
    if (D3D_SUCCEEDED(hr)) return;
    vportrend_ReleaseHalf(slot, half);
    REPORT(ERROR_LEVEL_WARNING, "vportrend: could not make a %ix%i render texture (0x%08x)", (int)slot->width,
           (int)slot->height, (unsigned)hr);
}

void vportrend_ReleaseSaved(ViewportSlot* slot) {
    if (slot->savedTarget) slot->savedTarget->Release();
    if (slot->savedDepth) slot->savedDepth->Release();
    slot->savedTarget = nullptr;
    slot->savedDepth = nullptr;
}

}  // namespace

int vportrend_Init(void) {
    // The front end's preview and the mission's portrait both start the list
    // when they first need a target: a second start must not drop the
    // first one's slots.
    if (vportrend.initialised) return 1;
    memset(vportrend.slots, 0, sizeof(vportrend.slots));
    d3d_AddDeviceFunctions(nullptr, vportrend_ReleaseDeviceObjects, vportrend_RestoreDeviceObjects);
    vportrend.initialised = 1;
    return 1;
}

void vportrend_Shutdown(void) {
    for (ViewportSlot& slot : vportrend.slots)
        if (slot.inUse) vportrend_ReleaseSlotSurfaces(&slot);
    vportrend.initialised = 0;
}

ViewportSlot* vportrend_FindFreeSlot(void) {
    for (ViewportSlot& slot : vportrend.slots)
        if (!slot.inUse) return &slot;
    return nullptr;
}

ViewportSlot* vportrend_Create(int32_t width, int32_t height, D3DCOLOR clearColour) {
    if (!vportrend.initialised) REPORT(ERROR_LEVEL_ERROR, "Create called before initialization in vportrend");
    ViewportSlot* slot = vportrend_FindFreeSlot();
    if (!slot) {
        REPORT(ERROR_LEVEL_WARNING, "Max rendering viewports exceeded");
        return nullptr;
    }
    memset(slot, 0, sizeof(*slot));
    slot->inUse = 1;
    slot->width = width;
    slot->height = height;
    slot->clearColour = clearColour;
    slot->frameCounter = 1;
    slot->viewport = {0, 0, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
    vportrend_RestoreSlot(slot);
    return slot;
}

void vportrend_Free(ViewportSlot* slot) {
    if (!slot) return;
    if (slot->redirected) vportrend_End(slot);
    vportrend_ReleaseSlotSurfaces(slot);
    slot->inUse = 0;
}

void vportrend_ReleaseSlotSurfaces(ViewportSlot* slot) {
    for (int half = 0; half < 2; half++) vportrend_ReleaseHalf(slot, half);
}

void vportrend_RestoreSlot(ViewportSlot* slot) {
    for (int half = 0; half < 2; half++)
        if (!slot->textures[half]) vportrend_MakeHalf(slot, half);
}

void vportrend_ReleaseDeviceObjects(void) {
    for (ViewportSlot& slot : vportrend.slots)
        if (slot.inUse) vportrend_ReleaseSlotSurfaces(&slot);
}

void vportrend_RestoreDeviceObjects(void) {
    for (ViewportSlot& slot : vportrend.slots)
        if (slot.inUse) vportrend_RestoreSlot(&slot);
}

/*
==================
vportrend_Begin

The device's target is only changed when the slot's own target was
accepted; otherwise the saved surfaces are dropped and everything stays
as it was, so the end that follows has nothing to put back.
==================
*/
bool vportrend_Begin(ViewportSlot* slot, const View* view) {
    if (!slot || !slot->inUse || slot->redirected) return false;
    slot->frameCounter++;
    int k = (int)(slot->frameCounter & 1);
    if (!slot->textures[k]) return true;

    slot->savedTarget = d3d_GetRenderTarget();
    slot->savedDepth = d3d_GetDepthStencilSurface();
    d3d_GetViewport(&slot->savedViewport);
    IDirect3DSurface8* level = nullptr;
    bool set = D3D_SUCCEEDED(slot->textures[k]->GetSurfaceLevel(0, &level)) &&
               d3d_SetRenderTarget(level, slot->depthSurfaces[k]);
    if (level) level->Release();
    if (!set || D3D_FAILED(d3d_SetViewport(&slot->viewport))) {
        if (set) {
            d3d_SetRenderTarget(slot->savedTarget, slot->savedDepth);
            d3d_SetViewport(&slot->savedViewport);
        }
        vportrend_ReleaseSaved(slot);
        REPORT(ERROR_LEVEL_WARNING, "vportrend: the device refused a %ix%i render texture as its target",
               (int)slot->width, (int)slot->height);
        return false;
    }
    slot->redirected = 1;
    d3d_Clear(slot->clearColour);

    const D3DStateCache* cache = d3d_GetStateCache();
    slot->savedView = cache->view;
    slot->savedProjection = cache->projection;
    if (view) {
        d3d_SetViewTransform(&view->d3dView);
        d3d_SetProjectionTransform(&view->projection);
    }
    return true;
}

void vportrend_End(ViewportSlot* slot) {
    if (!slot || !slot->redirected) return;
    slot->redirected = 0;
    d3d_SetRenderTarget(slot->savedTarget, slot->savedDepth);
    d3d_SetViewport(&slot->savedViewport);
    vportrend_ReleaseSaved(slot);
    d3d_SetViewTransform(&slot->savedView);
    d3d_SetProjectionTransform(&slot->savedProjection);
}

IDirect3DTexture8* vportrend_GetTexture(const ViewportSlot* slot) {
    if (!slot || !slot->inUse) return nullptr;
    return slot->textures[slot->frameCounter & 1];
}
