// Render scenes, least form (see scene.h).
#include "shared/render/scene.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/str.h"

struct Scene {
    int used;
    int refs;
    char name[256];
    Light* lights[SCENE_MAX_LIGHTS];
    int lightCount;
};

namespace {
constexpr int kSceneSlots = 32;
constexpr int kStackDepth = 8;
struct SceneData {
    Scene scenes[kSceneSlots];
    Scene* stack[kStackDepth];
    int depth;
};
SceneData scenes;
}  // namespace

Scene* Scene_Create(const char* name) {
    for (Scene& s : scenes.scenes)
        if (!s.used) {
            memset(&s, 0, sizeof(s));
            s.used = 1;
            s.refs = 1;
            if (name && strlen(name) > 255)
                REPORT(ERROR_LEVEL_WARNING, "'%s' is exceeds max scene name.  It will be trucated", name);
            str_SafeCopy(s.name, name ? name : "", sizeof(s.name));
            return &s;
        }
    REPORT(ERROR_LEVEL_WARNING, "Scene_Create(): scene pool full");
    return nullptr;
}

int Scene_Release(Scene* scene) {
    if (!scene || !scene->used) return 0;
    if (--scene->refs <= 0) {
        scene->used = 0;
        return 0;
    }
    return scene->refs;
}

void Scene_Push(Scene* scene) {
    if (!scene || scenes.depth >= kStackDepth) {
        REPORT(ERROR_LEVEL_WARNING, "Scene_Push(): scene stack full");
        return;
    }
    scene->refs++;
    scenes.stack[scenes.depth++] = scene;
}

void Scene_Pop(void) {
    if (scenes.depth == 0) return;
    Scene* top = scenes.stack[--scenes.depth];
    scenes.stack[scenes.depth] = nullptr;
    Scene_Release(top);
}

Scene* Scene_GetCurrent(void) {
    if (scenes.depth == 0) return nullptr;
    Scene* top = scenes.stack[scenes.depth - 1];
    top->refs++;
    return top;
}

int Scene_GetStackDepth(void) { return scenes.depth; }
const char* Scene_GetName(const Scene* scene) { return scene ? scene->name : ""; }

void Scene_GetCameraPosition(const Scene* scene, float position[3]) { position[0] = position[1] = position[2] = 0.0f; }

void Scene_AddRef(Scene* scene) {
    if (scene && scene->used) scene->refs++;
}

int Scene_AddLight(Scene* scene, Light* light) {
    if (!scene || !scene->used || !light || scene->lightCount >= SCENE_MAX_LIGHTS) return 0;
    scene->lights[scene->lightCount++] = light;
    return 1;
}

int Scene_GetLightCount(const Scene* scene) { return scene && scene->used ? scene->lightCount : 0; }
int Scene_GetRefCount(const Scene* scene) { return scene && scene->used ? scene->refs : 0; }
