// The animated scene behind the menu screens: built from a scene script
// (scenescript.h), it owns a render scene with the script's cameras, the
// models the script places with their bound animations, and what each
// model plays by default and now and then. The front end loads one per
// enable, steps it every 10 ms tick and draws it under its windows.
#pragma once
#include <cstdint>

#include "game/frontend/scenescript.h"
#include "shared/render/light.h"

struct Anim;
struct Material;
struct RainCloud;
struct Scene;
struct TmModel;

constexpr int MENUSCENE_MAX_MODELS = 32;
constexpr int MENUSCENE_MAX_ANIMS = 16;  // bound animations per model

struct FrontendSceneAnim {
    int32_t id;
    Anim* anim;  // one reference; null when only particle systems were bound
    ScenePSystemSpec psystems[SCENESCRIPT_MAX_PSYSTEMS];
    int32_t psystemCount;
};

struct FrontendSceneModel {
    char name[SCENESCRIPT_NAME_SIZE];
    TmModel* instance;  // one reference
    float scale;
    FrontendSceneAnim anims[MENUSCENE_MAX_ANIMS];
    int32_t animCount;
    int32_t master;  // index of the model it hangs on, -1 for none
    int32_t defaultAnim;
    int32_t idles[SCENESCRIPT_MAX_IDLES];
    int32_t idleCount;
    int32_t visible;
    uint32_t renderFlags;
    // What plays: the id, when it started on the model clock, how long it
    // lasts and whether it repeats.
    int32_t playing;
    float startedAt;
    float duration;
    int32_t looping;
};

struct FrontendScene {
    char path[SCENESCRIPT_PATH_SIZE];
    int32_t refs;
    Scene* renderScene;  // one reference; holds the cameras and the lights
    Light sun, ambient;  // the scene's own lights (the records are ours; the render scene holds references)
    FrontendSceneModel models[MENUSCENE_MAX_MODELS];
    int32_t modelCount;
    int32_t cameraCount;
};

// The scene of a script file; null when the file is missing or unreadable.
FrontendScene* frontend_LoadScene(const char* path);
// The scene of a script's text (the file form reads the file and calls this).
FrontendScene* frontend_LoadSceneFromText(const char* text, int length, const char* path);
int frontend_AddSceneRef(FrontendScene* scene);
// Drops a reference; the last frees the models, animations and render scene. Answers the new count.
int frontend_ReleaseScene(FrontendScene* scene);
// The model of that name (any case), or null.
FrontendSceneModel* frontend_FindSceneModel(FrontendScene* scene, const char* name);

// Plays a bound animation on a model: 1 when the id is bound to an animation, else 0.
int frontend_ScenePlayAnimation(FrontendSceneModel* model, int32_t id, int loop);
// One tick: the cameras' animation time from the frame counter, then each
// model's default or idle animation. draw is rand() in the game.
void frontend_UpdateScene(FrontendScene* scene, uint32_t frame, int (*draw)(void));

// The view of the active camera over the screen of width x height, kept to
// the aspect the scenes were made for. Answers false without a camera.
bool frontend_SetupSceneView(FrontendScene* scene, int width, int height);
// Draws the scene's free-standing visible models, then the rain when given.
void frontend_DrawScene(FrontendScene* scene, int width, int height, RainCloud* rain, Material* rainMaterial);
// The JT scene: the models, their mirror image in the floor, then the
// reflecting floor (the models marked Reflection) over it.
void frontend_DrawSceneMirrored(FrontendScene* scene, int width, int height);
// The width and left edge of the scene's view for a screen of width x height.
void frontend_SceneViewport(int width, int height, int* x, int* viewWidth);
