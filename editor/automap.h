// The editor's mini-map: a child window at the top left of the main window
// that shows the whole map from above (the terrain's colour map, markers of
// units and buildings in their teams' colours, mine and rally-house icons,
// the ground outline of what the 3D view sees) and moves the 3D view's
// camera where it is clicked or dragged. The picture is drawn by the device
// into a 128 x 128 render-to-texture viewport every frame, read back into a
// DIB section and stretched onto the window. The same picture without
// markers and outline is the map export's preview. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

struct View;

constexpr const char* AUTOMAP_CLASS_NAME = "automapclass";
constexpr int AUTOMAP_X = 4, AUTOMAP_Y = 37, AUTOMAP_SIDE = 154;
constexpr int AUTOMAP_PICTURE_SIDE = 128;  // the viewport's, and the export preview's
constexpr uint32_t AUTOMAP_CLEAR_COLOUR = 0xFF000000u;
constexpr int AUTOMAP_MAX_ICONS = 40;  // mines, and rally houses, each
constexpr uint32_t AUTOMAP_OUTLINE_COLOUR = 0x8000FF00u;
constexpr float AUTOMAP_OUTLINE_LIMIT = 0.2f;  // of the way to the view's far corners
constexpr float AUTOMAP_TEAM_BRIGHTEN = 2.0f;
constexpr int AUTOMAP_TEAM_COLOURS = 15;  // teams 0..14 have a colour; others are white
// Object definitions the map shows as icons.
constexpr int AUTOMAP_DEF_MINE = 385;
constexpr int AUTOMAP_DEF_RALLY_HOUSES[] = {44, 61, 72};
constexpr const char* AUTOMAP_MINE_ICON = "MAP_platmine8x8.tga";
constexpr const char* AUTOMAP_HOUSE_ICON = "MAP_ralley_house8x8.tga";
constexpr const char* AUTOMAP_BALL_TEXTURE = "alphaballfade.dds";

// What the mini-map asks of the program around it; every entry may be null.
struct AutomapHost {
    int (*ready)(void);  // the editor has finished starting: until then the default procedure paints
    // The windows that follow the mini-map's size (null: none).
    HWND (*unitPreview)(void);
    HWND (*objectPalette)(void);
    HWND (*objectTree)(void);
};
void automap_SetHost(const AutomapHost* host);

// Registers the class and creates the window in the main window, then the
// viewport, the bitmap and the textures once the device exists. 1 when the
// window was made.
int automap_Create(HINSTANCE instance, HWND mainWindow);
// Releases the textures, the viewport and the bitmap and destroys the window.
void automap_Shutdown(void);
HWND automap_GetWindow(void);

// The mapping of the picture: image origin and size in viewport pixels, the
// map's origin in tiles, two scale factors and the window's client size. The
// fit over the terrain (a square of the map's longer side, centred) is made
// again whenever the terrain's size changes.
void automap_SetViewport(int ix, int iy, int iw, int ih, int x0, int y0, float scaleX, float scaleY, int ww, int wh);
// The fitted image rectangle in viewport pixels (left, top, width, height)
// and the fitted side S in tiles.
void automap_GetImageRect(float rect[4], int* side);
// A world point (2 units a tile) as a viewport pixel.
void automap_WorldToPixel(float gx, float gy, float* px, float* py);

// Fills the window's (0, 0)-(150, 150) with the system window colour.
void automap_Clear(void);
// One frame of the mini-map into its viewport, read back into the bitmap.
void automap_Render(void);
// The picture into the viewport, with or without the markers and outline,
// and read back into the bitmap when asked (automap_Render does both).
void automap_DrawPicture(int withMarkers, int readBack);
// The picture without markers and outline, in a scene of its own: 128 x 128
// pixels of 32 bits (0xAARRGGBB), top row first; null without a device.
const uint32_t* automap_RenderPreview(void);
// The bitmap's pixels (128 x 128, top row first); null before there is one.
const uint32_t* automap_GetPixels(void);

LRESULT automap_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether an image point lies in the fitted image rectangle (the letterbox
// of a non-square map is outside it).
int automap_HitTest(int x, int y);
// The camera position (x, y) from which the view's centre looks at the
// ground under image point (x, y).
void automap_PointToCamera(int x, int y, float* cameraX, float* cameraY, const View* view);

// The ground outline of what the view sees, in viewport pixels, in the order
// of the frustum's far corners 5, 4, 6, 7: 0 when the camera is at or under
// the ground, or when every point lies off the picture.
int automap_ViewFootprint(const View* view, float points[4][2]);

// The markers of the placed objects, collected by the last render.
struct AutomapMarker {
    float x, y, w, h;  // viewport pixels, the top left corner
    uint32_t colour;
};
uint32_t automap_TeamColour(int team);
// Walks the placed objects in use that have a model and a type: quads for
// units and buildings, up to 40 mines and 40 rally houses. The number of
// quads; mines and houses through automap_GetIcons.
int automap_CollectMarkers(void);
int automap_GetMarkerCount(void);
const AutomapMarker* automap_GetMarker(int index);  // null past the end
// The icons drawn: kind 0 mines, 1 rally houses.
int automap_GetIcons(int kind, const AutomapMarker** icons);
