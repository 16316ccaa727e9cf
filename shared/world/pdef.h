// Particle effect definitions: the .prt script reader, the fixed table of
// definitions kept for the life of the program, and the sampling of their key
// tracks that the emitters and the particle update use.
//
// The reader and the samplers need nothing of the renderer, so the game loop's
// particle update links into the headless programs too. The shape materials
// (one per texture and drawing mode) are made by the renderer's side of the
// module (pdefshape.cpp, pdef_Init) through a hook; without it a sub-effect
// simply has no material and its particles are not drawn.
#pragma once
#include <cstdint>

struct Material;

constexpr int PDEF_MAX_DEFINITIONS = 399;
constexpr int PDEF_MAX_SUBEFFECTS = 8;
constexpr int PDEF_MAX_KEYS = 5;
constexpr int PDEF_NAME_SIZE = 32;
constexpr int PDEF_LAST_NAME_SIZE = 120;
constexpr int PDEF_EFFECT_TRACKS = 17;
constexpr int PDEF_SUBEFFECT_TRACKS = 23;
constexpr int PDEF_BUILTIN_SCRIPTS = 15;

// Effect flags.
enum : uint32_t {
    PDEF_MOVE_CYLINDER = 0x1,
    PDEF_EMIT_AT_POINTS = 0x2,
    PDEF_EMISSION_OUT = 0x4,
    PDEF_EMISSION_IN = 0x8,
    PDEF_EMIT_LINE = 0x10,
    PDEF_EMIT_SPIRAL = 0x20,
    PDEF_EMIT_CIRCLE = 0x40,
    PDEF_EMIT_POINT = 0x80,
    PDEF_JET = 0x200,
    PDEF_ARC = 0x400,
    PDEF_EMIT_AREA = 0x800,
    PDEF_EMIT_ELLIPSE = 0x1000,
    PDEF_VER100 = 0x2000,
    PDEF_EMIT_ZVECTOR = 0x4000,
    PDEF_PUSH_CAMERA = 0x8000,
    PDEF_ALIGN_MOVEMENT = 0x10000,
    PDEF_PUSH_AWAY_CAMERA = 0x40000,
    PDEF_OVERRIDE_WEAPON = 0x80000,
};

// Sub-effect flags.
enum : uint32_t {
    PSUB_ATTACHED_TO_EMITTER = 0x1,
    PSUB_INTENSE = 0x2,
    PSUB_SINGLE = 0x4,
    PSUB_RANDOM_START_FRAME = 0x8,
    PSUB_RANDOM_ANGLE = 0x20,
    PSUB_FLIP_X = 0x40,
    PSUB_FLIP_Y = 0x80,
    PSUB_NO_ZBUFFER = 0x100,
    PSUB_CHECK_GROUND = 0x200,
    PSUB_ANGLE_ALIGN = 0x400,
    PSUB_NO_CYCLE_COLOR = 0x800,
    PSUB_TEX_COLOR = 0x1000,
    PSUB_INACTIVE = 0x2000,
    PSUB_WORLD_FLAT = 0x4000,
    PSUB_FRAME_ANIMATION = 0x8000,
    PSUB_RANDOM_FLIP_X = 0x10000,
    PSUB_RANDOM_FLIP_Y = 0x20000,
    PSUB_WORLD_3D = 0x40000,
    PSUB_WORLD_VERTICAL = 0x80000,
    PSUB_WORLD_SPLAT = 0x100000,
    PSUB_CYCLE_FRAME_ANIMATION = 0x200000,
};

// Effect track slots, in script order.
enum : int {
    PDEF_LIFE,
    PDEF_NUMBER,
    PDEF_SIZE,
    PDEF_VELOCITY,
    PDEF_WEIGHT,
    PDEF_SPIN,
    PDEF_MOTION_RAND,
    PDEF_BOUNCE,
    PDEF_ZOOM,
    PDEF_VISIBILITY,
    PDEF_TINT_STRENGTH,
    PDEF_EMISSION_ANGLE,
    PDEF_EMISSION_RANGE,
    PDEF_ACTIVE,
    PDEF_ANGLE,
    PDEF_XRAD,
    PDEF_YRAD,
};

// Sub-effect track slots, in script order.
enum : int {
    PSUB_VISIBILITY,
    PSUB_LIFE,
    PSUB_NUMBER,
    PSUB_SIZE,
    PSUB_VELOCITY,
    PSUB_WEIGHT,
    PSUB_SPIN,
    PSUB_MOTION_RAND,
    PSUB_BOUNCE,
    PSUB_LIFE_VAR,
    PSUB_NUMBER_VAR,
    PSUB_SIZE_VAR,
    PSUB_VELOCITY_VAR,
    PSUB_WEIGHT_VAR,
    PSUB_SPIN_VAR,
    PSUB_MOTION_RAND_VAR,
    PSUB_BOUNCE_VAR,
    PSUB_SIZE_OVER_LIFE,
    PSUB_VELOCITY_OVER_LIFE,
    PSUB_WEIGHT_OVER_LIFE,
    PSUB_SPIN_OVER_LIFE,
    PSUB_MOTION_RAND_OVER_LIFE,
    PSUB_BOUNCE_OVER_LIFE,
};

struct ParticleKey {
    float time;
    float value;
};

struct ParticleKeyTrack {
    int32_t count;
    ParticleKey keys[PDEF_MAX_KEYS];
};

struct ParticleColorKey {
    float time, r, g, b, a;
};

struct ParticleColorTrack {
    int32_t count;
    ParticleColorKey keys[PDEF_MAX_KEYS];
};

struct ParticleSubEffect {
    char name[PDEF_NAME_SIZE];
    ParticleKeyTrack tracks[PDEF_SUBEFFECT_TRACKS];
    ParticleColorTrack color;
    ParticleKeyTrack alpha;
    char shape[PDEF_NAME_SIZE];
    Material* shapeMaterial;
    int32_t angle;
    float frameStep;
    int16_t frameCount;
    int16_t frameRate;
    float reference[3];
    uint32_t flags;
};

struct ParticleDef {
    char name[PDEF_NAME_SIZE];
    ParticleKeyTrack tracks[PDEF_EFFECT_TRACKS];
    float tint[3];
    float moveRadius;
    int16_t subEffectCount;
    int16_t emitAtPoints;
    int16_t emitPoints[2];
    float speedFactor, sizeFactor, lifeFactor, versionScale, weightFactor, radiusFactor;
    uint32_t flags;
    ParticleSubEffect subEffects[PDEF_MAX_SUBEFFECTS];
};

// Makes (or finds) the shape material of a texture name with the three
// drawing choices; installed by pdef_Init.
typedef Material* (*PDefShapeFn)(const char* texture, int intense, int zBuffer, int textureColour);

extern const char* const pdef_BuiltInScripts[PDEF_BUILTIN_SCRIPTS];

// The renderer's side (pdefshape.cpp): base material, font shape, the shape
// hook and the built-in scripts. 1 on success, 0 when the base material is missing.
int pdef_Init(void);
void pdef_Shutdown(void);
Material* pdef_CreateShape(const char* texture, int intense, int zBuffer, int textureColour);
Material* pdef_GetFontShape(void);
int pdef_GetFont(void);

// The definition table alone (what pdef_Init starts), for headless callers and tests.
void pdef_InitDefinitions(void);
void pdef_ShutdownDefinitions(void);
void pdef_SetShapeFunc(PDefShapeFn maker);
int pdef_ReloadBuiltIns(void);

// Loads pscripts\<name>.prt: nonzero after a load, 0 when nothing was loaded.
int pdef_LoadScript(const char* name);
// The reader over text in memory: loads (or reloads) the definition named
// `name` from the bytes; the name is taken as given. Same results as pdef_LoadScript.
int pdef_LoadScriptBuffer(const char* name, const char* data, int length);
ParticleDef* pdef_FindDefinition(const char* name);
int pdef_GetDefinitionCount(void);
const char* pdef_GetLastLoadedName(void);
// "part_<texture><I|_><Z|_><T|_>" into out (size bytes).
void pdef_FormatShapeName(char* out, int size, const char* texture, int intense, int zBuffer, int textureColour);

// Sampling.
float pdef_Lerp(float x0, float y0, float x1, float y1, float x);
float pdef_SampleKeyTrack(float t, const ParticleKey* keys, int count);
float pdef_SampleKeyTrackRaw(float t, const ParticleKey* keys, int count);
float pdef_SampleEffectSize(const ParticleDef* def, float t);
float pdef_SampleXRad(const ParticleDef* def, float t);
float pdef_SampleSubEffectNumber(const ParticleDef* def, float t, int i);
float pdef_SampleSize(const ParticleDef* def, float t, int i);
float pdef_SampleWeight(const ParticleDef* def, float t, int i);
float pdef_SampleSpin(const ParticleDef* def, float t, int i);
void pdef_SampleColorTrack(const ParticleColorTrack* track, float t, float* r, float* g, float* b);
float pdef_SampleAlpha(const ParticleKeyTrack* track, float t);
uint32_t pdef_SampleColorOverLife(const ParticleDef* def, float t, int i, float visibility);
uint32_t pdef_SampleAlphaOnly(const ParticleDef* def, float t, int i, uint32_t colour, float visibility);
uint32_t pdef_SampleColor(const ParticleDef* def, int i);
int pdef_ReturnFirst(int a, int b);
