// The 3D view in its least form (see renderwnd.h). Its camera, picking and
// drawing of the map replace this module in place.
//
// The view's device is the device layer's one device, made windowed on the
// view with the editor's arguments (full-screen flag 0, adapter, device and
// mode 0), and with it the renderer the view draws through: textures,
// materials, the primitive batcher, model data and instances. A failed
// bring-up does not stop the editor: its windows open and every frame is
// skipped.
//
// The document's rebuild of the ground reaches the chunks through the
// terrain's rebuild hook, which the view sets while its renderer runs (and
// only when the data holds the ground's materials); a document made before
// the device gets its chunks at the first frame. A frame draws the ground
// from a camera south of the map's middle looking down at it, and the model
// of ORU_DEV_EDITOR_MODEL standing at the middle (the placed objects' stand-in).
#include "editor/renderwnd.h"

#include <cstdlib>

#include "editor/terr.h"
#include "platform/win32/winview.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/render/d3d.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/animcontrol.h"
#include "shared/world/clouds.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/splat.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/terrainedit.h"
#include "shared/world/tmmodel.h"
#include "shared/world/water.h"

namespace {

constexpr float kFieldOfView = 45.0f;           // degrees, vertical
constexpr uint32_t kFacingNorth = 0x40000000u;  // a quarter turn: the camera faces +y
constexpr uint32_t kLookingDown = 0x15555555u;  // 30 degrees below level
constexpr float kBackOff = 1.3f;                // the camera's distance in map sides
constexpr uint32_t kAmbient = 0xFFDFDFDFu;

struct RenderWndData {
    HWND view;
    int deviceCreated;
    uint32_t displayFlags;
    int framesDrawn;
    int groundTried;
    int builtWidth, builtHeight;  // the map size the ground's drawing was last built for
    int modelAsked;
    TmModel* model;
    View camera;
};
RenderWndData rw;

bool renderwnd_ShadersOf(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion) {
    *vertexShaderVersion = d3d_GetData()->vertexShaderVersion;
    *pixelShaderVersion = d3d_GetData()->pixelShaderVersion;
    return true;
}

void renderwnd_RebuildGround(void);

// What the view draws with, once the device exists; each part that cannot
// start leaves its drawing out.
void renderwnd_StartRenderer(void) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    texturemgr_Init(nullptr);
    materiallist_Init(device);
    primitive_Init(nullptr);
    clouds_Init();
    tmmodel_SetShaderQuery(renderwnd_ShadersOf);
    modelmaterials_Install();
    if (modelmgr_Init(device)) modeldata_ReadTables();
    if (file_Exists(TERRAIN_MATERIALS)) terrain_SetRebuildHook(renderwnd_RebuildGround);
}

void renderwnd_StopRenderer(void) {
    if (rw.model) tmmodel_Release(rw.model);
    rw.model = nullptr;
    // The chunks hold the renderer's buffers and textures; the maps they are
    // made from stay the document's.
    terrain_SetRebuildHook(nullptr);
    water_FreeAllChunkMeshes();
    terrain_FreeDrawing();
    rw.builtWidth = rw.builtHeight = 0;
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
    if (terrain_GetChunkCount() > 0 && size->width == rw.builtWidth && size->height == rw.builtHeight) {
        terrain_RebuildChunks();
        return;
    }
    terrain_FreeDrawing();
    terrain_Build();
    terrain_BuildBaseMapTexture();
    rw.builtWidth = size->width;
    rw.builtHeight = size->height;
}

// The ground of a document made before the device, once, when the data holds
// the ground's materials (a data folder without them draws no ground rather
// than report each missing part).
void renderwnd_EnsureGround(void) {
    if (rw.groundTried) return;
    rw.groundTried = 1;
    if (terrain_IsAllocated() && terrain_GetChunkCount() == 0 && file_Exists(TERRAIN_MATERIALS))
        renderwnd_RebuildGround();
}

void renderwnd_EnsureModel(void) {
    if (rw.modelAsked) return;
    rw.modelAsked = 1;
    const char* id = envswitch_Get("ORU_DEV_EDITOR_MODEL", nullptr);
    if (id && *id) rw.model = modelmgr_CreateInstance("editorview", atoi(id), 0);
}

// South of the map's middle, looking north and down at it.
void renderwnd_PlaceCamera(void) {
    RECT client;
    GetClientRect(rw.view, &client);
    int width = client.right > 0 ? (int)client.right : 1, height = client.bottom > 0 ? (int)client.bottom : 1;
    const TerrainSize* size = terrain_GetSize();
    float side = 2.0f * (float)(size->width > size->height ? size->width : size->height);
    float middle[3] = {(float)size->width, (float)size->height, TERRAIN_FLAT_HEIGHT * 0.1f};
    float back = kBackOff * side;
    // 30 degrees down: the eye stands back (cos) and up (sin) along the line of sight.
    float eye[3] = {middle[0], middle[1] - back * 0.8660254f, middle[2] + back * 0.5f};
    view_SetPerspective(&rw.camera, 0, 0, width, height, kFieldOfView, 1.0f, 4.0f * side + 100.0f);
    view_SetViewFromAngles(&rw.camera, eye, kFacingNorth, kLookingDown, 0);
    d3d_SetViewTransform(&rw.camera.d3dView);
    d3d_SetProjectionTransform(&rw.camera.projection);
    d3d_SetWorldTransform(nullptr);
}

// A dim ambient and a light from the south-west above, so that ground and
// model show their shapes (the map's own lights come with the document).
void renderwnd_Light(void) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    d3d_SetRenderState(D3DRS_AMBIENT, kAmbient);
    D3DLIGHT8 sun = {};
    sun.Type = (D3DLIGHTTYPE)D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Direction = {0.5f, 0.5f, -0.7f};
    device->SetLight(0, &sun);
    device->LightEnable(0, 1);
}

// The model at the map's middle, scaled to a quarter of the map's side.
void renderwnd_DrawModel(void) {
    if (!rw.model || !rw.model->data || !rw.model->data->level || !(rw.displayFlags & 0x08)) return;
    const TerrainSize* size = terrain_GetSize();
    const float* box = rw.model->data->level->box;
    float extent = 0.0f;
    for (int k = 0; k < 3; k++)
        if (box[k + 3] - box[k] > extent) extent = box[k + 3] - box[k];
    float side = 2.0f * (float)(size->width > size->height ? size->width : size->height);
    float scale = extent > 0.0f ? 0.25f * side / extent : 1.0f;
    float world[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
    world[3] = (float)size->width;
    world[7] = (float)size->height;
    world[11] = TERRAIN_FLAT_HEIGHT * 0.1f;
    tmmodel_SetWorldMatrix(rw.model, world);
    modelmgr_ComputeWorldPose(rw.model);
    modelmgr_DrawInstance(rw.model, nullptr);
    primitive_Flush();
}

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
    renderwnd_StartRenderer();
    rw.deviceCreated = 1;
    return 1;
}

void renderwnd_DestroyDevice(void) {
    if (!rw.deviceCreated) return;
    renderwnd_StopRenderer();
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
    if (!rw.deviceCreated) return;
    renderwnd_EnsureGround();
    renderwnd_EnsureModel();
    if (!d3d_BeginFrame()) return;
    if (terrain_IsAllocated()) {
        renderwnd_PlaceCamera();
        renderwnd_Light();
        terrain_Render();
        terrain_PostRender();
        renderwnd_DrawModel();
    }
    primitive_Flush();
    d3d_EndFrame();
    rw.framesDrawn++;
}

const View* renderwnd_GetView(void) { return &rw.camera; }

void renderwnd_CenterView(void) {}

uint32_t renderwnd_GetDisplayFlags(void) { return rw.displayFlags; }
void renderwnd_ToggleDisplayFlag(uint32_t flag) { rw.displayFlags ^= flag; }
int renderwnd_FramesDrawn(void) { return rw.framesDrawn; }

void renderwnd_BeginMouseLook(void) { rw.displayFlags |= RENDERWND_FLAG_MOUSE_LOOK; }
void renderwnd_EndMouseLook(void) { rw.displayFlags &= ~RENDERWND_FLAG_MOUSE_LOOK; }
int renderwnd_MouseLookActive(void) { return (rw.displayFlags & RENDERWND_FLAG_MOUSE_LOOK) != 0; }
