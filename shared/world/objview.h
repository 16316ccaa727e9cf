// The view record of each object slot: what of a game object is only seen
// or heard (the draw and visual-update functions, the shade it is tinted
// with, the sound sample a sound marker keeps, a building's damage
// emitters). It lives here, below the simulation, so that the simulation
// can give a slot a fresh record when it takes or frees the slot, and the
// folders above (the mission's draw pass, the interface, the tools) can
// read and write it without reaching into the simulation's records.
//
// The simulation writes it and never reads it: it binds the draw functions
// when it sets an object up from its definition, fades the shade's alpha,
// clears the emitters when a building's damage look changes and resets the
// record with its slot. Nothing here reaches a saved game or the game-state
// checksum, so a garbage view changes nothing that is simulated. The one
// exception is the sound marker, whose callback keeps its sample here to
// know whether its loop still plays: that decides only what is heard.
//
// The visual block of each record lives here too, and for the records that
// carry a state block (units, buildings, effects, the ghost, local objects and
// front-end previews) the parts hung on it: the hands' visuals and an
// effect's two halves. The simulation asks them to play states, start
// effects and follow the object, and never reads them back: what it needs of
// a model (bones, bounds, animation lengths) it asks the model data by model
// id (modelquery.h), which answers alike whether or not this machine draws.
//
// Records are indexed the way the simulation's registry numbers its records
// (dcbs_GetViewIndex): the slots of the object block in block order, then
// the building-placement ghost, then this machine's local objects, then the
// front end's previews. There is no Init: a record is reset whenever its slot
// is taken or freed.
#pragma once
#include <cstdint>

#include "shared/world/gblock.h"

struct DCB;
struct MilesSample;
struct ParticleEmitter;

typedef void (*DrawFunc)(DCB*);
typedef void (*VisualUpdateFunc)(DCB*);

// The registry's slots, the ghost, the local pool and the previews (checked
// there). Of the block's slots the first OBJVIEW_PART_SLOTS (those before the
// decorations) have parts, and so do all the records after the block.
constexpr int OBJVIEW_BLOCK_SLOTS = 18944;
constexpr int OBJVIEW_PART_SLOTS = 2560;
constexpr int OBJVIEW_PREVIEWS = 4;
constexpr int OBJVIEW_SLOTS = OBJVIEW_BLOCK_SLOTS + 1 + 64 + OBJVIEW_PREVIEWS;
constexpr int OBJVIEW_PARTS = OBJVIEW_PART_SLOTS + (OBJVIEW_SLOTS - OBJVIEW_BLOCK_SLOTS);
constexpr int OBJVIEW_EMITTERS = 16;
constexpr uint32_t OBJVIEW_SHADE_WHITE = 0xFFFFFFFFu;  // untinted, opaque

// The visuals hung on an object: a unit's hands (slaves of its visual) and an
// effect's two halves (effect visuals showing a visual item).
struct ObjViewParts {
    gblock rightHand;
    gblock leftHand;
    gblock effectVisual[2];
};

struct ObjView {
    gblock visual;
    DrawFunc drawFunc;
    VisualUpdateFunc visualUpdate;
    uint32_t shade;  // 0xAARRGGBB
    MilesSample* soundSample;
    // A building's damage smoke and fire: the looping emitters that run and
    // the start each holds (an entry whose serial no longer matches has been
    // ended and reused), the damage state they show (0 none), and while it
    // dies the game frame of its next destruction fire and the fires so far.
    ParticleEmitter* emitters[OBJVIEW_EMITTERS];
    uint32_t emitterSerials[OBJVIEW_EMITTERS];
    int32_t damageShown;
    int32_t nextFireFrame;
    int32_t firesStarted;
    // What is drawn of an object's or prop's fade and size. The draw pass
    // eases them here, never in the object record, so that how often a
    // machine draws cannot reach anything the simulation reads. fadeKnown 0:
    // not drawn yet (the next draw starts from the record).
    int32_t fadeKnown;
    float opacity;
    float recordOpacity;   // the record's fade level when last drawn: a change was set at once
    int32_t opacityStamp;  // game frame of the last step
    float visualScale;
    int32_t reported;  // a missing model already reported for this object
    // Game frame from which the object may start its next ripple or wake
    // (0: at once).
    int32_t waterTimer;
};

// The record of an index, null outside 0..OBJVIEW_SLOTS-1.
ObjView* objview_Get(int index);
// The parts of an index, null for a decoration's slot and outside.
ObjViewParts* objview_GetParts(int index);
// A fresh record: no functions, white shade, no sample, no emitters (the
// damage emitters it held are released), and its visual and parts cleared
// (the drawn copies, splats and effects they held are given back).
void objview_Reset(int index);
void objview_ResetAll(void);
// Changes the alpha byte of the shade, keeping its colour (alpha 0..1).
void objview_SetShadeAlpha(int index, float alpha);
// Releases the damage emitters the record holds; it then shows no damage
// state, so the drawing starts the current state's emitters anew.
void objview_ClearEmitters(int index);
// Keeps a started damage emitter in a free place; 0 when all 16 are taken.
int objview_KeepEmitter(int index, ParticleEmitter* emitter);
// The damage emitters still running.
int objview_CountEmitters(int index);
// The damage emitter kept in a place while it still runs the start it was
// given; null otherwise (also for a bad index or place).
ParticleEmitter* objview_GetEmitter(int index, int place);
