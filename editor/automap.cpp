/*
The editor's mini-map (see automap.h).

The picture is drawn each frame by the 3D view's device into a 128 x 128
render-to-texture viewport in viewport pixels (2D quads): the terrain's
colour map over the fitted image rectangle, then the markers, then the
outline of the ground the 3D view sees. The viewport's texture is read back
into a DIB section, which the window stretches over its client area.

The fit: the map's longer side S (in tiles) fills the image, the shorter
one is centred in it, and the rest is letterbox. A world point (gx, gy)
(2 units a tile) lies at

    px = (gx - 2 x0) / 2S * iw + ox + ix
    py = (1 - (gy - 2 y0) / 2S) * ih - oy + iy

so north is up. The colour map holds the map's rows from y = 0 down the
texture, so the terrain quad takes its texture rows the other way round.

The colour map is made by the ground's build only when the map's size
changes; the mini-map makes it again when the document's texture or
height map changed since it last looked, so painting shows at once.
*/
#include "editor/automap.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "editor/bmp.h"
#include "editor/objtype.h"
#include "editor/objvisual.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "platform/win32/wincursor.h"
#include "platform/win32/wingdi.h"
#include "shared/core/error.h"
#include "shared/core/util.h"
#include "shared/data/objdef.h"
#include "shared/data/team.h"
#include "shared/render/d3d.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

constexpr int kClearSide = 150;  // what automap_Clear fills
constexpr float kFieldOfView = 90.0f, kNear = 0.01f, kFar = 500.0f;
constexpr int kFarCorners[4] = {5, 4, 6, 7};
constexpr int kMaxMarkers = TERR_OBJECT_SLOTS;
constexpr int kTileUnits = 2;  // world units a tile

enum : int { kIconMine = 0, kIconHouse = 1, kIconKinds = 2 };
enum : int { kTextureBall = 0, kTextureMine = 1, kTextureHouse = 2, kTextureCount = 3 };

struct AutomapData {
    HINSTANCE instance;
    HWND parent, window;
    AutomapHost host;
    ViewportSlot* slot;
    View view;
    HBITMAP bitmap;
    uint32_t* pixels;
    TmTexture* textures[kTextureCount];
    // The mapping (see the top of the file).
    int ix, iy, iw, ih, x0, y0;
    float scaleX, scaleY;
    int ww, wh;
    int mapWidth, mapHeight;  // the terrain's when the fit was made
    uint16_t margins[4];
    ImageFit fit;
    // What the colour map was made from.
    uint8_t textureCopy[TERR_TEXTURE_SAVE_SIZE];
    uint8_t heightCopy[TERR_HEIGHT_SAVE_SIZE];
    int copiedWidth, copiedHeight;
    const void* colourMapMadeFor;
    // The last collection of markers.
    int markerCount;
    AutomapMarker markers[kMaxMarkers];
    int iconCount[kIconKinds];
    AutomapMarker icons[kIconKinds][AUTOMAP_MAX_ICONS];
};
AutomapData am;

bool IsRallyHouse(int defId) {
    for (int id : AUTOMAP_DEF_RALLY_HOUSES)
        if (id == defId) return true;
    return false;
}

// The fit again when the terrain's size or margins changed since it was made.
void Refit(void) {
    const TerrainSize* size = terrain_GetSize();
    int width = terrain_IsAllocated() ? size->width : 0, height = terrain_IsAllocated() ? size->height : 0;
    const uint16_t margins[4] = {size->marginHighY, size->marginHighX, size->marginLowY, size->marginLowX};
    if (width == am.mapWidth && height == am.mapHeight && !memcmp(margins, am.margins, sizeof margins)) return;
    am.mapWidth = width;
    am.mapHeight = height;
    memcpy(am.margins, margins, sizeof margins);
    ImageFit fit{};
    fit.imageWidth = width;
    fit.imageHeight = height;
    fit.displayX = am.ix;
    fit.displayY = am.iy;
    fit.displayWidth = am.iw;
    fit.displayHeight = am.ih;
    // The whole map, margins included: the editor shows what lies outside the playable area too.
    fit.sourceRight = width;
    fit.sourceBottom = height;
    primitive_FitImageRect(&fit);
    am.fit = fit;
}

// The colour map made again after the document's texture or height map changed.
void RefreshColourMap(void) {
    if (!terrain_IsAllocated()) return;
    const TerrainSize* size = terrain_GetSize();
    const uint8_t* textures = terrain_GetTextureMap();
    const uint8_t* heights = terrain_GetHeightMap();
    size_t cells = (size_t)size->width * (size_t)size->height;
    size_t vertices = (size_t)(size->width + 1) * (size_t)(size->height + 1);
    if (!textures || !heights || cells > sizeof am.textureCopy || vertices > sizeof am.heightCopy) return;
    bool same = am.copiedWidth == size->width && am.copiedHeight == size->height &&
                am.colourMapMadeFor == terrain_GetBaseMapTexture() && !memcmp(am.textureCopy, textures, cells) &&
                !memcmp(am.heightCopy, heights, vertices);
    if (same) return;
    terrain_BuildBaseMapTexture();
    memcpy(am.textureCopy, textures, cells);
    memcpy(am.heightCopy, heights, vertices);
    am.copiedWidth = size->width;
    am.copiedHeight = size->height;
    am.colourMapMadeFor = terrain_GetBaseMapTexture();
}

void BuildView(void) {
    const DeviceLayerState* d = d3d_GetData();
    int width = d->device ? (int)d->presentParams.BackBufferWidth : AUTOMAP_PICTURE_SIDE;
    int height = d->device ? (int)d->presentParams.BackBufferHeight : AUTOMAP_PICTURE_SIDE;
    view_SetPerspective(&am.view, 0, 0, width > 0 ? width : 1, height > 0 ? height : 1, kFieldOfView, kNear, kFar);
    const float origin[4] = {0, 0, 0, 1};
    view_SetViewFromAngles(&am.view, origin, 0, 0, 0);
}

/*
================
automap_DrawTerrain
================
*/
void automap_DrawTerrain(void) {
    TmTexture* map = terrain_GetBaseMapTexture();
    if (!map || !map->texture) return;
    map->refs++;
    const ImageFit& f = am.fit;
    // The texture is a power of two: the map's cells are its top-left part.
    float u1 = am.mapWidth > 0 ? (float)am.mapWidth / (float)util_NextPowerOfTwo((uint32_t)am.mapWidth) : 1.0f;
    float v1 = am.mapHeight > 0 ? (float)am.mapHeight / (float)util_NextPowerOfTwo((uint32_t)am.mapHeight) : 1.0f;
    primitive_DrawD3DTextureQuad2D(f.left, f.top, f.width, f.height, 0.0f, v1, u1, 0.0f, map->texture, nullptr,
                                   0xFFFFFFFFu, D3DBLEND_ONE, D3DBLEND_ZERO);
    tmtexture_Release(map);
}

void DrawIcons(int kind, const TmTexture* texture) {
    if (!texture) return;
    for (int i = 0; i < am.iconCount[kind]; i++) {
        const AutomapMarker& m = am.icons[kind][i];
        primitive_DrawTextureUV(m.x, m.y, m.w, m.h, 0.0f, 0.0f, 1.0f, 1.0f, texture, m.colour);
    }
}

/*
================
automap_DrawMarkers
================
*/
void automap_DrawMarkers(void) {
    automap_CollectMarkers();
    primitive_Begin2D();
    for (int i = 0; i < am.markerCount; i++) {
        const AutomapMarker& m = am.markers[i];
        primitive_DrawColorQuad2D(m.x, m.y, m.w, m.h, m.colour);
    }
    primitive_End2D();
    primitive_Flush();
    DrawIcons(kIconMine, am.textures[kTextureMine]);
    DrawIcons(kIconHouse, am.textures[kTextureHouse]);
}

/*
================
automap_DrawViewFootprint
================
*/
void automap_DrawViewFootprint(void) {
    float p[4][2];
    if (!automap_ViewFootprint(renderwnd_GetView(), p)) return;
    primitive_Begin2D();
    for (const auto& [a, b] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 0}})
        primitive_DrawLine2D(p[a][0], p[a][1], p[b][0], p[b][1], AUTOMAP_OUTLINE_COLOUR, AUTOMAP_OUTLINE_COLOUR, 1.0f);
    primitive_End2D();
}

}  // namespace

/*
================
automap_DrawPicture

The picture into the viewport, then (when asked) back into the bitmap.
================
*/
void automap_DrawPicture(int withMarkers, int readBack) {
    if (!am.slot || !d3d_GetData()->device) return;
    primitive_Flush();
    Refit();
    RefreshColourMap();
    BuildView();
    if (!vportrend_Begin(am.slot, &am.view)) return;
    automap_DrawTerrain();
    if (withMarkers) {
        automap_DrawMarkers();
        automap_DrawViewFootprint();
    }
    primitive_Flush();
    vportrend_End(am.slot);
    if (am.pixels && readBack) bmp_RenderTargetToBitmap(vportrend_GetTexture(am.slot), am.pixels);
}

namespace {

void MakeDeviceParts(void) {
    if (am.slot || !am.window || !d3d_GetData()->device) return;
    vportrend_Init();  // a second start keeps the slots of the first
    am.slot = vportrend_Create(AUTOMAP_PICTURE_SIDE, AUTOMAP_PICTURE_SIDE, AUTOMAP_CLEAR_COLOUR);
    if (!am.slot) return;
    am.pixels = (uint32_t*)bmp_CreateDibForTexture(am.slot->textures[0], &am.bitmap);
    // Never drawn: taken only when the data holds it, rather than reported missing.
    if (texturemgr_TextureFileExists(AUTOMAP_BALL_TEXTURE))
        am.textures[kTextureBall] = d3d_GetTexture(AUTOMAP_BALL_TEXTURE, nullptr, 0);
    am.textures[kTextureMine] = d3d_GetInterfaceTexture(AUTOMAP_MINE_ICON, nullptr, 0, 0);
    am.textures[kTextureHouse] = d3d_GetInterfaceTexture(AUTOMAP_HOUSE_ICON, nullptr, 0, 0);
}

// Moves the 3D camera so that its view's centre looks at image point (x, y).
void MoveCamera(int x, int y) {
    float position[4];
    uint32_t yaw = 0, pitch = 0, roll = 0;
    renderwnd_GetCamera(position, &yaw, &pitch, &roll);
    automap_PointToCamera(x, y, &position[0], &position[1], renderwnd_GetView());
    renderwnd_SetCamera(position, yaw, pitch, roll);
}

/*
================
automap_OnPosChanging

The mini-map keeps to the main window's left edge and below its toolbar;
the windows under and beside it follow its new size.
================
*/
void automap_OnPosChanging(WINDOWPOS* pos) {
    if (!pos || (pos->flags & SWP_NOSIZE)) return;
    pos->cx += pos->x;
    pos->x = 0;
    if (pos->y < 30) {
        pos->cy -= 30 - pos->y;
        pos->y = 30;
    }
    constexpr UINT kFollow = SWP_NOZORDER | SWP_NOSENDCHANGING;
    if (pos->flags == kFollow) return;
    int right = pos->x + pos->cx, bottom = pos->y + pos->cy;
    RECT r;
    HWND preview = am.host.unitPreview ? am.host.unitPreview() : nullptr;
    if (preview && GetWindowRect(preview, &r))
        SetWindowPos(preview, nullptr, (int)r.left, bottom, right, (int)(r.bottom - bottom), kFollow);
    for (HWND w : {am.host.objectPalette ? am.host.objectPalette() : nullptr,
                   am.host.objectTree ? am.host.objectTree() : nullptr})
        if (w && GetWindowRect(w, &r))
            SetWindowPos(w, nullptr, (int)r.left, (int)r.top, right, (int)(r.bottom - r.top), kFollow);
    HWND view = renderwnd_GetWindow();
    if (view && GetWindowRect(view, &r))
        SetWindowPos(view, nullptr, right, (int)r.top, (int)(r.right - right), (int)(r.bottom - r.top), kFollow);
}

}  // namespace

void automap_SetHost(const AutomapHost* host) { am.host = host ? *host : AutomapHost{}; }

/*
================
automap_Create
================
*/
int automap_Create(HINSTANCE instance, HWND mainWindow) {
    AutomapHost host = am.host;
    automap_Shutdown();
    am.host = host;
    am.instance = instance;
    am.parent = mainWindow;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    // Painted through GetDC, which a window has only with its own device context.
    wc.style = CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = automap_WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = AUTOMAP_CLASS_NAME;
    RegisterClassEx(&wc);
    am.window =
        CreateWindowEx(WS_EX_STATICEDGE, AUTOMAP_CLASS_NAME, AUTOMAP_CLASS_NAME, WS_CHILD | WS_VISIBLE | WS_DLGFRAME,
                       AUTOMAP_X, AUTOMAP_Y, AUTOMAP_SIDE, AUTOMAP_SIDE, mainWindow, nullptr, instance, nullptr);
    if (!am.window) {
        REPORT(ERROR_LEVEL_WARNING, "automap_Create(): the mini-map could not be made");
        return 0;
    }
    MakeDeviceParts();
    automap_SetViewport(0, 0, AUTOMAP_PICTURE_SIDE, AUTOMAP_PICTURE_SIDE, 0, 0, 1.0f, 1.0f, AUTOMAP_SIDE, AUTOMAP_SIDE);
    return 1;
}

void automap_Shutdown(void) {
    for (TmTexture*& t : am.textures) {
        if (t) tmtexture_Release(t);
        t = nullptr;
    }
    if (am.slot) vportrend_Free(am.slot);
    if (am.bitmap) DeleteObject(am.bitmap);
    if (am.window && IsWindow(am.window)) DestroyWindow(am.window);
    AutomapHost host = am.host;
    memset((void*)&am, 0, sizeof am);  // plain data throughout; too large for a temporary
    am.host = host;
}

HWND automap_GetWindow(void) { return am.window; }

void automap_SetViewport(int ix, int iy, int iw, int ih, int x0, int y0, float scaleX, float scaleY, int ww, int wh) {
    am.ix = ix, am.iy = iy, am.iw = iw, am.ih = ih;
    am.x0 = x0, am.y0 = y0;
    am.scaleX = scaleX, am.scaleY = scaleY;
    am.ww = ww > 0 ? ww : 1;
    am.wh = wh > 0 ? wh : 1;
    am.mapWidth = -1;  // fitted again now
    Refit();
}

void automap_GetImageRect(float rect[4], int* side) {
    Refit();
    rect[0] = am.fit.left, rect[1] = am.fit.top, rect[2] = am.fit.width, rect[3] = am.fit.height;
    if (side) *side = am.fit.side;
}

void automap_WorldToPixel(float gx, float gy, float* px, float* py) {
    Refit();
    float span = (float)(kTileUnits * (am.fit.side > 0 ? am.fit.side : 1));
    *px = (gx - (float)(kTileUnits * am.x0)) / span * (float)am.iw + am.fit.offsetX + (float)am.ix;
    *py = (1.0f - (gy - (float)(kTileUnits * am.y0)) / span) * (float)am.ih - am.fit.offsetY + (float)am.iy;
}

void automap_Clear(void) {
    if (!am.window) return;
    HDC dc = GetDC(am.window);
    if (!dc) return;
    RECT r{0, 0, kClearSide, kClearSide};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    ReleaseDC(am.window, dc);
}

void automap_Render(void) {
    MakeDeviceParts();
    automap_DrawPicture(1, 1);
    if (am.window && am.pixels) InvalidateRect(am.window, nullptr, FALSE);
}

const uint32_t* automap_RenderPreview(void) {
    MakeDeviceParts();
    if (!am.slot || !am.pixels || !d3d_GetData()->device) return nullptr;
    if (!d3d_BeginScene()) return nullptr;
    automap_DrawPicture(0, 1);
    d3d_EndScene();
    return am.pixels;
}

const uint32_t* automap_GetPixels(void) { return am.pixels; }

/*
================
automap_WndProc
================
*/
LRESULT automap_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (am.bitmap && am.host.ready && am.host.ready()) {
            HDC dc = GetDC(hwnd);
            HDC source = dc ? CreateCompatibleDC(dc) : nullptr;
            if (source) {
                HGDIOBJ old = SelectObject(source, am.bitmap);
                StretchBlt(dc, 0, 0, AUTOMAP_SIDE, AUTOMAP_SIDE, source, 0, 0, AUTOMAP_PICTURE_SIDE,
                           AUTOMAP_PICTURE_SIDE, SRCCOPY);
                SelectObject(source, old);
                DeleteDC(source);
            }
            if (dc) ReleaseDC(hwnd, dc);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
        if (message == WM_LBUTTONDOWN || ((wParam & MK_LBUTTON) && !(wParam & MK_SHIFT))) {
            int x = (int)((float)GET_X_LPARAM(lParam) * (float)am.iw / (float)am.ww);
            int y = (int)((float)GET_Y_LPARAM(lParam) * (float)am.ih / (float)am.wh);
            if (automap_HitTest(x, y)) MoveCamera(x, y);
        }
        break;
    case WM_WINDOWPOSCHANGING: automap_OnPosChanging((WINDOWPOS*)lParam); break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

/*
================
automap_HitTest

Inside the fitted image rectangle: a click on the letterbox of a non-square
map names no ground.
================
*/
int automap_HitTest(int x, int y) {
    Refit();
    const ImageFit& f = am.fit;
    if (f.side <= 0) return 0;
    float dx = (float)x - f.left, dy = (float)y - f.top;
    return dx >= 0.0f && dx <= f.width && dy >= 0.0f && dy <= f.height;
}

/*
================
automap_PointToCamera
================
*/
void automap_PointToCamera(int x, int y, float* cameraX, float* cameraY, const View* view) {
    Refit();
    float span = (float)(kTileUnits * am.fit.side);
    float gx = ((float)x - am.fit.offsetX) * span / (float)am.iw + (float)(kTileUnits * am.x0);
    float gy = (1.0f - ((float)y + am.fit.offsetY) / (float)am.ih) * span + (float)(kTileUnits * am.y0);
    float ground = terrain_GetHeight(gx, gy, 0);
    *cameraX = gx;
    *cameraY = gy;
    if (!view) return;
    float origin[4], d[4];
    view_GetPickRay(view, (float)view->width * 0.5f, (float)view->height * 0.5f, origin, d);
    if (d[2] < 0.0f) {
        float t = (view->position[2] - ground) / -d[2];
        *cameraX = gx - d[0] * t;
        *cameraY = gy - d[1] * t;
    }
}

/*
================
automap_ViewFootprint
================
*/
int automap_ViewFootprint(const View* view, float points[4][2]) {
    if (!view) return 0;
    float cx = view->position[0], cy = view->position[1], cz = view->position[2];
    float h = terrain_GetHeight(cx, cy, 0);
    if (cz <= h) return 0;
    int inside = 0;
    for (int i = 0; i < 4; i++) {
        const D3DXVECTOR3& corner = view->corners[kFarCorners[i]];
        float t = (h - cz) / (corner.z - cz);
        if (!(t >= 0.0f && t <= AUTOMAP_OUTLINE_LIMIT)) t = AUTOMAP_OUTLINE_LIMIT;  // NaN too
        automap_WorldToPixel(cx + t * (corner.x - cx), cy + t * (corner.y - cy), &points[i][0], &points[i][1]);
        if (points[i][0] >= 0.0f && points[i][0] <= (float)(am.iw - 1) && points[i][1] >= 0.0f &&
            points[i][1] <= (float)(am.ih - 1))
            inside++;
    }
    return inside > 0;
}

uint32_t automap_TeamColour(int team) {
    if (team < 0 || team >= AUTOMAP_TEAM_COLOURS) return 0xFFFFFFFFu;
    return util_ScaleColor(team_Colors[team] | 0xFF000000u, AUTOMAP_TEAM_BRIGHTEN) | 0xFF000000u;
}

/*
================
automap_CollectMarkers
================
*/
int automap_CollectMarkers(void) {
    am.markerCount = 0;
    am.iconCount[kIconMine] = am.iconCount[kIconHouse] = 0;
    for (int i = 0; i < terrobj_GetPickCount(); i++) {
        const TerrObject* o = terrobj_GetPicked(i);
        if (!o || !o->id || !o->definition || !objvisual_Get(o) || !objtype_GetEntry(o->id)) continue;
        int kind = o->definition->type;
        float w = (float)o->footprintWidth, h = (float)o->footprintDepth;
        if (kind == OBJDEF_TYPE_OBJECT) {
            w *= 2.0f;
            h *= 2.0f;
        } else if (kind != OBJDEF_TYPE_BUILDING) {
            continue;
        }
        float px, py;
        automap_WorldToPixel(o->position[0], o->position[1], &px, &py);
        uint32_t colour = automap_TeamColour(o->team);
        int icon = o->id == AUTOMAP_DEF_MINE                               ? kIconMine
                   : (kind == OBJDEF_TYPE_BUILDING && IsRallyHouse(o->id)) ? kIconHouse
                                                                           : -1;
        if (icon >= 0) {
            if (am.iconCount[icon] < AUTOMAP_MAX_ICONS)
                am.icons[icon][am.iconCount[icon]++] = {px - 4.0f, py - 4.0f, 8.0f, 8.0f,
                                                        icon == kIconMine ? 0xFFFFFFFFu : colour};
            continue;
        }
        if (am.markerCount < kMaxMarkers) am.markers[am.markerCount++] = {px - w * 0.5f, py - h * 0.5f, w, h, colour};
    }
    return am.markerCount;
}

int automap_GetMarkerCount(void) { return am.markerCount; }
const AutomapMarker* automap_GetMarker(int index) {
    return index >= 0 && index < am.markerCount ? &am.markers[index] : nullptr;
}
int automap_GetIcons(int kind, const AutomapMarker** icons) {
    if (kind < 0 || kind >= kIconKinds) return 0;
    if (icons) *icons = am.icons[kind];
    return am.iconCount[kind];
}
