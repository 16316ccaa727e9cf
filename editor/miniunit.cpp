// The unit preview pane (see miniunit.h).
//
// The camera orbits the point it looks at: its view is built from the
// angles (B, A, 0) at the origin, then moved back along its viewing axis by
// the distance D and across by the look offsets, so the target is
// D x (Ox, Oy, 0). The selected type stands there at rest. Nothing is drawn
// while the pane is clean, so the pane costs nothing while the user works in
// the 3D view.
#include "editor/miniunit.h"

#include <cstring>

#include "editor/automap.h"
#include "editor/bmp.h"
#include "editor/objectwnd.h"
#include "editor/objpalette.h"
#include "editor/objvisual.h"
#include "editor/renderwnd.h"
#include "editor/toolwnd.h"
#include "platform/win32/wincursor.h"
#include "platform/win32/wingdi.h"
#include "shared/core/error.h"
#include "shared/data/objdef.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"
#include "shared/world/gblock.h"

namespace {

constexpr MiniUnitCamera kStartCamera = {0.43f, 1.06f, 2.5f, 0.06f, 0.36f};
// Turns, distance and offset for each pixel of mouse travel: 50 pixels make a whole turn and 20
// pixels a distance of 1. Offsets are multiplied by the distance when used, so 10 pixels at
// distance 2.5 move the target by 0.5.
constexpr float kTurnPerPixel = 0.02f, kZoomPerPixel = 0.05f, kPanPerPixel = 0.02f;
constexpr float kFieldOfView = 90.0f, kNear = 0.01f, kFar = 20.0f;
constexpr double kTurn = 4294967296.0;  // binary angle units to a turn
constexpr int kTop = 180;               // below the mini-map
constexpr uint32_t kAmbient = 0xFF606060;

// bitmap and pixels are filled by one call, and pixels is never freed by itself. viewport, bitmap
// and pixels can all be null while the window exists, so code that uses them tests first.
struct MiniUnitData {
    HWND window;
    HWND mainWindow;
    int registered;
    ViewportSlot* viewport;
    View view;
    HBITMAP bitmap;
    uint32_t* pixels;
    int drawn;  // the bitmap holds a picture
    MiniUnitCamera camera;
    int lastX, lastY;
    uint8_t dirty;
    int drawnDef;  // the type the picture shows
    int renders;
};
MiniUnitData mu;

// Passes through a signed 64-bit integer so that angles beyond one turn, and negative ones, wrap
// by losing their high bits: -0.25 becomes 0xC0000000 and 1.25 becomes 0x40000000. Converting a
// negative double straight to uint32_t would be undefined.
uint32_t BinaryAngle(float turns) { return (uint32_t)(int64_t)((double)turns * kTurn); }

// The viewport and its bitmap, once a device exists.
int EnsureViewport(void) {
    // Asked again by each drawing pass, because the device may not be there yet when the pane is
    // made.
    if (mu.viewport) return 1;
    if (!renderwnd_DeviceCreated() || !d3d_GetData()->device) return 0;
    vportrend_Init();
    mu.viewport = vportrend_Create(MINIUNIT_SIDE, MINIUNIT_SIDE, MINIUNIT_CLEAR_COLOUR);
    if (!mu.viewport) return 0;
    // A missing bitmap does not fail the call; pixels stays null and miniunit_Render leaves out
    // the copy.
    if (!mu.bitmap && mu.viewport->textures[0])
        mu.pixels = (uint32_t*)bmp_CreateDibForTexture(mu.viewport->textures[0], &mu.bitmap);
    return 1;
}

void AskRedraw(void) {
    HWND tool = toolwnd_Get(TOOL_OBJECTS);
    if (tool)
        SendMessage(tool, OBJECTWND_PREVIEW_TURNED, 0, 0);
    else
        mu.dirty = 1;
}

/*
==============
Layout

The pane keeps to the left edge and below the toolbar; unless the change
came from this layout itself, the mini-map above, the object list below
and the 3D view to the right follow it.
==============
*/
void Layout(WINDOWPOS* pos) {
    // The width grows by x before x is zeroed, so the right edge stays put: x 10 and cx 200 become
    // 0 and 210. The limit on the top below keeps the bottom edge in the same way.
    pos->cx += pos->x;
    pos->x = 0;
    if (pos->y < MINIUNIT_MIN_TOP) {
        pos->cy -= MINIUNIT_MIN_TOP - pos->y;
        pos->y = MINIUNIT_MIN_TOP;
    }
    // The corrections above apply to such a change too; just the neighbours are left alone. The
    // comparison is exact, so a call with one more flag, such as SWP_NOACTIVATE, still moves them.
    if (pos->flags == (SWP_NOZORDER | SWP_NOSENDCHANGING)) return;
    constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOSENDCHANGING;
    const int right = pos->x + pos->cx;
    RECT r{};
    // The map keeps its top and ends one pixel above the pane: with the pane at 180 and the map's
    // top at 40, its height is 139.
    if (HWND map = automap_GetWindow(); map && GetWindowRect(map, &r))
        SetWindowPos(map, nullptr, (int)r.left, (int)r.top, right - 8, pos->y - 1 - (int)r.top, kQuiet);
    HWND tree = objpalette_GetTree();
    if (HWND palette = objpalette_GetWindow(); palette && GetWindowRect(palette, &r)) {
        int top = (int)r.top, bottom = (int)r.bottom;
        const int paneBottom = pos->y + pos->cy;
        if (paneBottom != top) top = paneBottom;
        // The palette's bottom edge is fixed, so a shortfall is taken from the pane: if 30 are
        // lacking, the pane loses 30 of its height, the palette's top rises by 30 and the two
        // edges still meet. Editing pos works because the message comes before the change is made.
        if (bottom - top < MINIUNIT_MIN_PALETTE_HEIGHT) {
            const int cut = MINIUNIT_MIN_PALETTE_HEIGHT - (bottom - top);
            pos->cy -= cut;
            top -= cut;
        }
        SetWindowPos(palette, nullptr, 0, top, right, bottom - top, kQuiet);
        SetWindowPos(tree, nullptr, 0, 0, right, bottom - top, kQuiet);
    }
    // The 3D view keeps its right edge and gives or takes width on the left: with right at 300 and
    // its own edge at 1000 it becomes 700 wide.
    if (HWND view = renderwnd_GetWindow(); view && GetWindowRect(view, &r))
        SetWindowPos(view, nullptr, right, (int)r.top, (int)r.right - right, (int)(r.bottom - r.top), kQuiet);
}

void OnMouseMove(WPARAM keys, int x, int y) {
    MiniUnitCamera& c = mu.camera;
    if (keys & MK_RBUTTON) {
        if (x == mu.lastX && y == mu.lastY) return;
        // The angles run on without a limit; BinaryAngle wraps them when the view is built.
        c.a -= (float)(x - mu.lastX) * kTurnPerPixel;
        c.b += (float)(y - mu.lastY) * kTurnPerPixel;
        mu.lastX = x, mu.lastY = y;
        AskRedraw();
    } else if (keys & MK_LBUTTON) {
        if (y == mu.lastY) return;
        c.d += (float)(y - mu.lastY) * kZoomPerPixel;
        c.d = c.d < MINIUNIT_MIN_DISTANCE   ? MINIUNIT_MIN_DISTANCE
              : c.d > MINIUNIT_MAX_DISTANCE ? MINIUNIT_MAX_DISTANCE
                                            : c.d;
        // Moves on even while the distance is held at a limit, so reversing the mouse changes the
        // distance at once.
        mu.lastY = y;
        AskRedraw();
    } else if (keys & MK_MBUTTON) {
        if (x != mu.lastX) {
            c.ox += (float)(mu.lastX - x) * kPanPerPixel;
            mu.lastX = x;
        }
        if (y != mu.lastY) {
            c.oy += (float)(y - mu.lastY) * kPanPerPixel;
            mu.lastY = y;
        }
        AskRedraw();
    }
}

void Paint(HWND hwnd) {
    HDC target = GetDC(hwnd);
    HDC source = CreateCompatibleDC(nullptr);
    if (target && source) {
        SelectObject(source, mu.bitmap);
        StretchBlt(target, 0, 0, MINIUNIT_CLIENT, MINIUNIT_CLIENT, source, 0, 0, MINIUNIT_SIDE, MINIUNIT_SIDE, SRCCOPY);
    }
    // This also frees the bitmap from the DC; DeleteObject in miniunit_Shutdown would fail on a
    // bitmap still selected.
    if (source) DeleteDC(source);
    if (target) ReleaseDC(hwnd, target);
}

}  // namespace

int miniunit_Create(HINSTANCE instance, HWND mainWindow) {
    if (!mu.registered) {
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS | CS_OWNDC;  // the window system shows its picture
        wc.lpfnWndProc = miniunit_WndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = MINIUNIT_CLASS_NAME;
        if (!RegisterClassEx(&wc)) {
            REPORT(ERROR_LEVEL_WARNING, "miniunit_Create(): the class could not be registered");
            return 0;
        }
        mu.registered = 1;
    }
    mu.mainWindow = mainWindow;
    // The stand-in draws a child's frame inside it: the edges alone widen it.
    const int ex = 2 * GetSystemMetrics(SM_CXEDGE), ey = 2 * GetSystemMetrics(SM_CYEDGE);
    mu.window = CreateWindowEx(WS_EX_CLIENTEDGE, MINIUNIT_CLASS_NAME, MINIUNIT_CLASS_NAME,
                               WS_CHILD | WS_VISIBLE | WS_BORDER | WS_THICKFRAME, 0, ey + kTop, ex + MINIUNIT_CLIENT,
                               ey + MINIUNIT_CLIENT, mainWindow, nullptr, instance, nullptr);
    if (!mu.window) {
        REPORT(ERROR_LEVEL_WARNING, "miniunit_Create(): the pane could not be made");
        return 0;
    }
    EnsureViewport();
    mu.camera = kStartCamera;
    mu.dirty = 1;
    mu.drawnDef = 0;
    return 1;
}

void miniunit_Shutdown(void) {
    // The window goes first, so no paint can reach a deleted bitmap. IsWindow covers a pane
    // already destroyed along with its parent.
    if (mu.window && IsWindow(mu.window)) DestroyWindow(mu.window);
    if (mu.bitmap) DeleteObject(mu.bitmap);
    if (mu.viewport) vportrend_Free(mu.viewport);
    const int registered = mu.registered;
    mu = MiniUnitData{};
    // The window class outlives the window, and registering it a second time would fail, so this
    // one field survives the reset.
    mu.registered = registered;
}

HWND miniunit_GetWindow(void) { return mu.window; }

void miniunit_Render(void) {
    // Another type chosen in the object tool is shown at once.
    const int def = objectwnd_GetSelectedObjDefID();
    if (def != mu.drawnDef) mu.dirty = 1;
    if (!mu.dirty || !mu.window) return;
    // Cleared before the drawing, so a request made meanwhile leads to another pass. drawnDef is
    // also set first, because miniunit_DrawScene reads it.
    mu.dirty = 0;
    mu.drawnDef = def;
    mu.renders++;
    const auto* d = d3d_GetData();
    const int width = d->device ? (int)d->presentParams.BackBufferWidth : MINIUNIT_SIDE;
    const int height = d->device ? (int)d->presentParams.BackBufferHeight : MINIUNIT_SIDE;
    view_SetPerspective(&mu.view, 0, 0, width, height, kFieldOfView, kNear, kFar);
    const MiniUnitCamera& c = mu.camera;
    // The first call serves to get the viewing axis, whatever the position; the second sets the
    // real position, the target less d times the axis. With d 2.5, ox 0.06, oy 0.36 and axis (1,
    // 0, 0), the target is (0.15, 0.9, 0) and the camera stands at (-2.35, 0.9, 0).
    view_SetViewFromAngles(&mu.view, mu.view.position, BinaryAngle(c.b), BinaryAngle(c.a), 0);
    const float* axis = mu.view.engineView;  // row 0: the viewing axis
    const float position[3] = {c.d * (c.ox - axis[0]), c.d * (c.oy - axis[1]), -c.d * axis[2]};
    view_SetViewFromAngles(&mu.view, position, BinaryAngle(c.b), BinaryAngle(c.a), 0);
    if (!EnsureViewport()) return;
    if (!vportrend_Begin(mu.viewport, &mu.view)) return;
    miniunit_DrawScene();
    vportrend_End(mu.viewport);
    if (IDirect3DTexture8* texture = vportrend_GetTexture(mu.viewport); texture && mu.pixels) {
        bmp_RenderTargetToBitmap(texture, mu.pixels);
        mu.drawn = 1;
        // No erasing is asked for, since Paint stretches the picture over the whole client square.
        InvalidateRect(mu.window, nullptr, FALSE);
    }
}

void miniunit_DrawScene(void) {
    gblock* g = objvisual_GetPreview(mu.drawnDef);
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (!g || !device) return;
    const ObjDef* def = objdef_GetObjDefByID(mu.drawnDef);
    // An unknown type, or one whose scale is zero or negative, is drawn at scale 1 times the
    // common model scale.
    const float scale = (def && def->scale > 0.0f ? def->scale : 1.0f) * OBJVISUAL_MODEL_SCALE;
    const MiniUnitCamera& c = mu.camera;
    // Must stay the same sum as in miniunit_Render, or the camera would no longer orbit the model.
    const float target[4] = {c.d * c.ox, c.d * c.oy, 0.0f, 0.0f};
    d3d_SetRenderState(D3DRS_AMBIENT, kAmbient);
    D3DLIGHT8 light = {};
    light.Type = (D3DLIGHTTYPE)D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {-0.4f, 0.3f, -0.85f};
    device->SetLight(0, &light);
    // SetLight alone does not switch a light on.
    device->LightEnable(0, 1);
    gblock_PlaceModel(g, target, 0, 0, 0, scale);
    gblock_RenderSimple(g);
    // Whatever the primitive layer still holds has to go out here, before miniunit_Render ends the
    // viewport.
    primitive_Flush();
}

LRESULT miniunit_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
        mu.dirty = 1;
        mu.lastX = x, mu.lastY = y;
        break;
    case WM_RBUTTONDOWN: mu.lastX = x, mu.lastY = y; break;
    case WM_MOUSEMOVE: OnMouseMove(wParam, x, y); break;
    case WM_PAINT:
        if (mu.bitmap && mu.drawn) {
            Paint(hwnd);
            return 0;
        }
        break;
    case WM_WINDOWPOSCHANGING:
        // Moves and order changes that keep the size skip the layout.
        if (lParam && !(((WINDOWPOS*)lParam)->flags & SWP_NOSIZE)) Layout((WINDOWPOS*)lParam);
        break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void miniunit_SetDirty(void) { mu.dirty = 1; }
int miniunit_IsDirty(void) { return mu.dirty; }
// Counts passes begun, including those that stop for want of a viewport.
int miniunit_GetRenders(void) { return mu.renders; }
const MiniUnitCamera* miniunit_GetCamera(void) { return &mu.camera; }
// Null until a first picture has been copied; the pointer must not be kept past miniunit_Shutdown,
// which deletes the bitmap.
const uint32_t* miniunit_GetPixels(void) { return mu.drawn ? mu.pixels : nullptr; }
