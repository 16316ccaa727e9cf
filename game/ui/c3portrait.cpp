/*
c3portrait.cpp

The portrait window's pages (see c3portrait.h).

The portrait camera is the model's "Camera1" (or the default one the model
loader made for a model without it), copied into the interface's own
portrait scene each time the shown model changes, so the model data's
camera is never changed. The render target is made on the first portrait
drawn and kept until the panel goes: the viewport list has only ten slots.

The model is drawn where the object pass placed it, and the camera, which
stands in the model's own frame, is carried into the world by the model's
world matrix (its position, facing, height offset and scale): an object is
framed the same wherever it stands, whichever way it faces, however high
it hovers and whatever its size. Moving the camera rather than the model
also suits a building, whose vertices are baked into the world once. The scene has its own light: the materials
take theirs from the current scene and would draw the model black without.
*/
#include "game/ui/c3portrait.h"

#include <cmath>
#include <cstring>

#include "game/sim/dcbs.h"
#include "game/ui/c3.h"
#include "game/ui/c3input.h"
#include "game/ui/c3panel.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinutil.h"
#include "game/ui/tarnlobby.h"
#include "shared/render/camera.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/tmmodel.h"

namespace {

constexpr const char* kSceneName = "PortraitScene";
constexpr uintptr_t kCameraKey = 0x506f7274;  // the key the portrait's camera is added with
constexpr float kNearPlane = 0.1f, kFarPlane = 100.0f;
constexpr int kBlendSource = 5, kBlendDest = 6;
constexpr uint32_t kHPColour = 0xFFD00000, kManaColour = 0xFF0000FF, kStaminaColour = 0xFFFFFF00;
constexpr float kSunDirection[4] = {-0.96f, 0.0f, -0.8f, 0.0f};
constexpr float kAmbientLevel = 0.45f;

struct PortraitData {
    Scene* scene;
    Light sun, ambient;  // the scene's lights (the records are ours; the scene holds references)
    ViewportSlot* target;
    const ModelData* cameraOf;  // the model whose camera the scene holds
    float placement[4];         // that camera's own position in the model's frame
    uint32_t placementAngleZ;   // and its turn about the model's upright axis
    int draws;
};
PortraitData portrait;

DCB* Shown(void) {
    DCB* d = c3_GetInterfaceState()->mainDCB;
    return dcbs_HasState(d) ? d : nullptr;
}

const TmModel* InstanceOf(const DCB* d) {
    if (!d) return nullptr;
    const TmModel* m = dcbs_GetVisual(d)->instance ? dcbs_GetVisual(d)->instance : &dcbs_GetVisual(d)->model;
    return m && m->data && m->world ? m : nullptr;
}
const ModelData* ModelOf(const DCB* d) {
    const TmModel* m = InstanceOf(d);
    return m ? m->data : nullptr;
}

Scene* PortraitScene(void) {
    if (portrait.scene) return portrait.scene;
    portrait.scene = Scene_Create(kSceneName);
    if (portrait.scene && light_Init(LIGHT_DIRECTIONAL, &portrait.sun) &&
        light_Init(LIGHT_AMBIENT, &portrait.ambient)) {
        memcpy(portrait.sun.direction, kSunDirection, sizeof kSunDirection);
        for (int i = 0; i < 3; i++) portrait.ambient.ambient[i] = kAmbientLevel;
        Scene_AddLight(portrait.scene, &portrait.sun);
        Scene_AddLight(portrait.scene, &portrait.ambient);
    }
    return portrait.scene;
}

// The scene's camera as a copy of the model's portrait camera; 0 when it has none.
int TakeCamera(const ModelData* data) {
    if (portrait.cameraOf == data) {
        // Every call hands out a reference: one asked for is one given back.
        if (Camera* active = Scene_GetActiveCamera(portrait.scene)) {
            camera_Release(active);
            return 1;
        }
    }
    Camera* source = modeldata_GetCamera(data);
    if (!source) return 0;
    Scene_RemoveCameraByKey(portrait.scene, kCameraKey);
    Camera* camera = camera_Create("portraitcam", kCameraKey, nullptr);
    if (camera) {
        const float* p = camera_GetPosition(source);
        memcpy(portrait.placement, p, sizeof portrait.placement);
        portrait.placementAngleZ = camera_GetRotationZ(source);
        camera_SetPosition(camera, p[0], p[1], p[2], p[3]);
        camera_SetRotationX(camera, camera_GetRotationX(source));
        camera_SetRotationY(camera, camera_GetRotationY(source));
        camera_SetRotationZ(camera, camera_GetRotationZ(source));
        camera_SetFieldOfView(camera, camera_GetFieldOfView(source));
        camera_SetNearPlane(camera, kNearPlane);
        camera_SetFarPlane(camera, kFarPlane);
        Scene_AddCamera(portrait.scene, camera);
        Scene_ActivateCamera(portrait.scene, kCameraKey);
        camera_Release(camera);
    }
    camera_Release(source);
    portrait.cameraOf = camera ? data : nullptr;
    return camera != nullptr;
}

void DrawPortrait(RWin* window) {
    DCB* d = Shown();
    if (!d || !c3portrait_Render(d, window->width, window->height)) return;
    int x = 0, y = 0;
    rwin_WindowToScreen(window, &x, &y);
    if (IDirect3DTexture8* picture = c3portrait_GetTexture())
        primitive_DrawD3DTextureQuad2D((float)x, (float)y, (float)window->width, (float)window->height, 0, 0, 1, 1,
                                       picture, nullptr, 0xFFFFFFFFu, kBlendSource, kBlendDest);
}

void Bar(RWin* window, int x, int y, int w, int h, int percent, uint32_t colour) {
    int sx = x, sy = y;
    rwin_WindowToScreen(window, &sx, &sy);
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    primitive_DrawColorQuad2D((float)sx, (float)sy, (float)w, (float)h, 0xFF202020);
    if (percent > 0) primitive_DrawColorQuad2D((float)sx, (float)sy, (float)(w * percent / 100), (float)h, colour);
}

RWin* MakeView(RWin* page, int x, int y, int w, int h) {
    RWinDesc d = rwin_ChildDesc(page, C3PORTRAIT_VIEW, RWF_VISIBLE, x, y, w, h, nullptr);
    d.proc = c3portrait_ViewProc;
    return rwin_CreateSized(RWIN_KIND_WINDOW, &d, true);
}

}  // namespace

int64_t c3portrait_ViewProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_LBUTTONUP:
        if (c3_GetCursorMode() == C3_CURSOR_TARGETING) {
            if (DCB* d = Shown()) c3_SetTargetingTarget(d);
            return 1;
        }
        return rwin_DefWindowProc(window, message, a, b);
    case RWM_DRAW: DrawPortrait(window); return 1;
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}

int64_t c3portrait_UnitPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        MakeView(window, 19, 19, 106, 114);
        c3panel_MakeBuffIcons(window);
        return rwin_DefWindowProc(window, message, a, b);
    }
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DrawWindowBackground(window);
    c3panel_RefreshBuffIcons(window);
    const DCB* d = Shown();
    if (!d) return 1;
    int display = c3_GetInterfaceState()->displayState;
    Bar(window, 19, 136, 106, 3, d->extra->hitPointPercent, kHPColour);
    if (display == 1 || display == 2) Bar(window, 19, 142, 106, 3, d->extra->manaPercent, kManaColour);
    if (display == 1 || display == 2 || display == 4)
        Bar(window, 19, 148, 106, 3, d->extra->staminaPercent, kStaminaColour);
    return 1;
}

int64_t c3portrait_BuildingPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        MakeView(window, 19, 19, 106, 114);
        return rwin_DefWindowProc(window, message, a, b);
    }
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DrawWindowBackground(window);
    if (const DCB* d = Shown()) Bar(window, 19, 136, 106, 4, d->extra->hitPointPercent, kHPColour);
    return 1;
}

void c3portrait_Shutdown(void) {
    if (portrait.target) vportrend_Free(portrait.target);
    portrait.target = nullptr;
    if (portrait.scene) Scene_Release(portrait.scene);
    portrait.scene = nullptr;
    portrait.cameraOf = nullptr;
}

int c3portrait_Render(DCB* object, int width, int height) {
    View view;
    if (!c3portrait_FrameView(object, width, height, &view)) return 0;
    if (!portrait.target) {
        vportrend_Init();
        portrait.target = vportrend_Create(C3PORTRAIT_TARGET_SIZE, C3PORTRAIT_TARGET_SIZE, 0);
        if (!portrait.target) return 0;
    }
    // The materials light the model from the current scene: the portrait's.
    Scene_Push(portrait.scene);
    int drawn = 0;
    if (vportrend_Begin(portrait.target, &view)) {
        drawn = tarnlobby_DrawModelPortrait(object, &view, 0, object->heightOffset, object->scale);
        vportrend_End(portrait.target);
    }
    Scene_Pop();
    portrait.draws += drawn;
    return drawn;
}

IDirect3DTexture8* c3portrait_GetTexture(void) {
    return portrait.target ? vportrend_GetTexture(portrait.target) : nullptr;
}

int c3portrait_FrameView(const DCB* object, int width, int height, View* view) {
    const ModelData* data = ModelOf(object);
    if (!data || !view || width <= 0 || height <= 0) return 0;
    if (!PortraitScene() || !TakeCamera(data)) return 0;
    Camera* camera = Scene_GetActiveCamera(portrait.scene);
    if (!camera) return 0;
    // The world matrix is row-major with the translation in the fourth column.
    const float* w = InstanceOf(object)->world;
    const float* p = portrait.placement;
    float x = w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3];
    float y = w[4] * p[0] + w[5] * p[1] + w[6] * p[2] + w[7];
    float z = w[8] * p[0] + w[9] * p[1] + w[10] * p[2] + w[11];
    camera_SetPosition(camera, x, y, z, p[3]);
    // The model's facing: where its x axis points, turned into camera units.
    double turn = std::atan2((double)w[4], (double)w[0]) / (2.0 * 3.14159265358979323846);
    uint32_t facing = (uint32_t)(int64_t)std::llround(turn * 4294967296.0);
    camera_SetRotationZ(camera, portrait.placementAngleZ + facing);
    // The sun turns with the model as the camera does, so that every facing
    // shows the side the camera sees lit alike.
    double across = std::hypot((double)w[0], (double)w[4]);
    if (across > 0.0) {
        float c = (float)(w[0] / across), s = (float)(w[4] / across);
        portrait.sun.direction[0] = c * kSunDirection[0] - s * kSunDirection[1];
        portrait.sun.direction[1] = s * kSunDirection[0] + c * kSunDirection[1];
    }
    view_InitFromCamera(view, 0, 0, width, height, camera);
    view_SetPerspective(view, 0, 0, width, height, camera_GetFieldOfView(camera), kNearPlane, kFarPlane);
    camera_Release(camera);
    return 1;
}

const Light* c3portrait_GetLight(int kind) {
    if (!portrait.scene) return nullptr;
    if (kind == LIGHT_DIRECTIONAL) return &portrait.sun;
    if (kind == LIGHT_AMBIENT) return &portrait.ambient;
    return nullptr;
}

int c3portrait_GetDrawCount(void) { return portrait.draws; }
int c3portrait_GetTargetSize(int* width, int* height) {
    if (!portrait.target) return 0;
    if (width) *width = portrait.target->width;
    if (height) *height = portrait.target->height;
    return 1;
}
