// The visual blocks of game objects, least form: the visual layer starts and stops and keeps the frame time; no model is bound to a block yet.
// The block embedded in every game object (least form as well): which model
// it shows, its facing, its two animation tracks, its tint and fade. It keeps
// what the game objects set and read and draws nothing; the full visual layer
// replaces this file. Nothing here is read back by the simulation except the
// animation lengths, which come from the model data every peer shares.
#pragma once
#include <cstdint>
#include "shared/world/modelmgr.h"

int gblock_InitGraphics(void* device);  // lights, scenes, fog, views, splats and particles
void gblock_ShutdownGraphics(void);
int gblock_Init(void* device);
void gblock_Shutdown(void);
void gblock_SetFrameTime(int milliseconds);
int gblock_GetFrameTime(void);

struct ObjDef;

struct gblock {
    int32_t modelID;  // MODELDATA_NONE (254) when empty
    int32_t type;     // graphics-block kind
    TmModel model;    // model.data null when empty
    uint32_t facing;
    int32_t trackState[2];  // 0 one-shot, 1 looping
    float trackSeconds[2];  // time left of the one-shot track
    int32_t queuedState;    // track-1 state that starts when track 0 ends
    uint32_t color;
    float fade;
    int32_t emittersHidden;
    int32_t light;
    float lifetime;  // slave visuals: seconds left, 0 unlimited
    // The particle mega-script last started on each emitter set (0 caster
    // set, 1 target set) and the seconds it has left; 0 none.
    int32_t emitterScript[2];
    float emitterSeconds[2];
};

void gblock_Clear(gblock* g);
// 254 leaves the visual empty.
void gblock_Set(gblock* g, int modelID, int type, int light);
void gblock_SetFromDef(gblock* g, int modelID, const ObjDef* def, int kind);
void gblock_SetFacing(gblock* g, uint32_t facing);
void gblock_SetTrackState(gblock* g, int track, int state, int flag, float blend);
void gblock_StopTrack(gblock* g, int track);
void gblock_EndTrack0(gblock* g);
float gblock_GetStateDuration(const gblock* g, int state);
void gblock_HideEmitters(gblock* g);
// Starts a particle mega-script on the first (caster) or second (target)
// emitter set for the given seconds, aimed at another visual when one is
// given; mega-script 1 means none and is ignored.
void gblock_StartEmitterSet1(gblock* g, const gblock* aim, uint32_t facing, int megaScript, float seconds);
void gblock_StartEmitterSet2(gblock* g, const gblock* aim, uint32_t facing, int megaScript, float seconds);
void gblock_SetModelColor(gblock* g, uint32_t argb);
void gblock_Update(gblock* g, float x, float y, float z, uint32_t facing, uint32_t tiltX, uint32_t tiltY, float scale,
                   float turnRate, int flags, int slot);
void gblock_UpdateTimedSlave(gblock* owner, gblock* slave, float x, float y, float z, uint32_t facing, uint32_t tiltX,
                             uint32_t tiltY, float scale, int flags);
// Whether the visual holds a model.
inline int gblock_HasModel(const gblock* g) { return g && g->model.data != nullptr; }
