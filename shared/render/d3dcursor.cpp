// The mouse cursor: a device cursor made from a cursor texture when the device
// shows colour cursors, else the ordinary system cursor. The kind is chosen
// when the device is made; every call then does what its kind needs and the
// calls of the other kind do nothing. Before any device exists (tools, tests
// without a renderer) a cursor slot only remembers its file name, so that the
// interface can still say which cursor it means. Main thread only.
#include <cstring>

#include "platform/win32/winuser.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/texturemgr.h"

namespace {

constexpr int kCursorSide = 32;

struct D3DCursorSlot {
    int32_t used;
    char file[64];
    TmTexture* texture;
};

struct D3DCursors {
    int32_t useDeviceCursor, useWindowsCursor;
    D3DCursorSlot slots[D3D_MAX_CURSORS];
    int32_t current, hotX, hotY;
    int32_t visible;
    HCURSOR windowsCursor;
};
D3DCursors cursors = {0, 0, {}, -1, 0, 0, 1, nullptr};

IDirect3DDevice8* d3d_CursorDevice(void) {
    const DeviceLayerState* d3d = d3d_GetData();
    return d3d ? d3d->device : nullptr;
}

void d3d_WarnCursorSize(const TmTexture* texture) {
    if (texture->width != kCursorSide || texture->height != kCursorSide)
        REPORT(ERROR_LEVEL_WARNING, "Cursor texture is recommended to be 32x32, A8R8G8B8 format");
}

// A slot is taken by the device cursor, or before any kind is chosen.
bool d3d_SlotsInUse(void) { return !cursors.useWindowsCursor; }

}  // namespace

void d3d_InitCursorMode(void) {
    IDirect3DDevice8* device = d3d_CursorDevice();
    D3DCAPS8 caps;
    bool colour = device && D3D_SUCCEEDED(device->GetDeviceCaps(&caps)) && (caps.CursorCaps & D3DCURSORCAPS_COLOR);
    cursors.useDeviceCursor = colour ? 1 : 0;
    cursors.useWindowsCursor = colour ? 0 : 1;
    if (d3d_GetData()) d3d_GetData()->usesDeviceCursor = cursors.useDeviceCursor;
    if (colour) {
        cursors.visible = 1;
        device->ShowCursor(1);
    } else {
        ShowCursor(1);
    }
}

int d3d_UsesWindowsCursor(void) { return cursors.useWindowsCursor; }

// Without a device neither kind is in use.
void d3d_ClearCursorMode(void) {
    cursors.useDeviceCursor = cursors.useWindowsCursor = 0;
    cursors.current = -1;
}

/*
d3d_CreateD3DCursor

Takes the first empty slot and loads the cursor's texture into it. Slot 0
and a failure both give 0.
*/
int d3d_CreateD3DCursor(const char* file) {
    if (!d3d_SlotsInUse() || !file) return 0;
    int slot = -1;
    for (int i = 0; i < D3D_MAX_CURSORS && slot < 0; i++)
        if (!cursors.slots[i].used) slot = i;
    if (slot < 0) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to create D3D cursor %s, list blown (%i)", file, D3D_MAX_CURSORS);
        return 0;
    }
    D3DCursorSlot& s = cursors.slots[slot];
    if (cursors.useDeviceCursor) {
        // The device takes only 32-bit cursor images.
        s.texture = d3d_GetInterfaceTexture(file, nullptr, 0, TMTEXTURE_32BIT);
        if (!s.texture) {
            REPORT(ERROR_LEVEL_WARNING, "Unable to create D3D cursor %s", file);
            return 0;
        }
        d3d_WarnCursorSize(s.texture);
    }
    s.used = 1;
    str_SafeCopy(s.file, file, sizeof(s.file));
    return slot;
}

/*
d3d_SetD3DCursor

The slot's texture becomes the device's cursor image. The slot and hot spot
become the current cursor even when the device refuses the image, so that the
next reset tries again.
*/
void d3d_SetD3DCursor(int slot, int hotX, int hotY) {
    if (!cursors.useDeviceCursor || slot == -1) return;
    if (slot < 0 || slot >= D3D_MAX_CURSORS || !cursors.slots[slot].texture) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to set D3D cursor");
        return;
    }
    TmTexture* texture = cursors.slots[slot].texture;
    d3d_WarnCursorSize(texture);
    IDirect3DDevice8* device = d3d_CursorDevice();
    IDirect3DSurface8* surface = nullptr;
    if (device && texture->texture && D3D_SUCCEEDED(texture->texture->GetSurfaceLevel(0, &surface)) && surface) {
        if (D3D_FAILED(device->SetCursorProperties((uint32_t)hotX, (uint32_t)hotY, surface)))
            REPORT(ERROR_LEVEL_WARNING, "Unable to set cursor properties");
        surface->Release();
    }
    cursors.current = slot;
    cursors.hotX = hotX;
    cursors.hotY = hotY;
}

// A reset loses the device cursor: the device layer sets the current one again.
void d3d_RestoreD3DCursor(void) {
    if (cursors.useDeviceCursor && cursors.current >= 0 && cursors.slots[cursors.current].texture)
        d3d_SetD3DCursor(cursors.current, cursors.hotX, cursors.hotY);
}

void d3d_DestroyD3DCursor(int slot) {
    if (!d3d_SlotsInUse()) return;
    if (slot < 0 || slot >= D3D_MAX_CURSORS) {
        REPORT(ERROR_LEVEL_WARNING, "Bad handle in d3d_DestroyD3DCursor()");
        return;
    }
    D3DCursorSlot& s = cursors.slots[slot];
    if (s.texture) tmtexture_Release(s.texture);
    s = {};
}

void d3d_DestroyAllD3DCursors(void) {
    if (!d3d_SlotsInUse()) return;
    for (int i = 0; i < D3D_MAX_CURSORS; i++) d3d_DestroyD3DCursor(i);
}

const char* d3d_GetD3DCursorFile(int slot) {
    if (slot < 0 || slot >= D3D_MAX_CURSORS || !cursors.slots[slot].used) return nullptr;
    return cursors.slots[slot].file;
}

int d3d_GetD3DCursor(void) { return cursors.current; }

void d3d_SetD3DCursorVisible(int visible) {
    if (cursors.useDeviceCursor) cursors.visible = visible ? 1 : 0;
}

void d3d_ShowD3DCursor(void) {
    IDirect3DDevice8* device = d3d_CursorDevice();
    if (!device || !cursors.useDeviceCursor) return;
    device->ShowCursor(cursors.visible);
}

void d3d_ShowCursor(int show) {
    if (cursors.useWindowsCursor)
        ShowCursor(show ? 1 : 0);
    else if (cursors.useDeviceCursor)
        cursors.visible = show ? 1 : 0;
}

void d3d_ShowWindowsCursor(int show) {
    if (cursors.useWindowsCursor) ShowCursor(show ? 1 : 0);
}

void d3d_SetCursorPosition(int x, int y) {
    SetCursorPos(x, y);
    IDirect3DDevice8* device = d3d_CursorDevice();
    if (cursors.useDeviceCursor && device) device->SetCursorPosition(x, y, D3DCURSOR_IMMEDIATE_UPDATE);
}

void d3d_SetWindowsCursorPos(int x, int y) { SetCursorPos(x, y); }

void d3d_SetD3DCursorPosition(int x, int y) {
    IDirect3DDevice8* device = d3d_CursorDevice();
    if (cursors.useDeviceCursor && device) device->SetCursorPosition(x, y, D3DCURSOR_IMMEDIATE_UPDATE);
}

// The platform layer has no cursor handles to select; the choice is kept.
void d3d_SetWindowsCursor(HCURSOR cursor) {
    if (cursors.useWindowsCursor) cursors.windowsCursor = cursor;
}
