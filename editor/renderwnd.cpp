// The 3D view in its least form (see renderwnd.h). Its camera, picking and
// drawing of the map replace this module in place.
#include "editor/renderwnd.h"

#include "platform/d3d8/d3d8view.h"
#include "platform/win32/winview.h"
#include "shared/core/error.h"

namespace {
struct RenderWndData {
    HWND view;
    IDirect3D8* d3d;
    int deviceCreated;
    uint32_t displayFlags;
    int framesDrawn;
};
RenderWndData rw;

LRESULT renderwnd_ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        if (rw.deviceCreated) d3d8view_Resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

int renderwnd_Create(HWND parent) {
    rw.view =
        winview_CreateGLView(parent, RENDERWND_ID, RENDERWND_LEFT_COLUMN, RENDERWND_TOP, 320, 240, renderwnd_ViewProc);
    if (!rw.view) {
        REPORT(ERROR_LEVEL_WARNING, "renderwnd_Create(): the 3D view could not be made");
        return 0;
    }
    return 1;
}

void renderwnd_Destroy(void) {
    renderwnd_DestroyDevice();
    rw = RenderWndData{};
}

HWND renderwnd_GetWindow(void) { return rw.view; }

int renderwnd_CreateDevice(void) {
    if (rw.deviceCreated) return 1;
    if (!rw.view) return 0;
    rw.d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!rw.d3d || !d3d8view_Create(rw.d3d, rw.view)) {
        REPORT(ERROR_LEVEL_WARNING, "renderwnd_CreateDevice(): no device for the 3D view");
        if (rw.d3d) rw.d3d->Release();
        rw.d3d = nullptr;
        return 0;
    }
    rw.deviceCreated = 1;
    return 1;
}

void renderwnd_DestroyDevice(void) {
    if (!rw.deviceCreated) return;
    d3d8view_Destroy();
    if (rw.d3d) rw.d3d->Release();
    rw.d3d = nullptr;
    rw.deviceCreated = 0;
}

int renderwnd_DeviceCreated(void) { return rw.deviceCreated; }
int renderwnd_DeviceReady(void) { return rw.deviceCreated && d3d8view_CanDraw(); }

void renderwnd_Resize(int frameBorderX, int clientWidth, int clientHeight, int statusHeight) {
    if (!rw.view) return;
    int x = frameBorderX + RENDERWND_LEFT_COLUMN;
    int width = clientWidth - frameBorderX - RENDERWND_LEFT_COLUMN;
    int height = clientHeight - statusHeight - (RENDERWND_TOP + 1);
    // A window too small for a view keeps one pixel of it, so the device keeps a back buffer.
    MoveWindow(rw.view, x, RENDERWND_TOP, width > 1 ? width : 1, height > 1 ? height : 1, TRUE);
}

int renderwnd_ResizeDevice(void) {
    if (!rw.deviceCreated) return 0;
    RECT client;
    GetClientRect(rw.view, &client);
    return d3d8view_Resize((int)client.right, (int)client.bottom);
}

void renderwnd_InputStep(int flag) {}

void renderwnd_Draw(int flag) {
    IDirect3DDevice8* device = d3d8view_Device();
    if (!device || !d3d8view_CanDraw()) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, RENDERWND_CLEAR_COLOUR, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    rw.framesDrawn++;
}

void renderwnd_CenterView(void) {}

uint32_t renderwnd_GetDisplayFlags(void) { return rw.displayFlags; }
void renderwnd_ToggleDisplayFlag(uint32_t flag) { rw.displayFlags ^= flag; }
int renderwnd_FramesDrawn(void) { return rw.framesDrawn; }

void renderwnd_BeginMouseLook(void) { rw.displayFlags |= RENDERWND_FLAG_MOUSE_LOOK; }
void renderwnd_EndMouseLook(void) { rw.displayFlags &= ~RENDERWND_FLAG_MOUSE_LOOK; }
int renderwnd_MouseLookActive(void) { return (rw.displayFlags & RENDERWND_FLAG_MOUSE_LOOK) != 0; }
