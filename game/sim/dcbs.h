// The object registry: every thing in a running mission is one DCB record in
// one preallocated block, cut into fixed partitions by object kind. Each
// non-decoration slot owns the DCBExtra block of the same index; decorations
// and free slots share one. A 65,536-entry table maps ids to records.
//
// Ids 1..65,000 are handed out in order and wrap; 65,001 is the mission
// camera, 65,002 the building-placement ghost (a record outside the
// partitions), 65,003 effects the effect ring never recycles.
//
// Objects that one machine's interface makes for itself alone (click markers,
// rally flags, level-up bursts) live in a separate local pool: they take no
// partition slot, no id and no effect-ring place, so what one player clicks
// never changes what every peer simulates.
#pragma once
#include <cstdint>

#include "shared/data/builtinids.h"
#include "shared/world/gblock.h"
#include "shared/world/objview.h"

struct ObjDef;
struct Spell;
struct MegaSpell;
struct Equipment;
struct MegaEquipment;
struct MilesSample;
struct DCB;

// Partition sizes, in block order.
constexpr int DCBS_OBJECTS = 512;
constexpr int DCBS_BUILDINGS = 256;
constexpr int DCBS_WALLS = 512;
constexpr int DCBS_PROPS = 256;
constexpr int DCBS_MARKERS = 512;
constexpr int DCBS_PROJECTILES = 256;
constexpr int DCBS_EFFECTS = 256;
constexpr int DCBS_DECORATIONS = 16384;
constexpr int DCBS_SLOTS = 18944;
constexpr int DCBS_EXTRA_SLOTS = 2560;  // slots that own an extra block
constexpr int DCBS_UNITS_AND_BUILDINGS = 768;
constexpr int DCBS_TEAM_SLOTS = 2048;  // objects .. markers
constexpr int DCBS_PARTITIONS = 8;
constexpr int DCBS_IDS = 65536;
constexpr int DCBS_LAST_ALLOCATED_ID = 65000;
constexpr int DCBS_ID_CAMERA = 65001;
constexpr int DCBS_ID_GHOST = 65002;
constexpr int DCBS_ID_PROTECTED_EFFECT = 65003;
constexpr int DCBS_EFFECT_SEARCH = 32;
constexpr int DCBS_LOCAL_SLOTS = 64;
constexpr int DCBS_NAME = 32;
constexpr int DCBS_MAX_PETS = 4;
constexpr int DCBS_QUEUE = 8;
constexpr int DCBS_BUFFS = 16;
constexpr int DCBS_SPELL_SLOTS = 6;
constexpr int DCBS_FACTORS = 17;
constexpr int DCBS_PENDING_SPELLS = 8;
constexpr int DCBS_ITEMS = 4;
constexpr int DCBS_BUILD_QUEUE = 15;
constexpr int DCBS_DEFAULT_REMOVAL_DELAY = 350;

// DCB flags.
enum : uint32_t {
    DCBF_SPECIALS = 0x3F,
    DCBF_COMPANION = 0x80,
    DCBF_DYING = 0x100,
    DCBF_PRODUCING = 0x200,
    DCBF_CONSTRUCTING = 0x400,
    DCBF_REPAIRING = 0x800,
    DCBF_GOOD_AURA = 0x1000,
    DCBF_BAD_AURA = 0x2000,
    DCBF_USER_CAMERA = 0x4000,  // a camera the player steers
    DCBF_HELD = 0x8000,
    DCBF_FACTION_SWAP = 0x20000,  // set by the map: switched to its team's faction at mission start
    DCBF_IN_VIEW = 0x80000,
    DCBF_NO_COLLISION = 0x100000,
    DCBF_CINEMATIC_EQUIP = 0x200000,
    DCBF_DEATH2 = 0x400000,
    DCBF_NOT_KEPT = 0x800000,
    DCBF_STATUS = 0x3F000000,
    DCBF_INVISIBLE = 0x4000000,
    DCBF_SEEN = 0x40000000,
    DCBF_DISABLED = 0x80000000u,
};

// A unit's order (40 bytes in saved games).
struct UnitCommand {
    int32_t kind;  // eAIFunc
    int32_t serial;
    uint32_t flags;
    int32_t x, y;
    int32_t x2, y2;
    int32_t param;
    int32_t target;
    int32_t value;
};
static_assert(sizeof(UnitCommand) == 40, "UnitCommand is ten 32-bit fields");

struct BuffEntry {
    const Spell* spell;
    int32_t level;
    int32_t secondsLeft;
    int32_t casterID;
    uint32_t status;
    int32_t caller;
};

// A camera value gliding to a target: a per-frame step and the frames left.
struct CameraGlide {
    float target, step;
    int32_t frames;
};

enum : int {
    CAMERA_GLIDE_ALPHA = 0,
    CAMERA_GLIDE_FOV = 1,
    CAMERA_GLIDE_LOOK_X = 2,
    CAMERA_GLIDE_LOOK_Y = 3,
    CAMERA_GLIDE_ZOOM = 4,
    CAMERA_GLIDE_HEADING = 5,  // binary-angle units, the shorter way
    CAMERA_GLIDE_POS_X = 6,    // the position glides on its three axes at once
    CAMERA_GLIDE_POS_Y = 7,
    CAMERA_GLIDE_POS_Z = 8,
    CAMERA_GLIDES = 9,
};

// The camera's state; only this machine's camera objects use it.
struct CameraState {
    float fieldOfView;   // degrees 10..180
    float lookX, lookY;  // cells
    float zoom;          // 0..1.99
    uint32_t heading;
    int32_t mode;  // 0 look at the followed object, 1 orbit, 2 ride on it
    int32_t followID;
    uint32_t tint;  // 24-bit RGB
    float tintAlpha;
    CameraGlide glides[CAMERA_GLIDES];
};

// A projectile's flight (16.16 cells, per frame).
struct ProjectileState {
    int32_t groundX, groundY;
    int32_t targetX, targetY;
    int32_t vx, vy;
    int32_t speed;
    int64_t speed2;
    int32_t verticalSpeed;
    int32_t gravityStep;  // taken from the vertical speed every frame
    int32_t targetID;     // homing
};

// One of a plat mine's four access points.
struct MineAccessPoint {
    int32_t usable;
    int32_t x, y;
    int32_t occupantID;
    DCB* occupant;
};
constexpr int DCBS_MINE_ACCESS_POINTS = 4;

struct DCBExtra {
    char name[DCBS_NAME];
    int32_t age;
    int32_t lifetime;
    int32_t baseFrame;
    int32_t deathFrames;
    int32_t recruitCountdown;
    int32_t idleFrames;
    int32_t highlightCountdown;
    int32_t highlightStyle;
    int32_t frameCounter;
    int32_t actionCountdown;
    int32_t sightRange;
    int8_t voiceState[4];
    void* voiceHandle;
    DCB* carriedEffect;
    uint16_t groupBits;
    int32_t charclass;
    uint8_t team;
    // Read beside the team by every neighbour's look for targets to join:
    // kept on the team's cache line.
    DCB* interactionTarget;
    uint8_t teamBeforeConversion;
    uint8_t scriptTags[4];
    int8_t level;
    uint8_t race;
    uint8_t rank;
    uint8_t buildTreeRow;
    uint8_t buildTreeSlot;
    int32_t petCount;
    int32_t ownerID;
    int32_t pets[DCBS_MAX_PETS];
    UnitCommand command;
    UnitCommand queue[DCBS_QUEUE];
    int32_t queueCount;
    DCB* lastAttacker;
    int32_t actionState;
    int32_t actionFrames;
    uint8_t attacked;
    // Movement (the movement Part owns the meaning of these words).
    int32_t moveTargetType;
    DCB* moveTarget;
    int32_t moveTargetX, moveTargetY;
    int32_t inMotion, nextCellX, nextCellY;
    int32_t globalPathFrames, localPathFrames, repathCounter;
    uint32_t stepHeading;
    int32_t moveRange, moveRange2, moveDist2;
    int32_t currentSpeed, currentStep;  // 16.16 cells per frame
    DCB* blocker;
    float aimAngle;
    int32_t headBone, bodyBone;
    // Objects and props.
    int32_t glowGood, glowBad, glowGoodFaction, glowBadFaction;
    float visualScale, visualScaleTarget;
    // Buildings.
    int32_t constructionProgress, productionProgress, holdFlag;
    const ObjDef* buildQueueDefs[DCBS_BUILD_QUEUE];
    const void* buildQueueUpgrades[DCBS_BUILD_QUEUE];
    int32_t buildQueueTags[DCBS_BUILD_QUEUE];
    int32_t buildQueueCount;
    int32_t rallyX, rallyY, rallyTarget, repairAmount, repairCost;
    int32_t mineServedFrame, mineServedCount;
    DCB* scaffolding[2];
    int32_t collapseDirection, collapseStarted;
    float tiltStep, sinkSpeed;
    // Effects.
    void* path;
    int32_t pathIndex;
    int32_t pathChecksum;
    int32_t pathFrame;
    void* proximityList;
    int32_t proximityFirst, proximityCount;
    int32_t autocastCounter;
    float footprintRadius;
    BuffEntry buffs[DCBS_BUFFS];
    BuffEntry* alternateBuffs;
    uint32_t specialSwitches;
    const MegaSpell* spellSlots[DCBS_SPELL_SLOTS];
    int32_t spellCooldowns[DCBS_SPELL_SLOTS];
    int32_t castCountdown;
    int32_t onsetCountdown;
    int32_t castSlot, castTargetID;
    int32_t gatheredTargets[8];
    int32_t gatheredCount;
    const MegaSpell* auraSet;
    float factors[DCBS_FACTORS];
    const MegaEquipment* equipmentSets[3];
    const Spell* pendingSpells[DCBS_PENDING_SPELLS];
    int32_t pendingFrames[DCBS_PENDING_SPELLS];
    Equipment* items[DCBS_ITEMS];
    const Equipment* upgradeSlots[2];
    int32_t hitPoints, mana, stamina;
    int32_t experience;
    int32_t attackCountdown;
    uint32_t attackedBy;
    int32_t linkedObjectID;
    int32_t carriedResource;
    float loadLook;
    int32_t hitPointPercent, manaPercent, staminaPercent;
    int32_t updateCountdown;
    float shakeAmplitude;
    int32_t shakeDone, shakeDuration;
    uint32_t shakeAxes;
    int32_t shakeOffset[3];
    int32_t behaviourState[8];
    int32_t callbackCountdown;
    int32_t scriptBehaviour;
    void (*aiFunc)(DCB*, int);
    void (*moveFunc)(DCB*);
    // Kept for map files and saved games (game/dcbrecord): a marker's five
    // values (particle sub-script, sound id, radius, volume, sound flags),
    // the per-team visibility bits the fog-of-war pass keeps, and the id the
    // object's defence logic refers to.
    int32_t markerValues[5];
    uint32_t visibilityBits;
    int32_t defenceRefID;
    // Projectiles, attachments and the camera.
    ProjectileState projectile;
    CameraState camera;
    float spiralRadius;
    // Buildings, traps, effects and other objects. The source of an effect
    // is its ownerID.
    uint32_t effectState;  // bit 0 started, bits 1 and 2 phase flags
    float effectRate;
    int32_t effectObject;
    float effectSaved;
    int32_t damageState;
    MineAccessPoint access[DCBS_MINE_ACCESS_POINTS];
    int32_t accessSetUp;
};

typedef void (*CDFunc)(DCB*, int);

// What is only seen or heard of an object lives in its view record
// (shared/world/objview.h), not here: its visual, its hands' and effect
// halves' visuals among them. What the simulation needs of the model (bones
// for the hands, emitters and launch points, the bounds, the lengths of the
// attack, cast and death animations) it asks the model data by the model id
// kept here (shared/world/modelquery.h), scaled by scale. Of the fades only
// their timing is here (see fade below); the opacity is the view's.

struct DCB {
    const ObjDef* def;
    uint32_t kind;
    int32_t id;
    uint32_t flags;
    DCBExtra* extra;
    int32_t modelID;  // the model shown, MODELDATA_NONE when none
    int32_t x, y, z;
    float heightOffset;
    uint32_t facing;
    uint32_t tiltX, tiltY;
    float scaleFactor;
    float scale;
    // The fade, simulation state: the level the fades of effects, buildings
    // and markers step by (their phases and callbacks count from it, and
    // saved games keep it), and a fade asked of the view: the level to ease
    // to and the game frame it was asked on. What an object is drawn with is
    // the view's opacity, worked out from these where it is drawn.
    float fade;
    float fadeTarget;
    int32_t fadeFrame;
    float boundRadius;
    float boundCentre[3];
    float bound2;
    int32_t emitterBone;
    int32_t footprintWidth;
    int32_t footprintHeight;
    CDFunc cdFunc;
};

// The creation record of dcbs_CreateNewDCB.
struct DCBPlacement {
    char name[DCBS_NAME];
    float x, y;
    float heightOffset;
    int32_t team;
    int32_t expPercent;
    int32_t level;
    int32_t id;
    uint32_t facing;
    int32_t startHitPointPercent;
    int32_t effect;
};

struct DCBSData {
    DCB slots[DCBS_SLOTS];
    DCB* partitions[DCBS_PARTITIONS];
    DCB* ids[DCBS_IDS];
    DCBExtra extras[DCBS_EXTRA_SLOTS];
    DCBExtra sharedExtra;
    DCB ghost;
    DCBExtra ghostExtra;
    uint32_t nextID;
};

// Partition index (block order) of an object kind, -1 for none; and its facts.
int dcbs_GetPartitionIndex(int kind);
int dcbs_GetPartitionSize(int kind);
DCB* dcbs_GetPartitionStart(int kind);
// A record's index inside its partition.
int dcbs_GetSlotIndex(const DCB* record);
// Whether the record is a slot of the block (not the ghost, not local).
int dcbs_IsInBlock(const DCB* record);
// The whole block, for walks, checksums and tests.
DCBSData* dcbs_GetData(void);
// The index of a record's view record: its slot in the block, then the
// ghost, then the local pool; -1 for a record outside them (a preview).
int dcbs_GetViewIndex(const DCB* record);
// Its view record, null outside them. The simulation only writes it.
ObjView* dcbs_GetView(const DCB* record);
// Its visual block and the parts hung on it (hands, effect halves). The
// simulation asks them to play, show and follow; it never reads them back.
// Outside the view records the visual is an empty block that is emptied
// again on every call; the parts are null there and on decorations.
gblock* dcbs_GetVisual(const DCB* record);
ObjViewParts* dcbs_GetParts(const DCB* record);
// A front-end preview takes a view record of its own while it is set up.
// 0 when all are taken.
int dcbs_BindPreviewView(const DCB* record);
void dcbs_UnbindPreviewView(const DCB* record);

// What a record carries, for the modules that read its state block (its
// DCBExtra). Free slots and decorations share one block (sharedExtra); every
// other slot, the ghost and this machine's own objects have their own. The
// four tests differ on decorations and on the shared block: take the one
// that is meant.
int dcbs_HasState(const DCB* record);     // a live object (kind set) that is no decoration, with a block
int dcbs_HasAnyState(const DCB* record);  // a live object with a block, decorations (the shared one) included
int dcbs_HasOwnExtra(const DCB* record);  // a block that is not the shared one, whatever the kind
int dcbs_HasOwnState(const DCB* record);  // dcbs_HasState and dcbs_HasOwnExtra
// Whether a record is of this machine's team. It only decides what this
// machine shows and hears: nothing the simulation does may depend on it.
int dcbs_IsOnLocalTeam(const DCB* record);          // dcbs_HasState and of the local team
int dcbs_IsOwnExtraOnLocalTeam(const DCB* record);  // dcbs_HasOwnExtra and of the local team

// The simulation's view of the program state that the main loop owns. The
// main loop sets these; until it does, tests and the headless runner do.
void dcbs_SetInMission(int on);  // links are cleared on removal only in a mission
int dcbs_IsInMission(void);
int dcbs_IsLoading(void);      // a mission's map is being loaded
void dcbs_SetLoading(int on);  // dcbs_RemoveTeam runs only while loading
void dcbs_SetGameFrame(int32_t frame);
int32_t dcbs_GetGameFrame(void);
void dcbs_SetRemovalDelay(int32_t frames);
int32_t dcbs_GetRemovalDelay(void);
// The local team only decides what this machine shows and hears.
void dcbs_SetLocalTeam(int team);
int dcbs_GetLocalTeam(void);

// Registry.
int dcbs_Init(void);
void dcbs_Shutdown(void);
void dcbs_ResetIDs(void);  // mission start: the next id is 1 again
DCB* dcbs_GetDCBByID(int id);
const char* dcbs_GetDCBName(int id);
int dcbs_GetNextFreeID(void);
DCB* dcbs_GetBlankDCB(int kind, int id);
// While a saved game is read: the object of this id takes this slot of its
// kind's partition (dcbs_GetSlotIndex) when it is free on creation, so that
// the loaded game walks its objects in the saved game's order.
void dcbs_SetSlotHint(int id, int slot);
void dcbs_ClearSlotHints(void);
// The effect slot the next effect takes (effects take their slots in turn,
// taking over the oldest); a saved game's effects put it back.
int dcbs_GetEffectCursor(void);
void dcbs_SetEffectCursor(int slot);  // a slot of the effect partition; others are ignored
void dcbs_MarkFastLookupTable(DCB* record);
void dcbs_ClearFastLookupTable(DCB* record);
void dcbs_RemoveAllDCBs(void);
void dcbs_RemoveTeam(int team);
int dcbs_IntegrityCheck(void);

// Creation and binding.
DCB* dcbs_CreateNewDCB(const ObjDef* def, const DCBPlacement* placement, float scaleFactor);
void dcbs_SetupDCBFromDef(DCB* record, const ObjDef* def, int keepSpecialFlags);
void dcbs_UnbindDCB(DCB* record);
// Returns whether this machine's interface refreshed its panels for the
// record (its focus or selection): the simulation must not branch on it.
int dcbs_ChangeDCBDef(DCB* record, int defID, int refill, int keepSpecialFlags);
void dcbs_BindAttachBones(DCB* record);
DCB* dcbs_CreateProjectile(int defID, DCB* caster, DCB* target, int targetX, int targetY);
void dcbs_AddPet(DCB* owner, DCB* pet);
DCB* dcbs_SummonPet(int x, int y, DCB* owner, int defID);
DCB* dcbs_AttachPersistentEffect(DCB* record);
void dcbs_RemovePersistentEffect(DCB* record);
DCB* dcbs_CreateForceFireMarker(int x, int y);
void dcbs_RemoveForceFireMarker(DCB* record);
DCB* dcbs_SpawnDeadMount(DCB* record, int defID);
int dcbs_GetKestTrainingLevel(int team);
// The record's row and slot in the local faction's build tree.
void dcbs_SetBuildTreeSlot(DCB* record);
// Vital maxima: until combat computes them they are the definition's values.
int dcbs_GetMaxHitPoints(const DCB* record);
int dcbs_GetMaxMana(const DCB* record);
int dcbs_GetMaxStamina(const DCB* record);
void dcbs_SetVitals(DCB* record, int hitPoints, int mana, int stamina);
void dcbs_SetLevelAndExperience(DCB* record, int level, int expPercent);

// This machine's own objects (see the top of this file).
DCB* dcbs_CreateLocalDCB(const ObjDef* def, const DCBPlacement* placement, float scaleFactor);
void dcbs_RemoveLocalDCB(DCB* record);
int dcbs_IsLocalDCB(const DCB* record);
// The DCBS_LOCAL_SLOTS local records (kind 0 when free), for the draw pass.
DCB* dcbs_GetLocalSlots(void);
void dcbs_UpdateLocalDCBs(void);  // one step of every local object (the render pass's)
int dcbs_CountLocalDCBs(void);

// Per-frame update and checksum.
void dcbs_UpdateStats(DCB* record);
void dcbs_UpdateBuildingCollapse(DCB* building);
uint32_t dcbs_ComputeChecksum(void);
// The desynchronisation dumps, off in normal play: while on, every checksum
// appends the frame's units to "dcbs.tab" and the occupied occupancy-grid
// cells to "dcbmap.tab" (each file created on its first write after the
// switch is turned on), and the team-list CRC writes "TListServerCRC.bin".
void dcbs_SetDiagnosticDumps(int on);
int dcbs_GetDiagnosticDumps(void);

// Killing and removal.
void dcbs_KillDCB(DCB* record, int quiet);
void dcbs_RemoveDCB(DCB* record);
void dcbs_ClearTargetLinks(DCB* record);
void dcbs_RemovePetFromOwner(DCB* pet);
void dcbs_SetDeathAnimation(DCB* record);
void dcbs_SpawnBuildingRuins(DCB* building);
void dcbs_DropAllItems(DCB* record);  // in dcbsitem.cpp
void dcbs_DismountOnDeath(DCB* record);

// Identity tests.
int dcbs_IsTrap(const DCB* record);
int dcbs_IsHeadquarters(const DCB* record);
int dcbs_IsBuilderUnit(const DCB* record);
const char* dcbs_GetDCBDisplayName(const DCB* record);

// Walk helper: calls fn for every record in use of a partition, in slot order.
template <typename Fn>
inline void dcbs_ForEach(int kind, Fn fn) {
    DCB* start = dcbs_GetPartitionStart(kind);
    int n = dcbs_GetPartitionSize(kind);
    for (int i = 0; i < n; i++)
        if (start[i].kind != 0) fn(&start[i]);
}
