// The particle pool: 1500 records aged and moved every 25 ms by the game
// tick, filed into a draw list and a free list, and drawn as quads through the
// primitive batcher (phandlerdraw.cpp, which alone needs the renderer).
#pragma once
#include <cstdint>

struct Material;
struct ParticleDef;
struct ParticleEmitter;

constexpr int PHANDLER_MAX_PARTICLES = 1500;
constexpr int PHANDLER_UPDATE_MS = 25;
constexpr int PHANDLER_TEXT_SIZE = 32;
constexpr uint32_t PHANDLER_FREE_COLOUR = 0xFF0000FFu;

// Particle flags.
enum : uint32_t {
    PARTICLE_UNCOUNTED = 0x1,
    PARTICLE_FLAT = 0x2,
    PARTICLE_FRAMED = 0x4,
    PARTICLE_STRETCHED = 0x8,
    PARTICLE_SPLAT = 0x10,
    PARTICLE_UPRIGHT = 0x20,
    PARTICLE_TEXT = 0x40,
    PARTICLE_CYCLING = 0x80,
};

struct Particle {
    ParticleDef* definition;
    ParticleEmitter* emitter;
    int32_t age, lifetime;
    int32_t alive;
    float depth;
    float size;
    float weight;
    float rotation, spin;
    float effectSize, effectVisibility, scale;
    uint32_t colour;
    uint32_t flags;
    int16_t subEffect, frame, frameTicks, frameRate;
    Material* material;
    float v[4];
    float u[4];
    char text[PHANDLER_TEXT_SIZE];
    float velocity[3];
    float reference[3];
    float position[3];
    float attach[3];
    float direction[3];
    // How much its emitter's strength takes off its alpha (0: nothing), kept
    // up to date while the emitter still runs the start that made it
    // (emitterSerial) and held from then on.
    float dim;
    uint32_t emitterSerial;
};

typedef int32_t (*PHandlerTimeFn)(void);
// Draws one splat particle on the ground (x, y, width, height, material, colour).
typedef void (*PHandlerSplatFn)(float x, float y, float width, float height, Material* material, uint32_t colour);

void phandler_Init(void);
void phandler_SetTimeSource(PHandlerTimeFn source);
int32_t phandler_GetTime(void);
// The view the draw pass sorts by (a `View` of the renderer).
void phandler_SetView(const void* view);
const void* phandler_GetView(void);
void phandler_Update(const float cameraPosition[3]);
void phandler_UpdateParticle(Particle* p, int32_t elapsed, const float cameraPosition[3]);
void phandler_ResetAll(void);
int phandler_GetUpdateCount(void);
Particle* phandler_TakeFree(void);
int phandler_AddParticle(const Particle* record);
void phandler_InitParticle(Particle* record);
void phandler_KillEmitterParticles(ParticleEmitter* emitter);
void phandler_SetUnitViewOnly(int on);
int phandler_GetUnitViewOnly(void);
const float* phandler_GetCameraPosition(void);

// The pool and the lists, for the draw pass, the emitters and tests.
Particle* phandler_GetParticle(int index);
int phandler_GetDrawCount(void);
Particle* phandler_GetDrawn(int index);
// The draw list itself, phandler_GetDrawCount() entries.
Particle* const* phandler_GetDrawList(void);
int phandler_GetFreeCount(void);

// Drawing (phandlerdraw.cpp): sorts the draw list by material and depth and
// draws it; splats after every quad. Returns the quads and texts drawn.
int phandler_Render(void);
void phandler_SetSplatFunc(PHandlerSplatFn draw);
// When hidden, phandler_Render draws nothing (the developer's hide switch).
void phandler_SetHidden(int hidden);

void phandler_SetVector3(float* v, float x, float y, float z);
void phandler_AddVector3(float* out, const float* a, const float* b);
void phandler_SubVector3(float* out, const float* a, const float* b);
void phandler_ScaleVector3(float* out, const float* a, float s);
