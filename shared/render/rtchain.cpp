// Render-target chains (see rtchain.h). The record and its two arrays are one
// block. The textures are made in the colour format the adapter was asked
// about, so a chain never holds a format that was not checked.
#include "shared/render/rtchain.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/render/d3d.h"

namespace {

// A non-null savedTarget also marks a begin that is still open, so clearing it here is what lets
// the next begin through. savedDepth may be null, since it is tested on its own.
void rtchain_ReleaseSaved(RenderTargetChain* chain) {
    if (chain->savedTarget) chain->savedTarget->Release();
    if (chain->savedDepth) chain->savedDepth->Release();
    chain->savedTarget = nullptr;
    chain->savedDepth = nullptr;
}

// The mask stands for counter modulo count, which holds just for powers of two: with 4 entries,
// counter 5 gives 5 & 3 = 1. When the counter wraps past 32 bits the turn order carries on
// unbroken, because 2^32 is a multiple of any count accepted at creation.
uint32_t rtchain_Entry(const RenderTargetChain* chain) { return chain->counter & (chain->count - 1); }

}  // namespace

RenderTargetChain* d3d_CreateRenderTargetChain(IDirect3DDevice8* device, uint32_t width, uint32_t height,
                                               D3DFORMAT colourFormat, D3DFORMAT depthFormat, uint32_t count) {
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
    // refused. Zero would pass that test, so it has its own. The upper bound of 65536 keeps the
    // 32-bit size sum below from overflowing.
    if (!device || count == 0 || (count & (count - 1)) != 0 || count > 0x10000u) {
        REPORT(ERROR_LEVEL_WARNING, "Render target chain: %u entries is not a power of two", (unsigned)count);
        return nullptr;
    }
    IDirect3D8* direct3d = nullptr;
    D3DDISPLAYMODE mode{};
    D3DDEVICE_CREATION_PARAMETERS creation{};
    bool offered = D3D_SUCCEEDED(device->GetDirect3D(&direct3d)) && D3D_SUCCEEDED(device->GetDisplayMode(&mode)) &&
                   D3D_SUCCEEDED(device->GetCreationParameters(&creation));
    offered =
        offered && D3D_SUCCEEDED(direct3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                                             D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, colourFormat));
    if (offered && depthFormat != D3DFMT_UNKNOWN)
        offered = D3D_SUCCEEDED(direct3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format,
                                                            D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depthFormat));
    // GetDirect3D added a reference, and it may have succeeded even if a later query failed, so
    // this stands before the test that returns.
    if (direct3d) direct3d->Release();
    if (!offered) {
        REPORT(ERROR_LEVEL_WARNING, "Render target chain: format %u or depth format %u is not offered",
               (unsigned)colourFormat, (unsigned)depthFormat);
        return nullptr;
    }

    // With 4 entries and 4-byte pointers this is 16 bytes, or 32 when depth surfaces are wanted
    // too.
    uint32_t arrays = count * (uint32_t)sizeof(void*) * (depthFormat != D3DFMT_UNKNOWN ? 2u : 1u);
    auto* chain = (RenderTargetChain*)MEM_ALLOC((uint32_t)sizeof(RenderTargetChain) + arrays, MEMA_ZERO, "rtChain");
    if (!chain) return nullptr;
    memset(chain, 0, sizeof(RenderTargetChain) + arrays);
    // The texture pointers start right behind the record and the depth pointers right behind
    // those, so one MEM_FREE gives back all three.
    chain->textures = (IDirect3DTexture8**)(chain + 1);
    if (depthFormat != D3DFMT_UNKNOWN) chain->depthSurfaces = (IDirect3DSurface8**)(chain->textures + count);
    chain->viewport = {0, 0, width, height, 0.0f, 1.0f};
    chain->device = device;
    // The count must be set before the first texture is made: a failure below frees the chain,
    // which walks all entries and skips the ones still null from the memset.
    chain->count = count;
    for (uint32_t i = 0; i < count; i++) {
        // Default-pool resources block a Direct3D 8 device reset while they are held, so a chain
        // has to be freed before a reset and created anew afterwards.
        HRESULT hr = device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, colourFormat, D3DPOOL_DEFAULT,
                                           &chain->textures[i]);
        if (D3D_SUCCEEDED(hr) && chain->depthSurfaces)
            hr = device->CreateDepthStencilSurface(width, height, depthFormat, D3DMULTISAMPLE_NONE,
                                                   &chain->depthSurfaces[i]);
        if (D3D_FAILED(hr)) {
            REPORT(ERROR_LEVEL_WARNING, "Render target chain: entry %u of %ux%u could not be made (0x%08x)",
                   (unsigned)i, (unsigned)width, (unsigned)height, (unsigned)hr);
            d3d_FreeRenderTargetChain(chain);
            return nullptr;
        }
    }
    return chain;
}

// An open begin loses its saved references here without the device getting its old target back, so
// end the chain before freeing it.
void d3d_FreeRenderTargetChain(RenderTargetChain* chain) {
    if (!chain) return;
    rtchain_ReleaseSaved(chain);
    for (uint32_t i = 0; i < chain->count; i++) {
        if (chain->textures[i]) chain->textures[i]->Release();
        if (chain->depthSurfaces && chain->depthSurfaces[i]) chain->depthSurfaces[i]->Release();
    }
    MEM_FREE(chain);
}

bool d3d_BeginRenderTargetChain(RenderTargetChain* chain) {
    // A second begin without an end is refused, since it would overwrite the saved target with the
    // chain's own entry.
    if (!chain || chain->savedTarget) return false;
    chain->savedTarget = d3d_GetRenderTarget();
    chain->savedDepth = d3d_GetDepthStencilSurface();
    // Stepping before drawing means the first begin of a new chain uses entry 1 when there are
    // several, and the getters keep returning the entry just drawn until the next begin. A begin
    // that fails below has still used up its turn.
    chain->counter++;
    uint32_t entry = rtchain_Entry(chain);
    IDirect3DSurface8* level = nullptr;
    bool set = D3D_SUCCEEDED(chain->textures[entry]->GetSurfaceLevel(0, &level)) &&
               d3d_SetRenderTarget(level, chain->depthSurfaces ? chain->depthSurfaces[entry] : nullptr);
    // The reference from GetSurfaceLevel is needed just for the call above; the chain's texture
    // keeps its own level alive.
    if (level) level->Release();
    if (!set) {
        rtchain_ReleaseSaved(chain);
        REPORT(ERROR_LEVEL_WARNING, "Render target chain: the device refused entry %u as its target", (unsigned)entry);
        return false;
    }
    d3d_GetViewport(&chain->savedViewport);
    d3d_SetViewport(&chain->viewport);
    return true;
}

bool d3d_EndRenderTargetChain(RenderTargetChain* chain) {
    if (!chain || !chain->savedTarget) return false;
    bool set = d3d_SetRenderTarget(chain->savedTarget, chain->savedDepth) != 0;
    // The viewport follows the target because setting a render target in Direct3D resets the
    // viewport to that target's full size.
    d3d_SetViewport(&chain->savedViewport);
    // The saved references go even when the target could not be put back, so the chain can begin
    // again; the result still tells the caller.
    rtchain_ReleaseSaved(chain);
    return set;
}

IDirect3DTexture8* d3d_GetRenderTargetChainTexture(RenderTargetChain* chain) {
    if (!chain) return nullptr;
    // Before any begin the counter is 0, so this is entry 0, which has not been drawn into through
    // the chain.
    IDirect3DTexture8* texture = chain->textures[rtchain_Entry(chain)];
    texture->AddRef();
    return texture;
}

IDirect3DSurface8* d3d_GetRenderTargetChainSurface(RenderTargetChain* chain) {
    if (!chain) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    // GetSurfaceLevel itself adds the reference that the caller must release, so there is no
    // AddRef here as there is for the texture.
    if (D3D_FAILED(chain->textures[rtchain_Entry(chain)]->GetSurfaceLevel(0, &surface))) return nullptr;
    return surface;
}
