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

The player turns the hero about its upright axis by dragging across any
preview control with the left button: the control takes the mouse capture
on the press, every pixel the pointer moves sideways turns the hero by a
256th of a turn, and the release (or a lost capture) ends the drag. The
turn belongs to the hero shown: a new hero starts facing the camera again.
Only the drawing sees it; the preview record's own facing is untouched.
*/
#include "game/frontend/preview.h"
#include "game/frontend/frontend.h"

#include <cmath>
#include <cstring>

#include "game/sim/dcbspreview.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlayout.h"
#include "platform/granny/granny.h"
#include "shared/core/error.h"
#include "shared/data/grnbridge.h"
#include "shared/data/grnfile.h"
#include "shared/data/objdef.h"
#include "shared/render/camera.h"
#include "shared/render/d3dstate.h"
#include "shared/render/light.h"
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
    Light sun, ambient;  // the scene's lights (the records are ours; the scene holds references)
    uint32_t turn;       // binary angle about the upright axis, as the player turned the hero
    RWin* dragging;      // the control a turn drag runs in, or null
    int dragX;           // the pointer's last x inside that control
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
constexpr float kFrameRoom = 1.15f;
constexpr float kSideSine = 0.2588f, kSideCosine = 0.9659f;  // 15 degrees round
constexpr float kRise = 0.08f;
// From above, the upper left and behind the camera, as the model view lights its models.
constexpr float kSunDirection[4] = {0.6f, 0.5f, -0.62f, 0.0f};
constexpr float kAmbientLevel = 0.45f;
constexpr uint32_t kTurnPerPixel = 0x1000000u;  // a 256th of a turn

bool HasHero(void) { return pv.hero.def && dcbs_GetVisual(&pv.hero)->model.data; }

const granny_file_info* HeroFileInfo(void) {
    const ModelData* data = dcbs_GetVisual(&pv.hero)->model.data;
    if (!data || !data->level || data->levelCount < 1 || !data->level[0].file) return nullptr;
    return grnfile_GetFileInfo(data->level[0].file);
}

uint32_t BinaryAngle(float radians) {
    return (uint32_t)(int64_t)std::llround((double)radians / (2.0 * 3.14159265358979) * 4294967296.0);
}

// Turns a camera standing at p to look at the point (0, 0, targetZ) on the
// hero's upright axis, where the hero stands; the planes reach past the hero
// on both sides (a new camera's far plane of 100 would cut it away).
void AimAtHero(Camera* camera, const float p[3], float targetZ, float reach) {
    float dz = p[2] - targetZ, ground = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    camera_SetRotationZ(camera, BinaryAngle(std::atan2(-p[1], -p[0])));
    camera_SetRotationY(camera, BinaryAngle(std::atan2(dz, ground)));
    camera_SetRotationX(camera, 0);
    float distance = std::sqrt(ground * ground + dz * dz);
    float nearPlane = distance - 2.0f * reach;
    camera_SetNearPlane(camera, nearPlane > 1.0f ? nearPlane : 1.0f);
    camera_SetFarPlane(camera, distance + 2.0f * reach > 100.0f ? distance + 2.0f * reach : 100.0f);
}

// Replaces the scene's cameras with one made camera as the active "kestcam".
void UseCamera(Scene* scene, Camera* camera) {
    if (Camera* old = Scene_GetActiveCamera(scene)) {
        Scene_RemoveCamera(scene, old);
        camera_Release(old);
    }
    Scene_AddCamera(scene, camera);
    Scene_ActivateCamera(scene, kCameraKey);
}

}  // namespace

int frontend_FrameHeroCamera(Scene* scene, const ModelData* data) {
    const ModelDataLevel* level = data && data->level && data->levelCount > 0 ? data->level : nullptr;
    if (!scene || !level) return 0;
    float low = level->heightRange[0], high = level->heightRange[1];
    float reach = level->radius > 1.0f ? level->radius : 1.0f;
    if (!(high > low)) low = 0.0f, high = reach;
    Camera* camera = camera_Create(kCameraName, kCameraKey, nullptr);
    if (!camera) return 0;
    // The whole hero, head to foot, with a little room: the control is
    // taller than wide, and the vertical field of view is the camera's.
    float half = 0.5f * (high - low) * kFrameRoom;
    float distance = half / std::tan(camera_GetFieldOfView(camera) * 3.14159265f / 360.0f);
    if (distance < 2.0f * reach) distance = 2.0f * reach;
    float middle = 0.5f * (low + high);
    // From the hero's front (the side the model view shows), a little to
    // its right and above, so that its sides shade apart.
    const float p[3] = {distance * kSideSine, -distance * kSideCosine, middle + distance * kRise};
    camera_SetPosition(camera, p[0], p[1], p[2], 1.0f);
    AimAtHero(camera, p, middle, reach);
    UseCamera(scene, camera);
    camera_Release(camera);
    return 1;
}

int frontend_InitPreview(void) {
    memset(&pv.hero, 0, sizeof pv.hero);
    memset(&pv.extra, 0, sizeof pv.extra);
    pv.hero.extra = &pv.extra;
    if (!pv.scene) {
        pv.scene = Scene_Create(kSceneName);
        // The materials take their light from the current scene: without
        // lights of its own the hero would be drawn black.
        if (pv.scene && light_Init(LIGHT_DIRECTIONAL, &pv.sun) && light_Init(LIGHT_AMBIENT, &pv.ambient)) {
            memcpy(pv.sun.direction, kSunDirection, sizeof kSunDirection);
            for (int i = 0; i < 3; i++) pv.ambient.ambient[i] = kAmbientLevel;
            Scene_AddLight(pv.scene, &pv.sun);
            Scene_AddLight(pv.scene, &pv.ambient);
        }
    }
    return pv.scene != nullptr;
}

void frontend_ShutdownPreview(void) {
    pv.turn = 0;
    pv.dragging = nullptr;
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
    // The object's placement, or when it has none the place of its camera
    // bone, as a file's cameras are read elsewhere.
    const float* placed = object->InitialPlacement.Position;
    float p[3] = {placed[0], placed[1], placed[2]};
    const granny_skeleton* skeleton = object->Skeleton;
    if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && skeleton && skeleton->Bones && skeleton->BoneCount > 0)
        for (int i = 0; i < 3; i++) p[i] = skeleton->Bones[0].LocalTransform.Position[i];
    camera_SetPosition(camera, p[0], p[1], p[2], 1.0f);
    // It looks level at the hero's upright axis, from as far as it stands.
    float distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    AimAtHero(camera, p, p[2], distance);
    UseCamera(scene, camera);
    camera_Release(camera);
    return 1;
}

void frontend_SetPreviewModel(int heroID) {
    if (heroID == 0 || !objdef_GetObjDefByID(heroID)) return;
    if (HasHero() && pv.hero.def->id == heroID) return;
    dcbs_ResetPreviewDCB(&pv.hero);
    memset(&pv.hero, 0, sizeof pv.hero);
    memset(&pv.extra, 0, sizeof pv.extra);
    pv.turn = 0;
    pv.hero.id = 1;
    pv.hero.extra = &pv.extra;
    if (!dcbs_SetupPreviewDCB(&pv.hero, heroID, 0.0f, 0.0f, 0, kHeroLevel)) return;
    if (frontend_TakePreviewCamera(pv.scene, HeroFileInfo())) return;
    // A model without "camera2" keeps the camera the scene has; but a scene
    // that never had one would leave every control blank, so the first such
    // hero is framed whole. (The model's portrait camera is no help here: it
    // is a close view of the head, and a file may place it at the origin,
    // inside the hero.)
    if (Camera* old = pv.scene ? Scene_GetActiveCamera(pv.scene) : nullptr) {
        camera_Release(old);
        return;
    }
    frontend_FrameHeroCamera(pv.scene, dcbs_GetVisual(&pv.hero)->model.data);
}

int frontend_PreviewBackgroundIndex(int megaFaction) { return megaFaction == 1 || megaFaction == 2 ? megaFaction : 0; }

uint32_t frontend_GetPreviewTurn(void) { return pv.turn; }

void frontend_TurnPreview(int pixels) { pv.turn += (uint32_t)pixels * kTurnPerPixel; }

void frontend_PreviewTurnMatrix(uint32_t turn, float m[16]) {
    double a = (double)turn / 4294967296.0 * 2.0 * 3.14159265358979;
    float c = (float)std::cos(a), s = (float)std::sin(a);
    const float rotation[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(m, rotation, sizeof rotation);
}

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
        if (TmModel* drawn = HasHero() ? dcbs_GetVisual(&pv.hero)->instance : nullptr) {
            // The drawn copy, not the visual's embedded record: that record
            // only names the model data for the simulation and has no
            // materials or pose of its own. The hero stands at the scene's
            // origin, where its camera looks. Skinning reads the bones'
            // world pose: without it every vertex falls onto one point.
            float world[16];
            frontend_PreviewTurnMatrix(pv.turn, world);
            tmmodel_SetWorldMatrix(drawn, world);
            modelmgr_ComputeWorldPose(drawn);
            // The skinned vertices are in world space; the interface drawn
            // before may have left another world transform on the device.
            D3DMATRIX identity = {};
            identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
            d3d_SetWorldTransform(&identity);
            d3d_SetViewerPosition(view.position[0], view.position[1], view.position[2], 1.0f);
            modelmgr_DrawInstance(drawn, nullptr);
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

// Whether the control and every window above it are shown.
bool ShownOnScreen(const RWin* window) {
    for (const RWin* w = window; w && w->parent; w = w->parent)
        if (!(w->flags & RWF_VISIBLE)) return false;
    return true;
}

// A drag ends where it ran; the capture goes back only when the control holds it.
void EndTurnDrag(RWin* window) {
    if (pv.dragging != window) return;
    pv.dragging = nullptr;
    if (rwin_GetCapture() == window) rwin_ReleaseCapture();
}

}  // namespace

int64_t frontend_ModelPreviewProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_DRAW: DrawPreview(window); break;
    case RWM_LBUTTONDOWN:
        if (pv.hero.def) {
            rwin_SetCapture(window);
            pv.dragging = window;
            pv.dragX = rwin_PointX(b);
        }
        break;
    case RWM_MOUSEMOVE:
        // A screen hidden under the drag (its children are not told) ends it.
        if (pv.dragging == window && !ShownOnScreen(window)) {
            EndTurnDrag(window);
        } else if (pv.dragging == window && rwin_GetCapture() == window) {
            frontend_TurnPreview(rwin_PointX(b) - pv.dragX);
            pv.dragX = rwin_PointX(b);
        }
        break;
    case RWM_LBUTTONUP: EndTurnDrag(window); break;
    case RWM_CAPTURELOST:
        if (pv.dragging == window) pv.dragging = nullptr;
        break;
    case RWM_SHOW:
        if (a == RWIN_HIDE) EndTurnDrag(window);
        break;
    case RWM_DESTROY: EndTurnDrag(window); break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
