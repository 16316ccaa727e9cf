// The menu scene's script reader: a text that places models, binds
// animations (with particle systems) to them, takes cameras and lights from
// model files and gives models their default and idle animations. The
// reader only parses: each finished block is handed to a callback, which
// builds the scene from it (menuscene.cpp) or checks it (tests, fuzzing).
//
// Scripts are data files a modder may edit, so the reader bounds every
// value: texts are cut at their field, numbers at 16 characters and the
// int range, and the lists of idle animations and particle systems at their
// capacity. A malformed line is reported with the script's path and line
// number and skipped; the rest of the script is still read.
#pragma once
#include <cstdint>

constexpr int SCENESCRIPT_NAME_SIZE = 128;
constexpr int SCENESCRIPT_PATH_SIZE = 261;
constexpr int SCENESCRIPT_MAX_PSYSTEMS = 8;
constexpr int SCENESCRIPT_MAX_IDLES = 32;
constexpr int SCENESCRIPT_NUMBER_SIZE = 16;

enum : int {
    SCENEBLOCK_ADD_MODEL = 0,
    SCENEBLOCK_BIND_ANIMATION = 1,
    SCENEBLOCK_ADD_CAMERA = 2,
    SCENEBLOCK_ADD_LIGHT = 3,
    SCENEBLOCK_SET_BEHAVIOR = 4,
};

// Scene-model render flags.
constexpr uint32_t SCENEMODEL_RECEIVES_SHADOWS = 0x01;
constexpr uint32_t SCENEMODEL_CASTS_SHADOW = 0x02;
constexpr uint32_t SCENEMODEL_LIGHT_SOURCE = 0x04;
constexpr uint32_t SCENEMODEL_REFLECTION = 0x08;

constexpr uint32_t SCENEPSYSTEM_EMITS_LIGHT = 0x01;

struct ScenePSystemSpec {
    char jointName[SCENESCRIPT_NAME_SIZE];
    char fileName[SCENESCRIPT_PATH_SIZE];
    uint32_t flags;
};

// One block as read. Fields a block kind does not use stay empty or at their defaults.
struct SceneBlock {
    int32_t kind;
    int32_t line;  // where the block's keyword stood (1-based)
    char name[SCENESCRIPT_NAME_SIZE];
    char fileName[SCENESCRIPT_PATH_SIZE];
    char assetName[SCENESCRIPT_NAME_SIZE];
    char masterModel[SCENESCRIPT_NAME_SIZE];
    char masterJoint[SCENESCRIPT_NAME_SIZE];
    char slaveJoint[SCENESCRIPT_NAME_SIZE];
    char materialName[SCENESCRIPT_NAME_SIZE];
    char model[SCENESCRIPT_PATH_SIZE];  // BindAnimation and SetModelBehavior
    int32_t dbid;                       // 0 = none
    float scale;                        // 1.0 unless given
    int32_t useVertexColor;
    uint32_t renderFlags;
    int32_t animID;  // BindAnimation; -1 when not given
    ScenePSystemSpec psystems[SCENESCRIPT_MAX_PSYSTEMS];
    int32_t psystemCount;
    int32_t defaultAnim;  // SetModelBehavior; -1 = none
    int32_t idles[SCENESCRIPT_MAX_IDLES];
    int32_t idleCount;
};

typedef void (*SceneBlockFn)(const SceneBlock* block, void* context);

// Reads length bytes of text (stopping at a NUL) as a scene script named
// path (for reports) and hands every block to fn in script order. Answers
// the number of blocks handed over, or -1 when the text could not be read.
int scenescript_Parse(const char* text, int length, const char* path, SceneBlockFn fn, void* context);

// An AddModel block names a model to build: a name and a model data id, or a model file.
bool scenescript_HasMinimumModelInfo(const SceneBlock* block);

// ---- Behaviour: what a scene model plays next ------------------------------------------------

// What the model's instance is doing this tick.
struct SceneAnimNow {
    int32_t current;   // id of the animation playing, -1 for none
    int32_t finished;  // the playing animation has run its course
    float remaining;   // seconds left of it
    int32_t hasEmitters;
};

// The animation a model with the given default and idle ids starts this
// tick, or -1 for none; *loop says whether it repeats. While the default
// plays, one draw in 1,000 picks an idle (a second draw chooses which);
// an idle with under 0.2 s left hands back to the default; a model with
// nothing playing and no emitters starts its default. draw is the C
// library's rand() in the game and a fixed sequence in tests.
int32_t scenescript_NextAnimation(int32_t defaultAnim, const int32_t* idles, int32_t idleCount, const SceneAnimNow* now,
                                  int (*draw)(void), int* loop);
