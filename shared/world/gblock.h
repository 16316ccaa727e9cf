// The visual block of a game object: which model it shows and the drawn
// copy of it, two animation tracks chosen by animation state, the bones its
// 16 effect slots sit on, the ground splats under it, a fade, and a facing
// that turns at a limited rate. Every game object's view record holds one
// (objview.h; a unit's hands and an effect's two halves further ones). The
// simulation asks it to play states, start effects and follow the object,
// and reads nothing back: what it needs of the model it asks by model id
// (modelquery.h).
//
// Two model records live here. The embedded record names the model data
// alone (rest skeleton, bounds, animation lengths), the same on every peer.
// The drawn instance is made only when the program has switched drawing on
// (gblock_SetDrawing): headless runs never make one. Track-0 countdowns are
// whole game ticks taken from the model data's animation lengths, so they
// too are the same wherever they run.
//
// Effects: 16 emitter slots on bones, set 1 (slots 0..7) for the animation
// state's effects, markers and casters, set 2 (slots 8..15) for spells and
// auras on a target. The emitters themselves are drawing state: they are
// made only while drawing is on, from the particle tables, and nothing the
// simulation reads comes from them. Beside them each set keeps the record of
// what was asked (which mega-script, for how long), the same on every peer.
#pragma once
#include <cstdint>

#include "shared/world/modelmgr.h"

struct Anim;
struct Material;
struct ObjDef;
struct ParticleEmitter;

constexpr int GBLOCK_STATES = 38;
constexpr int GBLOCK_EMITTERS = 16;
constexpr int GBLOCK_NO_MARKER_SCRIPT = 1;
constexpr int GBLOCK_NO_MEGASCRIPT = 1;
constexpr float GBLOCK_LOOP_LIFETIME = 65536.0f;

// Set flags: a model light (never made here; see the .cpp) or, for slaves
// and animated sets, a looped animation; a static (pre-posed) instance.
constexpr uint32_t GBLOCK_SET_LIGHT_OR_LOOP = 0x1;
constexpr uint32_t GBLOCK_SET_STATIC = 0x2;
// Update flags: animate and turn; emitters follow their bones; frozen.
constexpr uint32_t GBLOCK_UPDATE_ANIMATE = 0x1;
constexpr uint32_t GBLOCK_UPDATE_EMITTERS_ON_BONES = 0x2;
constexpr uint32_t GBLOCK_UPDATE_FROZEN = 0x8;

struct GBlockTrack {
    int32_t state;  // AnimState, 0 none
    int32_t active;
    int32_t ticksLeft;  // track 0 only
    float param;        // track 1: the start phase kept for a queued state (negative: random)
};

struct GBlockStateInfo {
    int32_t id;
    char name[32];
    int32_t slot;  // animation slot, -1 for "Null"
    int32_t reserved;
};

struct gblock {
    GBlockTrack track[2];  // 0 one-shot actions, 1 the looping base state
    int32_t type;          // GBlockType
    TmModel* instance;     // the drawn copy (one reference), null when not drawing
    int32_t modelID;       // MODELDATA_NONE (254) when there is no model
    int32_t attachmentCount;
    int32_t emitterBones[GBLOCK_EMITTERS];
    int32_t emittersLive;
    // What each set was asked (0 set 1, 1 set 2): the mega-script last
    // started (a marker's sub-script for its effect) and the seconds it has
    // left; 0 none. The same on every peer, drawing or not.
    int32_t emitterScript[2];
    float emitterSeconds[2];
    int32_t emittersHidden;
    int32_t tickCountdown;  // timed slaves and one-shot animations, in ticks
    Material* shadowSplat;
    Material* baseSplat;
    float fade;  // 1.0 opaque
    Anim* anim;  // held by slaves
    uint32_t setFlags;
    uint32_t updateFlags;
    float position[4];  // written by the owner; effects of a never-placed model start here
    int32_t markerSubScript;
    uint32_t facing;
    TmModel model;   // embedded record naming the model data: what the simulation reads
    uint32_t color;  // the colour asked for (kept without an instance)
    float lifetime;  // effect halves: seconds left, 0 unlimited (kept by their owner)
    // The running emitters (drawing state) and the start each slot holds:
    // an entry whose serial no longer matches has ended and been reused.
    ParticleEmitter* emitters[GBLOCK_EMITTERS];
    uint32_t emitterSerials[GBLOCK_EMITTERS];
};

// ---- Start-up -----------------------------------------------------------------------------------
int gblock_InitGraphics(void* device);
void gblock_ShutdownGraphics(void);
int gblock_Init(void* device);
void gblock_Shutdown(void);
void gblock_SetFrameTime(int milliseconds);
int gblock_GetFrameTime(void);
// Whether visuals make drawn instances (the program's render side turns it on).
void gblock_SetDrawing(int on);
int gblock_IsDrawing(void);

// What the render side lends: ground splat materials, their release and the
// drawing of an instance. Without them a visual has no splats and draws
// nothing (headless programs link no renderer).
enum GBlockSplatKind { GBLOCK_SPLAT_LIT = 0, GBLOCK_SPLAT_UNLIT = 1, GBLOCK_SPLAT_ADDITIVE = 2 };
struct GBlockRenderCalls {
    Material* (*createSplat)(const char* name, int kind) = nullptr;
    void (*releaseMaterial)(Material* material) = nullptr;
    // Draws an instance (the model manager's drawing, which needs the device).
    void (*drawInstance)(TmModel* model, const float* offset) = nullptr;
    // Binds the plain team texture on the material's second stage of its
    // first pass when nothing is bound there.
    void (*ensureTeamTexture)(Material* material) = nullptr;
};
void gblock_SetRenderCalls(const GBlockRenderCalls* calls);  // null: none
// Every mesh material of the instance gets a texture on the second stage of
// its first pass (the plain "NULL_TM.dds" where it names none that loads),
// so that the team and cloud stage never samples nothing.
void gblock_EnsureTeamTextures(TmModel* instance);

// ---- Set and clear ------------------------------------------------------------------------------
int gblock_Set(gblock* g, int modelID, int type, uint32_t setFlags);
int gblock_SetFromDef(gblock* g, int modelID, const ObjDef* def, uint32_t setFlags);
int gblock_SetWithInstance(gblock* g, TmModel* instance, int type, uint32_t setFlags);
int gblock_SetWithAnimation(gblock* g, int modelID, int megaScript, int animationID, uint32_t setFlags, int type);
void gblock_Clear(gblock* g);
void gblock_SetFacing(gblock* g, uint32_t facing);
// The definition's gblock type, else the kind-by-unit-type table.
int gblock_GetTypeOfDef(const ObjDef* def);
int gblock_GetTypeOfKind(int kind, int unitType);
// Whether the visual holds a model.
inline int gblock_HasModel(const gblock* g) { return g && g->model.data != nullptr; }

// ---- Slaves -------------------------------------------------------------------------------------
int gblock_SetSlave(gblock* master, gblock* slave, int visualItemID, const char* masterBone, const char* slaveBone,
                    uint32_t setFlags, int type);
void gblock_AttachSlave(gblock* master, gblock* slave, int modelID, int megaScript, int animationID,
                        const char* masterBone, const char* slaveBone, uint32_t setFlags, int type);
void gblock_RemoveSlave(gblock* master, gblock* slave);
void gblock_UpdateTimedSlave(gblock* master, gblock* slave, uint32_t updateFlags);
// The object update's form: the slave also stands and faces where its owner does.
void gblock_UpdateTimedSlave(gblock* owner, gblock* slave, float x, float y, float z, uint32_t facing, uint32_t tiltX,
                             uint32_t tiltY, float scale, int flags);

// ---- Tracks -------------------------------------------------------------------------------------
int gblock_SetTrackState(gblock* g, int track, int state, float startPhase, float ease);
void gblock_StartTrack(gblock* g, int track, int state, float startPhase, float ease);
void gblock_StopTrack(gblock* g, int track);
// Releases the state emitters (set 1) and marks the track inactive, keeping
// its state: track 0 pre-empting track 1 leaves it to resume afterwards.
void gblock_StopStateEmitters(gblock* g, int track);
int gblock_EndTrack0(gblock* g);
// Keeps this share (0..1) of the ticks the one-shot track has left, as if it
// had started that much earlier.
void gblock_ShortenTrack0(gblock* g, double keep);
const GBlockStateInfo* gblock_GetStateInfo(int state);
const char* gblock_GetStateAnimName(int state);
int gblock_GetStateAnimationId(const gblock* g, int state);
float gblock_GetStateDuration(const gblock* g, int state);
// Ticks of a duration in seconds at the current tick length.
int32_t gblock_SecondsToTicks(float seconds);

// ---- Emitters -----------------------------------------------------------------------------------
// Starts mega-script's 8 sub-scripts on set 1 (slots 0..7) or set 2 (slots
// 8..15), replacing what ran there; ids 0 and 1 are none. Aimed at the
// target's position when given; 65536 seconds loops.
void gblock_StartEmitters(gblock* g, const gblock* target, uint32_t angle, int megaScript, float seconds, int set);
void gblock_StartEmitterSet1(gblock* g, const gblock* target, uint32_t angle, int megaScript, float seconds);
void gblock_StartEmitterSet2(gblock* g, const gblock* target, uint32_t angle, int megaScript, float seconds);
// A marker's effect: slot 0 restarts from the lookup row markerSubScript
// names, at the stored position raised by the height offset.
void gblock_StartMarkerEffect(gblock* g, uint32_t angle, float heightOffset, float lifetime);
void gblock_HideEmitters(gblock* g);
void gblock_ShowEmitters(gblock* g);
// Fog of war: a hidden object's effects stop and drop their particles.
void gblock_PauseEmitters(gblock* g);
void gblock_ResumeEmitters(gblock* g);
void gblock_ReleaseEmitters(gblock* g);
// The running emitter of a slot (0..15), null when none runs there.
ParticleEmitter* gblock_GetEmitter(gblock* g, int slot);
// Moves the emitters to their bones (or to the position when the update
// flags do not put them on bones); placing the model does it.
void gblock_UpdateEmitters(gblock* g, const float* position, uint32_t angle);
// A hand visual's form: a weapon (gblock type Weapon) whose effects do not
// ask otherwise ("OverrideWeapon") runs only its slot 0 effect, as a beam
// from the bone of slot 0 to that of slot 1; any other visual as
// gblock_UpdateEmitters.
void gblock_UpdateEmittersWithTransform(gblock* g, const float* position, uint32_t angle);
// Runs the effect of a slot as a beam from start to end (placed: it stops
// waiting for its bone) at the given strength (pemitter_SetStrength). 0 when
// the slot runs nothing.
int gblock_SetEmitterBeam(gblock* g, int slot, const float start[3], const float end[3], float strength);
// Shows or hides each running effect by its bone's visibility curve in the
// current animation (1.0 where the bone has none): above 0.5 shown.
void gblock_UpdateEmitterVisibility(gblock* g);
// One slot's decision from a sampled curve value; an effect hidden with the
// whole visual (gblock_HideEmitters) stays hidden.
void gblock_ShowEmitterByCurve(gblock* g, int slot, float value);
// The checked bone of an emitter slot: a slot outside 0..15 or a bone the
// skeleton lacks gives bone 0, reported once per model.
int gblock_GetEmitterBone(const gblock* g, int slot);
// Where the effects of a slot start: the stored position while the drawn
// model has never been placed (or there is none), else the bone's world position.
void gblock_GetEmitterPoint(const gblock* g, int slot, float out[4]);

// ---- Per frame and drawing ----------------------------------------------------------------------
void gblock_Update(gblock* g, uint32_t wantedFacing, float turnRate, uint32_t updateFlags);
// The object update's form: stores the position, then updates.
void gblock_Update(gblock* g, float x, float y, float z, uint32_t facing, uint32_t tiltX, uint32_t tiltY, float scale,
                   float turnRate, int flags, int slot);
uint32_t gblock_TurnTowards(gblock* g, uint32_t wantedFacing, float turnRate);
void gblock_SetCameraAngles(const float* position, uint32_t yaw, uint32_t pitch, uint32_t roll);
void gblock_PlaceModel(gblock* g, const float* position, uint32_t angle, uint32_t angle2, uint32_t angle3, float scale);
int gblock_Render(gblock* g);
void gblock_RenderSimple(gblock* g);
void gblock_SetModelColor(gblock* g, uint32_t argb);
void gblock_Tick(void);
