// The object module: the per-frame update of every object, and the small
// services other parts use on one object: footprint distances and range
// tests, angles, picking, opacity, team change, timers, identity tests,
// ranks, the can-damage test, upgrade equipment, incoming spells and the
// stat read-outs of the unit panels.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"

struct ObjDef;

// One simulation frame of every object.
void dcb_Update(void);

// An object's footprint box, its edges in 16.16; for a caller that measures
// many points against one object, dcb_DistanceToBox gives what
// dcb_DistanceToFootprint gives without taking the box anew each time.
struct DCBBox {
    int64_t xl, xh, yl, yh;
};
inline DCBBox dcb_FootprintBox(const DCB* object) {
    int64_t cx = object->x >> 16, cy = object->y >> 16;
    return {(cx - object->footprintWidth / 2) * 65536, (cx + object->footprintWidth / 2 + 1) * 65536,
            (cy - object->footprintHeight / 2) * 65536, (cy + object->footprintHeight / 2 + 1) * 65536};
}
// Gap to the nearer edge, already shifted right by 10 bits. 64-bit: on the
// largest maps the square of a 32-bit gap does not fit in 32 bits, and a
// wrapped sum would make every range test pass.
inline int64_t dcb_BoxGap(int32_t p, int64_t lo, int64_t hi) {
    int64_t g = p < lo ? lo - p : p > hi ? p - hi : 0;
    return g >> 10;
}
inline int32_t dcb_DistanceToBox(int32_t x, int32_t y, const DCBBox& box) {
    int64_t gx = dcb_BoxGap(x, box.xl, box.xh), gy = dcb_BoxGap(y, box.yl, box.yh);
    int64_t d = (gx * gx + gy * gy) >> 12;
    return d > INT32_MAX ? INT32_MAX : (int32_t)d;
}

// Distances (squared, whole cells) to an object's footprint box.
int32_t dcb_DistanceToFootprint(int32_t x, int32_t y, const DCB* object);
int32_t dcb_DistanceToDCB(const DCB* object, const DCB* other);
int32_t dcb_DistanceToFootprintFine(int32_t x, int32_t y, const DCB* object);
int32_t dcb_DistanceToDCBFine(const DCB* object, const DCB* other);
// Whether other lies within range cells of object.
int dcb_InRange(const DCB* object, const DCB* other, int range);
void dcb_TurnFootprint(uint32_t facing, int32_t* width, int32_t* depth);

// 0..32767 for an object at its age: the same on every machine without
// drawing from a simulation stream. For the choices that only decide when
// something is seen or heard but leave a mark in the object's record (the
// idle counter, a sound marker's callback); the C library's generator would
// give each machine its own value, since the interface draws from it too.
int32_t dcb_LocalDraw(const DCB* object, uint32_t salt);

uint32_t dcb_GetAngleBetween(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
uint32_t dcb_FacePoint(DCB* object, int32_t x, int32_t y);
uint32_t dcb_PitchToward(DCB* object, int32_t x, int32_t y, int32_t z);

// Picking among a list of candidate objects (the render list).
DCB* dcb_PickDCB(const float origin[3], const float direction[3], DCB* const* candidates, int count);
// The spheres an object is picked by: their number (0 for what cannot be
// picked: effects, the ghost, kinds other than units, buildings and the
// ground item, dying troops and monsters), and sphere index's centre and
// radius when index is below it.
int dcb_GetPickSphere(const DCB* object, int index, float centre[3], float* radius);

void dcb_SetAlpha(DCB* object, float alpha, int atOnce);
// Whether this machine's fog lets the object be drawn (firstTime: the object
// was not drawn before). Only what is shown changes: the visual's emitters,
// and the seen marks of buildings and effects (the bit of their team in the
// visibility bits), which let a building stay drawn under remembered fog.
int dcb_IsVisibleThroughFog(DCB* object, int firstTime);
void dcb_SetTeam(DCB* object, int team);
int dcb_TickCallbackTimer(DCB* object);
float dcb_DelayNextUpdate(DCB* object, float seconds);
int32_t dcb_GetBuildTimeFrames(const ObjDef* def);
void dcb_SetBuildTimeDivider(int n);
int dcb_GetBuildTimeDivider(void);
void dcb_SetScriptBehaviour(DCB* unit, int value);
float dcb_PlayRandomAttackAnimation(DCB* object);

// Ranks.
int dcb_GetLevelTier(const DCB* object);
int dcb_GetLocalRank(const DCB* object);
int dcb_GetRankLevel(const DCB* object);
void dcb_UpdateRank(DCB* object);
void dcb_AttachRightHandModel(DCB* object, int modelID);
void dcb_AttachLeftHandModel(DCB* object, int modelID);
void dcb_ShowLevelChange(DCB* object, int oldLevel, int oldRank, int announce);
int dcb_GetForceFireSpellSlot(const DCB* unit);
int dcb_CanIDamageTarget(const DCB* unit, const DCB* target, int* minRange, int* maxRange);
int dcb_IsKnightCandidate(const DCB* unit);
void dcb_GetPromotionButtonState(const DCB* object, int* enabled, int* shown);
int dcb_UpgradeUnit(DCB* unit, int equipmentID, int slot);
void dcb_RecordIncomingSpell(DCB* unit, const struct Spell* spell);
// An effect object on owner (the caster or a target of a spell, a knighted
// unit) showing a visual item on its two effect visuals; effectDefID must
// name an effect definition. The effect is only seen: it is a local object,
// outside the simulation's partitions, so neither it nor how long it lasts
// reaches a checksum. flags go to the visuals' animation tracks. Returns the
// effect or null.
DCB* dcb_CreateEffectOnDCB(DCB* owner, int effectDefID, const struct VisualItem* item, int flags);
// The same for a visual item id of a spell row: 1, and an id without a row,
// show nothing.
DCB* dcb_ShowVisualItem(DCB* owner, int effectDefID, int visualItemID);
// With this flag an update places the effect visuals but their countdowns
// stand still.
constexpr int DCB_EFFECT_KEEP_COUNTDOWN = 0x100;
// An effect's visual and its two effect visuals placed at the effect's
// position, facing, tilts and scale; each effect visual with a countdown
// (seconds) loses one step of it, unless flags has DCB_EFFECT_KEEP_COUNTDOWN,
// and is released when it runs out. slot goes to the visuals as it is.
void dcb_UpdateEffectVisual(DCB* effect, int flags, int slot);
// Releases both effect visuals of an effect (when it is removed).
void dcb_ReleaseEffectVisuals(DCB* effect);
void dcb_UpdateFutureSpells(DCB* unit);

// The stat read-outs of the unit panels.
struct StatDisplay {
    int32_t kind;
    int32_t value;
    int32_t colour;  // 0 unchanged, 1 worse than base, 2 better
    int32_t extra;
};
void dcb_GetAttackStatDisplay(const DCB* unit, StatDisplay* out, int base);
void dcb_GetSpeedStatDisplay(const DCB* unit, StatDisplay* out, int base);
void dcb_GetArmorStatDisplay(const DCB* object, int damageType, StatDisplay* out, int base);
// The weapon (primary equipment row) and spell of a slot for the object's rank.
const struct Equipment* dcb_GetPrimaryWeapon(const DCB* unit);
const struct Spell* dcb_GetSlotSpell(const DCB* unit, int slot);

// Footprint rectangles in cost-map cells: low x, high y, high x, low y, with
// low <= cell < high. The offsets are relative to the object's cell; the rect
// is absolute and cut to the cost grid.
int dcb_GetFootprintOffsets(int32_t rect[4], const DCB* object);
int dcb_GetFootprintRect(int32_t rect[4], const DCB* object);
// Static footprints: value into the map and final layers of the ground set
// (and the air set for definitions that block air units), the large-unit
// layers rewritten one cell around; unblocking restores the base layers.
void dcb_BlockFootprintCost(const DCB* object, int value, const int32_t rect[4]);
void dcb_UnblockFootprintCost(const DCB* object, const int32_t rect[4]);
// Buildings, decorations and props that collide: the cost layers, and in a
// mission the object's map-layer region map too.
void dcb_BlockFootprintRegions(const DCB* object);
void dcb_UnblockFootprintRegions(const DCB* object);
