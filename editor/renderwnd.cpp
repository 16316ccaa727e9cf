/*
The 3D view (see renderwnd.h).

The view's device is the device layer's one device, made windowed on the
view with the editor's arguments (full-screen flag 0, adapter, device and
mode 0), and with it the renderer the view draws through: textures,
materials, the primitive batcher, model data and instances. A failed
bring-up does not stop the editor: its windows open and every frame is
skipped.

The document's rebuild of the ground reaches the chunks through the
terrain's rebuild hook, which the view sets while its renderer runs (and
only when the data holds the ground's materials); a document made before
the device gets its chunks at the first frame.

The camera flies free: a position in world units (2 a terrain cell, z up)
and yaw, pitch and roll as binary angles. Each frame the view is built from
it and the ray through the cursor is marched over the ground in steps of
one unit; the first step under the ground gives the picked point (the step
before it), vertex and cell, which the mouse modes act on. A mouse message
picks again at its own position before it is handled, so a press and a
release between two frames act where they happened.
*/
#include "editor/renderwnd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/automap.h"
#include "editor/costmapwnd.h"
#include "editor/heightwnd.h"
#include "editor/hgt.h"
#include "editor/miniunit.h"
#include "editor/objectwnd.h"
#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/objvisual.h"
#include "editor/statusbar.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/terrrender.h"
#include "editor/texturewnd.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "editor/waterwnd.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/wintime.h"
#include "platform/win32/winview.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/objdef.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dshot.h"
#include "shared/render/d3dstate.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/world/animcontrol.h"
#include "shared/world/clouds.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "shared/world/splat.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/terrainedit.h"
#include "shared/world/tmmodel.h"
#include "shared/world/water.h"

namespace {

constexpr float kFieldOfView = 45.0f;  // degrees, vertical
constexpr float kNear = 1.0f, kFar = 500.0f;
constexpr float kStartHeight = 20.0f;
constexpr float kOverheadHeight = 64.0f;
// Held keys move the camera this far each nominal step; a longer step covers more. A step of 32 ms
// has a factor of 2 and so moves 2 x 0.4 = 0.8 units.
constexpr float kSpeed = 0.4f;  // world units a 16 ms step
constexpr float kPageSpeed = 0.25f;
// A full turn is 2^32 units, so 2^32 / 2^19 = 8192 pixels of mouse travel turn the camera once
// around, about 0.044 degrees a pixel.
constexpr double kLookTurn = 524288.0;  // binary angle units a pixel of mouse look (2^19)
constexpr uint32_t kAmbient = 0xFFDFDFDFu;
// Sent to the height tool as a pair when Return is pressed in height map mode, the set command
// first and the focus command after it.
constexpr int kHeightSetCommand = 1015, kHeightFocusCommand = 1014;
constexpr float kDetailZoom = 2.0f;
constexpr float kDetailHeight = 100.0f;
constexpr WPARAM kMkLeft = 0x1, kMkShift = 0x4, kMkControl = 0x8;

// The view's one record.
struct RenderViewData {
    HWND parent, window;
    int deviceCreated;
    int framesDrawn;
    // Set by the first frame that reaches renderwnd_EnsureGround, whether or not ground was built,
    // so the check for the material file is not made again each frame.
    int groundTried;
    int builtWidth, builtHeight;  // the map size the ground's drawing was last built for
    RenderWndHost host;
    // The camera.
    float position[4];
    uint32_t yaw, pitch, roll;
    // The last preset applied. Flying, renderwnd_SetCamera and renderwnd_CenterView leave it
    // alone, so it does not prove that the camera still stands there.
    int preset;
    uint32_t flags;
    View view;
    // Set by BuildView and never cleared except with the whole record. Functions that need the
    // view before the first frame test it and build a perspective view on demand.
    int viewBuilt;
    // The picks under the cursor.
    float rayOrigin[3], rayDirection[3];
    // World units. A ray that meets no ground leaves the three picks at their last hit, so they
    // can lag behind the ray, which changes with each pick.
    float picked[2];
    float pickedVertex[2];
    int pickedCell[2];
    int cursorX, cursorY;
    // The selection rectangle.
    int rectActive;
    // Client pixels: corner 0 is where the button went down, corner 1 follows the mouse. Corner 1
    // may lie left of or above corner 0; renderwnd_BuildRectFrustum sorts them.
    int rectX0, rectY0, rectX1, rectY1;
    // Plane equations as normal and distance, valid only after renderwnd_BuildRectFrustum has run
    // for the current rectangle and camera. A point is inside when all four give 0 or less.
    float rectPlanes[4][4];
    // The input step.
    unsigned lastInput;
    int inputStarted;
    // The length of the last input step in units of the nominal 16 ms, so 1.0 is a step that took
    // just that long.
    float stepFactor;
    unsigned lastAnimation;
    int animationStarted;
    // Mouse look.
    POINT lookCursor;
    // The tool mode at the moment mouse look began. Its toolbar button is pressed again when the
    // look ends; 0 presses none.
    int lookMode;
    // Objects mode.
    int objectDown, objectDragged;
    // The picked point of the press cut down to whole units, the base against which a drag of the
    // selection is measured.
    float objectDownPoint[2];
    int objectDownX, objectDownY;
    // While this is set no placement is offered: renderwnd_IsPlacingObject refuses, and with it
    // the footprint and the preview disappear.
    int hasSelection;
    // Other modes: their button went down in the view.
    int heightDown, textureDown, waterDown, costDown, brushDown;
    // Where the button went down in height mode. The release compares against it to tell a click
    // from a drag.
    int clickX, clickY;
    // The last frame's passes and footprint colour.
    uint32_t passes;
    uint32_t footprintColour;
    // Build Detail Map.
    int detailTiles;
    int detailSize;  // the offscreen target's side while tiles are drawn
};
RenderViewData rw;

// The host's function, when there is one, replaces the keyboard. GetAsyncKeyState sets the top bit
// of a signed 16-bit value for a key held down, which makes the value negative.
int KeyHeld(int vk) {
    if (rw.host.keyHeld) return rw.host.keyHeld(vk);
    return GetAsyncKeyState(vk) < 0;
}
// Without a host function the mode is 0 and the switches over tool modes fall through to their
// defaults unless a mode has that value.
int ToolMode(void) { return rw.host.toolMode ? rw.host.toolMode() : 0; }
unsigned Ticks(void) { return rw.host.ticks ? rw.host.ticks() : (unsigned)GetTickCount(); }

// Maps the 32-bit angle range onto one turn: 0x40000000 is a quarter of 2^32 and gives pi / 2.
// Additions to an angle may overflow freely, as the wrap is a whole turn.
double Radians(uint32_t angle) { return (double)angle * (6.283185307179586 / 4294967296.0); }

bool renderwnd_ShadersOf(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion) {
    *vertexShaderVersion = d3d_GetData()->vertexShaderVersion;
    *pixelShaderVersion = d3d_GetData()->pixelShaderVersion;
    return true;
}

void renderwnd_RebuildGround(void);

// The particles' clock: 20 ms steps, as the game's frame counter.
int32_t ParticleTime(void) { return (int32_t)(Ticks() / 20u); }

// What the view draws with, once the device exists; each part that cannot
// start leaves its drawing out.
void renderwnd_StartRenderer(void) {
    // Runs after d3d_Init has made the device and before deviceCreated is set. Textures and
    // materials come first, then the models and effects. The ground is not built here: only the
    // hook is set, and the first frame or the next document change does the building.
    IDirect3DDevice8* device = d3d_GetData()->device;
    texturemgr_Init(nullptr);
    materiallist_Init(device);
    primitive_Init(nullptr);
    clouds_Init();
    tmmodel_SetShaderQuery(renderwnd_ShadersOf);
    modelmaterials_Install();
    // The model tables are read only when the model manager came up. The rest of the bring-up goes
    // on either way.
    if (modelmgr_Init(device)) modeldata_ReadTables();
    objvisual_Start();
    phandler_Init();
    phandler_SetTimeSource(ParticleTime);
    pemitter_Init();
    pemitter_SetTimeSource(ParticleTime);
    // Effects that start on the ground start on the map's.
    pemitter_SetGroundHeightFunc(terrain_GetHeight);
    // The pool hands out entries its last update found free: one now, so
    // that a marker's effect started before the first frame gets one.
    pemitter_Update(nullptr);
    // Without the material file the hook stays unset, so a changed document does not call back
    // into the view to build ground it has no materials for.
    if (file_Exists(TERRAIN_MATERIALS)) terrain_SetRebuildHook(renderwnd_RebuildGround);
}

// Must run while the device still exists, as renderwnd_DestroyDevice does: it lets go of what was
// built on the device. The users of models, textures and materials stop before the managers they
// draw on, and the texture manager goes last.
void renderwnd_StopRenderer(void) {
    pemitter_ResetAll();
    phandler_ResetAll();
    objvisual_Stop();
    terr_ReleaseDeviceBuffers();
    // The chunks hold the renderer's buffers and textures; the maps they are
    // made from stay the document's.
    terrain_SetRebuildHook(nullptr);
    costmapwnd_ReleaseTexture();
    water_FreeAllChunkMeshes();
    water_Free();
    terrain_FreeDrawing();
    // No real map has the size 0 x 0, so the next rebuild cannot match it and takes the whole
    // build.
    rw.builtWidth = rw.builtHeight = 0;
    terrrender_Shutdown();
    splat_Shutdown();  // the ground's materials started it
    modelmgr_Shutdown();
    animcontrol_Shutdown();  // modelmgr_Init started it
    modeldata_Shutdown();
    clouds_Shutdown();
    primitive_Shutdown();
    materiallist_Shutdown();
    texturemgr_Shutdown();
}

// The ground's drawing made again after the document changed its maps: the
// whole build the first time and when the map's size changed (its materials,
// normals, fog, grid and colour textures follow the size), else the
// document's rebuild of the chunks.
void renderwnd_RebuildGround(void) {
    const TerrainSize* size = terrain_GetSize();
    // The cheap path needs both chunks and an unchanged size. A map built at 128 x 128 and now 256
    // x 128 fails the width test and is built from the start.
    if (terrain_GetChunkCount() > 0 && size->width == rw.builtWidth && size->height == rw.builtHeight) {
        terrain_RebuildChunks();
        return;
    }
    // The old drawing goes before the build, so chunks of the former size do not remain beside the
    // new ones. The base map texture is made last, from the ground just built.
    terrain_FreeDrawing();
    terrain_Build();
    terrain_BuildBaseMapTexture();
    // Freeing the ground freed the water's drawing with its material, which
    // the water view draws every wet cell with; the water tool's edge switch
    // stays as the tool has it.
    if (file_Exists(WATER_MATERIALS)) {
        water_Init();
        water_SetEdgeBlend(waterwnd_GetEdgeBlend());
    }
    // Recorded at the end of a whole build, so that the next call can tell a mere change of
    // heights or textures from a change of size.
    rw.builtWidth = size->width;
    rw.builtHeight = size->height;
}

// The ground of a document made before the device, once, when the data holds
// the ground's materials (a data folder without them draws no ground rather
// than report each missing part).
void renderwnd_EnsureGround(void) {
    if (rw.groundTried) return;
    // Marked before the tests: a first frame with no document also uses up the one try. A document
    // made after that arrives through the rebuild hook instead.
    rw.groundTried = 1;
    if (terrain_IsAllocated() && terrain_GetChunkCount() == 0 && file_Exists(TERRAIN_MATERIALS))
        renderwnd_RebuildGround();
}

// A dim ambient and a light from the south-west above, so that ground and
// model show their shapes (the map's own lights come with the document).
void renderwnd_Light(void) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    d3d_SetRenderState(D3DRS_AMBIENT, kAmbient);
    D3DLIGHT8 sun = {};
    sun.Type = (D3DLIGHTTYPE)D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    // The direction the light travels, toward +x, +y and down. Its length is sqrt(0.25 + 0.25 +
    // 0.49), about 0.995, so it is close to a unit vector as it stands.
    sun.Direction = {0.5f, 0.5f, -0.7f};
    device->SetLight(0, &sun);
    device->LightEnable(0, 1);
}

// The size the view's pictures have: the back buffer's, or the view's
// client area before a device exists.
void ViewSize(int* width, int* height) {
    // While a detail tile is drawn this wins over the window and the back buffer, so that the
    // projection fits the square target.
    if (rw.detailSize > 0) {
        *width = *height = rw.detailSize;
        return;
    }
    *width = *height = 0;
    if (rw.deviceCreated && d3d_GetData()->device) {
        *width = (int)d3d_GetData()->presentParams.BackBufferWidth;
        *height = (int)d3d_GetData()->presentParams.BackBufferHeight;
    }
    // Reached before the device exists or when its back buffer reports no size. Without a window
    // the rectangle stays zero and the limits below make the result 1 x 1.
    if (*width <= 0 || *height <= 0) {
        RECT client{};
        if (rw.window) GetClientRect(rw.window, &client);
        *width = (int)client.right;
        *height = (int)client.bottom;
    }
    if (*width <= 0) *width = 1;
    if (*height <= 0) *height = 1;
}

// The view from the camera: perspective, or the detail map's orthographic one.
void BuildView(int orthographic) {
    // Builds rw.view from the camera fields as they are now. Code that writes position or angles
    // directly has to call this before the change shows in a pick or a drawing.
    int width = 0, height = 0;
    ViewSize(&width, &height);
    if (orthographic) {
        view_SetOrthographic(&rw.view, 0, 0, width, height, kNear, kFar);
        // A detail tile shows its own 32 cells (64 units) across, not the
        // renderer's 128, or the joined picture would repeat each tile's ground.
        rw.view.projection.m[0][0] *= kDetailZoom;
        // Only the x and y scales are enlarged. The depth terms stay, so the near and far
        // distances hold for a detail tile too.
        rw.view.projection.m[1][1] *= kDetailZoom;
    } else
        view_SetPerspective(&rw.view, 0, 0, width, height, kFieldOfView, kNear, kFar);
    view_SetViewFromAngles(&rw.view, rw.position, rw.yaw, rw.pitch, rw.roll);
    rw.viewBuilt = 1;
}

float Distance(int a, int b) { return (float)(a > b ? a - b : b - a); }

// The angle between two directions, in degrees.
float AngleBetween(const float a[3], const float b[3]) {
    float la = sqrtf(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), lb = sqrtf(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    // A direction without length has no angle. The answer 1000 is above any real one and equals
    // the starting best of renderwnd_PickVertexNear, which therefore passes over such a vertex.
    if (la <= 0.0f || lb <= 0.0f) return 1000.0f;
    float c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    // Rounding can push the cosine of two nearly parallel directions just past 1, and acosf would
    // then return a NaN that breaks the comparisons made with the angle.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return acosf(c) * 57.29578f;
}

void ClearObjectSelection(void) {
    // The selection is emptied before the property window is refreshed, so the refresh finds
    // nothing selected.
    terrobj_SelectNone();
    rw.hasSelection = 0;
    objectwnd_RefreshProperties();
}

// Tests each vertex of the map, so the cost follows the map's size and not the rectangle's. The
// vertices are toggled, not set: renderwnd_HeightMouse clears the old selection first unless
// Control is held, and with Control a vertex already selected drops out.
void SelectVerticesInRect(void) {
    renderwnd_BuildRectFrustum();
    undo_BeginGroup();
    int width = terr_GetWidth(), height = terr_GetHeight();
    // Vertices run to width and height inclusive, one more than there are cells. Vertex (3, 5)
    // with a stored height of 20 is the world point (6, 10, 2.0).
    for (int y = 0; y <= height; y++)
        for (int x = 0; x <= width; x++) {
            float p[3] = {2.0f * (float)x, 2.0f * (float)y, (float)terr_GetVertexHeight(x, y) * 0.1f};
            if (renderwnd_PointInRectFrustum(p)) hgt_SelectVertex(x, y, HGT_TOGGLE);
        }
    undo_EndGroup();
    terr_ShowSelectionHeight();
}

// Paints a cell only when all four of its corners lie in the rectangle's frustum, so cells cut by
// its edge stay as they were. Each one is painted with a brush of size 1, whatever size the
// texture window has.
void TextureRect(void) {
    renderwnd_BuildRectFrustum();
    undo_BeginGroup();
    int width = terr_GetWidth(), height = terr_GetHeight(), texture = texturewnd_GetCurrentTexture();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int inside = 1;
            for (int c = 0; c < 4 && inside; c++) {
                // The two bits of c pick the corner: 0 to 3 give (0,0), (1,0), (0,1) and (1,1).
                // The loop stops at the first corner outside.
                int vx = x + (c & 1), vy = y + (c >> 1);
                float p[3] = {2.0f * (float)vx, 2.0f * (float)vy, (float)terr_GetVertexHeight(vx, vy) * 0.1f};
                inside = renderwnd_PointInRectFrustum(p);
            }
            if (inside) terr_PaintTexture(x, y, texture, 1, 1);
        }
    undo_EndGroup();
}

// The four bottom corners of an object's box: its model's box (model units
// x 0.03) at its lowest, around the object's position; its footprint for an
// object whose model the view has not made (no model, or no renderer).
void BottomCorners(const TerrObject* o, float corners[4][3]) {
    const gblock* g = objvisual_Get(o);
    const ModelDataLevel* level = g && g->model.data ? g->model.data->level : nullptr;
    float x0, y0, x1, y1, z = o->position[2];
    if (level) {
        x0 = level->box[0] * OBJVISUAL_MODEL_SCALE, y0 = level->box[1] * OBJVISUAL_MODEL_SCALE;
        x1 = level->box[3] * OBJVISUAL_MODEL_SCALE, y1 = level->box[4] * OBJVISUAL_MODEL_SCALE;
        z += level->box[2] * OBJVISUAL_MODEL_SCALE;
    } else {
        // Half the footprint to each side: a width of 3 reaches from -1.5 to 1.5. A width of 0 or
        // less counts as 1, so the object can still be caught by a rectangle.
        x1 = 0.5f * (float)(o->footprintWidth > 0 ? o->footprintWidth : 1);
        y1 = 0.5f * (float)(o->footprintDepth > 0 ? o->footprintDepth : 1);
        x0 = -x1, y0 = -y1;
    }
    for (int c = 0; c < 4; c++) {
        corners[c][0] = o->position[0] + ((c & 1) ? x1 : x0);
        corners[c][1] = o->position[1] + ((c & 2) ? y1 : y0);
        corners[c][2] = z;
    }
}

// One bottom corner inside the rectangle is enough here, unlike cells, which need all four. An
// object already selected is left selected and not added again.
void SelectObjectsInRect(void) {
    renderwnd_BuildRectFrustum();
    undo_BeginGroup();
    int first = 1;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        // A slot without an object, or whose object has the id 0, is free.
        if (!o || !o->id) continue;
        float corners[4][3];
        BottomCorners(o, corners);
        int inside = 0;
        for (int c = 0; c < 4 && !inside; c++) inside = renderwnd_PointInRectFrustum(corners[c]);
        if (!inside) continue;
        if (!o->selected) terrobj_SelectObject(s);
        // The palette can show one object, so it follows the first one found in slot order.
        if (first) objpalette_SelectObject(o, s);
        first = 0;
    }
    undo_EndGroup();
    // Counted anew rather than set to 1, as the rectangle may have caught nothing while Control
    // kept an older selection.
    rw.hasSelection = terrobj_CountSelected() > 0;
    objectwnd_RefreshProperties();
}

void ToggleObjectAtCursor(void) {
    // Uses the ray of the last renderwnd_PickAt. On a mouse message that pick was just made at the
    // message's own position.
    TerrObject* o = terrobj_PickByRay(rw.rayOrigin, rw.rayDirection);
    if (o) {
        int slot = terrobj_SlotOf(o);
        if (o->selected) {
            // The flag is cleared directly here, so the undo record has to be pushed by hand,
            // while the object can still be named by its slot.
            undo_Push(UNDO_DESELECT_OBJECT, slot, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
            o->selected = 0;
        } else {
            terrobj_SelectObject(slot);
        }
    }
    rw.hasSelection = terrobj_CountSelected() > 0;
    objectwnd_RefreshProperties();
}

void PlaceAtPick(void) {
    // 0 means that no object type is chosen, and nothing is placed.
    int defId = objectwnd_GetSelectedObjDefID();
    if (defId) terr_PlaceObjectSnapped(rw.picked[0], rw.picked[1], defId);
}

LRESULT renderwnd_ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return renderwnd_WndProc(hwnd, message, wParam, lParam);
}

/*
==============
Placed objects: what the camera step finds in view and the drawing of it
==============
*/
constexpr float kMinObjectRadius = 1.0f;
constexpr float kModelRadiusUnset = 90.0f;  // a model's bound radius of 0 stands for this
// Added to the whole width and depth, so the splat reaches 0.75 units past the footprint on each
// side.
constexpr float kSplatGrowth = 1.5f;
constexpr uint32_t kDecalColour = 0xFFFFFFFFu;
constexpr int kSelectionCircleKind = 0;
// An effect marker's reach: two red rings inside the radius it holds.
constexpr uint32_t kMarkerRingColour = 0x80FF0000u;
// Shares of the marker's radius: a radius of 10 gives rings of 7 and 8.
constexpr float kMarkerRingScales[2] = {0.7f, 0.8f};

// What passes from the camera step to the drawing of the same frame. UpdateObjects marks the
// objects in view and sets up the preview; the draw functions then read both, so a frame drawn
// without a camera step shows the marks of the one before.
struct ObjectSteps {
    TerrObject* visible[RENDERWND_MAX_VISIBLE];
    int visibleCount;
    // Holds the result of the last collection, so the warning comes once at the start of an
    // overflow and can come again after a frame that fitted.
    int overflowReported;
    int modelsDrawn, decalsDrawn;
    // The placement preview the camera step set up for this frame.
    int previewShown, previewDef;
    float previewPosition[4];
    uint32_t previewFacing;
    float previewScale;
};
ObjectSteps os;

// The product of the object's own scale, its definition's and the model unit. A scale of 0 or less
// counts as 1: scales of 2 and 1.5 give 2 x 1.5 x 0.03 = 0.09.
float ObjectScale(const TerrObject* o) {
    float scale = o->scale > 0.0f ? o->scale : 1.0f;
    float defScale = o->definition && o->definition->scale > 0.0f ? o->definition->scale : 1.0f;
    return scale * defScale * OBJVISUAL_MODEL_SCALE;
}

// The point at which the model is drawn. The vertical offset is added only here, so the stored
// position stays the one on the map.
void ObjectPoint(const TerrObject* o, float p[4]) {
    p[0] = o->position[0];
    p[1] = o->position[1];
    p[2] = o->position[2] + o->voffset;
    p[3] = 1.0f;
}

// Where the object tool would place its definition under the cursor: the
// picked point cut to whole units, + 0.5 on an axis whose footprint is odd.
void SnappedPick(const ObjTypeEntry* entry, float* x, float* y) {
    *x = (float)(int)rw.picked[0] + ((entry->footprint[0] & 1) ? 0.5f : 0.0f);
    *y = (float)(int)rw.picked[1] + ((entry->footprint[1] & 1) ? 0.5f : 0.0f);
}

void UpdateParticles(void) {
    const float camera[3] = {rw.position[0], rw.position[1], rw.position[2]};
    // The view is handed over before the updates, so the caller must have built this frame's view
    // already.
    phandler_SetView(&rw.view);
    phandler_Update(camera);
    pemitter_Update(&rw.view);
}

// In view: on a chunk the frustum meets, with the model's sphere inside it;
// off the chunks (no ground to ask) always.
bool ObjectInView(const TerrObject* o, const gblock* g) {
    // A negative answer means no chunk lies there, 0 a chunk that was not marked visible. The
    // marks come from terrain_MarkVisibleChunks, which must have run for this view first.
    int chunk = terrain_IsChunkVisibleAt(o->position[0], o->position[1]);
    if (chunk < 0) return true;
    if (chunk == 0) return false;
    const ModelData* md = g->model.data;
    float bound = md && md->boundRadius > 0.0f ? md->boundRadius : kModelRadiusUnset;
    // The unset bound gives 90 x 1 x 0.03 = 2.7 units. A bound of 20 would give 0.6 and is raised
    // to 1, so small models do not vanish early at the view's edge.
    float radius = bound * (o->scale > 0.0f ? o->scale : 1.0f) * OBJVISUAL_MODEL_SCALE;
    if (radius < kMinObjectRadius) radius = kMinObjectRadius;
    return view_SphereInFrustum(&rw.view, o->position, radius, nullptr);
}

// The objects' marks and graphics blocks for this frame, and the preview.
void UpdateObjects(void) {
    // Runs after the view and the pick list are made, since it walks the list and tests against
    // the view. Old marks are cleared first; an object is marked again only if it has a graphics
    // block and is in view, and the draw functions go by that mark.
    os.previewShown = 0;
    if (!objvisual_IsStarted()) return;
    objvisual_Sweep();
    objvisual_ClearVisible();
    // Comes before the loop because ObjectInView asks for these chunk marks.
    if (terrain_GetChunkCount() > 0) terrain_MarkVisibleChunks(&rw.view.d3dView, &rw.view.projection);
    for (int i = 0; i < terrobj_GetPickCount(); i++) {
        TerrObject* o = terrobj_GetPicked(i);
        gblock* g = o ? objvisual_Get(o) : nullptr;
        if (!g || !ObjectInView(o, g)) continue;
        objvisual_SetVisible(o, 1);
        float p[4];
        ObjectPoint(o, p);
        gblock_Update(g, p[0], p[1], p[2], objvisual_BinaryAngle(o->rotation[2]), objvisual_BinaryAngle(o->rotation[0]),
                      objvisual_BinaryAngle(o->rotation[1]), ObjectScale(o), 0.0f, 0, terrobj_SlotOf(o));
    }
    // The preview needs a placement in progress, a chosen model, and below a definition, a type
    // entry and a preview block. If one is lacking, previewShown stays 0 from the top of the
    // function.
    if (!renderwnd_IsPlacingObject() || !objectwnd_GetSelectedModel()) return;
    const ObjDef* def = objdef_GetObjDefByID(objectwnd_GetSelectedObjDefID());
    const ObjTypeEntry* entry = def ? objtype_GetEntry(def->id) : nullptr;
    if (!entry || !objvisual_GetPreview(def->id)) return;
    // Snapped with the function the footprint also uses, so model and footprint quad stand on the
    // same point.
    SnappedPick(entry, &os.previewPosition[0], &os.previewPosition[1]);
    os.previewPosition[2] =
        terrain_GetHeight(os.previewPosition[0], os.previewPosition[1], (def->attrib & OBJDEF_FLOATS) ? 1 : 0);
    os.previewPosition[3] = 1.0f;
    os.previewFacing = entry->rotation;
    // Only the definition's scale counts, since the preview has no placed object with a scale of
    // its own.
    os.previewScale = (def->scale > 0.0f ? def->scale : 1.0f) * OBJVISUAL_MODEL_SCALE;
    os.previewDef = def->id;
    os.previewShown = 1;
}

// The objects the camera step found in view, at most RENDERWND_MAX_VISIBLE;
// the overflow is told once until the count falls below it again.
void CollectVisibleObjects(void) {
    os.visibleCount = 0;
    int overflow = 0;
    for (int i = 0; i < terrobj_GetPickCount(); i++) {
        TerrObject* o = terrobj_GetPicked(i);
        if (!o || !objvisual_IsVisible(o)) continue;
        if (os.visibleCount >= RENDERWND_MAX_VISIBLE) {
            // Objects past the limit lose only their decals this frame: renderwnd_DrawObjectModels
            // walks the pick list itself and still draws their models.
            overflow = 1;
            break;
        }
        os.visible[os.visibleCount++] = o;
    }
    if (overflow && !os.overflowReported) REPORT_CAPTION(ERROR_LEVEL_WARNING, "renderwnd", "Max vis size exceeded");
    os.overflowReported = overflow;
}

bool HasGroundDecals(const TerrObject* o) {
    // The gate for base splats and shadows. Selection circles and marker rings do not pass through
    // it.
    int kind = o->definition ? o->definition->type : 0;
    return kind == OBJDEF_TYPE_OBJECT || kind == OBJDEF_TYPE_BUILDING || kind == OBJDEF_TYPE_DECORATION;
}
}  // namespace

/*
==============
Window, device and layout
==============
*/
void renderwnd_SetHost(const RenderWndHost* host) { rw.host = host ? *host : RenderWndHost{}; }

int renderwnd_Create(HWND parent) {
    // The host is kept across the wipe, so it can be set before the view is made. All other state
    // of an earlier view is dropped.
    RenderWndHost host = rw.host;
    rw = RenderViewData{};
    rw.host = host;
    rw.parent = parent;
    // The 800 x 600 is only a first size; renderwnd_Resize fits the window to the frame later.
    rw.window =
        winview_CreateGLView(parent, RENDERWND_ID, RENDERWND_LEFT_COLUMN, RENDERWND_TOP, 800, 600, renderwnd_ViewProc);
    if (!rw.window) {
        REPORT(ERROR_LEVEL_WARNING, "renderwnd_Create(): the 3D view could not be made");
        return 0;
    }
    const TerrainSize* size = terrain_GetSize();
    // The camera starts over the middle of the map, or over the origin when there is no map.
    float start[4] = {terrain_IsAllocated() ? size->width * 0.5f : 0.0f,
                      terrain_IsAllocated() ? size->height * 0.5f : 0.0f, kStartHeight, 0.0f};
    renderwnd_ResetCamera(start);
    // Gives the first input step a starting time. Measured from 0 its length would be the whole
    // tick count, and a held key would throw the camera far away.
    rw.lastInput = Ticks();
    rw.inputStarted = 1;
    return 1;
}

void renderwnd_Destroy(void) {
    // Before the wipe, since it needs deviceCreated to know that there is something to take down.
    renderwnd_DestroyDevice();
    RenderWndHost host = rw.host;
    rw = RenderViewData{};
    rw.host = host;
}

HWND renderwnd_GetWindow(void) { return rw.window; }

// Calling it again with a device is harmless and returns 1. It needs the window, so
// renderwnd_Create comes first. A return of 0 leaves deviceCreated clear, and renderwnd_Draw then
// skips each frame.
int renderwnd_CreateDevice(void) {
    if (rw.deviceCreated) return 1;
    if (!rw.window) return 0;
    // The result decides nothing but whether frames are drawn.
    if (!d3d_Init(rw.window, 0, 0, 0, 0)) {
        REPORT(ERROR_LEVEL_WARNING, "renderwnd_CreateDevice(): no device for the 3D view");
        return 0;
    }
    d3d_SetFrameColour(RENDERWND_CLEAR_COLOUR);
    // The device's shutdown empties its list, so each new device is told.
    d3d_AddDeviceFunctions(nullptr, terr_ReleaseDeviceBuffers, terr_RestoreDeviceBuffers);
    // The flag is set only after the renderer is up, so nothing that tests it meets a half-started
    // renderer.
    renderwnd_StartRenderer();
    rw.deviceCreated = 1;
    return 1;
}

void renderwnd_DestroyDevice(void) {
    if (!rw.deviceCreated) return;
    // The renderer's parts go before the device they were built on. A second call finds the flag
    // clear and does nothing.
    renderwnd_StopRenderer();
    d3d_Shutdown();
    rw.deviceCreated = 0;
}

int renderwnd_DeviceCreated(void) { return rw.deviceCreated; }
// Stronger than renderwnd_DeviceCreated, which stays 1 after the bring-up: this also asks the
// device layer whether the device can be used at the moment.
int renderwnd_DeviceReady(void) { return rw.deviceCreated && d3d_GetData()->device && d3d_GetData()->ready; }

void renderwnd_Resize(int frameBorderX, int clientWidth, int clientHeight, int statusHeight) {
    if (!rw.window) return;
    int x = frameBorderX + RENDERWND_LEFT_COLUMN;
    int width = clientWidth - frameBorderX - RENDERWND_LEFT_COLUMN;
    // The extra 1 keeps a row of pixels free between the view's lower edge and the status bar.
    int height = clientHeight - statusHeight - (RENDERWND_TOP + 1);
    // A window too small for a view keeps one pixel of it, so the device keeps a back buffer.
    MoveWindow(rw.window, x, RENDERWND_TOP, width > 1 ? width : 1, height > 1 ? height : 1, TRUE);
}

// Moving the window does not touch the back buffer; this does. 0 means there is no device or the
// device layer reported a failure.
int renderwnd_ResizeDevice(void) {
    if (!rw.deviceCreated) return 0;
    return d3d_ResizeToWindow() >= 0;
}

void renderwnd_Draw(int orthographic) {
    // Cleared before the early return, so a skipped frame reports no passes rather than those of
    // the frame before.
    rw.passes = 0;
    os.modelsDrawn = os.decalsDrawn = 0;
    // No scene, no lights to draw with: the frame is left as it was.
    if (!rw.deviceCreated || Scene_GetStackDepth() == 0) return;
    renderwnd_EnsureGround();
    int mode = ToolMode();
    if (d3d_BeginFrame()) {
        // Built again although the camera step did so too, so the drawing holds for the
        // orthographic flag given here.
        BuildView(orthographic);
        d3d_SetViewTransform(&rw.view.d3dView);
        d3d_SetProjectionTransform(&rw.view.projection);
        d3d_SetWorldTransform(nullptr);
        if (terrain_IsAllocated()) {
            if (!orthographic) {
                clouds_DrawSkyBox(rw.position);
                rw.passes |= RENDERWND_DREW_SKY;
            }
            renderwnd_Light();
            // The rule for the layers below as well: each is drawn when its display flag is on or
            // when its own tool is active, so a tool can't be used on a hidden layer.
            int textures = (rw.flags & 0x04) || mode == TOOL_TEXTURES;
            if (textures) {
                terrrender_DrawTerrain();
                terrrender_DrawPaintOverlay();
                rw.passes |= RENDERWND_DREW_TERRAIN;
            } else {
                // The grid and the markers still need the chunks' marks.
                const D3DStateCache* cache = d3d_GetStateCache();
                terrain_MarkVisibleChunks(&cache->view, &cache->projection);
            }
            if (rw.flags & 0x01) {
                terrrender_DrawFogPass();
                rw.passes |= RENDERWND_DREW_GRID;
            }
            // After the ground, so the quad lies over it, and before the objects, whose models
            // then stand on it.
            if (renderwnd_IsPlacingObject()) renderwnd_DrawPlacementFootprint();
            if ((rw.flags & 0x08) || mode == TOOL_OBJECTS) {
                renderwnd_DrawObjectDecals(orthographic);
                renderwnd_DrawObjectModels();
                rw.passes |= RENDERWND_DREW_OBJECTS;
            }
            // Tied to the ground's own pass: it runs only when the terrain was drawn this frame,
            // and after the objects.
            if (textures) terrrender_PostPass();
            if (rw.flags & 0x02) {
                terrrender_DrawPlayableBorder();
                rw.passes |= RENDERWND_DREW_BORDER;
            }
            if ((rw.flags & 0x40) || mode == TOOL_WATER) {
                water_RenderEditor();
                water_UpdateEffectPoints();
                rw.passes |= RENDERWND_DREW_WATER;
            }
            if ((rw.flags & 0x80) || mode == TOOL_COSTMAP) {
                terrrender_DrawCostTexture();
                if (costmapwnd_GetTexture()) rw.passes |= RENDERWND_DREW_COST;
            }
            // The bit is set only when the overlay reports that it drew something.
            if (mode == TOOL_WATER && waterwnd_DrawOverlay(rw.picked[0], rw.picked[1]))
                rw.passes |= RENDERWND_DREW_WATER_BRUSH;
            if (mode == TOOL_COSTMAP && costmapwnd_DrawOverlay(rw.picked[0], rw.picked[1]))
                rw.passes |= RENDERWND_DREW_COST_BRUSH;
            // Sends what the passes above have batched, so that the flat selection rectangle is
            // drawn after it.
            primitive_Flush();
            renderwnd_DrawSelectionRect();
            // Mouse look hides the marks that follow the cursor. The detail map relies on this to
            // keep them out of its tiles.
            if (!renderwnd_IsMouseLook()) {
                if (mode == TOOL_HEIGHTMAP) {
                    int vx = 0, vy = 0;
                    // With toggle 0 the search only finds the vertex to mark; a click makes the
                    // same search with toggle 1. Picked vertices are world units, 2 a cell, so 6.0
                    // / 2 is vertex 3.
                    if (!rw.rectActive &&
                        renderwnd_PickVertexNear((int)rw.pickedVertex[0] / 2, (int)rw.pickedVertex[1] / 2, &vx, &vy, 0))
                        renderwnd_DrawVertexMarker(vx, vy);
                    if (terrrender_DrawSelectedVertices() > 0) rw.passes |= RENDERWND_DREW_SELECTED_VERTICES;
                } else if (mode == TOOL_TEXTURES) {
                    if (!rw.rectActive) renderwnd_DrawTextureBrush();
                } else if (mode == TOOL_HEIGHTBRUSH) {
                    heightwnd_DrawBrush();
                    rw.passes |= RENDERWND_DREW_HEIGHT_BRUSH;
                }
            }
        }
        phandler_Render();
        primitive_Flush();
        // A detail tile is part of a larger picture, so the overlay map is left out of it.
        if (!orthographic) automap_Render();
        miniunit_Render();
    }
    primitive_Flush();
    d3d_EndFrame();
    rw.framesDrawn++;
}

uint32_t renderwnd_GetFramePasses(void) { return rw.passes; }
uint32_t renderwnd_GetFootprintColour(void) { return rw.footprintColour; }

void renderwnd_DrawPlacementFootprint(void) {
    const ObjDef* def = objdef_GetObjDefByID(objectwnd_GetSelectedObjDefID());
    const ObjTypeEntry* entry = def ? objtype_GetEntry(def->id) : nullptr;
    if (!def || !entry) return;
    int vx = (int)rw.pickedVertex[0] / 2, vy = (int)rw.pickedVertex[1] / 2;
    // The pick may lie off the map, and no footprint is drawn there.
    if (vx < 0 || vy < 0 || vx > terr_GetWidth() || vy > terr_GetHeight()) return;
    int columns = def->width, rows = def->height;
    // A turned object may swap its sides, so columns and rows are settled before the corners and
    // the blocked test use them.
    terr_SwapFootprintByRotation(entry->rotation, &columns, &rows);
    float x = 0.0f, y = 0.0f;
    SnappedPick(entry, &x, &y);
    // The footprint is centred on the snapped point: 3 columns by 2 rows around (10.5, 4) cover x
    // from 9 to 12 and y from 3 to 5.
    float x0 = x - columns * 0.5f, y0 = y - rows * 0.5f, x1 = x0 + (float)columns, y1 = y0 + (float)rows;
    uint32_t colour = terrobj_IsFootprintBlocked((int)x, (int)y, columns, rows) ? RENDERWND_FOOTPRINT_BLOCKED
                                                                                : RENDERWND_FOOTPRINT_FREE;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    // Each corner takes its own ground height, so the quad leans with the slope. The heights
    // follow the same corner order as xs and ys.
    const float zs[4] = {terrain_GetHeight(x0, y0, 0), terrain_GetHeight(x1, y0, 0), terrain_GetHeight(x0, y1, 0),
                         terrain_GetHeight(x1, y1, 0)};
    const uint32_t colours[4] = {colour, colour, colour, colour};
    primitive_DrawColoredQuad3D(xs, ys, zs, colours);
    rw.footprintColour = colour;
    rw.passes |= RENDERWND_DREW_FOOTPRINT;
}

// The ground under the objects in view, in three passes each drawn
// together: base splats, shadows (and in perspective the rings of an effect
// marker that has a model), then the selection circles.
void renderwnd_DrawObjectDecals(int orthographic) {
    os.decalsDrawn = 0;
    CollectVisibleObjects();
    // Greater than 0 drops only fully transparent pixels. The test is switched off again at the
    // end of the function, and the passes after it count on that.
    d3d_SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d3d_SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d3d_SetRenderState(D3DRS_ALPHAREF, 0);
    for (int i = 0; i < os.visibleCount; i++) {
        const TerrObject* o = os.visible[i];
        const gblock* g = objvisual_Get(o);
        if (!g || !g->baseSplat || !HasGroundDecals(o)) continue;
        float w = (float)o->footprintWidth, d = (float)o->footprintDepth;
        // A 2 x 2 footprint becomes 3.5 x 3.5 and is drawn with half sizes of 1.75. Definitions
        // with the fixed size flag keep the bare footprint.
        if (!(o->definition->attrib & OBJDEF_FIXED_SPLAT_SIZE)) w += kSplatGrowth, d += kSplatGrowth;
        terrain_DrawSplat(o->position[0], o->position[1], w * 0.5f, d * 0.5f, g->baseSplat, kDecalColour, 0);
        os.decalsDrawn++;
    }
    // A flush after each pass keeps the order: without it the batcher could hold splats of one
    // object back until after the shadow of another.
    primitive_Flush();
    for (int i = 0; i < os.visibleCount; i++) {
        const TerrObject* o = os.visible[i];
        const gblock* g = objvisual_Get(o);
        if (!orthographic && o->id == OBJDEF_ID_EFFECT_MARKER && o->definition->type == OBJDEF_TYPE_MARKER) {
            Material* ring = splat_GetBase(SPLAT_SELECTION_LARGE);
            for (float scale : kMarkerRingScales) {
                // The half size of the ring is the marker's radius cut by the scale, so the two
                // rings lie inside the true reach.
                float r = (float)o->soundradius * scale;
                terrain_DrawSplat(o->position[0], o->position[1], r, r, ring, kMarkerRingColour, 0);
                os.decalsDrawn++;
            }
        }
        // Comes after the rings, because a marker with rings need have no shadow.
        if (!g || !g->shadowSplat || !HasGroundDecals(o)) continue;
        terrain_DrawShadowDecal(o->position[0], o->position[1], (float)o->footprintWidth, (float)o->footprintDepth,
                                g->shadowSplat, kDecalColour);
        os.decalsDrawn++;
    }
    primitive_Flush();
    for (int i = 0; i < os.visibleCount; i++) {
        const TerrObject* o = os.visible[i];
        // The circles are the last pass, so neither splats nor shadows of neighbours cover them.
        if (!o->selected) continue;
        terrain_DrawSelectionCircle(o->position[0], o->position[1], (float)o->footprintWidth, (float)o->footprintDepth,
                                    kSelectionCircleKind, 255);
        os.decalsDrawn++;
    }
    primitive_Flush();
    d3d_SetRenderState(D3DRS_ALPHATESTENABLE, 0);
}

// The models of the objects in view, each placed by its record, then the
// placement preview under the cursor.
void renderwnd_DrawObjectModels(void) {
    os.modelsDrawn = 0;
    // Walks the pick list and not the collected array, so the array's limit does not hold for
    // models.
    for (int i = 0; i < terrobj_GetPickCount(); i++) {
        TerrObject* o = terrobj_GetPicked(i);
        if (!o || !objvisual_IsVisible(o)) continue;
        gblock* g = objvisual_Get(o);
        if (!g) continue;
        float p[4];
        ObjectPoint(o, p);
        // Point, angles and scale are worked out as in UpdateObjects. A change to one of the two
        // places has to be made in the other, or a model is updated for one pose and drawn in
        // another.
        gblock_PlaceModel(g, p, objvisual_BinaryAngle(o->rotation[2]), objvisual_BinaryAngle(o->rotation[0]),
                          objvisual_BinaryAngle(o->rotation[1]), ObjectScale(o));
        gblock_RenderSimple(g);
        os.modelsDrawn++;
    }
    if (os.previewShown) {
        // The block is asked for again instead of being kept from the camera step. If it has gone
        // since, previewShown is cleared and renderwnd_GetPreview tells the same story.
        if (gblock* g = objvisual_GetPreview(os.previewDef)) {
            gblock_PlaceModel(g, os.previewPosition, os.previewFacing, 0, 0, os.previewScale);
            gblock_RenderSimple(g);
        } else {
            os.previewShown = 0;
        }
    }
    primitive_Flush();
}

int renderwnd_GetObjectsDrawn(void) { return os.modelsDrawn; }
int renderwnd_GetDecalsDrawn(void) { return os.decalsDrawn; }

int renderwnd_GetPreview(float position[3]) {
    if (!os.previewShown) return 0;
    // Copies three of the four floats and writes nothing when no preview is shown.
    if (position) memcpy(position, os.previewPosition, 3 * sizeof(float));
    return 1;
}

void renderwnd_DrawSelectionRect(void) {
    RECT client{};
    // An empty client area ends the function before it serves as the divisor below.
    if (!rw.rectActive || !rw.window || !GetClientRect(rw.window, &client) || client.right <= 0 || client.bottom <= 0)
        return;
    int width = 0, height = 0;
    ViewSize(&width, &height);
    // The corners are client pixels, the drawing uses back buffer pixels. With a client width of
    // 800 and a buffer of 1600 the factor is 2, and x = 100 is drawn at 200.
    float sx = (float)width / (float)client.right, sy = (float)height / (float)client.bottom;
    primitive_DrawRect2D((float)rw.rectX0 * sx, (float)rw.rectY0 * sy, (float)rw.rectX1 * sx, (float)rw.rectY1 * sy,
                         RENDERWND_RECT_COLOUR, 1.0f);
    primitive_Flush();
    rw.passes |= RENDERWND_DREW_RECT;
}

void renderwnd_DrawVertexMarker(int vx, int vy) {
    int height = terr_GetVertexHeight(vx, vy);
    // A stored height of 25 stands at z 2.5; a negative one is marked at 0. The marker is a flat
    // square of 0.2 units around the vertex.
    float x = 2.0f * (float)vx, y = 2.0f * (float)vy, z = height < 0 ? 0.0f : (float)height * 0.1f;
    const float xs[4] = {x - 0.1f, x + 0.1f, x - 0.1f, x + 0.1f}, ys[4] = {y - 0.1f, y - 0.1f, y + 0.1f, y + 0.1f};
    const float zs[4] = {z, z, z, z};
    const uint32_t colours[4] = {RENDERWND_MARKER_COLOUR, RENDERWND_MARKER_COLOUR, RENDERWND_MARKER_COLOUR,
                                 RENDERWND_MARKER_COLOUR};
    primitive_DrawColoredQuad3D(xs, ys, zs, colours);
    rw.passes |= RENDERWND_DREW_VERTEX_MARKER;
}

void renderwnd_DrawTextureBrush(void) {
    int size = texturewnd_GetBrushSize();
    // Counts cells around the picked one: a size of 1 outlines that cell alone, a size of 3 runs
    // from -1 to 1 and outlines 3 x 3.
    for (int dy = -(size / 2); dy <= size / 2; dy++)
        for (int dx = -(size / 2); dx <= size / 2; dx++) {
            float x0 = 2.0f * (float)(rw.pickedCell[0] + dx), y0 = 2.0f * (float)(rw.pickedCell[1] + dy);
            float x1 = x0 + 2.0f, y1 = y0 + 2.0f;
            const uint32_t c = RENDERWND_BRUSH_COLOUR;
            // Four lines a cell, each drawn through the terrain so that the outline follows the
            // ground.
            terrain_DrawLine(x0, y0, c, x1, y0, c);
            terrain_DrawLine(x1, y0, c, x1, y1, c);
            terrain_DrawLine(x1, y1, c, x0, y1, c);
            terrain_DrawLine(x0, y1, c, x0, y0, c);
        }
    rw.passes |= RENDERWND_DREW_TEXTURE_BRUSH;
}

int renderwnd_FramesDrawn(void) { return rw.framesDrawn; }

const View* renderwnd_GetView(void) {
    if (!rw.viewBuilt) BuildView(0);
    return &rw.view;
}

/*
==============
Camera
==============
*/
void renderwnd_SetCamera(const float position[4], uint32_t yaw, uint32_t pitch, uint32_t roll) {
    // Copies four floats, so the caller's array must hold four. The view is rebuilt at once, and a
    // pick made before the next frame already uses the new camera.
    memcpy(rw.position, position, sizeof rw.position);
    rw.yaw = yaw;
    rw.pitch = pitch;
    rw.roll = roll;
    BuildView(0);
}

void renderwnd_GetCamera(float position[4], uint32_t* yaw, uint32_t* pitch, uint32_t* roll) {
    if (position) memcpy(position, rw.position, sizeof rw.position);
    if (yaw) *yaw = rw.yaw;
    if (pitch) *pitch = rw.pitch;
    if (roll) *roll = rw.roll;
}

void renderwnd_ResetCamera(const float position[4]) {
    // A quarter turn of yaw looks along +y. Positive pitch looks down, so the eighth turn is 45
    // degrees below the horizon.
    renderwnd_SetCamera(position, RENDERWND_QUARTER_TURN, RENDERWND_EIGHTH_TURN, 0);
    rw.preset = RENDERWND_PRESET_END;
}

void renderwnd_CenterView(void) {
    // Whole division first, so the camera lands on a vertex: 65 cells give 32 and x = 64. Height
    // and angles stay as they are.
    rw.position[0] = 2.0f * (float)(terr_GetWidth() / 2);
    rw.position[1] = 2.0f * (float)(terr_GetHeight() / 2);
    rw.position[3] = 0.0f;
    BuildView(0);
}

void renderwnd_SetCameraPreset(int preset) {
    if (preset == RENDERWND_PRESET_OVERHEAD_HIGH) {
        // The cell count serves as a world position: 64 cells span 128 units, and 64 is their
        // middle.
        rw.position[0] = (float)terr_GetWidth();
        rw.position[1] = (float)terr_GetHeight();
        rw.position[2] = kOverheadHeight;
        rw.yaw = RENDERWND_QUARTER_TURN;
        // A quarter turn of pitch looks straight down.
        rw.pitch = RENDERWND_QUARTER_TURN;
    } else if (preset == RENDERWND_PRESET_RESET_VIEW) {
        rw.yaw = RENDERWND_QUARTER_TURN;
        rw.pitch = RENDERWND_EIGHTH_TURN;
        rw.roll = 0;
    } else {
        return;
    }
    rw.preset = preset;
    BuildView(0);
}

int renderwnd_GetPreset(void) { return rw.preset; }

uint32_t renderwnd_GetDisplayFlags(void) { return rw.flags; }
// The mouse look bit is masked out, since it must change together with the cursor, which only the
// begin and end functions below do.
void renderwnd_ToggleDisplayFlag(uint32_t flag) { rw.flags ^= flag & ~RENDERWND_FLAG_MOUSE_LOOK; }

/*
==============
Mouse look
==============
*/
void renderwnd_BeginMouseLook(void) {
    // ShowCursor keeps a count, so each hide needs just one show. This test and the one in
    // renderwnd_EndMouseLook keep the two paired.
    if (rw.flags & RENDERWND_FLAG_MOUSE_LOOK) return;
    rw.lookMode = ToolMode();
    // Saved before the cursor is moved to the middle, so that the end of the look can put it back
    // where the user left it.
    GetCursorPos(&rw.lookCursor);
    ShowCursor(FALSE);
    RECT r{};
    // renderwnd_InputStep measures the mouse's travel from this same middle; starting there keeps
    // the view from jumping at the first step.
    if (rw.window && GetWindowRect(rw.window, &r))
        SetCursorPos((int)(r.left + r.right) / 2, (int)(r.top + r.bottom) / 2);
    rw.flags |= RENDERWND_FLAG_MOUSE_LOOK;
    if (rw.host.setToolbarButton) rw.host.setToolbarButton(RENDERWND_CMD_MOUSE_LOOK, 1);
    if (rw.host.checkMenuItem) rw.host.checkMenuItem(RENDERWND_CMD_MOUSE_LOOK, 1);
}

void renderwnd_EndMouseLook(void) {
    if (!(rw.flags & RENDERWND_FLAG_MOUSE_LOOK)) return;
    // Moved back while still hidden, so the jump from the middle is not seen.
    SetCursorPos((int)rw.lookCursor.x, (int)rw.lookCursor.y);
    ShowCursor(TRUE);
    rw.flags &= ~RENDERWND_FLAG_MOUSE_LOOK;
    if (rw.host.setToolbarButton) rw.host.setToolbarButton(RENDERWND_CMD_MOUSE_LOOK, 0);
    if (rw.host.checkMenuItem) rw.host.checkMenuItem(RENDERWND_CMD_MOUSE_LOOK, 0);
    // Presses the button of the tool that was active before, after the look's own button has been
    // let go.
    if (rw.host.setToolbarButton && rw.lookMode) rw.host.setToolbarButton(rw.lookMode, 1);
}

int renderwnd_IsMouseLook(void) { return (rw.flags & RENDERWND_FLAG_MOUSE_LOOK) != 0; }
int renderwnd_MouseLookActive(void) { return renderwnd_IsMouseLook(); }

/*
==============
Input step
==============
*/
void renderwnd_InputStep(int flag) {
    unsigned now = Ticks();
    if (!rw.inputStarted) {
        rw.lastInput = now;
        rw.inputStarted = 1;
    }
    // At least 16 ms a step: the rest of the wait is slept, not spun.
    for (int tries = 0; now - rw.lastInput < RENDERWND_INPUT_STEP_MS && tries < 4; tries++) {
        // A sleep may end early by the clock, so the time is read again. Four tries at most: a
        // clock that stands still cannot hold the loop. The unsigned difference stays right when
        // the tick count wraps.
        Sleep(RENDERWND_INPUT_STEP_MS - (now - rw.lastInput));
        now = Ticks();
    }
    unsigned elapsed = now - rw.lastInput;
    rw.lastInput = now;
    rw.stepFactor = (float)elapsed / (float)RENDERWND_INPUT_STEP_MS;
    float speed = rw.stepFactor * kSpeed;
    // With flag 0 the step only keeps time. lastInput has moved on by then, so the next step with
    // keys does not count the pause as travel.
    if (!flag) return;
    // These two keys come before the focus test because they are the way to bring the focus into
    // the view.
    if (KeyHeld(VK_ESCAPE) && rw.window) SetFocus(rw.window);
    if (KeyHeld(VK_RETURN) && rw.window) {
        SetFocus(rw.window);
        if (ToolMode() == TOOL_HEIGHTMAP && rw.host.heightToolCommand) {
            rw.host.heightToolCommand(kHeightSetCommand);
            rw.host.heightToolCommand(kHeightFocusCommand);
        }
    }
    HWND focus = GetFocus();
    // Keys steer only while the view or its parent has the focus, so arrows pressed in a tool
    // window's edit field do not fly the camera.
    if (focus != rw.window && focus != rw.parent) return;
    if (KeyHeld(VK_SHIFT)) {
        speed = RENDERWND_SHIFT_SPEED;
        // Shift turns selecting into placing here. The selection is dropped because placing is
        // refused while one exists.
        if (objectwnd_GetMode(0) == OBJECTWND_SELECT && objectwnd_GetMode(1) == OBJECTWND_PLACE) ClearObjectSelection();
    }
    double s = sin(Radians(rw.yaw)), c = cos(Radians(rw.yaw));
    if (renderwnd_IsMouseLook()) {
        RECT r{};
        POINT cursor{};
        if (rw.window && GetWindowRect(rw.window, &r) && GetCursorPos(&cursor)) {
            int mx = (int)(r.left + r.right) / 2, my = (int)(r.top + r.bottom) / 2;
            // A cursor 10 pixels left of the middle adds 5242880 units, about 0.44 degrees. Going
            // through a signed 64-bit value lets a negative turn wrap correctly into the unsigned
            // angle.
            rw.yaw += (uint32_t)(int64_t)((double)(mx - (int)cursor.x) * kLookTurn);
            rw.pitch += (uint32_t)(int64_t)((double)((int)cursor.y - my) * kLookTurn);
            // Back to the middle each step, so the next offset is only the new travel and the
            // cursor never meets the screen's edge.
            SetCursorPos(mx, my);
            // The yaw has just changed, and the movement below has to follow the new heading.
            s = sin(Radians(rw.yaw));
            c = cos(Radians(rw.yaw));
        }
        double sp = sin(Radians(rw.pitch)), cp = cos(Radians(rw.pitch));
        float move = 0.0f;
        if (KeyHeld(VK_RIGHT)) move = 1.0f;
        if (KeyHeld(VK_LEFT)) move = -1.0f;
        // (sin, -cos) is the direction to the right of the heading: at a quarter turn of yaw it is
        // +x. When both arrows are held, left wins, being tested last.
        rw.position[0] += (float)(s * speed * move);
        rw.position[1] -= (float)(c * speed * move);
        float ahead = 0.0f;
        if (KeyHeld(VK_UP)) ahead = 1.0f;
        if (KeyHeld(VK_DOWN)) ahead = -1.0f;
        // In mouse look the camera moves along its line of sight, so looking down and going ahead
        // loses height by the sine of the pitch.
        rw.position[0] += (float)(cp * c * speed * ahead);
        rw.position[1] += (float)(cp * s * speed * ahead);
        rw.position[2] -= (float)(sp * speed * ahead);
        return;
    }
    float move = 0.0f, ahead = 0.0f;
    if (KeyHeld(VK_RIGHT)) move = 1.0f;
    if (KeyHeld(VK_LEFT)) move = -1.0f;
    if (KeyHeld(VK_UP)) ahead = 1.0f;
    if (KeyHeld(VK_DOWN)) ahead = -1.0f;
    // Without mouse look the arrows move level whatever the pitch; only the page keys change the
    // height. The view itself is rebuilt by the camera step that follows.
    rw.position[0] += (float)(s * speed * move + c * speed * ahead);
    rw.position[1] += (float)(-c * speed * move + s * speed * ahead);
    if (KeyHeld(VK_PRIOR)) rw.position[2] += kPageSpeed * speed;
    if (KeyHeld(VK_NEXT)) rw.position[2] -= kPageSpeed * speed;
}

float renderwnd_GetStepFactor(void) { return rw.stepFactor; }

/*
==============
Camera and picking
==============
*/
void renderwnd_UpdateCameraAndPick(int orthographic) {
    unsigned now = Ticks();
    // Animation time counts in hundredths of a second. The first call only stores the time, so the
    // animation does not leap by the whole tick count.
    if (rw.animationStarted) terrain_AdvanceAnimation((int)((now - rw.lastAnimation) / 10));
    rw.lastAnimation = now;
    rw.animationStarted = 1;
    // The order matters from here on: the pick needs the new view, and UpdateObjects needs the
    // view and the pick list.
    BuildView(orthographic);
    if (rw.deviceCreated) {
        d3d_SetViewTransform(&rw.view.d3dView);
        d3d_SetProjectionTransform(&rw.view.projection);
    }
    // Picks again even when the mouse rests, since the camera may have moved under it.
    renderwnd_PickAt(rw.cursorX, rw.cursorY);
    terrobj_BuildPickList();
    UpdateParticles();
    UpdateObjects();
    if (rw.deviceCreated) modelmgr_AdvanceClock();
}

void renderwnd_ScreenToRay(int x, int y, float origin[3], float direction[3]) {
    // Uses the last view built, which may be the orthographic one of a detail tile; only when
    // there is none is a perspective view made.
    if (!rw.viewBuilt) BuildView(0);
    float o[4], d[4];
    view_GetPickRay(&rw.view, (float)x, (float)y, o, d);
    memcpy(origin, o, 3 * sizeof(float));
    memcpy(direction, d, 3 * sizeof(float));
}

int renderwnd_PickAt(int x, int y) {
    // The ray is stored before the march, so picking objects and vertices works with it even when
    // no ground is hit or no map exists.
    renderwnd_ScreenToRay(x, y, rw.rayOrigin, rw.rayDirection);
    if (!terrain_IsAllocated()) return 0;
    for (int t = 0; t < RENDERWND_PICK_STEPS; t++) {
        float px = rw.rayOrigin[0] + rw.rayDirection[0] * (float)t;
        float py = rw.rayOrigin[1] + rw.rayDirection[1] * (float)t;
        float pz = rw.rayOrigin[2] + rw.rayDirection[2] * (float)t;
        // Still on or above the ground: go on. The height is asked without the water flag value of
        // 1 that floating objects use.
        if (terrain_GetHeight(px, py, 0) <= pz) continue;
        float before = (float)(t - 1);
        rw.picked[0] = rw.rayOrigin[0] + rw.rayDirection[0] * before;
        rw.picked[1] = rw.rayOrigin[1] + rw.rayDirection[1] * before;
        for (int k = 0; k < 2; k++) {
            // Rounds to the nearest vertex, while the cell is cut down: a picked 7.3 gives (7.3 +
            // 1) / 2 = 4.15, so vertex 4 at 8.0, and 7.3 / 2 = 3.65, so cell 3.
            rw.pickedVertex[k] = 2.0f * (float)(int)((rw.picked[k] + 1.0f) * 0.5f);
            rw.pickedCell[k] = (int)(rw.picked[k] * 0.5f);
        }
        return 1;
    }
    // No ground within the steps: the picked point, vertex and cell keep their last values.
    return 0;
}

void renderwnd_GetPickedPoint(float point[2]) { memcpy(point, rw.picked, sizeof rw.picked); }
void renderwnd_GetPickedVertex(float vertex[2]) { memcpy(vertex, rw.pickedVertex, sizeof rw.pickedVertex); }
void renderwnd_GetPickedCell(int cell[2]) { memcpy(cell, rw.pickedCell, sizeof rw.pickedCell); }

void renderwnd_GetCursor(int* x, int* y) {
    *x = rw.cursorX;
    *y = rw.cursorY;
}

int renderwnd_PickVertexNear(int vx, int vy, int* outX, int* outY, int toggle) {
    // Searches up to 21 x 21 vertices around the hint, clipped to the map, for the one that makes
    // the smallest angle with the last pick's ray. This corrects the hint on steep ground, where
    // the vertex seen under the cursor need not be the one nearest the picked point. A hint more
    // than 10 outside the map leaves nothing to search and returns 0.
    int x0 = vx - 10 < 0 ? 0 : vx - 10, y0 = vy - 10 < 0 ? 0 : vy - 10;
    int x1 = vx + 10 > terr_GetWidth() ? terr_GetWidth() : vx + 10;
    int y1 = vy + 10 > terr_GetHeight() ? terr_GetHeight() : vy + 10;
    float best = 1000.0f;
    int found = 0, bx = 0, by = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float d[3] = {2.0f * (float)x - rw.rayOrigin[0], 2.0f * (float)y - rw.rayOrigin[1],
                          (float)terr_GetVertexHeight(x, y) * 0.1f - rw.rayOrigin[2]};
            float angle = AngleBetween(d, rw.rayDirection);
            // Of two vertices at the same angle the first in row order stays.
            if (angle >= best) continue;
            best = angle;
            bx = x;
            by = y;
            found = 1;
        }
    if (!found) return 0;
    if (outX) *outX = bx;
    if (outY) *outY = by;
    if (toggle) hgt_SelectVertex(bx, by, HGT_TOGGLE);
    return 1;
}

int renderwnd_IsPlacingObject(void) {
    // The one condition behind footprint and preview. The mode is asked for with Shift as it is
    // held now, since Shift can change what the object tool does.
    return ToolMode() == TOOL_OBJECTS && !renderwnd_IsMouseLook() && !rw.rectActive && !rw.hasSelection &&
           objectwnd_GetMode(KeyHeld(VK_SHIFT)) == OBJECTWND_PLACE;
}

void renderwnd_WorldToScreen(double out[16]) {
    if (!rw.viewBuilt) BuildView(0);
    view_WorldToScreen(&rw.view, out);
}

/*
==============
The mouse
==============
*/
LRESULT renderwnd_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // renderwnd_InputStep takes the parent's focus as good as the view's own, so a click in
        // the view brings the flying keys back after work in a tool window.
        if (rw.parent) SetFocus(rw.parent);
        renderwnd_OnMouse(hwnd, message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: renderwnd_OnMouse(hwnd, message, wParam, lParam); return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && rw.parent) SetFocus(rw.parent);
        break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void renderwnd_OnMouse(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    // The middle button is dealt with before the cursor is stored or a mode is asked, so it works
    // alike in each tool. The look does not start while the lighting window is visible.
    if (message == WM_MBUTTONDOWN) {
        if (!(rw.host.lightingVisible && rw.host.lightingVisible())) renderwnd_BeginMouseLook();
        return;
    }
    if (message == WM_MBUTTONUP) {
        renderwnd_EndMouseLook();
        return;
    }
    // The halves are signed: a position left of the view arrives as 0xFFFB and has to become -5,
    // not 65531.
    int x = (int)(int16_t)LOWORD(lParam), y = (int)(int16_t)HIWORD(lParam);
    rw.cursorX = x;
    rw.cursorY = y;
    if (!renderwnd_IsMouseLook()) renderwnd_PickAt(x, y);
    switch (ToolMode()) {
    case TOOL_HEIGHTMAP: renderwnd_HeightMouse(message, wParam, x, y); break;
    case TOOL_TEXTURES: renderwnd_TextureMouse(message, wParam, x, y); break;
    case TOOL_OBJECTS: renderwnd_ObjectMouse(message, wParam, x, y); break;
    case TOOL_WATER: renderwnd_WaterMouse(message, wParam, x, y); break;
    case TOOL_COSTMAP: renderwnd_CostMapMouse(message, wParam, x, y); break;
    case TOOL_HEIGHTBRUSH: renderwnd_BrushMouse(message, wParam, x, y); break;
    default: break;
    }
}

void renderwnd_HeightMouse(UINT message, WPARAM wParam, int x, int y) {
    switch (message) {
    case WM_LBUTTONDOWN:
        if (wParam & kMkShift) {
            renderwnd_BeginRect(x, y);
        } else {
            rw.clickX = x;
            rw.clickY = y;
            // The heights are saved at the press, before a drag can change them.
            terr_SaveHeightSnapshot();
        }
        rw.heightDown = 1;
        break;
    case WM_RBUTTONDOWN:
        if (!(wParam & kMkShift)) {
            rw.clickX = x;
            rw.clickY = y;
            terr_SaveHeightSnapshot();
        }
        break;
    case WM_MOUSEMOVE: renderwnd_UpdateRect(x, y); break;
    case WM_LBUTTONUP:
        // A release whose press was not made in the view is ignored.
        if (!rw.heightDown) break;
        rw.heightDown = 0;
        // Cleared before the new choice is made, so a plain click or rectangle replaces the
        // selection; with Control the old one stays and the choice toggles on top of it.
        if (!(wParam & kMkControl)) hgt_ClearVertices();
        if (rw.rectActive) {
            renderwnd_EndSelectionRect(x, y);
        } else if (Distance(x, rw.clickX) < RENDERWND_CLICK_SLOP && Distance(y, rw.clickY) < RENDERWND_CLICK_SLOP) {
            renderwnd_PickVertexNear((int)rw.pickedVertex[0] / 2, (int)rw.pickedVertex[1] / 2, nullptr, nullptr, 1);
            terr_ShowSelectionHeight();
        }
        break;
    default: break;
    }
}

void renderwnd_TextureMouse(UINT message, WPARAM wParam, int x, int y) {
    switch (message) {
    case WM_LBUTTONDOWN:
        if (wParam & kMkShift)
            renderwnd_BeginRect(x, y);
        else
            terr_PaintTexture(rw.pickedCell[0], rw.pickedCell[1], texturewnd_GetCurrentTexture(),
                              texturewnd_GetBrushSize(), 1);
        rw.textureDown = 1;
        break;
    case WM_MOUSEMOVE:
        if (wParam & kMkShift)
            renderwnd_UpdateRect(x, y);
        else if ((wParam & kMkLeft) && rw.textureDown)
            terr_PaintTexture(rw.pickedCell[0], rw.pickedCell[1], texturewnd_GetCurrentTexture(),
                              texturewnd_GetBrushSize(), 1);
        break;
    case WM_LBUTTONUP:
        if (!rw.textureDown) break;
        rw.textureDown = 0;
        if (rw.rectActive) renderwnd_EndSelectionRect(x, y);
        break;
    default: break;
    }
}

void renderwnd_ObjectMouse(UINT message, WPARAM wParam, int x, int y) {
    int ctrl = (wParam & kMkControl) != 0;
    int mode = objectwnd_GetMode((wParam & kMkShift) != 0);
    switch (message) {
    case WM_LBUTTONDOWN:
        // In select mode each press starts a rectangle, as it is not yet known whether a click or
        // a drag follows. The release decides.
        if (mode == OBJECTWND_SELECT) renderwnd_BeginRect(x, y);
        rw.objectDownPoint[0] = floorf(rw.picked[0]);
        rw.objectDownPoint[1] = floorf(rw.picked[1]);
        rw.objectDownX = x;
        rw.objectDownY = y;
        rw.objectDown = 1;
        break;
    case WM_MOUSEMOVE:
        if (wParam & kMkLeft) rw.objectDragged = 1;
        if (rw.rectActive) {
            // A rectangle without Control replaces the selection, and the old one goes as soon as
            // the mouse moves.
            if (!ctrl) ClearObjectSelection();
            renderwnd_UpdateRect(x, y);
        } else if ((wParam & kMkLeft) && rw.objectDown) {
            // With a selection the drag shifts it by whole units: pressed at 10.7 and now at 13.2,
            // the offset is 13 - 10 = 3. Without one, each move places at the new point.
            if (terrobj_CountSelected() > 0)
                terrobj_SetDragOffset(floorf(rw.picked[0]) - rw.objectDownPoint[0],
                                      floorf(rw.picked[1]) - rw.objectDownPoint[1]);
            else
                PlaceAtPick();
        }
        break;
    case WM_LBUTTONUP:
        if (!rw.objectDown) break;
        rw.objectDown = 0;
        // In place mode with nothing selected the release places. With a selection, a drag moves
        // it for good, and a plain click drops it unless Control is held.
        if (mode == OBJECTWND_PLACE) {
            if (terrobj_CountSelected() == 0)
                PlaceAtPick();
            else if (rw.objectDragged)
                terrobj_MoveSelection();
            else if (!ctrl)
                ClearObjectSelection();
        } else {
            if (!ctrl) ClearObjectSelection();
            // A click without movement acts on the object under the cursor; a drag takes what the
            // rectangle holds.
            if (!rw.objectDragged)
                ToggleObjectAtCursor();
            else if (rw.rectActive)
                renderwnd_EndSelectionRect(x, y);
        }
        // A click in select mode leaves its rectangle open, since only the drag path ends it.
        // Cleared here, it is neither drawn nor stretched by later moves.
        rw.rectActive = 0;
        rw.objectDragged = 0;
        break;
    case WM_RBUTTONDOWN:
        if (terrobj_CountSelected() > 0) {
            objectwnd_ShowPropertySheet();
        } else if (rw.host.messageBox) {
            rw.host.messageBox(rw.parent, text_GetTextOr(RENDERWND_TEXT_NOTHING_SELECTED, "No objects are selected."),
                               text_GetTextOr(RENDERWND_TEXT_NOTHING_SELECTED_CAPTION, "Object Properties"),
                               MB_OK | MB_ICONEXCLAMATION);
        }
        break;
    default: break;
    }
}

void renderwnd_WaterMouse(UINT message, WPARAM wParam, int, int) {
    if (message == WM_LBUTTONDOWN) rw.waterDown = 1;
    if (message == WM_MOUSEMOVE && (wParam & kMkLeft)) waterwnd_EditCells(rw.picked[0], rw.picked[1]);
    if (message == WM_LBUTTONUP && rw.waterDown) {
        rw.waterDown = 0;
        // One edit at the release, so that a click without any movement still changes the cells
        // under it.
        waterwnd_EditCells(rw.picked[0], rw.picked[1]);
        // The painted shores blend into the ground once the stroke ends.
        if (waterwnd_GetMode() == WATERWND_MODE_PAINT && waterwnd_IsAutoBlend()) terr_RebuildTerrain();
    }
}

void renderwnd_CostMapMouse(UINT message, WPARAM wParam, int, int) {
    if (message == WM_LBUTTONDOWN) rw.costDown = 1;
    if (message == WM_MOUSEMOVE && (wParam & kMkLeft)) costmapwnd_Paint(rw.picked[0], rw.picked[1]);
    if (message == WM_LBUTTONUP && rw.costDown) {
        rw.costDown = 0;
        // Paints at the release too, which is what makes a single click count.
        costmapwnd_Paint(rw.picked[0], rw.picked[1]);
    }
}

void renderwnd_BrushMouse(UINT message, WPARAM wParam, int, int) {
    if (message == WM_LBUTTONDOWN) rw.brushDown = 1;
    if (message == WM_MOUSEMOVE && (wParam & kMkLeft)) heightwnd_ApplyBrush(rw.picked[0], rw.picked[1]);
    if (message == WM_LBUTTONUP && rw.brushDown) {
        rw.brushDown = 0;
        // As for water and cost, the release applies the brush once, and a click without a move
        // has its effect.
        heightwnd_ApplyBrush(rw.picked[0], rw.picked[1]);
    }
}

int renderwnd_HasSelection(void) { return rw.hasSelection; }

/*
==============
The selection rectangle
==============
*/
void renderwnd_BeginRect(int x, int y) {
    rw.rectActive = 1;
    // Both corners start at the press, so a rectangle released at once has no size and
    // renderwnd_EndSelectionRect drops it.
    rw.rectX0 = rw.rectX1 = x;
    rw.rectY0 = rw.rectY1 = y;
}

void renderwnd_UpdateRect(int x, int y) {
    if (!rw.rectActive) return;
    rw.rectX1 = x;
    rw.rectY1 = y;
}

int renderwnd_IsRectActive(void) { return rw.rectActive; }

// Takes the release point as the last corner and hands the rectangle to the active tool. The
// corners remain after rectActive is cleared, and the selecting functions read them through
// renderwnd_BuildRectFrustum.
void renderwnd_EndSelectionRect(int x, int y) {
    rw.rectX1 = x;
    rw.rectY1 = y;
    rw.rectActive = 0;
    // Without size there is no area to select from, and the planes below would have no direction.
    if (rw.rectX1 == rw.rectX0 && rw.rectY1 == rw.rectY0) return;
    switch (ToolMode()) {
    case TOOL_HEIGHTMAP: SelectVerticesInRect(); break;
    case TOOL_TEXTURES: TextureRect(); break;
    case TOOL_OBJECTS: SelectObjectsInRect(); break;
    default: break;
    }
}

// Four planes through the camera and the rectangle's edges, their normals
// pointing out of it.
void renderwnd_BuildRectFrustum(void) {
    int x0 = rw.rectX0 < rw.rectX1 ? rw.rectX0 : rw.rectX1, x1 = rw.rectX0 < rw.rectX1 ? rw.rectX1 : rw.rectX0;
    int y0 = rw.rectY0 < rw.rectY1 ? rw.rectY0 : rw.rectY1, y1 = rw.rectY0 < rw.rectY1 ? rw.rectY1 : rw.rectY0;
    // In order around the rectangle, so that each ray and the next one span an edge. Any other
    // order would build planes across the diagonal.
    const int corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    float origin[3], rays[4][3], middle[3] = {0, 0, 0};
    for (int i = 0; i < 4; i++) {
        renderwnd_ScreenToRay(corners[i][0], corners[i][1], origin, rays[i]);
        // The sum of the four corner rays points through the inside of the rectangle and serves to
        // tell inside from outside.
        for (int k = 0; k < 3; k++) middle[k] += rays[i][k];
    }
    for (int i = 0; i < 4; i++) {
        const float* a = rays[i];
        const float* b = rays[(i + 1) % 4];
        // The cross product of two neighbouring rays is at right angles to both and so to the
        // plane they span. Which way it points depends on the view, hence the test that follows.
        float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // Outward: the rectangle's middle direction lies on the negative side.
        if (n[0] * middle[0] + n[1] * middle[1] + n[2] * middle[2] > 0.0f)
            for (float& v : n) v = -v;
        rw.rectPlanes[i][0] = n[0];
        rw.rectPlanes[i][1] = n[1];
        rw.rectPlanes[i][2] = n[2];
        // Puts the camera's point on the plane: the equation gives 0 there.
        rw.rectPlanes[i][3] = -(n[0] * origin[0] + n[1] * origin[1] + n[2] * origin[2]);
    }
}

int renderwnd_PointInRectFrustum(const float point[3]) {
    for (const auto& p : rw.rectPlanes)
        if (p[0] * point[0] + p[1] * point[1] + p[2] * point[2] + p[3] > 0.0f) return 0;
    return 1;
}

/*
==============
Select All, None and Invert
==============
*/
void renderwnd_SelectAll(void) {
    if (ToolMode() == TOOL_HEIGHTMAP) {
        // The call after this one toggles, so the old selection must go first, or the vertices in
        // it would end up unselected.
        hgt_ClearVertices();
        hgt_ToggleVerticesInRect(0, 0, terr_GetWidth(), terr_GetHeight());
        terr_ShowSelectionHeight();
    } else if (ToolMode() == TOOL_OBJECTS) {
        terrobj_SelectAll();
    }
}

void renderwnd_SelectNone(void) {
    if (ToolMode() == TOOL_HEIGHTMAP)
        hgt_ClearVertices();
    else if (ToolMode() == TOOL_OBJECTS)
        terrobj_SelectNone();
}

void renderwnd_InvertSelection(void) {
    if (ToolMode() == TOOL_HEIGHTMAP)
        hgt_InvertVerticesInRect(0, 0, terr_GetWidth(), terr_GetHeight());
    else if (ToolMode() == TOOL_OBJECTS)
        terrobj_InvertSelection();
}

/*
==============
Build Detail Map
==============
*/
int renderwnd_BuildDetailMap(const char* baseName) {
    // Draws the map tile by tile from straight above into an offscreen target, writes each tile as
    // a picture and joins them. Camera, grid flag, render target and viewport are saved first and
    // put back at the end, also when a target can't be made. Returns 0 with nothing changed but
    // the count when there is no device, no map or no name.
    rw.detailTiles = 0;
    IDirect3DDevice8* device = rw.deviceCreated ? d3d_GetData()->device : nullptr;
    if (!device || !terrain_IsAllocated() || !baseName || !*baseName) return 0;
    // Mouse look is used for its side effects: brush marks, vertex marker and placement footprint
    // are not drawn during it.
    renderwnd_BeginMouseLook();
    float position[4];
    uint32_t yaw = rw.yaw, pitch = rw.pitch, roll = rw.roll;
    memcpy(position, rw.position, sizeof position);
    uint32_t gridlines = rw.flags & 0x01;
    // Grid lines would show in the finished picture.
    rw.flags &= ~0x01u;

    // Every tile is drawn into a target of its own size, whatever the window's.
    const int side = RENDERWND_DETAIL_TILE;
    IDirect3DSurface8 *target = nullptr, *depth = nullptr;
    // When the first surface fails the second is not asked for and stays null, which the releases
    // at the end test for.
    int ok = device->CreateRenderTarget(side, side, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 1, &target) == D3D_OK &&
             device->CreateDepthStencilSurface(side, side, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth) == D3D_OK;
    if (!ok) REPORT_CAPTION(ERROR_LEVEL_WARNING, "renderwnd", "No %d x %d target for the detail map", side, side);
    IDirect3DSurface8* oldTarget = d3d_GetRenderTarget();
    IDirect3DSurface8* oldDepth = d3d_GetDepthStencilSurface();
    D3DVIEWPORT8 oldViewport{}, tileViewport = {0, 0, (uint32_t)side, (uint32_t)side, 0.0f, 1.0f};
    d3d_GetViewport(&oldViewport);
    int width = terr_GetWidth(), height = terr_GetHeight();
    // One more than the whole division, so a rest is covered: 100 cells at 32 a tile give 3 + 1 =
    // 4 columns.
    int columns = width / RENDERWND_DETAIL_CELLS + 1, rows = height / RENDERWND_DETAIL_CELLS + 1;
    int reported = 0;
    for (int j = 0; ok && j < rows; j++)
        for (int i = 0; i < columns; i++) {
            int tx = RENDERWND_DETAIL_CELLS * i, ty = RENDERWND_DETAIL_CELLS * j;
            char text[64];
            snprintf(text, sizeof text, "tile %d of %d", j * columns + i + 1, columns * rows);
            statusbar_SetText(STATUSBAR_PANE_STATUS, text);
            // Half a tile, 16 cells, brings the camera over the tile's middle. Rows count down
            // from the map's far edge: with a height of 128 the first row is centred at y = 2 x
            // (128 - 16) = 224.
            float camera[4] = {2.0f * (float)(tx + 16), 2.0f * (float)(height - (ty + 16)), kDetailHeight, 0.0f};
            memcpy(rw.position, camera, sizeof camera);
            // Straight down with +y toward the top of the picture, so that neighbouring tiles meet
            // edge to edge.
            rw.yaw = rw.pitch = RENDERWND_QUARTER_TURN;
            rw.roll = 0;
            if (!d3d_SetRenderTarget(target, depth)) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "renderwnd", "The device refused the detail map's target");
                ok = 0;
                // Leaves the inner loop only; the outer one stops because ok is now 0.
                break;
            }
            d3d_SetViewport(&tileViewport);
            // Set before the camera step, whose projection takes its size from ViewSize.
            rw.detailSize = side;
            // Needed for each tile, since it finds the objects and chunks in view from this tile's
            // camera.
            renderwnd_UpdateCameraAndPick(1);
            renderwnd_Draw(1);
            rw.detailTiles++;
            char name[120];
            // Column first, then row: base name map, column 2 and row 1 give map_2_1.
            snprintf(name, sizeof name, "%s_%d_%d", baseName, i, j);
            // A tile that can't be written does not stop the others, and only the first such
            // failure is reported.
            if (!d3d_ScreenShotSurface(target, side, side, name) && !reported) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "renderwnd", "The detail map's tile %s could not be written", name);
                reported = 1;
            }
        }
    // Back to the window's size before the view is rebuilt below, or the camera would keep the
    // square projection of a tile.
    rw.detailSize = 0;
    if (oldTarget) d3d_SetRenderTarget(oldTarget, oldDepth);
    d3d_SetViewport(&oldViewport);
    // The two getters handed out references that are ours to give back, after the old target has
    // been set again.
    if (oldTarget) oldTarget->Release();
    if (oldDepth) oldDepth->Release();
    if (target) target->Release();
    if (depth) depth->Release();
    // Joined only when every target was accepted; the result is also what the function returns.
    int joined = ok && d3d_CombineScreenShots(baseName, columns, rows, side * columns, side * rows);
    statusbar_SetText(STATUSBAR_PANE_STATUS, "");

    // Put back with an OR, so the grid returns only if it was on.
    rw.flags |= gridlines;
    memcpy(rw.position, position, sizeof position);
    rw.yaw = yaw;
    rw.pitch = pitch;
    rw.roll = roll;
    BuildView(0);
    renderwnd_EndMouseLook();
    return joined;
}

int renderwnd_GetDetailTiles(void) { return rw.detailTiles; }
