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

#include "game/sim/simint.h"
#include "shared/data/builtinids.h"
#include "shared/world/gblock.h"
#include "shared/world/objview.h"

struct ObjDef;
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
constexpr int DCBS_DEFAULT_REMOVAL_DELAY = 350;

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
// The end of the slots of partition p (block order) ever used since the
// registry was last emptied: no record past it is live.
int dcbs_GetUsedEnd(int partition);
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
// Where the head or body bone sits, from the model's rest pose turned with
// the record and scaled by it (fixed-point cells, as the record's own
// position): the same on every machine, whatever is drawn. The head form
// answers 0 without a head bone; the body form gives the record's position.
int dcbs_GetHeadBonePosition(const DCB* record, int32_t position[3]);
void dcbs_GetBodyBonePosition(const DCB* record, int32_t position[3]);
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
