/*
menuscene.cpp

The animated scene behind the menu (see menuscene.h).

The scene is built while its script is read: every block the reader hands
over becomes models, bound animations, cameras or behaviours at once, and
a block that cannot be built is reported and left out, so a damaged or
partial script still shows what it could. The models, the animations per
model and the particle systems per animation are bounded by fixed tables.

Particle systems named by the scripts are kept with their animation; the
particle definitions they name are not loaded, as the particle layer reads
no definition files yet. Lights named by AddLight blocks are reported and
left out for the same reason on the light side.
*/
#include "game/frontend/menuscene.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/frontend/rain.h"
#include "platform/d3d8/d3d8.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/data/grnbridge.h"
#include "shared/data/grnfile.h"
#include "shared/render/camera.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/view.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

namespace {

constexpr const char* kWarning = "Frontend Warning";
constexpr const char* kAsset = "Frontend Asset";
constexpr const char* kMaterials = "materials\\frontendmaterials.rmt";
constexpr float kBlend = 0.5f;
constexpr float kLoopForever = 65536.0f;
constexpr float kSunDirection[4] = {0.6f, 0.3f, -0.74f, 0.0f};  // from above the cameras' side (-x, -y)
constexpr float kAmbientLevel = 0.45f;
constexpr int kMaxScriptBytes = 1 << 20;

constexpr float kPitchSign = 1.0f;
// The menu scene's camera aim: turned this far (radians) from the scene's
// origin, at this share of the camera's own height above it.
constexpr float kSideTurn = 0.2f;
constexpr float kAimHeight = 0.5f;

// Radians as a binary angle (a full turn is 2^32).
uint32_t BinaryAngle(float radians) {
    double turns = radians / (2.0 * 3.14159265358979323846);
    turns -= std::floor(turns);
    return (uint32_t)(int64_t)(turns * 4294967296.0);
}

struct Building {
    FrontendScene* scene;
};

void AddModel(FrontendScene* scene, const SceneBlock* b) {
    if (!scenescript_HasMinimumModelInfo(b)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kWarning, "Unable to build minimum AddModel info (%s, line %d)",
                       scene->path, b->line);
        return;
    }
    const char* name = b->name[0] ? b->name : b->assetName;
    const char* asset = b->assetName[0] ? b->assetName : b->name;
    if (scene->modelCount >= MENUSCENE_MAX_MODELS) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kAsset, "Failed to add model %s to the frontend scene (more than %d models)",
                       name, MENUSCENE_MAX_MODELS);
        return;
    }
    TmModel* instance = nullptr;
    if (b->dbid != 0) {
        instance = modelmgr_CreateInstance(name, b->dbid, 0);
    } else {
        GrnFile* file = grnfile_Load(b->fileName);
        if (!file)
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning, "Failed to Load file %s for Frontend Model %s", b->fileName,
                           name);
        else
            instance = modelmgr_LoadModelFile(name, asset, file);
        grnfile_Release(file);
    }
    if (!instance) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kAsset, "Failed to add model %s to the frontend scene", name);
        return;
    }
    if (b->useVertexColor) instance->flags |= TMMODEL_KEEP_VERTEX_COLORS;
    if (b->materialName[0]) {
        Material* material = materiallist_LoadMaterial(kMaterials, b->materialName, "Auto");
        if (material) {
            tmmodel_ReplaceMaterials(instance, material, false);
            material_Release(material);
        } else {
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kAsset, "No material %s in %s for %s", b->materialName, kMaterials, name);
        }
    }
    FrontendSceneModel* m = &scene->models[scene->modelCount];
    memset(m, 0, sizeof *m);
    str_SafeCopy(m->name, name, sizeof m->name);
    m->instance = instance;
    m->scale = b->scale;
    m->master = -1;
    m->defaultAnim = -1;
    m->visible = 1;
    m->renderFlags = b->renderFlags;
    m->playing = -1;
    if (b->masterModel[0]) {
        for (int i = 0; i < scene->modelCount; i++) {
            FrontendSceneModel* master = &scene->models[i];
            if (strcasecmp(master->name, b->masterModel) != 0) continue;
            TmModelAttachment attachment = {};
            int parentBone = tmmodel_FindBone(master->instance, b->masterJoint);
            int childBone = tmmodel_FindBone(instance, b->slaveJoint);
            attachment.parentBone = parentBone < 0 ? 0 : parentBone;
            attachment.childBone = childBone < 0 ? 0 : childBone;
            attachment.instance = instance;
            if (tmmodel_AddAttachment(master->instance, &attachment)) m->master = i;
            break;
        }
    }
    scene->modelCount++;
}

void BindAnimation(FrontendScene* scene, const SceneBlock* b) {
    if (!b->model[0]) return;
    if (b->animID == -1) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning,
                       "Animation %s from %s uses a reserved animID of %d.  This animation will not be loaded",
                       b->assetName, b->fileName, -1);
        return;
    }
    FrontendSceneModel* m = frontend_FindSceneModel(scene, b->model);
    Anim* anim = nullptr;
    if (m && b->fileName[0]) {
        // The shared list loads "animations\<name>.gr2" once for every user.
        char name[ANIM_NAME_SIZE];
        const char* base = b->assetName;
        if (!base[0]) {
            base = strrchr(b->fileName, '\\');
            base = base ? base + 1 : b->fileName;
        }
        str_SafeCopy(name, base, sizeof name);
        char* dot = strrchr(name, '.');
        if (dot) *dot = 0;
        anim = animcontrol_GetAnimation(name);
        if (!anim)
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning, "Unable to load animation %s from file %s for %s", name,
                           b->fileName, b->model);
    }
    if (!m || (!anim && b->psystemCount == 0)) {
        if (anim) animres_Release(anim);
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning, "Failed to bind animation to model %s", b->model);
        return;
    }
    FrontendSceneAnim* entry = nullptr;
    for (int i = 0; i < m->animCount; i++)
        if (m->anims[i].id == b->animID) entry = &m->anims[i];
    if (entry) {
        if (entry->anim) animres_Release(entry->anim);
    } else if (m->animCount < MENUSCENE_MAX_ANIMS) {
        entry = &m->anims[m->animCount++];
    } else {
        if (anim) animres_Release(anim);
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning, "Failed to bind animation to model %s (more than %d animations)",
                       b->model, MENUSCENE_MAX_ANIMS);
        return;
    }
    entry->id = b->animID;
    entry->anim = anim;
    entry->psystemCount = b->psystemCount;
    memcpy(entry->psystems, b->psystems, sizeof entry->psystems);
}

// The cameras of a model file are the bones that carry a camera description.
void AddCamera(FrontendScene* scene, const SceneBlock* b) {
    if (!b->fileName[0]) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kWarning, "Unable to build minimum AddCamera info (%s, line %d)",
                       scene->path, b->line);
        return;
    }
    int added = 0;
    GrnFile* file = grnfile_Load(b->fileName);
    granny_file_info* info = file ? grnfile_GetFileInfo(file) : nullptr;
    for (int i = 0; info && i < info->ModelCount; i++) {
        const granny_model* model = info->Models[i];
        if (!model || !model->Skeleton || !grnbridge_HasCamera(model)) continue;
        if (b->assetName[0] && (!model->Name || strcasecmp(model->Name, b->assetName) != 0)) continue;
        const granny_bone& bone = model->Skeleton->Bones[0];
        Camera* camera =
            camera_Create(b->name[0] ? b->name : model->Name, (uintptr_t)scene + (uintptr_t)added + 1, nullptr);
        if (!camera) continue;
        camera_SetPosition(camera, bone.LocalTransform.Position[0], bone.LocalTransform.Position[1],
                           bone.LocalTransform.Position[2], 1.0f);
        // A file's camera is placed by its bone; it looks at the middle of
        // what the scripts stand at the scene's origin, turned aside so that
        // the models stand in the right part of the view, beside the menus.
        float px = bone.LocalTransform.Position[0], py = bone.LocalTransform.Position[1];
        float pz = bone.LocalTransform.Position[2];
        float ground = std::sqrt(px * px + py * py);
        camera_SetRotationZ(camera, BinaryAngle(std::atan2(-py, -px) + kSideTurn));
        camera_SetRotationY(camera, BinaryAngle(kPitchSign * std::atan2(pz * (1.0f - kAimHeight), ground)));
        camera_SetFarPlane(camera, 1500.0f);
        if (Scene_AddCamera(scene->renderScene, camera)) added++;
        camera_Release(camera);
    }
    grnfile_Release(file);
    scene->cameraCount += added;
    if (!added) REPORT_CAPTION(ERROR_LEVEL_ASSET, kAsset, "Failed to add camera %s to the frontend scene", b->name);
}

void AddLight(FrontendScene* scene, const SceneBlock* b) {
    if (!b->fileName[0]) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kWarning, "Unable to build minimum AddvLight info (%s, line %d)",
                       scene->path, b->line);
        return;
    }
    REPORT_CAPTION(ERROR_LEVEL_ASSET, kAsset, "Failed to add light %s to the frontend scene", b->assetName);
}

void SetBehavior(FrontendScene* scene, const SceneBlock* b) {
    if (!b->model[0]) return;
    FrontendSceneModel* m = frontend_FindSceneModel(scene, b->model);
    if (!m) REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning, "Unable to find model %s for behavior settings", b->model);
    if (!m || b->defaultAnim == -1)
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning, "Failed to set behavior on model %s", b->model);
    if (!m) return;
    m->idleCount = b->idleCount;
    memcpy(m->idles, b->idles, sizeof m->idles);
    if (b->defaultAnim != -1) m->defaultAnim = b->defaultAnim;
}

void Build(const SceneBlock* block, void* context) {
    FrontendScene* scene = ((Building*)context)->scene;
    switch (block->kind) {
    case SCENEBLOCK_ADD_MODEL: AddModel(scene, block); break;
    case SCENEBLOCK_BIND_ANIMATION: BindAnimation(scene, block); break;
    case SCENEBLOCK_ADD_CAMERA: AddCamera(scene, block); break;
    case SCENEBLOCK_ADD_LIGHT: AddLight(scene, block); break;
    case SCENEBLOCK_SET_BEHAVIOR: SetBehavior(scene, block); break;
    default: break;
    }
}

}  // namespace

FrontendScene* frontend_LoadSceneFromText(const char* text, int length, const char* path) {
    if (!path) path = "";
    auto* scene = (FrontendScene*)MEM_ALLOC(sizeof(FrontendScene), MEMA_ZERO, "frontendScene");
    if (!scene) return nullptr;
    str_SafeCopy(scene->path, path, sizeof scene->path);
    scene->refs = 1;
    scene->renderScene = Scene_Create(scene->path);
    if (!scene->renderScene) {
        MEM_FREE(scene);
        return nullptr;
    }
    Building building = {scene};
    scenescript_Parse(text, length, scene->path, Build, &building);
    // The models' materials take their light from the scene drawn: with no
    // light of its own (the scripts' lights are not made) every model would
    // be drawn black. A sun from the upper front and a soft ambient.
    if (Scene_GetLightCount(scene->renderScene) == 0 && light_Init(LIGHT_DIRECTIONAL, &scene->sun) &&
        light_Init(LIGHT_AMBIENT, &scene->ambient)) {
        memcpy(scene->sun.direction, kSunDirection, sizeof kSunDirection);
        for (int i = 0; i < 3; i++) scene->ambient.ambient[i] = kAmbientLevel;
        Scene_AddLight(scene->renderScene, &scene->sun);
        Scene_AddLight(scene->renderScene, &scene->ambient);
    }
    return scene;
}

FrontendScene* frontend_LoadScene(const char* path) {
    if (!path || !file_Exists(path)) return nullptr;
    void* text = nullptr;
    int length = file_ReadWholeFile(path, &text, FILE_READ_BINARY, 0);
    if (length <= 0 || !text) {
        if (text) MEM_FREE(text);
        return nullptr;
    }
    FrontendScene* scene = nullptr;
    if (length > kMaxScriptBytes)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kWarning, "Scene script %s is larger than %d bytes", path, kMaxScriptBytes);
    else
        scene = frontend_LoadSceneFromText((const char*)text, length, path);
    MEM_FREE(text);
    return scene;
}

int frontend_AddSceneRef(FrontendScene* scene) { return scene ? ++scene->refs : 0; }

int frontend_ReleaseScene(FrontendScene* scene) {
    if (!scene) return 0;
    if (--scene->refs > 0) return scene->refs;
    for (int i = scene->modelCount - 1; i >= 0; i--) {
        FrontendSceneModel* m = &scene->models[i];
        for (int k = 0; k < m->animCount; k++)
            if (m->anims[k].anim) animres_Release(m->anims[k].anim);
        if (m->master >= 0) tmmodel_RemoveAttachment(scene->models[m->master].instance, m->instance);
        tmmodel_Release(m->instance);
    }
    Scene_Release(scene->renderScene);
    MEM_FREE(scene);
    return 0;
}

FrontendSceneModel* frontend_FindSceneModel(FrontendScene* scene, const char* name) {
    if (!scene || !name) return nullptr;
    for (int i = 0; i < scene->modelCount; i++)
        if (strcasecmp(scene->models[i].name, name) == 0) return &scene->models[i];
    return nullptr;
}

int frontend_ScenePlayAnimation(FrontendSceneModel* model, int32_t id, int loop) {
    if (!model) return 0;
    FrontendSceneAnim* entry = nullptr;
    for (int i = 0; i < model->animCount; i++)
        if (model->anims[i].id == id) entry = &model->anims[i];
    if (!entry || !entry->anim || !entry->anim->animation || !model->instance) return 0;
    AnimTarget target = {model->instance->levels[0].instance, model->instance->control, nullptr, 0, nullptr};
    if (animcontrol_PlayAnimation(entry->anim, &target, 0.0f, kBlend, 0) != 0) return 0;
    model->instance->control = target.control;
    model->playing = id;
    model->startedAt = modelmgr_GetClock();
    model->looping = loop ? 1 : 0;
    model->duration = loop ? kLoopForever : entry->anim->animation->Duration;
    return 1;
}

void frontend_UpdateScene(FrontendScene* scene, uint32_t frame, int (*draw)(void)) {
    if (!scene) return;
    Scene_UpdateAnimation(scene->renderScene, (float)frame * 0.02f);
    float clock = modelmgr_GetClock();
    for (int i = 0; i < scene->modelCount; i++) {
        FrontendSceneModel* m = &scene->models[i];
        if (m->animCount == 0) continue;
        SceneAnimNow now = {m->playing, 0, 0.0f, 0};
        if (m->playing != -1) {
            float elapsed = clock - m->startedAt;
            now.remaining = m->duration - elapsed;
            now.finished = !m->looping && now.remaining <= 0.0f;
        }
        int loop = 0;
        int32_t next = scenescript_NextAnimation(m->defaultAnim, m->idles, m->idleCount, &now, draw, &loop);
        if (next != -1 && !frontend_ScenePlayAnimation(m, next, loop) && now.finished) m->playing = -1;
    }
}

void frontend_SceneViewport(int width, int height, int* x, int* viewWidth) {
    float h = (float)(height > 0 ? height : 1);
    float a = (float)width / h;
    float wide;
    bool centred = true;
    if (a < 2.0f) {
        wide = a < 1.3333333f ? a : 1.3333333f;
    } else if (a < 3.0f) {
        wide = a - 2.5f < 0.1f ? 1.25f : 1.3333333f;
        centred = false;
    } else {
        wide = a - 4.0f < -0.1f ? 1.25f : 1.3333333f;
    }
    *viewWidth = (int)(h * wide + 0.1f);
    *x = centred ? (width - *viewWidth) / 2 : 0;
}

bool frontend_SetupSceneView(FrontendScene* scene, int width, int height) {
    if (!scene) return false;
    Camera* camera = Scene_GetActiveCamera(scene->renderScene);
    if (!camera) return false;
    int x = 0, viewWidth = width;
    frontend_SceneViewport(width, height, &x, &viewWidth);
    View view;
    view_InitFromCamera(&view, x, 0, viewWidth, height, camera);
    D3DVIEWPORT8 viewport = {(DWORD)x, 0, (DWORD)viewWidth, (DWORD)height, 0.0f, 1.0f};
    d3d_SetViewport(&viewport);
    d3d_SetViewerPosition(view.position[0], view.position[1], view.position[2], 1.0f);
    d3d_SetViewTransform(&view.d3dView);
    d3d_SetProjectionTransform(&view.projection);
    camera_Release(camera);
    return true;
}

namespace {

constexpr uint32_t kCullModeState = 22;  // the device's cull-mode render state
constexpr uint32_t kCullCounterClockwise = 3;
constexpr int kLightConstants = 40;  // vertex-shader constants 40-47: the JT scene's emitter lights
constexpr int kLightConstantCount = 8;

// The free-standing visible models, each with its scale; with only set, those
// whose reflection flag is (or is not) as asked.
void DrawModels(FrontendScene* scene, int only, bool reflecting) {
    for (int i = 0; i < scene->modelCount; i++) {
        FrontendSceneModel* m = &scene->models[i];
        if (!m->visible || m->master >= 0 || !m->instance) continue;
        if (only && ((m->renderFlags & SCENEMODEL_REFLECTION) != 0) != reflecting) continue;
        float world[16] = {m->scale, 0, 0, 0, 0, m->scale, 0, 0, 0, 0, m->scale, 0, 0, 0, 0, 1};
        tmmodel_SetWorldMatrix(m->instance, world);
        modelmgr_ComputeWorldPose(m->instance);
        modelmgr_DrawInstance(m->instance, nullptr);
    }
}

D3DMATRIX Identity(float ySign) {
    D3DMATRIX m = {};
    m._11 = 1.0f;
    m._22 = ySign;
    m._33 = 1.0f;
    m._44 = 1.0f;
    return m;
}

}  // namespace

void frontend_DrawScene(FrontendScene* scene, int width, int height, RainCloud* rain, Material* rainMaterial) {
    if (!scene) return;
    D3DVIEWPORT8 saved = {};
    d3d_GetViewport(&saved);
    if (!frontend_SetupSceneView(scene, width, height)) return;
    Scene_Push(scene->renderScene);
    // The skinned vertices are in world space; the interface drawn before
    // may have left another world transform on the device.
    D3DMATRIX identity = Identity(1.0f);
    d3d_SetWorldTransform(&identity);
    DrawModels(scene, 0, false);
    primitive_Flush();
    if (rain && rainMaterial) {
        frontend_DrawRain(rain, rainMaterial);
        primitive_Flush();
    }
    Scene_Pop();
    d3d_SetViewport(&saved);
}

// The JT scene stands on a reflecting floor: the scene, then the scene
// mirrored in the floor's plane with the winding reversed (locked, so that
// no material pass turns it back), then the floor over the mirror image.
void frontend_DrawSceneMirrored(FrontendScene* scene, int width, int height) {
    if (!scene) return;
    D3DVIEWPORT8 saved = {};
    d3d_GetViewport(&saved);
    if (!frontend_SetupSceneView(scene, width, height)) return;
    Scene_Push(scene->renderScene);
    // The emitter lights: none while the scenes' particle systems are not
    // made, so every intensity and position is zero.
    float lights[kLightConstantCount * 4] = {};
    d3d_SetVertexShaderConstants(kLightConstants, lights, kLightConstantCount);

    D3DMATRIX identity = Identity(1.0f);
    d3d_SetWorldTransform(&identity);
    DrawModels(scene, 1, false);
    primitive_Flush();

    D3DMATRIX mirror = Identity(-1.0f);
    d3d_SetWorldTransform(&mirror);
    d3d_SetRenderState(kCullModeState, kCullCounterClockwise);
    d3d_LockRenderState(kCullModeState, 1);
    DrawModels(scene, 1, false);
    primitive_Flush();
    d3d_LockRenderState(kCullModeState, 0);
    d3d_SetWorldTransform(&identity);

    DrawModels(scene, 1, true);
    primitive_Flush();
    Scene_Pop();
    d3d_SetViewport(&saved);
}
