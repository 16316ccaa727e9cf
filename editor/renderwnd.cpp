// The 3D view in its least form (see renderwnd.h). Its camera, picking and
// drawing of the map replace this module in place.
//
// The view's device is the device layer's one device, made windowed on the
// view with the editor's arguments (full-screen flag 0, adapter, device and
// mode 0). A failed bring-up does not stop the editor: its windows open and
// every frame is skipped.
#include "editor/renderwnd.h"

#include "platform/win32/winview.h"
#include "shared/core/error.h"
#include "shared/render/d3d.h"

namespace {
struct RenderWndData {
    HWND view;
    int deviceCreated;
    uint32_t displayFlags;
    int framesDrawn;
};
RenderWndData rw;

// The main window's layout resizes the device after placing the view.
LRESULT renderwnd_ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
    // The result decides nothing but whether frames are drawn.
    if (!d3d_Init(rw.view, 0, 0, 0, 0)) {
        REPORT(ERROR_LEVEL_WARNING, "renderwnd_CreateDevice(): no device for the 3D view");
        return 0;
    }
    d3d_SetFrameColour(RENDERWND_CLEAR_COLOUR);
    rw.deviceCreated = 1;
    return 1;
}

void renderwnd_DestroyDevice(void) {
    if (!rw.deviceCreated) return;
    d3d_Shutdown();
    rw.deviceCreated = 0;
}

int renderwnd_DeviceCreated(void) { return rw.deviceCreated; }
int renderwnd_DeviceReady(void) { return rw.deviceCreated && d3d_GetData()->device && d3d_GetData()->ready; }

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
    return d3d_ResizeToWindow() >= 0;
}

void renderwnd_InputStep(int flag) {}

void renderwnd_Draw(int flag) {
    if (!rw.deviceCreated || !d3d_BeginFrame()) return;
    d3d_EndFrame();
    rw.framesDrawn++;
}

void renderwnd_CenterView(void) {}

uint32_t renderwnd_GetDisplayFlags(void) { return rw.displayFlags; }
void renderwnd_ToggleDisplayFlag(uint32_t flag) { rw.displayFlags ^= flag; }
int renderwnd_FramesDrawn(void) { return rw.framesDrawn; }
