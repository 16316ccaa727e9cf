// The draw and visual-update functions behind the render-name table
// (game/sim/rfunc.h), the three highlight materials the interface outlines
// objects with, and the fade of what is drawn.
//
// These run only where something is drawn: rfuncdraw_Init hands them to
// the table, so that programs without a renderer bind none. They place and
// draw models, and they write only view-side state: the drawn instance, the
// visual's fade and the object's view record (objview.h). Fading and the
// easing of a unit's size happen in the view record, never in the object
// record, so the number of drawn frames cannot change what the simulation
// reads (its checksums, its saved state).
#pragma once
#include <cstdint>

struct DCB;
struct Material;
struct TmModel;

// Loads "HighLight" and colours it and its two copies, then hands every
// function to the render-name table. 1; a missing material leaves the
// highlights out (reported) but the functions are handed in all the same.
int rfuncdraw_Init(void);
// Releases the highlights and takes the functions back out of the table.
void rfuncdraw_Shutdown(void);

// The draw functions.
void rfuncdraw_ModelDraw(DCB* r);
void rfuncdraw_GhostDraw(DCB* r);
void rfuncdraw_TreeDraw(DCB* r);
void rfuncdraw_EffectDraw(DCB* r);
void rfuncdraw_FanDraw(DCB* r);
// The visual-update functions.
void rfuncdraw_BuildingUpdate(DCB* r);
void rfuncdraw_TrapUpdate(DCB* r);
void rfuncdraw_TreeUpdate(DCB* r);
void rfuncdraw_CarrierUpdate(DCB* r);
void rfuncdraw_EffectUpdate(DCB* r);
void rfuncdraw_GhostUpdate(DCB* r);
void rfuncdraw_WaterUpdate(DCB* r);

// The strength of a construction beam (the building update of one faction's
// buildings under construction): 0 while the building is younger than 50
// frames; else, while the beam's effect shows, a flicker of
// 1 - sin((age mod 100) x 0.02) x 0.3 on the effect's age (ms, pemitter_GetAge);
// once its effect is switched off (hidden, 0x20) a fade of 1 - age / 300,
// 0 from 300 on, the age then counting from the switch.
float rfuncdraw_BeamStrength(int32_t buildingAge, int ended, int32_t emitterAge);
// The construction beams of a building (its first visual-update step): with
// both construction pieces standing, their models placed where the building
// stands and each of the four first effects of the first piece run as a beam
// to the bone of the matching slot on the second, at its strength. 1 when
// the building has them, else 0.
int rfuncdraw_UpdateConstructionBeams(DCB* r);

// A building's damage smoke and fire (in its visual update, once its model
// is placed). While it stands, the looping emitters of its damage state run:
// slot k of the state's row on the k-th of the model's first four damage
// emitter bones, or slot 0 at its bound centre when the model has none; a
// changed state releases them and starts the new state's. Once it dies they
// are released and every 10 game frames a destruction fire of slots 4..7
// (in turn, on the bones in turn) starts for 3 seconds. The emitters are
// kept in the view record, which releases them with the slot. The number
// of damage emitters running; 0 for what is no building.
int rfuncdraw_UpdateDamageEffects(DCB* r);

// The fade of objects and props (end of the building update): a dying unit
// that is no Knight or Kest fades out over the second half of the removal
// delay; otherwise the drawn opacity moves toward the record's fade target by
// 0.02 per game frame since its last step (however often it is drawn), and
// a unit's drawn size eases toward its target by 0.05 per call.
void rfuncdraw_UpdateFade(DCB* r);
// The opacity an object is drawn with: the view's for objects and props
// once drawn, else the record's fade level (which the fades of effects,
// buildings and markers step on every machine alike).
float rfuncdraw_GetOpacity(const DCB* r);
// The size a unit is drawn at (1.0 until its first draw).
float rfuncdraw_GetVisualScale(const DCB* r);

// Draws the object's model in the highlight of the local team's attitude
// toward its team; nothing without a drawn model or highlights.
void rfuncdraw_DrawHighlight(DCB* r);
// The highlight of an attitude (0 hostile, 1 neutral, 2 allied, 3 self).
Material* rfuncdraw_GetHighlight(int attitude);

// Tree sway: the wall clock in milliseconds (the system tick count unless a
// test hands in its own clock; null: the system's), and the facing a tree at
// (x, y) cells is drawn with at that time.
void rfuncdraw_SetClock(uint32_t (*milliseconds)(void));
uint32_t rfuncdraw_SwayFacing(uint32_t facing, float x, float y, uint32_t milliseconds);
// A carrier's body scale from its load: load / the definition's "Var01" + 1
// (1.0 without a capacity).
float rfuncdraw_CarrierScale(const DCB* r);
// Scales a bone of a posed instance about itself: its composite matrix
// becomes the rest inverse x (scale x its world pose). 0 for a bad bone or
// an instance without a pose.
int rfuncdraw_ScaleBone(TmModel* m, int bone, float scale);
// The shared phase of the water objects (grows 0.01 a call, wraps past 8 pi).
float rfuncdraw_GetWaterPhase(void);
void rfuncdraw_SetWaterPhase(float phase);
