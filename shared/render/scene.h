// Render scenes and the scene stack. A scene groups what lights and views a
// 3D picture: a list of lights per kind, a list of cameras whose first entry
// is the active camera, the ambient colour of its ambient lights, and a clock
// for camera tracks. Scenes are reference-counted and stacked; the scene on
// top of the stack is the current scene, whose lights the material passes
// load and whose active camera the frame uses. Main thread only.
#pragma once
#include <cstdint>

#include "shared/render/light.h"

struct Allocator;
struct Camera;
struct Scene;

constexpr int SCENE_NAME_SIZE = 256;  // 255 characters and the end
constexpr int SCENE_STACK_DEPTH = 32;

// ---------------------------------------------------------------- the stack
int Scene_Init(void);
void Scene_Shutdown(void);     // pops (releasing) every scene
int Scene_Push(Scene* scene);  // the new depth; the stack holds its own reference
void Scene_Pop(void);
void Scene_PopAll(void);
Scene* Scene_GetCurrent(void);  // a reference added; null when none
Scene* Scene_GetAt(int index);  // a reference added; null beyond the depth
int Scene_GetStackDepth(void);

// ---------------------------------------------------------------- scenes
// One reference; null when the allocator refuses (null: the default one). A
// name longer than 255 characters is reported and cut.
Scene* Scene_Create(const char* name, Allocator* allocator = nullptr);
int Scene_AddRef(Scene* scene);   // the new count
int Scene_Release(Scene* scene);  // the new count (0 for null)
int Scene_GetRefCount(const Scene* scene);
const char* Scene_GetName(const Scene* scene);
void Scene_UpdateAnimation(Scene* scene, float seconds);
float Scene_GetAnimationTime(const Scene* scene);
// The active camera's position, or the origin without one.
void Scene_GetCameraPosition(const Scene* scene, float position[3]);

// ---------------------------------------------------------------- lights
bool Scene_AddLight(Scene* scene, Light* light);     // false for null or a bad kind; a reference added
void Scene_RemoveLight(Scene* scene, Light* light);  // the kind list's last light takes its place
int Scene_GetLightCount(const Scene* scene);
int Scene_GetLightCountOfKind(const Scene* scene, uint32_t kind);
Light* Scene_GetLight(const Scene* scene, int index);                       // across kinds 0..3; a reference added
Light* Scene_GetLightOfKind(const Scene* scene, uint32_t kind, int index);  // a reference added
uint32_t Scene_GetAmbientColor(const Scene* scene);                         // 0x00RRGGBB, each channel at most 255
void Scene_RecomputeAmbient(Scene* scene);

// ---------------------------------------------------------------- cameras (matched by owner key)
bool Scene_AddCamera(Scene* scene, Camera* camera);  // at the front: the active camera
void Scene_RemoveCamera(Scene* scene, Camera* camera);
void Scene_RemoveCameraByKey(Scene* scene, uintptr_t key);
Camera* Scene_FindCameraByKey(const Scene* scene, uintptr_t key);  // a reference added
bool Scene_ActivateCamera(Scene* scene, uintptr_t key);
Camera* Scene_GetActiveCamera(const Scene* scene);  // a reference added; null when none
int Scene_GetCameraCount(const Scene* scene);
