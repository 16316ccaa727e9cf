// Render scenes, least form: named, reference-counted scenes on a scene stack
// of at most 8; cameras and lights are not kept yet, so a scene has no active
// camera and its camera position is the origin.
#pragma once
#include <cstdint>

struct Scene;
Scene* Scene_Create(const char* name);  // one reference; null when the pool is full
int Scene_Release(Scene* scene);        // the new count
void Scene_Push(Scene* scene);          // the stack holds its own reference
void Scene_Pop(void);
Scene* Scene_GetCurrent(void);  // a reference added; null when none
int Scene_GetStackDepth(void);
const char* Scene_GetName(const Scene* scene);
void Scene_GetCameraPosition(const Scene* scene, float position[3]);
// Added for the mission's scene list: a further reference, and the lights a
// scene keeps (at most 32 references to lights the light manager owns).
struct Light;
constexpr int SCENE_MAX_LIGHTS = 32;
void Scene_AddRef(Scene* scene);
int Scene_AddLight(Scene* scene, Light* light);  // 1 when kept, 0 when full or null
int Scene_GetLightCount(const Scene* scene);
int Scene_GetRefCount(const Scene* scene);
