// The view's device (see d3d8view.h). One device for one view: the panes
// beside the view are drawn by this device off-screen and read back, never
// by a second one.
#include "platform/d3d8/d3d8view.h"

#include <cstdio>

namespace {

// Keeps one Direct3D device for a window and carries the program's resources across its resets.
// All functions share a single static state, and creation must succeed before a resize or draw
// can. A resize runs the release callbacks, resets the device and, only if that worked, runs the
// restore callbacks. Two flags carry a failure over to the next attempt: released stops resources
// from being released twice, and failed forces a new reset even at an unchanged size.
constexpr int kCallbackSlots = 32;

struct CallbackPair {
    D3D8ViewCallback release;
    D3D8ViewCallback restore;
    void* user;
};

struct D3D8View {
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS pp{};
    CallbackPair callbacks[kCallbackSlots]{};
    int callbackCount = 0;
    bool released = false;  // the release callbacks ran and no restore followed
    bool failed = false;    // the last reset failed: nothing is drawn until one works
    int resets = 0;
};

D3D8View& d3d8view() {
    static D3D8View state;
    return state;
}

// Newest first, so a resource goes before the older ones it may depend on. After a failed reset
// the flag makes the next call do nothing, since the resources are already gone.
void d3d8view_Release(D3D8View& v) {
    if (v.released) return;
    for (int i = v.callbackCount - 1; i >= 0; i--)
        if (v.callbacks[i].release) v.callbacks[i].release(v.device, v.callbacks[i].user);
    v.released = true;
}

void d3d8view_Restore(D3D8View& v) {
    for (int i = 0; i < v.callbackCount; i++)
        if (v.callbacks[i].restore) v.callbacks[i].restore(v.device, v.callbacks[i].user);
    v.released = false;
}

}  // namespace

int d3d8view_Create(IDirect3D8* d3d, HWND view) {
    D3D8View& v = d3d8view();
    if (v.device) {
        fprintf(stderr, "view: the view already has its device\n");
        return 0;
    }
    RECT client;
    if (!d3d || !GetClientRect(view, &client) || client.right <= 0 || client.bottom <= 0) {
        fprintf(stderr, "view: no device without a view of some size\n");
        return 0;
    }
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.BackBufferWidth = (uint32_t)client.right;
    pp.BackBufferHeight = (uint32_t)client.bottom;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.hDeviceWindow = view;
    HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, view, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &v.device);
    if (hr != D3D_OK || !v.device) {
        fprintf(stderr, "view: the device could not be made (0x%08X)\n", (unsigned)hr);
        v.device = nullptr;
        return 0;
    }
    // The callback table is left alone, so pairs added before the device existed stay registered.
    v.pp = pp;
    v.failed = false;
    v.released = false;
    v.resets = 0;
    return 1;
}

void d3d8view_Destroy(void) {
    D3D8View& v = d3d8view();
    if (v.device) {
        d3d8view_Release(v);
        v.device->Release();
    }
    // Runs even without a device, so callbacks registered so far are dropped in either case, and
    // the reset count returns to 0.
    v = D3D8View{};
}

IDirect3DDevice8* d3d8view_Device(void) { return d3d8view().device; }

int d3d8view_AddCallbacks(D3D8ViewCallback release, D3D8ViewCallback restore, void* user) {
    D3D8View& v = d3d8view();
    if (v.callbackCount >= kCallbackSlots) {
        fprintf(stderr, "view: no room for more than %d device callbacks\n", kCallbackSlots);
        return 0;
    }
    // Neither callback runs now: the caller makes its resources the first time itself, and restore
    // is first called after a successful reset.
    v.callbacks[v.callbackCount++] = {release, restore, user};
    return 1;
}

int d3d8view_Resize(int width, int height) {
    D3D8View& v = d3d8view();
    if (!v.device || width <= 0 || height <= 0) return 0;
    // After a failure the size test is skipped. If 800 x 600 worked and a reset to 1024 x 768
    // failed, asking for 800 x 600 again must still reset the device.
    if (!v.failed && (uint32_t)width == v.pp.BackBufferWidth && (uint32_t)height == v.pp.BackBufferHeight) return 1;
    d3d8view_Release(v);
    // Changes go into a copy, so v.pp keeps the last size that worked until the reset succeeds.
    D3DPRESENT_PARAMETERS pp = v.pp;
    pp.BackBufferWidth = (uint32_t)width;
    pp.BackBufferHeight = (uint32_t)height;
    v.resets++;
    HRESULT hr = v.device->Reset(&pp);
    if (hr != D3D_OK) {
        // Said once for a run of failures; the resources stay released until a reset works.
        if (!v.failed)
            fprintf(stderr, "view: the device could not be reset to %d x %d (0x%08X); the view is not drawn\n", width,
                    height, (unsigned)hr);
        v.failed = true;
        return 0;
    }
    v.pp = pp;
    // Cleared before the restore callbacks run, so one that asks d3d8view_CanDraw gets 1.
    v.failed = false;
    d3d8view_Restore(v);
    return 1;
}

int d3d8view_CanDraw(void) {
    D3D8View& v = d3d8view();
    return v.device && !v.failed;
}

int d3d8view_ResetCount(void) { return d3d8view().resets; }
