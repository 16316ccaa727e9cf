/*
c3portrait.cpp

The portrait window's pages (see c3portrait.h).

The portrait camera is the model's "Camera1" (or the default one the model
loader made for a model without it), copied into the interface's own
portrait scene each time the shown model changes, so the model data's
camera is never changed. The render target is made on the first portrait
drawn and kept until the panel goes: the viewport list has only ten slots.
*/
#include "game/ui/c3portrait.h"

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

struct PortraitData {
    Scene* scene;
    ViewportSlot* target;
    const ModelData* cameraOf;  // the model whose camera the scene holds
    int draws;
};
PortraitData portrait;

DCB* Shown(void) {
    DCB* d = c3_GetInterfaceState()->mainDCB;
    return dcbs_HasState(d) ? d : nullptr;
}

const ModelData* ModelOf(const DCB* d) {
    if (!d) return nullptr;
    const TmModel* m = d->visual.instance ? d->visual.instance : &d->visual.model;
    return m ? m->data : nullptr;
}

// The scene's camera as a copy of the model's portrait camera; 0 when it has none.
int TakeCamera(const ModelData* data) {
    if (portrait.cameraOf == data && Scene_GetActiveCamera(portrait.scene)) {
        camera_Release(Scene_GetActiveCamera(portrait.scene));
        return 1;
    }
    Camera* source = modeldata_GetCamera(data);
    if (!source) return 0;
    Scene_RemoveCameraByKey(portrait.scene, kCameraKey);
    Camera* camera = camera_Create("portraitcam", kCameraKey, nullptr);
    if (camera) {
        const float* p = camera_GetPosition(source);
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
    const ModelData* data = ModelOf(d);
    if (!data) return;
    if (!portrait.scene) portrait.scene = Scene_Create(kSceneName);
    if (!portrait.scene || !TakeCamera(data)) return;
    if (!portrait.target) {
        vportrend_Init();
        portrait.target = vportrend_Create(C3PORTRAIT_TARGET_SIZE, C3PORTRAIT_TARGET_SIZE, 0);
        if (!portrait.target) return;
    }
    int x = 0, y = 0;
    rwin_WindowToScreen(window, &x, &y);
    Scene_Push(portrait.scene);
    Camera* camera = Scene_GetActiveCamera(portrait.scene);
    if (camera) {
        View view;
        view_InitFromCamera(&view, 0, 0, window->width, window->height, camera);
        view_SetPerspective(&view, 0, 0, window->width, window->height, camera_GetFieldOfView(camera), kNearPlane,
                            kFarPlane);
        if (vportrend_Begin(portrait.target, &view)) {
            portrait.draws += tarnlobby_DrawModelPortrait(d, &view, 0, d->heightOffset, 1.0f);
            vportrend_End(portrait.target);
            if (IDirect3DTexture8* picture = vportrend_GetTexture(portrait.target))
                primitive_DrawD3DTextureQuad2D((float)x, (float)y, (float)window->width, (float)window->height, 0, 0, 1,
                                               1, picture, nullptr, 0xFFFFFFFFu, kBlendSource, kBlendDest);
        }
        camera_Release(camera);
    }
    Scene_Pop();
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

int c3portrait_GetDrawCount(void) { return portrait.draws; }
int c3portrait_GetTargetSize(int* width, int* height) {
    if (!portrait.target) return 0;
    if (width) *width = portrait.target->width;
    if (height) *height = portrait.target->height;
    return 1;
}
