// Render scenes and the scene stack (see scene.h).
//
// The ambient colour is kept as three sums of the ambient lights' channels
// (0..255 each), wide enough never to wrap: three half-grey lights must not
// come out darker than one. Each channel is clamped to 255 only when the
// colour is asked for, so removing a light gives back exactly what adding it
// took away.
#include "shared/render/scene.h"

#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/dllist.h"
#include "shared/core/dwlist.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/render/camera.h"

// The record and its lists are made with one allocator, on which the scene holds a reference until
// Scene_Free. The ambient sums are kept in step as ambient lights come and go, not worked out on
// request. A lastTime of 0 means the clock has had no update yet.
struct Scene {
    DWList* lights[LIGHT_KINDS];  // one reference per light
    DLList* cameras;              // one reference per camera; the head is active
    float lastTime, animationTime;
    int32_t ambient[3];  // red, green, blue sums
    char name[SCENE_NAME_SIZE];
    int32_t refs;
    Allocator* allocator;
};

namespace {
constexpr uint32_t kListPage = 8;

// Slots below depth hold one reference apiece, and a popped slot is set back to null. The same
// scene may sit in several slots, with a reference for each push.
struct SceneStack {
    Scene* scenes[SCENE_STACK_DEPTH];  // the last is the top
    int depth;
};
SceneStack stack;

// The light's ambient channels as the sums count them (0..255, truncated).
void Scene_AmbientOf(const Light* light, int32_t out[3]) {
    // A channel of 0.5 gives 127.5 and counts as 127. The limits are tested before the cast
    // because converting a float beyond the int range is undefined.
    for (int i = 0; i < 3; i++) {
        float c = light->ambient[i] * 255.0f;
        out[i] = c <= 0.0f ? 0 : c >= 255.0f ? 255 : (int32_t)c;
    }
}

// The light's channels are read afresh on each call, so subtracting cancels an earlier add only if
// the light's ambient has not changed in between. After such a change, Scene_RecomputeAmbient
// brings the sums back in step.
void Scene_AddAmbient(Scene* scene, const Light* light, int sign) {
    int32_t c[3];
    Scene_AmbientOf(light, c);
    for (int i = 0; i < 3; i++) scene->ambient[i] += sign * c[i];
}

DLNode* Scene_FindCameraNode(const Scene* scene, uintptr_t key) {
    // The search runs from the head, so when several cameras share a key the most recently added
    // or activated one is found.
    if (!scene || !scene->cameras) return nullptr;
    for (DLNode* node = scene->cameras->head; node; node = node->next)
        if (camera_GetOwnerKey((const Camera*)node->data) == key) return node;
    return nullptr;
}

// The record and whatever lists it has; the references are dropped already.
void Scene_Free(Scene* scene) {
    // This also runs for a scene whose creation stopped halfway, when some of the lists are still
    // null.
    for (DWList*& list : scene->lights) {
        dwlist_Destroy(list);
        list = nullptr;
    }
    dllist_Destroy(scene->cameras);
    // The pointer is copied out because the record holding it is about to go, and the allocator is
    // released last because it does the freeing.
    Allocator* allocator = scene->allocator;
    allocator->free(allocator, scene);
    allocator->release(allocator);
}
}  // namespace

/*
==============
The stack
==============
*/
int Scene_Init(void) {
    Scene_PopAll();
    return 1;
}

void Scene_Shutdown(void) { Scene_PopAll(); }

int Scene_Push(Scene* scene) {
    if (!scene) return stack.depth;
    // A full stack returns the same depth as before, so a caller must compare depths before
    // pairing this push with a pop; otherwise the pop would take off another scene.
    if (stack.depth >= SCENE_STACK_DEPTH) {
        REPORT(ERROR_LEVEL_WARNING, "Scene_Push(): the scene stack is full (%d scenes)", SCENE_STACK_DEPTH);
        return stack.depth;
    }
    Scene_AddRef(scene);
    stack.scenes[stack.depth++] = scene;
    return stack.depth;
}

void Scene_Pop(void) {
    if (stack.depth == 0) return;
    // The slot is emptied and the depth lowered before the release, so the stack no longer shows
    // the scene when its last reference may go.
    Scene* top = stack.scenes[--stack.depth];
    stack.scenes[stack.depth] = nullptr;
    Scene_Release(top);
}

void Scene_PopAll(void) {
    while (stack.depth > 0) Scene_Pop();
}

// An empty stack asks for index -1, which Scene_GetAt turns into null.
Scene* Scene_GetCurrent(void) { return Scene_GetAt(stack.depth - 1); }

Scene* Scene_GetAt(int index) {
    if (index < 0 || index >= stack.depth) return nullptr;
    Scene* scene = stack.scenes[index];
    Scene_AddRef(scene);
    return scene;
}

int Scene_GetStackDepth(void) { return stack.depth; }

/*
==============
Scenes
==============
*/
Scene* Scene_Create(const char* name, Allocator* allocator) {
    if (!name) name = "";
    if (!allocator) allocator = &allocator_Default;
    allocator = allocator->get(allocator);
    Scene* scene = (Scene*)allocator->alloc(allocator, sizeof(Scene), MEMA_ZERO, name);
    if (!scene) {
        // Balances the get above, as there is no scene yet to hold the allocator's reference.
        allocator->release(allocator);
        return nullptr;
    }
    memset(scene, 0, sizeof *scene);
    scene->allocator = allocator;
    scene->refs = 1;
    if (strlen(name) > (size_t)SCENE_NAME_SIZE - 1)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Scene_Create Warning",
                       "'%s' is exceeds max scene name.  It will be trucated", name);
    str_SafeCopy(scene->name, name, sizeof scene->name);
    bool made = true;
    // After the first failure the && skips the remaining creations, and those lists stay null from
    // the memset.
    for (DWList*& list : scene->lights) made = made && (list = dwlist_Create(kListPage, allocator)) != nullptr;
    made = made && (scene->cameras = dllist_Create(kListPage, allocator)) != nullptr;
    if (!made) {
        Scene_Free(scene);
        return nullptr;
    }
    return scene;
}

int Scene_AddRef(Scene* scene) { return scene ? ++scene->refs : 0; }

// The contents are released while the lists still exist, and Scene_Free then takes the lists and
// the record. A return of 0 means the scene is gone, or was null.
int Scene_Release(Scene* scene) {
    if (!scene) return 0;
    int refs = --scene->refs;
    if (refs > 0) return refs;
    for (DWList* list : scene->lights)
        while (list->count > 0) light_Release((Light*)dwlist_RemoveAt(list, list->count - 1));
    while (DLNode* node = scene->cameras->head) {
        // The camera is read out first because the node must not be used once it has been removed.
        Camera* camera = (Camera*)node->data;
        dllist_Remove(scene->cameras, node);
        camera_Release(camera);
    }
    Scene_Free(scene);
    return 0;
}

int Scene_GetRefCount(const Scene* scene) { return scene ? scene->refs : 0; }
const char* Scene_GetName(const Scene* scene) { return scene ? scene->name : ""; }

void Scene_UpdateAnimation(Scene* scene, float seconds) {
    if (!scene) return;
    // The first update just notes the time, so the clock does not jump by the caller's whole
    // running time: updates at 2.0 and 2.5 leave animationTime at 0.5.
    if (scene->lastTime != 0.0f) scene->animationTime += seconds - scene->lastTime;
    scene->lastTime = seconds;
    for (DLNode* node = scene->cameras->head; node; node = node->next)
        camera_UpdateAnimation((Camera*)node->data, seconds);
}

float Scene_GetAnimationTime(const Scene* scene) { return scene ? scene->animationTime : 0.0f; }

void Scene_GetCameraPosition(const Scene* scene, float position[3]) {
    // The origin is written first so that every early way out leaves a usable position.
    position[0] = position[1] = position[2] = 0.0f;
    if (!scene || !scene->cameras->head) return;
    const float* at = camera_GetPosition((const Camera*)scene->cameras->head->data);
    if (at) memcpy(position, at, 3 * sizeof(float));
}

/*
==============
Lights
==============
*/
bool Scene_AddLight(Scene* scene, Light* light) {
    if (!scene || !light || light->kind > LIGHT_AMBIENT) return false;
    // The list is tried first, so a failed add leaves the reference count and the sums untouched.
    // Duplicates are not looked for: a light added twice is listed twice, holds two references
    // and, if ambient, counts twice.
    if (!dwlist_Add(scene->lights[light->kind], light)) return false;  // reported by the list
    light_AddRef(light);
    if (light->kind == LIGHT_AMBIENT) Scene_AddAmbient(scene, light, 1);
    return true;
}

void Scene_RemoveLight(Scene* scene, Light* light) {
    if (!scene || !light || light->kind > LIGHT_AMBIENT) return;
    // The light is looked for under its present kind, so the kind must not change while the light
    // is in a scene.
    DWList* list = scene->lights[light->kind];
    uint32_t at = dwlist_IndexOf(list, light);
    // An index at or beyond the count means the light is not in the list.
    if (at >= list->count) return;
    if (light->kind == LIGHT_AMBIENT) Scene_AddAmbient(scene, light, -1);
    uint32_t last = list->count - 1;
    // Removing B from A, B, C, D leaves A, D, C. Light indices are therefore not stable across a
    // removal, and a loop that removes while counting up would skip the light moved in.
    if (at != last) dwlist_SetAt(list, at, dwlist_GetAt(list, last));
    dwlist_Truncate(list, last);
    // Released last, because this may be the final reference and the ambient subtraction above
    // still reads the light.
    light_Release(light);
}

int Scene_GetLightCount(const Scene* scene) {
    if (!scene) return 0;
    int count = 0;
    for (const DWList* list : scene->lights) count += (int)list->count;
    return count;
}

int Scene_GetLightCountOfKind(const Scene* scene, uint32_t kind) {
    return scene && kind <= LIGHT_AMBIENT ? (int)scene->lights[kind]->count : 0;
}

Light* Scene_GetLight(const Scene* scene, int index) {
    if (!scene || index < 0) return nullptr;
    for (uint32_t kind = 0; kind < (uint32_t)LIGHT_KINDS; kind++) {
        int count = (int)scene->lights[kind]->count;
        // The index runs through the kinds in order: with counts 2, 0, 3, 1, index 3 becomes 1
        // after kind 0, stays 1 after kind 1 and picks the second light of kind 2.
        if (index < count) return Scene_GetLightOfKind(scene, kind, index);
        index -= count;
    }
    return nullptr;
}

Light* Scene_GetLightOfKind(const Scene* scene, uint32_t kind, int index) {
    if (!scene || kind > LIGHT_AMBIENT || index < 0 || (uint32_t)index >= scene->lights[kind]->count) return nullptr;
    Light* light = (Light*)dwlist_GetAt(scene->lights[kind], (uint32_t)index);
    light_AddRef(light);
    return light;
}

uint32_t Scene_GetAmbientColor(const Scene* scene) {
    if (!scene) return 0;
    uint32_t colour = 0;
    // Red is shifted in first and ends up highest: sums of 381, 127 and 0 give 0x00FF7F00. The
    // sums themselves stay unclamped, so later removals still come out right.
    for (int32_t sum : scene->ambient) colour = (colour << 8) | (uint32_t)(sum < 0 ? 0 : sum > 255 ? 255 : sum);
    return colour;
}

void Scene_RecomputeAmbient(Scene* scene) {
    if (!scene) return;
    memset(scene->ambient, 0, sizeof scene->ambient);
    const DWList* list = scene->lights[LIGHT_AMBIENT];
    for (uint32_t i = 0; i < list->count; i++) Scene_AddAmbient(scene, (const Light*)dwlist_GetAt(list, i), 1);
}

/*
==============
Cameras
==============
*/
bool Scene_AddCamera(Scene* scene, Camera* camera) {
    if (!scene || !camera) return false;
    // A null node means insertion at the head, which makes this camera the active one. The
    // reference is taken only once the insertion has worked.
    if (!dllist_InsertAfter(scene->cameras, nullptr, camera)) return false;
    camera_AddRef(camera);
    return true;
}

void Scene_RemoveCamera(Scene* scene, Camera* camera) {
    // The match is by key, not by pointer, so the camera removed is the first in the list with
    // this key, which can be another object sharing it.
    if (camera) Scene_RemoveCameraByKey(scene, camera_GetOwnerKey(camera));
}

void Scene_RemoveCameraByKey(Scene* scene, uintptr_t key) {
    DLNode* node = Scene_FindCameraNode(scene, key);
    if (!node) return;
    Camera* camera = (Camera*)node->data;
    dllist_Remove(scene->cameras, node);
    camera_Release(camera);
}

Camera* Scene_FindCameraByKey(const Scene* scene, uintptr_t key) {
    DLNode* node = Scene_FindCameraNode(scene, key);
    if (!node) return nullptr;
    camera_AddRef((Camera*)node->data);
    return (Camera*)node->data;
}

bool Scene_ActivateCamera(Scene* scene, uintptr_t key) {
    DLNode* node = Scene_FindCameraNode(scene, key);
    if (!node) return false;
    if (node == scene->cameras->head) return true;
    Camera* camera = (Camera*)node->data;
    // The list's reference moves along with the camera, so there is no AddRef or release here.
    // Activating C in A, B, C gives C, A, B; the others keep their order.
    dllist_Remove(scene->cameras, node);
    dllist_InsertAfter(scene->cameras, nullptr, camera);  // a node just freed is there to take
    return true;
}

Camera* Scene_GetActiveCamera(const Scene* scene) {
    if (!scene || !scene->cameras->head) return nullptr;
    Camera* camera = (Camera*)scene->cameras->head->data;
    camera_AddRef(camera);
    return camera;
}

int Scene_GetCameraCount(const Scene* scene) { return scene ? (int)scene->cameras->count : 0; }
