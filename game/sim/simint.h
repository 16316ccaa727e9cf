// The object record every module of the simulation reads and writes: the
// DCB, its state block (DCBExtra) and the small records inside them, their
// flags and the sizes of their tables. The registry that hands the records
// out, and everything else it keeps, is dcbs.h's (which includes this file,
// so that callers outside the folder see the same names). A module that only
// reads or writes records includes this and not the registry.
#pragma once
#include <cstdint>

struct ObjDef;
struct Spell;
struct MegaSpell;
struct Equipment;
struct MegaEquipment;
struct DCB;

// The sizes of the records' tables.
constexpr int DCBS_NAME = 32;
constexpr int DCBS_MAX_PETS = 4;
constexpr int DCBS_QUEUE = 8;
constexpr int DCBS_BUFFS = 16;
constexpr int DCBS_SPELL_SLOTS = 6;
constexpr int DCBS_FACTORS = 17;
constexpr int DCBS_PENDING_SPELLS = 8;
constexpr int DCBS_ITEMS = 4;
constexpr int DCBS_BUILD_QUEUE = 15;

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
