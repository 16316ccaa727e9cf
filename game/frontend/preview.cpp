/*
preview.cpp

The hero preview (see preview.h).

The hero is a preview record of the simulation's object module: bound to a
definition and advanced by the front end's tick, never in the registry. It
is drawn into a 256 x 256 render target through the preview scene's active
camera, over the faction picture, and the target is copied into each
control as one quad masked by "character_mask.tga".

The model file's camera object is taken as a still camera at the object's
initial placement; the camera keeps the scene's field of view and planes.
*/
#include "game/frontend/preview.h"
#include "game/frontend/frontend.h"

#include <cstring>

#include "game/sim/dcbspreview.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlayout.h"
#include "platform/granny/granny.h"
#include "shared/core/error.h"
#include "shared/data/objdef.h"
#include "shared/render/camera.h"
#include "shared/render/d3dstate.h"
#include "shared/render/grnbridge.h"
#include "shared/render/grnfile.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

namespace {

struct PreviewData {
    DCB hero;
    DCBExtra extra;
    Scene* scene;
    ViewportSlot* target;
};
PreviewData pv;

constexpr const char* kSceneName = "KestScene";
constexpr const char* kCameraObject = "camera2";
constexpr const char* kCameraName = "kestcam";
constexpr uintptr_t kCameraKey = 0x4b657374;  // the key the preview's cameras are added with
constexpr int kTargetSize = 256;
constexpr int kHeroLevel = 11;
constexpr int kStagingPortraitID = 127;
constexpr int kBlendSource = 5, kBlendDest = 6;

bool HasHero(void) { return pv.hero.def && pv.hero.visual.model.data; }

const granny_file_info* HeroFileInfo(void) {
    const ModelData* data = pv.hero.visual.model.data;
    if (!data || !data->level || data->levelCount < 1 || !data->level[0].file) return nullptr;
    return grnfile_GetFileInfo(data->level[0].file);
}

// The scene's camera as a copy of a model's portrait camera; 0 when it has none.
int TakePortraitCamera(Scene* scene, const ModelData* data) {
    const Camera* portrait = data ? data->camera : nullptr;
    if (!scene || !portrait) return 0;
    Camera* camera = camera_Create(kCameraName, kCameraKey, nullptr);
    if (!camera) return 0;
    const float* p = camera_GetPosition(portrait);
    camera_SetPosition(camera, p[0], p[1], p[2], p[3]);
    camera_SetRotationX(camera, camera_GetRotationX(portrait));
    camera_SetRotationY(camera, camera_GetRotationY(portrait));
    camera_SetRotationZ(camera, camera_GetRotationZ(portrait));
    Scene_AddCamera(scene, camera);
    Scene_ActivateCamera(scene, kCameraKey);
    camera_Release(camera);
    return 1;
}

}  // namespace

int frontend_InitPreview(void) {
    memset(&pv.hero, 0, sizeof pv.hero);
    memset(&pv.extra, 0, sizeof pv.extra);
    pv.hero.extra = &pv.extra;
    if (!pv.scene) pv.scene = Scene_Create(kSceneName);
    return pv.scene != nullptr;
}

void frontend_ShutdownPreview(void) {
    dcbs_ResetPreviewDCB(&pv.hero);
    memset(&pv.hero, 0, sizeof pv.hero);
    pv.hero.extra = &pv.extra;
    if (pv.target) vportrend_Free(pv.target);
    pv.target = nullptr;
    if (pv.scene) Scene_Release(pv.scene);
    pv.scene = nullptr;
}

DCB* frontend_GetPreviewDCB(void) {
    if (!pv.hero.extra) pv.hero.extra = &pv.extra;
    return &pv.hero;
}
const DCB* frontend_GetPreviewHero(void) { return pv.hero.def ? &pv.hero : nullptr; }
Scene* frontend_GetPreviewScene(void) { return pv.scene; }

int frontend_TakePreviewCamera(Scene* scene, const granny_file_info* info) {
    if (!scene || !info) return 0;
    const granny_model* object = grnbridge_FindFileObject(info, kCameraObject);
    if (!object) return 0;
    Camera* camera = camera_Create(kCameraName, kCameraKey, nullptr);
    if (!camera) return 0;
    if (Camera* old = Scene_GetActiveCamera(scene)) {
        Scene_RemoveCamera(scene, old);
        camera_Release(old);
    }
    const float* p = object->InitialPlacement.Position;
    camera_SetPosition(camera, p[0], p[1], p[2], 1.0f);
    Scene_AddCamera(scene, camera);
    Scene_ActivateCamera(scene, kCameraKey);
    camera_Release(camera);
    return 1;
}

void frontend_SetPreviewModel(int heroID) {
    if (heroID == 0 || !objdef_GetObjDefByID(heroID)) return;
    if (HasHero() && pv.hero.def->id == heroID) return;
    dcbs_ResetPreviewDCB(&pv.hero);
    memset(&pv.hero, 0, sizeof pv.hero);
    memset(&pv.extra, 0, sizeof pv.extra);
    pv.hero.id = 1;
    pv.hero.extra = &pv.extra;
    if (!dcbs_SetupPreviewDCB(&pv.hero, heroID, 0.0f, 0.0f, 0, kHeroLevel)) return;
    if (frontend_TakePreviewCamera(pv.scene, HeroFileInfo())) return;
    // A model without "camera2" keeps the camera the scene has; but a scene
    // that never had one would leave every control blank, so the first such
    // hero is looked at through its model's portrait camera.
    if (Camera* old = pv.scene ? Scene_GetActiveCamera(pv.scene) : nullptr) {
        camera_Release(old);
        return;
    }
    TakePortraitCamera(pv.scene, pv.hero.visual.model.data);
}

int frontend_PreviewBackgroundIndex(int megaFaction) { return megaFaction == 1 || megaFaction == 2 ? megaFaction : 0; }

namespace {

void DrawPreview(RWin* window) {
    if (!pv.scene) return;
    int x = 0, y = 0;
    rwin_WindowToScreen(window, &x, &y);
    Scene_Push(pv.scene);
    Camera* camera = Scene_GetActiveCamera(pv.scene);
    if (!camera) {
        Scene_Pop();
        return;
    }
    View view;
    view_InitFromCamera(&view, x + 5, y + 5, window->width, window->height, camera);
    if (!pv.target) {
        // No other part of the program makes render targets yet: the
        // viewport list starts with the first preview drawn, once.
        static bool viewportsStarted = false;
        if (!viewportsStarted) viewportsStarted = vportrend_Init() != 0;
        pv.target = vportrend_Create(kTargetSize, kTargetSize, 0);
    }
    const FrontEndData* fe = frontend_GetData();
    if (pv.target && vportrend_Begin(pv.target, &view)) {
        int index = frontend_PreviewBackgroundIndex(pv.hero.def ? pv.hero.def->mega_faction : 0);
        // The staging room's larger portrait stretches the background past the control.
        float w = (float)kTargetSize, h = (float)kTargetSize;
        if (window->globalId == kStagingPortraitID) {
            w = (float)(int)((float)window->width * 1.7f);
            h = (float)(int)((float)window->height * 1.25f);
        }
        if (const TmTexture* bg = fe->characterBackgrounds[index])
            primitive_DrawQuad2D(0, 0, w, h, 0, 0, 1, 1, bg, nullptr, 0xFFFFFFFFu, 0);
        if (HasHero()) {
            // The hero stands at the scene's origin, where its camera looks.
            // Skinning reads the bones' world pose: without it every vertex
            // falls onto one point and the hero never shows.
            const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            tmmodel_SetWorldMatrix(&pv.hero.visual.model, world);
            modelmgr_ComputeWorldPose(&pv.hero.visual.model);
            // The skinned vertices are in world space; the interface drawn
            // before may have left another world transform on the device.
            D3DMATRIX identity = {};
            identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
            d3d_SetWorldTransform(&identity);
            d3d_SetViewerPosition(view.position[0], view.position[1], view.position[2], 1.0f);
            modelmgr_DrawInstance(&pv.hero.visual.model, nullptr);
        }
        primitive_Flush();
        vportrend_End(pv.target);
        IDirect3DTexture8* mask = fe->characterMask ? fe->characterMask->texture : nullptr;
        if (IDirect3DTexture8* picture = vportrend_GetTexture(pv.target))
            primitive_DrawD3DTextureQuad2D((float)x, (float)y, (float)window->width, (float)window->height, 0, 0, 1, 1,
                                           picture, mask, 0xFFFFFFFFu, kBlendSource, kBlendDest);
    }
    camera_Release(camera);
    Scene_Pop();
}

}  // namespace

int64_t frontend_ModelPreviewProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) DrawPreview(window);
    return rwin_DefWindowProc(window, message, a, b);
}
