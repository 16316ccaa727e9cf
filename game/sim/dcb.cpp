// The object module: the per-frame update of all objects and the small
// services on one object (distances, angles, picking, opacity, timers,
// ranks, the can-damage test, upgrades and stat read-outs).
//
// The update walks the partitions in block order, each in slot order, so
// that every peer advances the same objects in the same order. The AI step
// of each object is spread over 64 frames by its slot index.
#include "game/sim/dcb.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/aura.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/fow.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/imath.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/world/gblock.h"
#include "shared/world/modelquery.h"

// Advances the object records by one simulation frame and answers questions about single ones. In
// each pass of dcb_Update an object's timers run down and raise events to its aiFunc; movement and
// drawing follow where the pass has them. An event may remove the object, so the passes test the
// record again before going on. Positions are 16.16 fixed point and times are frames at 50 a
// second. The footprint functions at the end keep cost layers, region maps and planned paths in
// step with the static objects. The build time divider is the one changeable value held here.
static struct { int buildTimeDivider; } dm = {1};

// ---------------------------------------------------------------------------
// Distances

int32_t dcb_DistanceToFootprint(int32_t x, int32_t y, const DCB* o) {
    if (!o) return INT32_MAX;
    return dcb_DistanceToBox(x, y, dcb_FootprintBox(o));
}

// Measures from the centre point of a to the footprint box of b, so swapping the two can change
// the answer when their footprints differ in size.
int32_t dcb_DistanceToDCB(const DCB* a, const DCB* b) {
    if (!a || !b) return INT32_MAX;
    return dcb_DistanceToFootprint(a->x, a->y, b);
}

// Squares the gap to the box on each axis, adds them and multiplies by 16: gaps of 3 and 4 give (9
// + 16) << 4 = 400. The squares are taken in 64 bits. A gap above 8192 on either axis has a square
// above 0x4000000 and returns 0x40000000, the same answer as for a null object.
int32_t dcb_DistanceToFootprintFine(int32_t x, int32_t y, const DCB* o) {
    if (!o) return 0x40000000;
    DCBBox box = dcb_FootprintBox(o);
    int64_t gx = dcb_BoxGap(x, box.xl, box.xh), gy = dcb_BoxGap(y, box.yl, box.yh);
    int64_t sx = gx * gx, sy = gy * gy;
    if (sx > 0x4000000 || sy > 0x4000000) return 0x40000000;
    return (int32_t)((sx + sy) << 4);
}

int32_t dcb_DistanceToDCBFine(const DCB* a, const DCB* b) {
    if (!a || !b) return 0x40000000;
    return dcb_DistanceToFootprintFine(a->x, a->y, b);
}

int dcb_InRange(const DCB* a, const DCB* b, int range) {
    if (!a || !b) return 0;
    // The distance is compared with the square of the range, which is widened first because a
    // range of 50000 squared no longer fits 32 bits. An object exactly at the range counts as
    // inside.
    return (int64_t)range * range >= dcb_DistanceToDCB(a, b);
}

// Facings use the whole 32 bits for a full turn, so 0x20000000 is an eighth. Width and depth are
// swapped in the two quarters centred on 0 and on 0x80000000: a 3 by 2 footprint becomes 2 by 3 at
// 0x10000000 and stays 3 by 2 at 0x40000000. Square footprints return early.
void dcb_TurnFootprint(uint32_t facing, int32_t* width, int32_t* depth) {
    if (!width || !depth || *width == *depth) return;
    bool eastWest = facing < 0x20000000u || (facing >= 0x60000000u && facing < 0xA0000000u) || facing >= 0xE0000000u;
    if (!eastWest) return;
    int32_t t = *width;
    *width = *depth;
    *depth = t;
}

// Hashes the id, age and salt into a number from 0 to 32767 without advancing any generator, so a
// call cannot shift a synchronised stream. The same object at the same age gets the same number
// again; a caller that needs several draws in one frame must vary the salt.
int32_t dcb_LocalDraw(const DCB* o, uint32_t salt) {
    if (!o) return 0;
    uint32_t h =
        (uint32_t)o->id * 0x9E3779B1u ^ (uint32_t)(o->extra ? o->extra->age : 0) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return (int32_t)(h & 0x7FFF);
}

// ---------------------------------------------------------------------------
// Angles

uint32_t dcb_GetAngleBetween(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 && y1 == y2) return 0;
    return imath_Atan2(x2 - x1, y2 - y1);
}

uint32_t dcb_FacePoint(DCB* o, int32_t x, int32_t y) {
    if (!o) return 0;
    // An object standing on the point keeps its facing. Without this test dcb_GetAngleBetween
    // would return 0 for equal points and the object would snap round to that angle.
    if (o->x == x && o->y == y) return o->facing;
    o->facing = dcb_GetAngleBetween(o->x, o->y, x, y);
    gblock_SetFacing(dcbs_GetVisual(o), o->facing);
    return o->facing;
}

// Counts the object in this machine's build-tree counters, at the row of its
// team's faction's build tree (a building's own slot, or its unit slot).
static void CountInBuildTree(const DCB* r, bool asBuilding) {
    if (!r->def || !r->extra) return;
    const TeamRecord* team = teammgr_GetTeam(r->extra->team);
    int slot = -1;
    // The slot starts at -1 and the lookup may fill it in. A slot that is still negative is
    // counted below as a building's own, and an object without a team record is looked up under
    // faction 0.
    int row = simimports_Get()->findInBuildTree(r->def->id, team ? team->megaFaction : 0, &slot);
    if (row <= 0 || row >= 256) return;
    simimports_Get()->countBuildTreeEntry(row, asBuilding || slot < 0 ? SIM_BUILD_SLOT_BUILDING : slot);
}

// Takes the integer square root, rounded down, one binary digit at a time, with no floating point.
// For n = 10 the first bit tried is 4, leaving n = 6 and r = 4; then 6 >= 4 + 1 leaves r = 2 + 1 =
// 3, the answer. For 0 the bit shifts away to nothing and r stays 0.
static int64_t ISqrt64(uint64_t n) {
    uint64_t r = 0, bit = 1ull << 62;
    while (bit > n) bit >>= 2;
    while (bit) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return (int64_t)r;
}

// Turns the horizontal distance and the height difference into a pitch and stores it in tiltX as
// well as returning it. The visual is not touched here; the update passes tiltX on when it next
// places the model.
uint32_t dcb_PitchToward(DCB* o, int32_t x, int32_t y, int32_t z) {
    if (!o) return 0;
    int64_t dx = (int64_t)x - o->x, dy = (int64_t)y - o->y;
    int64_t h = ISqrt64((uint64_t)(dx * dx + dy * dy));
    int64_t dz = (int64_t)z - o->z;
    // Both legs scaled down together until they fit the 32-bit arctangent.
    while (h > INT32_MAX || dz > INT32_MAX || dz < -INT32_MAX) {
        // Both legs are halved in the same step, so their ratio, and with it the angle, stays the
        // same but for rounding. The height difference can be negative, so it is divided, which
        // rounds toward zero.
        h >>= 1;
        dz /= 2;
    }
    // With no distance on either leg there is no direction to take, so the object is set level.
    o->tiltX = (h == 0 && dz == 0) ? 0 : imath_Atan2((int32_t)h, (int32_t)dz);
    return o->tiltX;
}

// ---------------------------------------------------------------------------
// Picking (the interface's; never part of the simulation)

static bool RayHitsSphere(const float o[3], const float d[3], const float c[3], float radius, float* t) {
    float v[3] = {c[0] - o[0], c[1] - o[1], c[2] - o[2]};
    // The direction must have length 1, or this product is not a distance along the ray. The point
    // at that distance is the ray's closest to the centre: from the origin along x, a centre at
    // (5, 1, 0) gives 5 and a miss distance of 1, which still hits a radius of 1. The value can be
    // negative for a sphere behind the origin; the caller rejects those.
    float along = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
    float p[3] = {o[0] + d[0] * along - c[0], o[1] + d[1] * along - c[1], o[2] + d[2] * along - c[2]};
    float dist2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    if (dist2 > radius * radius) return false;
    *t = along;
    return true;
}

// Returns how many spheres stand for the object, 0 when it cannot be picked, and fills in the one
// at the given index. An index out of range, such as the -1 dcb_PickDCB passes, only asks for the
// count and leaves the outputs alone.
int dcb_GetPickSphere(const DCB* r, int index, float centre[3], float* radius) {
    if (!r || r->kind == 0 || r->kind == OBJDEF_TYPE_EFFECT || r->id == DCBS_ID_GHOST || !r->def) return 0;
    int type = r->def->type;
    // A definition that is neither an object nor a building can be picked only when it is the
    // ground item.
    if (type != OBJDEF_TYPE_OBJECT && type != OBJDEF_TYPE_BUILDING && r->def->id != OBJDEF_ID_GROUND_ITEM) return 0;
    int ut = r->def->unit_type;
    // Troops and monsters stop being pickable as soon as they die. Knights and kests are left out
    // of this test, and UpdateObjects does not remove them after the death delay either.
    if ((r->flags & DCBF_DYING) && (ut == UNITTYPE_TROOP || ut == UNITTYPE_MONSTER)) return 0;
    float c[3] = {r->x / 65536.0f, r->y / 65536.0f, r->z / 65536.0f};
    float rad = 0.5f;
    if (r->kind == OBJDEF_TYPE_OBJECT) {
        // A unit's spheres are as wide as its footprint and lifted by 0.8 of the radius: a
        // footprint 1 cell wide gives radius 0.5 and a lift of 0.4. Other kinds keep radius 0.5.
        rad = r->footprintWidth / 2.0f;
        c[2] += rad * 0.8f;
    } else if (r->kind == OBJDEF_TYPE_PROP) {
        for (int k = 0; k < 3; k++) c[k] += r->boundCentre[k];
    }
    // A stack of spheres half a cell apart up the object's height.
    int spheres = 1;
    // The stack reaches the height of the bounding centre: at 1.5 there are 1.5 * 2 + 1 = 4
    // spheres, at 0, 0.5, 1 and 1.5 above the base. A prop has one sphere, already moved to its
    // bounding centre.
    if (r->kind != OBJDEF_TYPE_PROP) spheres = (int)(r->boundCentre[2] * 2.0f + 1.0f);
    if (index >= 0 && index < spheres) {
        if (centre) {
            centre[0] = c[0];
            centre[1] = c[1];
            centre[2] = c[2] + 0.5f * index;
        }
        if (radius) *radius = rad;
    }
    return spheres;
}

DCB* dcb_PickDCB(const float origin[3], const float direction[3], DCB* const* candidates, int count) {
    DCB* best = nullptr;
    float bestT = 1000000.0f;
    for (int i = 0; i < count; i++) {
        DCB* r = candidates[i];
        int spheres = dcb_GetPickSphere(r, -1, nullptr, nullptr);
        for (int s = 0; s < spheres; s++) {
            float c[3], radius, t;
            dcb_GetPickSphere(r, s, c, &radius);
            // The nearest sphere in front of the origin wins, measured at the ray's closest
            // approach to its centre and not where it enters the sphere. On an exact tie the
            // earlier candidate stays.
            if (RayHitsSphere(origin, direction, c, radius, &t) && t > 0.0f && t < bestT) {
                bestT = t;
                best = r;
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Opacity, team, timers

void dcb_SetAlpha(DCB* o, float alpha, int atOnce) {
    if (!o || alpha == o->fade) return;
    if (alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    // The clamped value becomes the target of the fade. With atOnce the present opacity jumps to
    // it as well, so nothing is left to fade; otherwise the present opacity stays as it is and
    // only the target and start frame are set.
    o->fadeTarget = alpha;
    if (atOnce) o->fade = alpha;
    o->fadeFrame = dcbs_GetGameFrame();
}

void dcb_SetTeam(DCB* o, int team) {
    if (!dcbs_HasState(o) || !teammgr_IsValidTeamIndex(team) || o->extra->team == team) return;
    DCBExtra* e = o->extra;
    // Only the first change of side is remembered: a unit going from team 2 to 3 and then to 4
    // keeps 2 here, because the field is no longer 0 at the second change.
    if (e->teamBeforeConversion == 0) e->teamBeforeConversion = e->team;
    // Groups hold the local player's own objects; one that changes sides
    // leaves them while it still counts as local, so the HUD refreshes.
    simimports_Get()->objectChangesTeam(o);
    // The team is written between the two list calls, so the object leaves the list under its old
    // team and enters it under the new one. The neighbour head is noted after the write, since
    // dcb_Update needs the heads kept current while a frame runs.
    simimports_Get()->listObject(o, 0);
    e->team = (uint8_t)team;
    plistserver_NoteHead(o);
    simimports_Get()->listObject(o, 1);
    if (o->kind == OBJDEF_TYPE_OBJECT || o->kind == OBJDEF_TYPE_BUILDING) teammgr_ApplyTeamColorToDCB(o);
}

// Returns 1 only on the call that brings the countdown to 0, so a countdown of 1 fires at once. A
// value of 0 means the timer is off, and it stays off.
int dcb_TickCallbackTimer(DCB* o) {
    if (!dcbs_HasState(o) || o->extra->callbackCountdown == 0) return 0;
    return --o->extra->callbackCountdown == 0;
}

// Can lengthen the wait for the next update event but never shorten it: 2 seconds ask for 100
// frames, and a countdown already at 150 stays there. The return value is the wait asked for, in
// frames, even when the longer one was kept.
float dcb_DelayNextUpdate(DCB* o, float seconds) {
    if (!dcbs_HasState(o)) return seconds * 50.0f;
    int32_t frames = (int32_t)(seconds * 50.0f);
    if (frames > o->extra->updateCountdown) o->extra->updateCountdown = frames;
    return seconds * 50.0f;
}

// Converts seconds to frames, so a building time of 30 gives 1500. The divider below is not
// applied here; a caller that wants it must do so itself.
int32_t dcb_GetBuildTimeFrames(const ObjDef* def) { return def ? def->buildingTime * 50 : 0; }
// Values below 1 become 1, so code that divides by the divider never meets 0.
void dcb_SetBuildTimeDivider(int n) { dm.buildTimeDivider = n < 1 ? 1 : n; }
int dcb_GetBuildTimeDivider(void) { return dm.buildTimeDivider; }

void dcb_SetScriptBehaviour(DCB* unit, int value) {
    if (dcbs_HasState(unit) && unit->kind == OBJDEF_TYPE_OBJECT) unit->extra->scriptBehaviour = value;
}

// Which strike animation plays is only seen: it draws from the C library's
// generator, never from a synchronised stream.
float dcb_PlayRandomAttackAnimation(DCB* o) {
    if (!dcbs_HasState(o)) return 0.0f;
    int draw = rand() % 10000;  // only what is shown: the C library, not a stream
    // Draws of 0 to 2999 choose state 25, 3000 to 5999 state 27 and the rest state 21, that is 30,
    // 30 and 40 per cent. A model with no playing time for 25 or 27 falls back to 21.
    int state = draw < 3000 ? 25 : draw < 6000 ? 27 : 21;
    if (state != 21 && modelquery_GetStateSeconds(o->modelID, state) <= 0.0f) state = 21;
    o->extra->idleFrames = 0;
    gblock_SetTrackState(dcbs_GetVisual(o), 0, state, 0, 0.25f);
    return modelquery_GetStateSeconds(o->modelID, state);
}

// ---------------------------------------------------------------------------
// Ranks

int dcb_GetLevelTier(const DCB* o) {
    if (!dcbs_HasState(o)) return 1;
    // Five levels make a tier: levels 1 to 5 are tier 1, level 6 starts tier 2 and level 20 is
    // still tier 4.
    return (o->extra->level - 1) / 5 + 1;
}

// Each type starts counting at a different tier, so that its own first levels give rank 0. Troops
// reach rank 3 at levels 16 to 20, knights at 21 to 25 and kests at 26 to 30. Other types use the
// tier itself, so they start at rank 1.
static int RawLocalRank(const DCB* o) {
    int tier = dcb_GetLevelTier(o);
    int type = o && o->def ? o->def->unit_type : 0;
    switch (type) {
    case UNITTYPE_TROOP: return tier - 1;
    case UNITTYPE_KNIGHT: return tier - 2;
    case UNITTYPE_KEST: return tier - 3;
    default: return tier;
    }
}

int dcb_GetLocalRank(const DCB* o) {
    if (!o) return 0;
    int rank = RawLocalRank(o);
    // Ranks index the four-entry rankID tables, so anything outside 0 to 3 is reported and
    // replaced. A knight at level 5, for example, has tier 1 and would get 1 - 2 = -1.
    if (rank >= 0 && rank <= 3) return rank;
    char name[DCBS_NAME + 16];
    str_SafeCopy(name, dcbs_GetDCBDisplayName(o), sizeof name);
    REPORT(ERROR_LEVEL_WARNING, "dcb_GetLocalRank( %s (%i) ): Illegal rank %i, Setting rank to 0", name, o->id, rank);
    return 0;
}

// Gives the level counted from the start of the unit's type: a knight of level 6 and a kest of
// level 11 both read 1. Only objects are shifted; other kinds return the stored level.
int dcb_GetRankLevel(const DCB* o) {
    if (!dcbs_HasState(o)) return 0;
    int level = o->extra->level;
    if (o->kind == OBJDEF_TYPE_OBJECT && o->def) {
        if (o->def->unit_type == UNITTYPE_KNIGHT)
            level -= 5;
        else if (o->def->unit_type == UNITTYPE_KEST)
            level -= 10;
    }
    return level;
}

// Looks up the row of an equipment set for one rank. A missing set or a rank outside the table
// gives null, so callers can pass an empty slot straight in.
static const Equipment* SetRow(const MegaEquipment* set, int rank) {
    if (!set || rank < 0 || rank > 3) return nullptr;
    return equipment_GetEquipmentByID(set->rankID[rank]);
}

// A weapon hangs by its "handle_0" on the body's wrist: it is placed with
// the body's pose and drawn with it. The one it replaces comes off the body
// first, else the body would go on drawing it.
static const char* const kWeaponHandle = "handle_0";
static const uint32_t kWeaponSetFlags = GBLOCK_SET_LIGHT_OR_LOOP | GBLOCK_SET_STATIC;

static void DetachHand(DCB* o, gblock* hand) {
    gblock_RemoveSlave(dcbs_GetVisual(o), hand);
    gblock_Clear(hand);
}

// The old item is detached before the id is looked at, so passing 0 is the way to empty a hand.
static void AttachHandItem(DCB* o, gblock* hand, const char* wrist, int visualItemID) {
    DetachHand(o, hand);
    if (visualItemID <= 0) return;
    gblock_SetSlave(dcbs_GetVisual(o), hand, visualItemID, wrist, kWeaponHandle, kWeaponSetFlags, GBLOCK_WEAPON);
}

static void AttachHandModel(DCB* o, gblock* hand, const char* wrist, int modelID) {
    DetachHand(o, hand);
    // These tests come after the detach, so a missing model, or a body without one to hang it on,
    // leaves the hand empty and not holding its former weapon.
    if (modelID <= 0 || modelID == MODELDATA_NONE || !modelquery_HasModel(o->modelID)) return;
    gblock_AttachSlave(dcbs_GetVisual(o), hand, modelID, GBLOCK_NO_MEGASCRIPT, MODELDATA_NO_ANIMATION, wrist,
                       kWeaponHandle, kWeaponSetFlags, GBLOCK_WEAPON);
}

// Returns the visual item only when it has a model to draw, otherwise 0, which AttachHandItem
// takes as an empty hand.
static int HandItem(const Equipment* e) {
    if (!e) return 0;
    const VisualItem* v = equipment_GetVisualItemByID(e->visualItemID);
    return v && v->modelID > 0 && v->modelID != MODELDATA_NONE ? e->visualItemID : 0;
}

// The hands hang in the view record: a record outside the view records has
// none to show.
void dcb_AttachRightHandModel(DCB* o, int modelID) {
    ObjViewParts* parts = dcbs_GetParts(o);
    if (dcbs_HasState(o) && parts) AttachHandModel(o, &parts->rightHand, "Right_Wrist", modelID);
}

void dcb_AttachLeftHandModel(DCB* o, int modelID) {
    ObjViewParts* parts = dcbs_GetParts(o);
    if (dcbs_HasState(o) && parts) AttachHandModel(o, &parts->leftHand, "Left_Wrist", modelID);
}

// Hangs the weapons of the unit's present rank in its hands. It reads the stored rank and does not
// work it out, so dcb_ShowLevelChange must store the new rank before calling.
void dcb_UpdateRank(DCB* o) {
    if (!dcbs_HasState(o) || !o->def) return;
    if (o->kind != OBJDEF_TYPE_OBJECT) return;  // buildings' rank look belongs to the model flags
    int type = o->def->unit_type;
    // The set number is used only in the warning text below; it does not choose the weapons.
    int set = 1;
    if (type == UNITTYPE_KNIGHT)
        set = 2;
    else if (type != UNITTYPE_TROOP && type != UNITTYPE_KEST && type != UNITTYPE_MONSTER) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Update rank", "Bad object type, setting to texture rank 1");
        type = UNITTYPE_MONSTER;
    }
    // The rank set is found wherever the model data is (the model data
    // answers for the rank textures as a drawn copy with materials would).
    if (!modelquery_HasModel(o->modelID) && o->def->modelID != OBJDEF_MODEL_NO_RANK_TEXTURES) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "dcb Warning", "Unable to set rank texutre set %d on DCB ID %d (%s)", set,
                       o->id, o->def->name);
        // Only a monster stops here, keeping what its hands hold. The other types go on, since
        // their hand items do not depend on the rank textures.
        if (type == UNITTYPE_MONSTER) return;
    }
    int rank = o->extra->rank;
    ObjViewParts* parts = dcbs_GetParts(o);
    if (!parts) return;
    // Equipment set 0 hangs in the right hand and set 1 in the left. Set 0 is also the one
    // dcb_GetPrimaryWeapon reads, so the weapon shown is the weapon used.
    AttachHandItem(o, &parts->rightHand, "Right_Wrist", HandItem(SetRow(o->extra->equipmentSets[0], rank)));
    AttachHandItem(o, &parts->leftHand, "Left_Wrist", HandItem(SetRow(o->extra->equipmentSets[1], rank)));
}

// Brings rank, looks and announcements in line after the level was changed; the caller passes the
// rank from before. A rank change takes precedence, so a step that changes both is announced once,
// as a rank-up.
void dcb_ShowLevelChange(DCB* o, int oldLevel, int oldRank, int announce) {
    (void)oldLevel;
    if (!dcbs_HasState(o)) return;
    int rank = dcb_GetLocalRank(o);
    int level = o->extra->level;
    // The voices and announcements are this machine's alone.
    bool local = announce && dcbs_IsOnLocalTeam(o);
    int voice = -1;
    if (rank != oldRank) {
        // The rank is stored whether or not anything is announced, because spells, weapons and
        // armor are chosen by it. Only the voice and the announcement depend on the local team.
        o->extra->rank = (uint8_t)rank;
        if (local) {
            voice = level == 6 ? 14 : 12;
            simimports_Get()->showRankUp(o);
        }
        dcb_UpdateRank(o);
    } else if (local) {
        voice = 11;
        simimports_Get()->showLevelUp(o);
        int type = o->def ? o->def->unit_type : 0;
        // These are the last levels at which each type's rank is still within 3: 20 for troops, 25
        // for knights and 30 for kests. The step before each lies in the same tier, so this branch
        // and not the rank change handles it.
        if (type == UNITTYPE_TROOP && level == 20)
            simimports_Get()->playGameMessage(60);
        else if (type == UNITTYPE_KNIGHT && level == 25)
            simimports_Get()->playGameMessage(59);
        else if (type == UNITTYPE_KEST && level == 30)
            simimports_Get()->playGameMessage(58);
    }
    if (simimports_Get()->isFocus(o)) simimports_Get()->refreshHUD();
    // The voice is still -1 when nothing was announced on this machine, and the call is made with
    // it all the same.
    if (o->kind == OBJDEF_TYPE_OBJECT) simimports_Get()->playUnitSound(o, voice, 0);
}

// Chooses the spell of a slot by the unit's rank. An empty slot, a rank above 3 and a table entry
// of SPELL_ID_NONE all come back as null, so callers have a single case to test.
const Spell* dcb_GetSlotSpell(const DCB* u, int slot) {
    if (!dcbs_HasState(u) || slot < 0 || slot >= DCBS_SPELL_SLOTS) return nullptr;
    const MegaSpell* m = u->extra->spellSlots[slot];
    int rank = u->extra->rank;
    if (!m || rank > 3) return nullptr;
    const Spell* s = spells_GetSpellByID(m->rankID[rank]);
    return s && s->id != SPELL_ID_NONE ? s : nullptr;
}

const Equipment* dcb_GetPrimaryWeapon(const DCB* u) {
    if (!dcbs_HasState(u)) return nullptr;
    return SetRow(u->extra->equipmentSets[0], u->extra->rank);
}

// The lowest slot with a force-fire spell wins; -1 means the unit has none at its present rank.
int dcb_GetForceFireSpellSlot(const DCB* u) {
    for (int k = 0; k < DCBS_SPELL_SLOTS; k++) {
        const Spell* s = dcb_GetSlotSpell(u, k);
        if (s && (s->effectFlags & SPELL_FORCE_FIRE)) return k;
    }
    return -1;
}

// Until the spell rules land, a spell is harmful when it deals damage or takes hit points.
static bool Harmful(const Spell* s) {
    for (float d : s->damage)
        if (d > 0.0f) return true;
    // A negative hps takes hit points away, which makes the spell harmful even when its damage
    // entries are all 0. A positive one does not count.
    return s->hps < 0;
}

// Answers whether the unit's weapon or a switched-on spell can harm the target, and hands back
// ranges for it. Teams are not compared, so the caller must decide whether the target is an enemy.
int dcb_CanIDamageTarget(const DCB* u, const DCB* t, int* minOut, int* maxOut) {
    static const char* caption = "dcb_CanIDamageTarget";
    int lo = 0, hi = 0;
    // Each exit goes through this helper, so both outputs are written even on failure, where they
    // are 0. Either pointer may be null.
    auto finish = [&](int answer) {
        if (minOut) *minOut = lo;
        if (maxOut) *maxOut = hi;
        return answer;
    };
    if (!u || u->id == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "DCB is not valid");
        return finish(0);
    }
    if (!t || t->id == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Target is not valid");
        return finish(0);
    }
    if (t->id == DCBS_ID_GHOST || !dcbs_HasState(u)) return finish(0);
    // A builder answers yes for a building that may be captured, with a range of 1, before its
    // weapon or spells are looked at. Buildings that cannot be captured go on to the normal tests.
    if (dcbs_IsBuilderUnit(u) && t->kind == OBJDEF_TYPE_BUILDING && t->def) {
        int id = t->def->id;
        if (!builtinids_IsUncapturable(id)) {
            lo = hi = 1;
            return finish(1);
        }
    }
    int moveType = t->def ? t->def->movetype : 0;
    // A target that neither walks nor flies gets no bit at all, so the mask tests below fail for
    // the weapon and for each spell.
    uint32_t moveBit = moveType == MOVETYPE_GROUND ? (uint32_t)EQUIP_ATTACK_GROUND
                       : moveType == MOVETYPE_AIR  ? (uint32_t)EQUIP_ATTACK_AIR
                                                   : 0u;
    bool can = false, haveRange = false;
    const Equipment* w = dcb_GetPrimaryWeapon(u);
    if (w && w->weaponType != WEAPON_NULL && (w->attackFlags & moveBit)) {
        can = haveRange = true;
        lo = hi = (int)w->range;
    }
    for (int k = 0; k < DCBS_SPELL_SLOTS; k++) {
        // The low flag bits of the unit say which spell slots are switched on, bit 0 for slot 0.
        // Slots that are off are passed over whatever they hold.
        if (!(u->flags & (1u << k))) continue;
        const Spell* s = dcb_GetSlotSpell(u, k);
        if (!s || !Harmful(s)) continue;
        uint32_t spellBit = moveType == MOVETYPE_GROUND ? (uint32_t)SPELL_TARGET_GROUND
                            : moveType == MOVETYPE_AIR  ? (uint32_t)SPELL_TARGET_AIR
                                                        : 0u;
        if (!(s->targetFlags & spellBit)) continue;
        // Buildings and walls are hurt only by spells marked for them; a unit testing itself as
        // the target skips this rule.
        if (t != u && (t->kind == OBJDEF_TYPE_BUILDING || t->kind == OBJDEF_TYPE_WALL) &&
            !(s->effectFlags & SPELL_EFFECTS_BUILDINGS))
            continue;
        bool dying = (t->flags & DCBF_DYING) != 0;
        // Spells for the dead need a dying target, and all others need one that is not dying.
        if ((s->effectFlags & SPELL_DEAD_TARGETS_ONLY) ? !dying : dying) continue;
        if ((s->effectFlags & SPELL_PET_TARGETS_ONLY) && dcbs_HasState(t) && t->extra->ownerID != 0 &&
            t->extra->ownerID != u->id)
            continue;
        can = true;
        int range = (int)s->range;
        if (!haveRange) {
            lo = hi = range;
            haveRange = true;
        } else if (range < lo) {
            lo = range;
        } else {
            hi = range;
        }
    }
    // A harvester is refused at the end, whatever it carries. The ranges found so far are still
    // handed back, so callers must go by the answer and not by a range above 0.
    if (u->extra->charclass == CHARCLASS_HARVESTER) can = false;
    return finish(can ? 1 : 0);
}

int dcb_IsKnightCandidate(const DCB* u) {
    if (!dcbs_HasState(u) || !u->def || u->kind != OBJDEF_TYPE_OBJECT) return 0;
    int id = u->def->id;
    if (builtinids_IsHarvester(id) || id == OBJDEF_ID_DRUMMER || id == OBJDEF_ID_HERALD || id == OBJDEF_ID_SLAVER)
        return 0;
    // A unit that belongs to another object cannot be a candidate; only an owner id of 0 passes.
    return u->extra->ownerID == 0;
}

void dcb_GetPromotionButtonState(const DCB* o, int* enabled, int* shown) {
    int e = 0, s = 0;
    // The button is shown when the definition names a knight unit, and enabled from level 6, the
    // first level at which a knight's rank is 0.
    if (dcbs_HasState(o) && o->def && o->def->knightUnitID != OBJDEF_ID_NONE && o->def->knightUnitID != 0) {
        s = 1;
        e = o->extra->level > 5;
    }
    if (enabled) *enabled = e;
    if (shown) *shown = s;
}

int dcb_UpgradeUnit(DCB* u, int equipmentID, int slot) {
    static const char* caption = "dcb_UpgradeUnit";
    if (!dcbs_HasState(u)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Null dcb");
        return 0;
    }
    if (slot != 0 && slot != 1) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Invalid slot");
        return 0;
    }
    const Equipment* e = equipment_GetEquipmentByID(equipmentID);
    if (!e) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Unable to find equipment");
        return 0;
    }
    if (!(e->slotFlags & EQUIP_SLOT_UPGRADE)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "This is NOT an upgrade piece of equipment");
        return 0;
    }
    DCBExtra* x = u->extra;
    x->upgradeSlots[slot] = e;
    // The permanent spell of the upgrade acts once, here: its type decides whether hit points,
    // mana or stamina are added or a spell slot is switched. Other types change nothing beyond the
    // equipment stored in the slot.
    const Spell* s = e->permSpellID != SPELL_ID_NONE ? spells_GetSpellByID(e->permSpellID) : nullptr;
    if (s) {
        switch (s->typeID) {
        case 6: x->hitPoints += s->hps; break;
        case 23: x->mana += s->mana; break;
        case 24: x->stamina += s->stamina; break;
        case 29:
            // Sets one switch for each slot that holds this spell's family: slot 0 is 0x10, slot 2
            // is 0x40. The test for an empty slot comes first, so a failed family lookup cannot
            // match a null slot.
            for (int k = 0; k < 4; k++)
                if (x->spellSlots[k] && x->spellSlots[k] == spells_FindMegaSpellOf(s->id))
                    x->specialSwitches |= 0x10u << k;
            break;
        default: break;
        }
    }
    return 1;
}

void dcb_RecordIncomingSpell(DCB* u, const Spell* spell) {
    if (!dcbs_HasState(u) || !spell) return;
    DCBExtra* e = u->extra;
    // The list shifts from its far end, so each entry is copied before it is overwritten. The
    // newest spell goes to place 0 and the oldest drops off when the list is full.
    for (int i = DCBS_PENDING_SPELLS - 1; i > 0; i--) {
        e->pendingSpells[i] = e->pendingSpells[i - 1];
        e->pendingFrames[i] = e->pendingFrames[i - 1];
    }
    e->pendingSpells[0] = spell;
    // An onset of 1.5 seconds becomes 75 frames. One of 0 is cleared by the next
    // dcb_UpdateFutureSpells.
    e->pendingFrames[0] = (int32_t)(spell->onsetTime * 50.0f);
}

// ---------------------------------------------------------------------------
// Effect objects

// The one animation an effect's model plays is its idle state.
static constexpr int kEffectAnimationState = 1;

// One half of a visual item on one effect visual; returns its length in
// seconds (the model's animation, 0 without one). The visual lasts that
// long, so a shorter half goes before the effect does.
static float StartEffectVisual(gblock* g, uint32_t facing, int modelID, int particleID, int flags) {
    float seconds = modelquery_GetStateSeconds(modelID, kEffectAnimationState);
    // Without a visual the length is still returned, so an effect gets the same lifetime whether
    // or not it has a view record.
    if (!g) return seconds;
    gblock_Clear(g);
    // An item with no model still goes on, because it may consist of particles alone.
    if (modelID != MODELDATA_NONE) gblock_Set(g, modelID, GBLOCK_EFFECT, 0);
    gblock_SetFacing(g, facing);
    gblock_SetTrackState(g, 0, kEffectAnimationState, flags, 0.0f);
    gblock_StartEmitterSet1(g, nullptr, facing, particleID, seconds);
    g->lifetime = seconds;
    return seconds;
}

static constexpr float kEffectStepSeconds = 0.02f;  // one frame at 50 a second
static constexpr int kEffectFlagsInView = 7, kEffectFlagsOutOfView = 5;

// The visual items of an effect made on an owner hang on the owner: the
// effect stands where its owner stands every step, and goes when the owner
// is removed. An effect on an object without an id (a local one) only plays.
static void FollowOwner(DCB* fx) {
    if (!fx->extra) return;
    // An owner id of 0 leaves the effect where it was made. With any other id the effect follows,
    // and it is removed once the id no longer finds a living record; nothing of it may be used
    // after that call.
    if (int32_t id = fx->extra->ownerID) {
        DCB* owner = dcbs_GetDCBByID(id);
        if (!owner || owner->kind == 0) {
            dcbs_RemoveLocalDCB(fx);
            return;
        }
        fx->x = owner->x;
        fx->y = owner->y;
        fx->z = owner->z;
        fx->facing = owner->facing;
    }
    dcb_UpdateEffectVisual(fx, (fx->flags & DCBF_IN_VIEW) ? kEffectFlagsInView : kEffectFlagsOutOfView, 0);
}

// Makes a local effect that follows its owner and lasts as long as the longer half of the visual
// item. Returns null for a missing item, or when the definition is not an effect.
DCB* dcb_CreateEffectOnDCB(DCB* owner, int effectDefID, const VisualItem* item, int flags) {
    if (!dcbs_HasState(owner) || !item) return nullptr;
    const ObjDef* def = objdef_GetObjDefByID(effectDefID);
    if (!def || def->type != OBJDEF_TYPE_EFFECT) return nullptr;
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.x = (float)owner->x / 65536.0f;
    p.y = (float)owner->y / 65536.0f;
    p.team = owner->extra->team;
    p.level = 1;
    p.facing = owner->facing;
    p.effect = 1;
    DCB* fx = dcbs_CreateLocalDCB(def, &p, 1.0f);
    if (!fx || !fx->extra) return nullptr;
    // The placement above carries the position as floats, which cannot hold each 16.16 value
    // exactly. Copying the fixed-point numbers puts the effect precisely on its owner and also
    // sets its height.
    fx->x = owner->x;
    fx->y = owner->y;
    fx->z = owner->z;
    DCBExtra* e = fx->extra;
    e->ownerID = owner->id;
    dcbs_GetView(fx)->visualUpdate = FollowOwner;
    ObjViewParts* parts = dcbs_GetParts(fx);
    // Each half returns its length in seconds, and the longer one sets the lifetime: halves of 0.5
    // and 1.5 seconds give 75 frames.
    float first = StartEffectVisual(parts ? &parts->effectVisual[0] : nullptr, fx->facing, item->modelID,
                                    item->particleID, flags);
    float second = StartEffectVisual(parts ? &parts->effectVisual[1] : nullptr, fx->facing, item->modelID2,
                                     item->particleID2, flags);
    // A lifetime of 0 would keep the effect forever; one that has nothing
    // to play goes at the next step.
    int32_t frames = (int32_t)((first > second ? first : second) * 50.0f);
    e->lifetime = frames > 0 ? frames : 1;
    return fx;
}

void dcb_UpdateEffectVisual(DCB* fx, int flags, int slot) {
    if (!fx || fx->kind != OBJDEF_TYPE_EFFECT || !fx->extra) return;
    float x = (float)fx->x / 65536.0f, y = (float)fx->y / 65536.0f, z = (float)fx->z / 65536.0f;
    if (modelquery_HasModel(fx->modelID))
        gblock_Update(dcbs_GetVisual(fx), x, y, z, fx->facing, fx->tiltX, fx->tiltY, fx->scale, 0.0f, flags, slot);
    ObjViewParts* parts = dcbs_GetParts(fx);
    if (!parts) return;
    // The halves count their own time down in the view record, which the
    // effect's lifetime already covers: nothing here is simulated.
    for (gblock& g : parts->effectVisual) {
        if (!gblock_HasModel(&g)) continue;
        // With the keep flag set the visual is placed again without using up its time, so one step
        // can draw it more than once. A half that starts with a lifetime of 0 is not counted down
        // and stays until the effect is released.
        if (!(flags & DCB_EFFECT_KEEP_COUNTDOWN) && g.lifetime > 0.0f) {
            g.lifetime -= kEffectStepSeconds;
            if (g.lifetime <= 0.0f) {
                gblock_Clear(&g);
                continue;
            }
        }
        gblock_Update(&g, x, y, z, fx->facing, fx->tiltX, fx->tiltY, fx->scale, 0.0f, flags, slot);
    }
}

void dcb_ReleaseEffectVisuals(DCB* fx) {
    if (!fx || fx->kind != OBJDEF_TYPE_EFFECT || !fx->extra) return;
    // Clears the two halves only; the effect's main visual is left as it is.
    if (ObjViewParts* parts = dcbs_GetParts(fx))
        for (gblock& g : parts->effectVisual) gblock_Clear(&g);
}

DCB* dcb_ShowVisualItem(DCB* owner, int effectDefID, int visualItemID) {
    constexpr int kNoVisualItem = 1;
    if (visualItemID == kNoVisualItem) return nullptr;
    const VisualItem* item = equipment_GetVisualItemByID(visualItemID);
    return item ? dcb_CreateEffectOnDCB(owner, effectDefID, item, 0) : nullptr;
}

// Counts the incoming spells down and drops those that are due. Only the record of them goes; no
// effect of a spell is applied here. Places are not closed up, so an empty one may lie between two
// full ones.
void dcb_UpdateFutureSpells(DCB* u) {
    if (!dcbs_HasState(u)) return;
    DCBExtra* e = u->extra;
    for (int i = 0; i < DCBS_PENDING_SPELLS; i++) {
        if (!e->pendingSpells[i]) continue;
        if (e->pendingFrames[i] > 0) e->pendingFrames[i]--;
        if (e->pendingFrames[i] <= 0) {
            e->pendingSpells[i] = nullptr;
            e->pendingFrames[i] = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Stat read-outs (values from the tables until the combat rules compute them)

static int Colour(float base, float current) { return current < base ? 1 : current > base ? 2 : 0; }

void dcb_GetAttackStatDisplay(const DCB* u, StatDisplay* out, int base) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    const Equipment* w = dcb_GetPrimaryWeapon(u);
    if (!w || w->weaponType == WEAPON_NULL || w->attackSpeed <= 0.0f) return;
    float interval = w->attackSpeed * 50.0f;
    // The two steps come to 1 / attackSpeed, the attacks per second: at 2 seconds an attack the
    // rate is 0.5, and 30 damage counts as 15.
    float rate = 50.0f / interval;
    float bestCurrent = 0.0f, bestBase = 0.0f;
    for (int i = 0; i < DAMAGE_KINDS; i++) {
        float b = w->damage[i] * rate, c = b * aura_GetFactor(u, aura_DamageFactorOf(i + 1));
        // The kind with the highest damage after auras is shown, and its own base value is kept
        // for the comparison, even when another kind has a higher base. Kinds are numbered from 1,
        // so 0 means none.
        if (c > bestCurrent) {
            bestCurrent = c;
            bestBase = b;
            out->kind = i + 1;
        }
    }
    // The read-out is a tenth of the damage per second, rounded down: 15 shows as 1. The colour
    // compares base with current even when the base value is asked for. If the value comes to 0,
    // kind and colour are cleared as well.
    out->value = (int32_t)(0.1f * (base ? bestBase : bestCurrent));
    out->colour = Colour(bestBase, bestCurrent);
    out->extra = (int32_t)w->attackFlags;
    if (out->value == 0) out->kind = out->colour = 0;
}

void dcb_GetSpeedStatDisplay(const DCB* u, StatDisplay* out, int base) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    if (!dcbs_HasState(u) || !u->def || u->kind != OBJDEF_TYPE_OBJECT || u->def->id == OBJDEF_ID_NO_SPEED_DISPLAY)
        return;
    // Asking for the base uses a factor of 1, so the colour then stays 0. A speed of 0.5 reads
    // 250, and with a factor of 1.5 it reads 375 with colour 2.
    float speed = u->def->speed * (base ? 1.0f : aura_GetFactor(u, AURA_MOVE_SPEED));
    int32_t value = (int32_t)(500.0f * speed);
    if (value == 0) return;
    out->value = value;
    out->kind = u->def->movetype == MOVETYPE_GROUND ? 1 : 2;
    out->colour = Colour(u->def->speed, speed);
}

void dcb_GetArmorStatDisplay(const DCB* o, int damageType, StatDisplay* out, int base) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    // The kind is filled in before the checks, so the caller gets back the damage type it asked
    // for even when there is no armor to show.
    out->kind = damageType;
    if (!dcbs_HasState(o) || damageType < 1 || damageType > DAMAGE_KINDS) return;
    // Equipment set 2 holds the armor. A base of 0.25 with a factor of 2 reads 50 with colour 2; a
    // unit without armor reads 0.
    const Equipment* a = SetRow(o->extra->equipmentSets[2], o->extra->rank);
    float b = a ? a->armor[damageType - 1] : 0.0f;
    float c = b * (base ? 1.0f : aura_GetFactor(o, aura_ArmorFactorOf(damageType)));
    out->value = (int32_t)(100.0f * (base ? b : c));
    out->colour = Colour(b, c);
}

// ---------------------------------------------------------------------------
// The per-frame update

static bool Gone(const DCB* r) { return r->kind == 0 || r->id == 0; }

// The handler may remove the object or clear its id, so a caller that goes on using the record
// must test it with Gone, or at least its kind, first.
static void Event(DCB* r, int event) {
    if (r->extra->aiFunc) r->extra->aiFunc(r, event);
}

// Counts a timer down; true when it has just reached 0.
static bool CountDown(int32_t* t) { return *t != 0 && --*t == 0; }

static void VisualUpdate(DCB* r, int slot) {
    int flags = (r->flags & DCBF_IN_VIEW) ? 7 : 5;
    gblock_Update(dcbs_GetVisual(r), r->x / 65536.0f, r->y / 65536.0f, r->z / 65536.0f, r->facing, r->tiltX, r->tiltY,
                  r->scale, r->def ? r->def->turnRate : 0.0f, flags, slot);
}

// True when the low bits of frame and slot agree. With a mask of 63, slot 6 has its turn at frames
// 6, 70 and 134, so the work of a full partition is spread evenly and falls the same on each peer.
static bool Staggered(int32_t frame, int slot, int mask) { return ((frame ^ slot) & mask) == 0; }

// The interface's build-tree counters are recounted every tenth frame by
// the object pass; only the local team's objects count.
static bool CountingFrame(int32_t frame) { return frame % 10 == 0; }

static void UpdateObjects(int32_t frame) {
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    int32_t delay = dcbs_GetRemovalDelay();
    bool counting = CountingFrame(frame);
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        DCB* r = &units[i];
        if (r->kind == 0) continue;
        DCBExtra* e = r->extra;
        const int32_t wasX = r->x, wasY = r->y;
        e->age++;
        e->frameCounter++;
        e->globalPathFrames++;
        e->localPathFrames++;
        e->actionFrames++;
        // The unit AI looks for an automatic cast once this passes 50 and
        // then resets it; an order that never looks leaves it at its top.
        if (e->autocastCounter < INT32_MAX) e->autocastCounter++;
        // An object with a lifetime of 100 is killed on the frame its age reaches 101. It is not
        // removed here, so it goes through dying like any other.
        if (e->lifetime != 0 && e->lifetime < e->age) dcbs_KillDCB(r, 0);
        if (r->flags & DCBF_DYING) {
            e->deathFrames++;
            int type = r->def ? r->def->unit_type : 0;
            // Bodies of other types leave after the removal delay; dying knights and kests keep
            // their slots as far as this pass goes.
            if (type != UNITTYPE_KNIGHT && type != UNITTYPE_KEST && e->deathFrames > delay) {
                dcbs_RemoveDCB(r);
                continue;
            }
        }
        if (counting && dcbs_IsOnLocalTeam(r)) CountInBuildTree(r, false);
        dcb_UpdateFutureSpells(r);
        if (CountDown(&e->attackCountdown)) {
            Event(r, AIEVENT_ATTACK_TIMER);
            if (Gone(r)) continue;
        }
        // The cast ends before the cooldowns are looked at, so a spell that comes ready on this
        // very frame can still raise its event.
        if (CountDown(&e->castCountdown)) aifunc_SetActionState(r, ASTATE_NULL);
        bool ready = false;
        // The bitwise form runs CountDown on each cooldown; a short-circuiting || would stop
        // counting the rest once one was ready.
        for (int32_t& c : e->spellCooldowns) ready |= CountDown(&c);
        // A spell that comes ready in the middle of a cast raises no event, and none is made up
        // for it later.
        if (ready && e->castCountdown == 0) {
            Event(r, AIEVENT_SPELL_READY);
            if (Gone(r)) continue;
        }
        if (CountDown(&e->onsetCountdown)) {
            Event(r, AIEVENT_SPELL_ONSET);
            if (Gone(r)) continue;
        }
        // This is the wait that dcb_DelayNextUpdate lengthens. Its event comes on top of the
        // staggered one further down, which does not look at this countdown.
        if (CountDown(&e->updateCountdown)) {
            Event(r, AIEVENT_UPDATE);
            if (Gone(r)) continue;
        }
        if (e->actionState == ASTATE_NULL && !(r->flags & DCBF_HELD)) e->idleFrames++;
        if (e->highlightCountdown != 0) e->highlightCountdown--;
        if (CountDown(&e->actionCountdown)) {
            gblock_StopTrack(dcbs_GetVisual(r), 0);
            Event(r, AIEVENT_CALLBACK);
            if (Gone(r)) continue;
        }
        bool dying = (r->flags & DCBF_DYING) != 0;
        // The two aura glows climb one step a frame to 63 and sink the same way, so a full change
        // takes a little over a second. A dying unit sinks even while its aura flag is still set.
        if ((r->flags & DCBF_GOOD_AURA) && !dying) {
            if (e->glowGood < 63) e->glowGood++;
        } else if (e->glowGood > 0) {
            e->glowGood--;
        }
        if ((r->flags & DCBF_BAD_AURA) && !dying) {
            if (e->glowBad < 63) e->glowBad++;
        } else if (e->glowBad > 0) {
            e->glowBad--;
        }
        if (dcb_TickCallbackTimer(r)) {
            Event(r, AIEVENT_CALLBACK);
            if (Gone(r)) continue;
        }
        if (Staggered(frame, i, DCB_UPDATE_MASK)) {
            Event(r, AIEVENT_UPDATE);
            if (Gone(r)) continue;
        }
        if (e->moveFunc) {
            e->moveFunc(r);
            // The step may have removed the object, so the record is tested before its position is
            // compared or drawn.
            if (r->kind == 0) continue;
        }
        // Sounds tied to a unit that moved this frame (a step, or an order
        // standing it on its cell) go along with it.
        if (r->x != wasX || r->y != wasY) simimports_Get()->updateObjectSamples(r);
        float capacity = r->def ? r->def->var01 : 0.0f;
        // The visible load grows by 0.5 every 10 frames and shrinks by 0.5 every 5: a capacity of
        // 10 fills in 200 frames and empties in 100. Both ends are clamped.
        if (e->actionState == ASTATE_HARVESTING && e->actionFrames % 10 == 0) {
            e->loadLook += 0.5f;
            if (e->loadLook > capacity) e->loadLook = capacity;
        } else if (e->actionState == ASTATE_DUMPING && e->actionFrames % 5 == 0) {
            e->loadLook -= 0.5f;
            if (e->loadLook < 0.0f) e->loadLook = 0.0f;
        }
        VisualUpdate(r, i);
        if (ObjViewParts* parts = dcbs_GetParts(r)) {
            float x = r->x / 65536.0f, y = r->y / 65536.0f, z = r->z / 65536.0f;
            gblock* body = dcbs_GetVisual(r);
            // The body is updated before its hands, because the weapons hang on the wrists of the
            // pose it has just been given.
            gblock_UpdateTimedSlave(body, &parts->rightHand, x, y, z, r->facing, r->tiltX, r->tiltY, r->scale, 7);
            gblock_UpdateTimedSlave(body, &parts->leftHand, x, y, z, r->facing, r->tiltX, r->tiltY, r->scale, 7);
        }
    }
}

// The building shake only moves where the building is drawn, so it may use
// this machine's own stream.
static void UpdateShake(DCBExtra* e) {
    if (e->shakeDuration == 0) return;
    e->shakeDone++;
    if (e->shakeDone < e->shakeDuration) {
        // The strength falls in a straight line to the end: with duration 10, amplitude 0.5 and 5
        // frames done it is 0.5 * 0.5 * 65536 = 16384. The pushes add up from frame to frame, and
        // the offset is set back to 0 when the time runs out.
        int64_t m = (int64_t)((1.0f - (float)e->shakeDone / (float)e->shakeDuration) * e->shakeAmplitude * 65536.0f);
        static const uint32_t axisBits[3] = {1, 2, 4};
        for (int a = 0; a < 3; a++) {
            // A set bit holds that axis still; the axes whose bits are clear shake.
            if (e->shakeAxes & axisBits[a]) continue;
            int64_t r = 2 * (int64_t)rand_Rand(0) - 65536;
            e->shakeOffset[a] += (int32_t)((r * m) >> 16);
        }
    } else {
        e->shakeDuration = 0;
        e->shakeOffset[0] = e->shakeOffset[1] = e->shakeOffset[2] = 0;
    }
}

static void UpdateBuildings(int32_t frame) {
    DCB* start = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    bool counting = CountingFrame(frame);
    for (int i = 0; i < DCBS_BUILDINGS; i++) {
        DCB* r = &start[i];
        if (r->kind == 0) continue;
        DCBExtra* e = r->extra;
        if (r->flags & DCBF_DYING) {
            // Traps vanish on their first dying frame. Other buildings collapse and are removed on
            // the 201st, while a ruined tower never counts down and keeps its slot.
            if (dcbs_IsTrap(r)) {
                dcbs_RemoveDCB(r);
                continue;
            }
            if (!r->def || r->def->id != OBJDEF_ID_RUINED_TOWER) {
                e->deathFrames++;
                dcbs_UpdateBuildingCollapse(r);
                if (e->deathFrames > 200) {
                    dcbs_RemoveDCB(r);
                    continue;
                }
            }
        }
        if (counting && !(r->flags & (DCBF_DYING | DCBF_CONSTRUCTING)) && dcbs_IsOnLocalTeam(r))
            CountInBuildTree(r, true);
        UpdateShake(e);
        e->age++;
        e->frameCounter++;
        dcb_UpdateFutureSpells(r);
        if (CountDown(&e->attackCountdown)) {
            Event(r, AIEVENT_ATTACK_TIMER);
            if (Gone(r)) continue;
        }
        // A building's cooldowns only run down; unlike a unit's, they raise no event when they
        // reach 0.
        for (int32_t& c : e->spellCooldowns) CountDown(&c);
        if (CountDown(&e->castCountdown)) aifunc_SetActionState(r, ASTATE_NULL);
        if (CountDown(&e->onsetCountdown)) {
            Event(r, AIEVENT_SPELL_ONSET);
            if (Gone(r)) continue;
        }
        if (r->id == 0) continue;
        // One of these states is handled in a frame, in this order: construction, repair,
        // production. A building under repair therefore does not advance its queue. A waiting
        // queue first sets the flag and clears the progress, and production itself starts on the
        // next frame.
        if (r->flags & DCBF_CONSTRUCTING) {
            dcbs_UpdateConstruction(r);
            if (Gone(r)) continue;
        } else if (r->flags & DCBF_REPAIRING) {
            // The hold flag makes the change of animation happen once, not on each frame of the
            // repair.
            if (!e->holdFlag) {
                e->holdFlag = 1;
                if (dcbs_GetBuildQueueCount(r) > 0) gblock_SetTrackState(dcbs_GetVisual(r), 0, 35, 0, 0.25f);
                aifunc_SetActionAnimation(r);
            }
        } else if (r->flags & DCBF_PRODUCING) {
            dcbs_UpdateProduction(r);
            if (Gone(r)) continue;
        } else if (dcbs_GetBuildQueueCount(r) > 0) {
            r->flags |= DCBF_PRODUCING;
            e->productionProgress = 0;
        }
        if (dcb_TickCallbackTimer(r)) {
            Event(r, AIEVENT_CALLBACK);
            if (Gone(r)) continue;
        }
        if (Staggered(frame, i, DCB_UPDATE_MASK)) {
            Event(r, AIEVENT_UPDATE);
            if (Gone(r)) continue;
        }
        // A model that faces the camera turns only where it is drawn: the
        // record's facing is simulation state and never follows a camera.
        VisualUpdate(r, i);
    }
    // The ghost stands outside the partitions, so it is drawn on its own here. Its emitters are
    // hidden again after each update, so it shows the model without particles.
    DCB* ghost = &dcbs_GetData()->ghost;
    if (ghost->kind != 0) {
        gblock_Update(dcbs_GetVisual(ghost), ghost->x / 65536.0f, ghost->y / 65536.0f, ghost->z / 65536.0f,
                      ghost->facing, ghost->tiltX, ghost->tiltY, ghost->scale, 0.0f, 1, 1);
        gblock_HideEmitters(dcbs_GetVisual(ghost));
    }
}

static void CallbackOrUpdate(DCB* r, int32_t frame, int slot, int mask) {
    // Raises at most one event a frame. When the callback falls on the object's staggered turn,
    // that update is dropped until the next turn.
    if (dcb_TickCallbackTimer(r))
        Event(r, AIEVENT_CALLBACK);
    else if (Staggered(frame, slot, mask))
        Event(r, AIEVENT_UPDATE);
}

static void UpdateWallsPropsMarkers(int32_t frame) {
    DCB* walls = dcbs_GetPartitionStart(OBJDEF_TYPE_WALL);
    for (int i = 0; i < DCBS_WALLS; i++) {
        DCB* r = &walls[i];
        if (r->kind == 0) continue;
        // A dying wall goes at once, with no time to collapse; a prop below keeps its slot for 100
        // frames.
        if (r->flags & DCBF_DYING) {
            dcbs_RemoveDCB(r);
            continue;
        }
        DCBExtra* e = r->extra;
        e->age++;
        dcb_UpdateFutureSpells(r);
        CallbackOrUpdate(r, frame, i, DCB_UPDATE_MASK);
        if (Gone(r)) continue;
        if (CountDown(&e->actionCountdown)) {
            gblock_StopTrack(dcbs_GetVisual(r), 0);
            Event(r, AIEVENT_CALLBACK);
            if (Gone(r)) continue;
        }
        if (e->actionState == ASTATE_NULL && !(r->flags & DCBF_HELD)) e->idleFrames++;
        VisualUpdate(r, i);
    }
    DCB* props = dcbs_GetPartitionStart(OBJDEF_TYPE_PROP);
    for (int i = 0; i < DCBS_PROPS; i++) {
        DCB* r = &props[i];
        if (r->kind == 0) continue;
        DCBExtra* e = r->extra;
        if (r->flags & DCBF_DYING) {
            if (++e->deathFrames > 100) {
                dcbs_RemoveDCB(r);
                continue;
            }
        }
        e->age++;
        dcb_UpdateFutureSpells(r);
        CallbackOrUpdate(r, frame, i, DCB_UPDATE_MASK);
        if (Gone(r)) continue;
        if (CountDown(&e->actionCountdown)) {
            gblock_StopTrack(dcbs_GetVisual(r), 0);
            Event(r, AIEVENT_CALLBACK);
            if (Gone(r)) continue;
        }
        if (e->actionState == ASTATE_NULL && !(r->flags & DCBF_HELD)) e->idleFrames++;
        VisualUpdate(r, i);
        // A prop past its lifetime is removed outright, where an object in the same case is killed
        // and still goes through dying.
        if (e->lifetime != 0 && e->age > e->lifetime) dcbs_RemoveDCB(r);
    }
    DCB* markers = dcbs_GetPartitionStart(OBJDEF_TYPE_MARKER);
    for (int i = 0; i < DCBS_MARKERS; i++) {
        DCB* r = &markers[i];
        if (r->kind == 0) continue;
        r->extra->age++;
        CallbackOrUpdate(r, frame, i, DCB_UPDATE_MASK_MARKERS);
        if (Gone(r)) continue;
        if (r->extra->moveFunc) {
            int32_t wasX = r->x, wasY = r->y;
            r->extra->moveFunc(r);
            // A walking emitter's kept loop goes along with it.
            if (r->kind != 0 && (r->x != wasX || r->y != wasY)) simimports_Get()->updateObjectSamples(r);
        }
    }
}

static void UpdateProjectilesEffects(void) {
    DCB* projectiles = dcbs_GetPartitionStart(OBJDEF_TYPE_PROJECTILE);
    for (int i = 0; i < DCBS_PROJECTILES; i++) {
        DCB* r = &projectiles[i];
        if (r->kind == 0) continue;
        DCBExtra* e = r->extra;
        e->age++;
        if (dcb_TickCallbackTimer(r)) {
            Event(r, AIEVENT_CALLBACK);
            if (r->kind == 0) continue;
        }
        // A projectile whose id was cleared is neither moved nor drawn, but it still ages and can
        // be removed below.
        if (r->id != 0) {
            if (e->moveFunc) {
                e->moveFunc(r);
                if (r->kind == 0) continue;
            }
            VisualUpdate(r, i);
        }
        // A height below -65536 is more than one world unit under zero, so a projectile that
        // missed everything does not fall on without end, even with a lifetime of 0.
        if ((e->lifetime != 0 && e->age > e->lifetime) || r->z < -65536) dcbs_RemoveDCB(r);
    }
    DCB* effects = dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT);
    for (int i = 0; i < DCBS_EFFECTS; i++) {
        DCB* r = &effects[i];
        if (r->kind == 0) continue;
        DCBExtra* e = r->extra;
        e->age++;
        if (r->flags & DCBF_DYING) e->deathFrames++;
        if (dcb_TickCallbackTimer(r)) {
            Event(r, AIEVENT_CALLBACK);
            if (r->kind == 0) continue;
        }
        if (e->moveFunc) {
            e->moveFunc(r);
            if (r->kind == 0) continue;
        }
        dcb_UpdateEffectVisual(r, (r->flags & DCBF_IN_VIEW) ? kEffectFlagsInView : kEffectFlagsOutOfView, i);
        // The test comes after drawing, so an effect with lifetime 1 is still shown on its second
        // step and then removed.
        if (e->lifetime != 0 && e->age > e->lifetime) dcbs_RemoveDCB(r);
    }
}

void dcb_Update(void) {
    if (!dcbs_GetData()) return;
    int32_t frame = dcbs_GetGameFrame();
    // The counters are cleared before the passes below count into them; both use the same frame
    // test, so they must change together.
    if (CountingFrame(frame)) simimports_Get()->clearBuildTreeCounters();
    // The mission start made the neighbour lists; one slice a frame.
    if (dcbs_IsInMission()) plistserver_Update();
    // What the looks for targets read of their neighbours first, kept
    // current by every write of a team or a target until the frame's end.
    proximitylist_OpenHeads(plistserver_Get());
    // The local team's fog fades before the objects move and is revealed
    // after; like the opacities below, it only decides what is drawn.
    fow_BeforeObjectUpdate(frame);
    UpdateObjects(frame);
    UpdateBuildings(frame);
    UpdateWallsPropsMarkers(frame);
    UpdateProjectilesEffects();
    if (frame % 50 == 0) {
        // Once a second, after all movement, the three lists are made in full before the loop goes
        // over single objects. Stats come last for each object, after its visibility.
        aura_GenerateListServer();
        invis_GenerateListServer();
        traps_GenerateListServer();
        DCB* slots = dcbs_GetData()->slots;
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
            if (slots[i].kind == 0 || (slots[i].flags & DCBF_DYING)) continue;
            invis_UpdateVisibility(&slots[i]);
            traps_UpdateVisibility(&slots[i]);
            dcbs_UpdateStats(&slots[i]);
        }
        // The computer players' counts of the second, as the objects stand now.
        simimports_Get()->countTeams();
    }
    proximitylist_CloseHeads(plistserver_Get());
    fow_AfterObjectUpdate(frame);
}

/*
==============
Static footprints
==============
*/
namespace {

// Walls are not among the kinds that block here, nor is the ghost of a building being placed.
// Blocking and unblocking both ask this test, so its answer should not change while an object
// stands.
bool BlocksStatically(const DCB* object) {
    if (!object || !object->def || object->id == DCBS_ID_GHOST || (object->flags & DCBF_NO_COLLISION)) return false;
    return object->kind == OBJDEF_TYPE_BUILDING || object->kind == OBJDEF_TYPE_DECORATION ||
           object->kind == OBJDEF_TYPE_PROP;
}

// A blocking object always blocks the ground; the air only when its definition says so.
int FootprintSets(const DCB* object) {
    return COSTMAP_SETS_GROUND | ((object->def->attrib & OBJDEF_BLOCKS_AIR) ? COSTMAP_SETS_AIR : 0);
}

void RewriteLargeLayers(CostMapContainer* c, int sets, const int32_t rect[4]) {
    for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
        // The set numbers 1 and 2 are also the bits of the mask, which is why they can be tested
        // against it directly.
        if (!(sets & set)) continue;
        for (int layerKind : {COSTMAP_LAYER_MAP, COSTMAP_LAYER_FINAL}) {
            uint8_t* large = costmap_GetLayer(c, layerKind, set, COSTMAP_UNIT_LARGE);
            if (!large) continue;
            // A large unit is 3 cells wide, so a changed cell also affects the cells next to it,
            // and the loop covers a ring of one cell around the rectangle: columns 9 to 12 for a
            // footprint of columns 10 and 11. The ring can leave the map, hence the bounds test.
            for (int32_t y = rect[3] - 1; y <= rect[1]; y++)
                for (int32_t x = rect[0] - 1; x <= rect[2]; x++) {
                    if (x < 0 || y < 0 || x >= c->width || y >= c->height) continue;
                    large[(y << c->shift) + x] = (uint8_t)costmap_GetLargeUnitValue(c, x, y, layerKind, set);
                }
        }
    }
}

RegionMap* RegionMapOf(const DCB* object) {
    int moveType = object->def->movetype;
    // Other movement types must stop here, because costmap_SetForMoveType answers air for any
    // value it does not know. An object without a region map still changes the cost layers.
    if (moveType != MOVETYPE_GROUND && moveType != MOVETYPE_AIR) return nullptr;
    return costmap_GetRegionMap(costmapserver_Get(), costmap_SetForMoveType(moveType), COSTMAP_UNIT_NORMAL);
}

}  // namespace

// Gives the footprint relative to the object's cell, in the order low x, high y, high x, low y,
// with the high edges just outside. Width 3 gives -1 to 2 and width 4 gives -2 to 2.
int dcb_GetFootprintOffsets(int32_t rect[4], const DCB* object) {
    rect[0] = -(object->footprintWidth / 2);
    rect[2] = rect[0] + object->footprintWidth;
    rect[3] = -(object->footprintHeight / 2);
    rect[1] = rect[3] + object->footprintHeight;
    return 1;
}

int dcb_GetFootprintRect(int32_t rect[4], const DCB* object) {
    const CostMapContainer* c = costmapserver_Get();
    // Width 3 at x = 10.5 gives 10.5 - 1 = 9.5, cut to 9, and so the cells 9 to 11 with 12 as the
    // outer edge.
    rect[0] = (int32_t)((double)object->x / 65536.0 - (double)(object->footprintWidth / 2));
    rect[2] = rect[0] + object->footprintWidth;
    rect[3] = (int32_t)((double)object->y / 65536.0 - (double)(object->footprintHeight / 2));
    rect[1] = rect[3] + object->footprintHeight;
    if (rect[2] > c->width) rect[2] = c->width;
    if (rect[1] > c->height) rect[1] = c->height;
    if (rect[0] < 0) rect[0] = 0;
    if (rect[3] < 0) rect[3] = 0;
    // A footprint wholly off the map ends with low equal to high, so loops over it run no cell.
    // From -5 to -2, the low edge is first raised to 0 and then brought back to -2.
    if (rect[0] > rect[2]) rect[0] = rect[2];
    if (rect[3] > rect[1]) rect[3] = rect[1];
    return 1;
}

void dcb_BlockFootprintCost(const DCB* object, int value, const int32_t rect[4]) {
    CostMapContainer* c = costmapserver_Get();
    if (!c->initialised || !object || !object->def) return;
    int sets = FootprintSets(object);
    for (int32_t y = rect[3]; y < rect[1]; y++)
        for (int32_t x = rect[0]; x < rect[2]; x++) costmap_SetStaticCell(c, value, x, y, sets);
    // The large layers are worked out again only after all normal cells are written, so no value
    // is taken from a half-changed footprint.
    RewriteLargeLayers(c, sets, rect);
}

void dcb_UnblockFootprintCost(const DCB* object, const int32_t rect[4]) {
    CostMapContainer* c = costmapserver_Get();
    if (!c->initialised || !object || !object->def) return;
    for (int32_t y = rect[3]; y < rect[1]; y++)
        for (int32_t x = rect[0]; x < rect[2]; x++) costmap_RestoreStaticCell(c, x, y);
    RewriteLargeLayers(c, FootprintSets(object), rect);
}

void dcb_BlockFootprintRegions(const DCB* object) {
    if (!BlocksStatically(object)) return;
    int32_t rect[4];
    dcb_GetFootprintRect(rect, object);
    dcb_BlockFootprintCost(object, COSTMAP_BLOCKED, rect);
    // Outside a mission only the layers are written; the region maps are labelled from them as a
    // whole at mission start, and there are no paths to plan again.
    if (!dcbs_IsInMission()) return;
    if (RegionMap* regions = RegionMapOf(object)) {
        const RegionRect r{rect[0], rect[1], rect[2], rect[3]};
        regionmap_SetRect(regions, &r);
    }
    // Paths planned across the cells that changed are planned again.
    dcbs_RepathUnitsInRect(rect[0], rect[1], rect[2], rect[3]);
}

// Restoring cells from the base layers also frees any part of them that
// another building, decoration or prop stands on; those are burnt in again,
// as a game loaded now would burn in every static object that stands.
static void ReblockOverlaps(const DCB* object, const int32_t rect[4]) {
    for (int kind : {OBJDEF_TYPE_BUILDING, OBJDEF_TYPE_DECORATION, OBJDEF_TYPE_PROP}) {
        DCB* start = dcbs_GetPartitionStart(kind);
        int n = dcbs_GetPartitionSize(kind);
        for (int i = 0; start && i < n; i++) {
            const DCB* other = &start[i];
            // The object being taken away still sits in its slot, so it must be passed over or it
            // would block its own cells again.
            if (other == object || other->kind != (uint32_t)kind || !BlocksStatically(other)) continue;
            int32_t o[4];
            dcb_GetFootprintRect(o, other);
            // The high edges lie outside the footprints, so two that only touch do not overlap: 9
            // to 12 and 12 to 14 share no cell.
            if (o[0] >= rect[2] || rect[0] >= o[2] || o[3] >= rect[1] || rect[3] >= o[1]) continue;
            dcb_BlockFootprintCost(other, COSTMAP_BLOCKED, o);
        }
    }
}

void dcb_UnblockFootprintRegions(const DCB* object) {
    if (!BlocksStatically(object)) return;
    int32_t rect[4];
    dcb_GetFootprintRect(rect, object);
    dcb_UnblockFootprintCost(object, rect);
    // The overlaps must be put back before the loop below reads the map layer, or cells still
    // covered by a neighbour would look open and join a region.
    ReblockOverlaps(object, rect);
    if (!dcbs_IsInMission()) return;
    if (RegionMap* regions = RegionMapOf(object)) {
        // Only cells the map layer now leaves open join a region again: the
        // ground under the footprint may be blocked of itself.
        CostMapContainer* c = costmapserver_Get();
        const uint8_t* layer =
            costmap_GetLayer(c, COSTMAP_LAYER_MAP, costmap_SetForMoveType(object->def->movetype), COSTMAP_UNIT_NORMAL);
        for (int32_t y = rect[3]; y < rect[1]; y++)
            for (int32_t x = rect[0]; x < rect[2]; x++)
                if (!layer || layer[(y << c->shift) + x] != COSTMAP_BLOCKED) regionmap_ClearPoint(regions, x, y);
    }
    // Paths planned across the cells that changed are planned again.
    dcbs_RepathUnitsInRect(rect[0], rect[1], rect[2], rect[3]);
}

// ---------------------------------------------------------------------------
// Drawing through the fog

// The fog class of the object's cell: seen now, remembered, never seen (also
// outside the map) or on a sight circle's rim; without a fog map, the rim.
static int FogClass(const DCB* o) {
    if (!fow_IsMapCreated()) return FOW_RIM;
    int v = fow_GetCell(o->x >> 16, o->y >> 16);
    // The cell values are ordered, so each class is a range: below FOW_EXPLORED is seen now, from
    // there up to FOW_NEVER_SEEN is remembered.
    if (v < FOW_EXPLORED) return FOW_SEEN;
    if (v < FOW_NEVER_SEEN) return FOW_EXPLORED;
    return v == FOW_RIM ? FOW_RIM : FOW_NEVER_SEEN;
}

// The visual's particle emitters run again (gblock_HideEmitters stops them).
static void ResumeEmitters(gblock* g) { gblock_ShowEmitters(g); }

static uint32_t SeenBit(const DCB* o) {
    int team = o->extra ? o->extra->team : 0;
    // Teams outside 0 to 31 get no bit, so an object of such a team is never marked as seen
    // before.
    return team >= 0 && team < 32 ? 1u << team : 0u;
}

// Decides whether an object is drawn and switches its emitters to match. Units show only where the
// player sees now. Static objects may stay visible as remembered, and some rules apply only with
// firstTime set: without it, one on a never-seen cell still answers 1.
int dcb_IsVisibleThroughFog(DCB* o, int firstTime) {
    if (!o || !o->def) return 0;
    int fog = FogClass(o);
    // A decoration's extra record is not used here, so decorations carry no memory of having been
    // seen.
    bool ownExtra = o->extra && o->kind != OBJDEF_TYPE_DECORATION;
    switch (o->kind) {
    case OBJDEF_TYPE_OBJECT:
        if (fog != FOW_SEEN) {
            gblock_HideEmitters(dcbs_GetVisual(o));
            return 0;
        }
        ResumeEmitters(dcbs_GetVisual(o));
        return 1;
    case OBJDEF_TYPE_BUILDING:
    case OBJDEF_TYPE_DECORATION:
    case OBJDEF_TYPE_PROP:
    case OBJDEF_TYPE_WALL: {
        bool building = o->kind == OBJDEF_TYPE_BUILDING;
        if (firstTime && (fog == FOW_NEVER_SEEN || (fog == FOW_RIM && building))) return 0;
        if (fog == FOW_EXPLORED) {
            // A building on remembered ground shows only if it was once in view, as marked below.
            // One put up there unseen stays hidden until the cell is seen again.
            if (building && !(ownExtra && (o->extra->visibilityBits & SeenBit(o)))) return 0;
            if (o->def->id == OBJDEF_ID_GROUND_ITEM) return 0;
        }
        if (fog == FOW_SEEN && building && ownExtra) o->extra->visibilityBits |= SeenBit(o);
        if (firstTime && (building || o->kind == OBJDEF_TYPE_PROP)) ResumeEmitters(dcbs_GetVisual(o));
        return 1;
    }
    case OBJDEF_TYPE_MARKER: return modelquery_HasModel(o->modelID) && fog == FOW_SEEN;
    default:
        // The click marker is drawn whatever the fog says, so an order into the dark still shows
        // where it went.
        if (o->def->id == OBJDEF_ID_CLICK_MARKER) return 1;
        if (fog == FOW_NEVER_SEEN || fog == FOW_RIM) {
            if (firstTime) gblock_HideEmitters(dcbs_GetVisual(o));
            return 0;
        }
        if (o->kind == OBJDEF_TYPE_EFFECT && ownExtra) {
            // An effect on remembered ground goes on only if it was in view earlier; the bit is
            // set while its cell is seen.
            if (fog == FOW_EXPLORED) return (o->extra->visibilityBits & SeenBit(o)) != 0;
            o->extra->visibilityBits |= SeenBit(o);
        }
        return 1;
    }
}
