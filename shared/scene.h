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
Scene* Scene_GetCurrent(void);          // a reference added; null when none
int Scene_GetStackDepth(void);
const char* Scene_GetName(const Scene* scene);
void Scene_GetCameraPosition(const Scene* scene, float position[3]);
