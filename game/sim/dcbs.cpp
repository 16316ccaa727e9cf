// The object registry, creation and binding, killing and removal, and the
// per-second step of units and buildings.
//
// All records live in one block allocated at start-up (see dcbs.h). Walks go
// over partitions in slot order so that every peer visits objects in the
// same order. Random draws that change the simulation come from stream 1
// only; nothing here reads a clock or this machine's interface state to
// decide what the simulation does (the local team only picks what this
// machine shows and hears).
#include "game/sim/dcbs.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"

#include <cstring>
#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/aiobject.h"
#include "game/sim/aura.h"
#include "game/sim/cdfunc.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/imports.h"
#include "game/sim/movfunc.h"
#include "game/sim/movobject.h"
#include "game/sim/proximitylist.h"
#include "game/sim/rfunc.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/imath.h"
#include "shared/core/mem.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/core/util.h"
#include "shared/data/desc.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/world/modelquery.h"
#include "shared/world/terrain.h"

static const int kPartitionKinds[DCBS_PARTITIONS] = {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING,  OBJDEF_TYPE_WALL,
                                                     OBJDEF_TYPE_PROP,   OBJDEF_TYPE_MARKER,    OBJDEF_TYPE_PROJECTILE,
                                                     OBJDEF_TYPE_EFFECT, OBJDEF_TYPE_DECORATION};
static const int kPartitionSizes[DCBS_PARTITIONS] = {DCBS_OBJECTS, DCBS_BUILDINGS,   DCBS_WALLS,   DCBS_PROPS,
                                                     DCBS_MARKERS, DCBS_PROJECTILES, DCBS_EFFECTS, DCBS_DECORATIONS};

static struct {
    int initialised;
    DCBSData* data;
    int effectCursor;
    int inMission;
    int loading;
    int32_t gameFrame;
    int32_t removalDelay;
    int localTeam;
    uint32_t blownReported;  // one report per kind
    int dumps;               // the desynchronisation dumps
    int dumpsWritten;        // bit 0 dcbs.tab, bit 1 dcbmap.tab: created this run
    DCB local[DCBS_LOCAL_SLOTS];
    DCBExtra localExtra[DCBS_LOCAL_SLOTS];
    char nameBuffer[DCBS_NAME + 16];         // dcbs_GetDCBName's answer
    char displayNameBuffer[DCBS_NAME + 16];  // dcbs_GetDCBDisplayName's answer
    // dcbs_IntegrityCheck's chains of slots per id.
    int32_t firstSlotOfId[DCBS_IDS];
    int32_t nextSlotOfId[DCBS_SLOTS];
    // A saved game's slots per id, plus one (0: none); hinted says whether any is set.
    int32_t slotHint[DCBS_IDS];
    int hinted;
    // Per partition, how many slots from its start may differ from a cleared
    // record: past them no slot has been handed out since the last full
    // clear. Removing every object then walks only these instead of all
    // 18,944 slots, which is most of a short game's (or a test's) restart.
    int32_t usedEnd[DCBS_PARTITIONS];
    // Per partition, a slot at or below its lowest free one: every slot
    // before it is taken. Lowered by every clearing of a slot and raised
    // when the lowest free slot is handed out, so that a creation finds the
    // first free slot without walking the taken ones from the start (a map
    // with thousands of decorations would otherwise pay for each the ones
    // made before it).
    int32_t freeFrom[DCBS_PARTITIONS];
    // The front end's previews that hold a view record (null: free).
    const DCB* previews[OBJVIEW_PREVIEWS];
} ds = {0, nullptr, 0, 0, 0, 0, DCBS_DEFAULT_REMOVAL_DELAY, 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, {}, 0, {}, {}, {}};

// ---------------------------------------------------------------------------
// Program state the simulation is told about

void dcbs_SetInMission(int on) { ds.inMission = on != 0; }
int dcbs_IsInMission(void) { return ds.inMission; }
int dcbs_IsLoading(void) { return ds.loading; }
void dcbs_SetLoading(int on) { ds.loading = on != 0; }
void dcbs_SetGameFrame(int32_t frame) { ds.gameFrame = frame; }
int32_t dcbs_GetGameFrame(void) { return ds.gameFrame; }
void dcbs_SetRemovalDelay(int32_t frames) { ds.removalDelay = frames; }
int32_t dcbs_GetRemovalDelay(void) { return ds.removalDelay; }
void dcbs_SetLocalTeam(int team) { ds.localTeam = team; }
int dcbs_GetLocalTeam(void) { return ds.localTeam; }

// ---------------------------------------------------------------------------
// Partitions

int dcbs_GetPartitionIndex(int kind) {
    for (int i = 0; i < DCBS_PARTITIONS; i++)
        if (kPartitionKinds[i] == kind) return i;
    return -1;
}

int dcbs_GetPartitionSize(int kind) {
    int p = dcbs_GetPartitionIndex(kind);
    return p < 0 ? 0 : kPartitionSizes[p];
}

DCB* dcbs_GetPartitionStart(int kind) {
    int p = dcbs_GetPartitionIndex(kind);
    return p < 0 || !ds.data ? nullptr : ds.data->partitions[p];
}

int dcbs_IsInBlock(const DCB* r) { return ds.data && r >= ds.data->slots && r < ds.data->slots + DCBS_SLOTS; }

int dcbs_GetSlotIndex(const DCB* r) {
    if (!dcbs_IsInBlock(r)) return 0;
    int k = (int)(r - ds.data->slots);
    for (int p = 0; p < DCBS_PARTITIONS; p++) {
        int start = (int)(ds.data->partitions[p] - ds.data->slots);
        if (k >= start && k < start + kPartitionSizes[p]) return k - start;
    }
    return 0;
}

DCBSData* dcbs_GetData(void) { return ds.data; }

static_assert(DCBS_SLOTS + 1 + DCBS_LOCAL_SLOTS + OBJVIEW_PREVIEWS == OBJVIEW_SLOTS,
              "a view record for every slot, the ghost, the local pool and the previews");
static_assert(DCBS_SLOTS == OBJVIEW_BLOCK_SLOTS && DCBS_EXTRA_SLOTS == OBJVIEW_PART_SLOTS,
              "the slots with a state block are the view records with parts");
constexpr int kFirstPreviewView = DCBS_SLOTS + 1 + DCBS_LOCAL_SLOTS;

int dcbs_GetViewIndex(const DCB* r) {
    if (!r) return -1;
    if (dcbs_IsInBlock(r)) return (int)(r - ds.data->slots);
    if (ds.data && r == &ds.data->ghost) return DCBS_SLOTS;
    if (r >= ds.local && r < ds.local + DCBS_LOCAL_SLOTS) return DCBS_SLOTS + 1 + (int)(r - ds.local);
    for (int i = 0; i < OBJVIEW_PREVIEWS; i++)
        if (ds.previews[i] == r) return kFirstPreviewView + i;
    return -1;
}

ObjView* dcbs_GetView(const DCB* r) { return objview_Get(dcbs_GetViewIndex(r)); }

gblock* dcbs_GetVisual(const DCB* r) {
    if (ObjView* v = dcbs_GetView(r)) return &v->visual;
    // A record outside the view records shows nothing: it gets an empty
    // block, emptied again on every call, so nothing stays held for it.
    static gblock none;
    gblock_Clear(&none);
    return &none;
}

ObjViewParts* dcbs_GetParts(const DCB* r) { return objview_GetParts(dcbs_GetViewIndex(r)); }

int dcbs_BindPreviewView(const DCB* r) {
    if (!r) return 0;
    if (dcbs_GetViewIndex(r) >= 0) return 1;
    for (int i = 0; i < OBJVIEW_PREVIEWS; i++) {
        if (ds.previews[i]) continue;
        ds.previews[i] = r;
        objview_Reset(kFirstPreviewView + i);
        return 1;
    }
    REPORT(ERROR_LEVEL_ERROR, "dcbs_BindPreviewView(): all %d preview views are taken", OBJVIEW_PREVIEWS);
    return 0;
}

void dcbs_UnbindPreviewView(const DCB* r) {
    for (int i = 0; i < OBJVIEW_PREVIEWS; i++) {
        if (!r || ds.previews[i] != r) continue;
        objview_Reset(kFirstPreviewView + i);
        ds.previews[i] = nullptr;
    }
}

// ---------------------------------------------------------------------------
// What a record carries

int dcbs_HasState(const DCB* r) { return r && r->extra && r->kind != 0 && r->kind != OBJDEF_TYPE_DECORATION; }
int dcbs_HasAnyState(const DCB* r) { return r && r->kind != 0 && r->extra; }
// Without the block there is no shared extra, and no record of the block either.
int dcbs_HasOwnExtra(const DCB* r) { return r && r->extra && ds.data && r->extra != &ds.data->sharedExtra; }
int dcbs_HasOwnState(const DCB* r) { return dcbs_HasState(r) && dcbs_HasOwnExtra(r); }

int dcbs_IsOnLocalTeam(const DCB* r) { return dcbs_HasState(r) && r->extra->team == ds.localTeam; }
int dcbs_IsOwnExtraOnLocalTeam(const DCB* r) { return dcbs_HasOwnExtra(r) && r->extra->team == ds.localTeam; }
static int UnitType(const DCB* r) { return r && r->def ? r->def->unit_type : 0; }
static float CellX(const DCB* r) { return (float)r->x / 65536.0f; }
static float CellY(const DCB* r) { return (float)r->y / 65536.0f; }

// ---------------------------------------------------------------------------
// Registry

int dcbs_Init(void) {
    if (!ds.data) {
        // Comes back zeroed; the 9 MB of state blocks are then not touched
        // until objects use them, which keeps them out of the start-up.
        ds.data = (DCBSData*)MEM_ALLOC(sizeof(DCBSData), MEMA_ZERO, "DCBSData");
        if (!ds.data) return 0;
    } else {
        memset(ds.data, 0, sizeof(DCBSData));
    }
    dcbs_ForgetThreatRatings();  // the tables may have been read anew
    int start = 0;
    for (int p = 0; p < DCBS_PARTITIONS; p++) {
        ds.data->partitions[p] = &ds.data->slots[start];
        start += kPartitionSizes[p];
    }
    for (DCB& r : ds.data->slots) r.extra = &ds.data->sharedExtra;
    ds.data->ghost.extra = &ds.data->sharedExtra;
    // A fresh block is not yet in the cleared form (its models are not
    // "none"): the first removal of all objects clears every slot.
    for (int p = 0; p < DCBS_PARTITIONS; p++) ds.usedEnd[p] = kPartitionSizes[p];
    for (int p = 0; p < DCBS_PARTITIONS; p++) ds.freeFrom[p] = 0;
    memset(ds.local, 0, sizeof ds.local);
    memset(ds.localExtra, 0, sizeof ds.localExtra);
    objview_ResetAll();
    ds.effectCursor = 0;
    ds.blownReported = 0;
    dcbs_ClearSlotHints();
    ds.initialised = 1;
    return 1;
}

void dcbs_Shutdown(void) {
    if (ds.data) MEM_FREE(ds.data);
    ds.data = nullptr;
    ds.initialised = 0;
}

void dcbs_ResetIDs(void) {
    if (ds.data) ds.data->nextID = 1;
    ds.effectCursor = 0;
}

DCB* dcbs_GetDCBByID(int id) {
    // Ids come from files, peers and scripts: anything outside the table is no object.
    if (!ds.data || id <= 0 || id >= DCBS_IDS) return nullptr;
    DCB* r = ds.data->ids[id];
    if (!r) return nullptr;
    if (r->id != id) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "DCBS Get DCB by ID", "Data error, DCB ID does not match");
        return nullptr;
    }
    return r;
}

const char* dcbs_GetDCBName(int id) {
    char* buffer = ds.nameBuffer;
    DCB* r = ds.data && id > 0 && id < DCBS_IDS ? ds.data->ids[id] : nullptr;
    if (!r) return "Unknown DCB";
    if (r->id != id) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "DCBS Get DCB by ID", "Data error, DCB ID does not match");
        return "Unknown DCB";
    }
    if (r->extra && r->extra->name[0]) {
        str_SafeCopy(buffer, r->extra->name, DCBS_NAME);
        return buffer;
    }
    str_SafeSprintf(buffer, sizeof ds.nameBuffer, "(ID %i)", id);
    return buffer;
}

int dcbs_GetNextFreeID(void) {
    if (!ds.data) return 0;
    for (;;) {
        int candidate = (int)(ds.data->nextID & 0xFFFF);
        if (candidate == 0 || candidate > DCBS_LAST_ALLOCATED_ID) {
            ds.data->nextID++;
            continue;
        }
        DCB* r = ds.data->ids[candidate];
        if (r && r->id == candidate) {
            ds.data->nextID++;
            continue;
        }
        if (r) REPORT_CAPTION(ERROR_LEVEL_WARNING, "DCBS Get DCB by ID", "Data error, DCB ID does not match");
        ds.data->nextID++;
        if ((ds.data->nextID & 0xFFFF) == 0) ds.data->nextID++;
        return candidate;
    }
}

// The partition of a slot of the block and the slot's index in it (-1 for
// a record outside the block).
static int PartitionOf(const DCB* r, int* index) {
    if (!dcbs_IsInBlock(r)) return -1;
    int k = (int)(r - ds.data->slots);
    for (int p = 0; p < DCBS_PARTITIONS; p++) {
        int start = (int)(ds.data->partitions[p] - ds.data->slots);
        if (k < start || k >= start + kPartitionSizes[p]) continue;
        *index = k - start;
        return p;
    }
    return -1;
}

// Widens the partition's used run to cover a slot about to be handed out.
int dcbs_GetUsedEnd(int partition) { return partition >= 0 && partition < DCBS_PARTITIONS ? ds.usedEnd[partition] : 0; }

static void MarkUsed(const DCB* r) {
    int i = 0, p = PartitionOf(r, &i);
    if (p >= 0 && i + 1 > ds.usedEnd[p]) ds.usedEnd[p] = i + 1;
}

// Every slot is freed here, so the partition's free bound follows it down.
static void ClearRecord(DCB* r) {
    objview_Reset(dcbs_GetViewIndex(r));
    memset(r, 0, sizeof *r);
    r->extra = &ds.data->sharedExtra;
    r->modelID = MODELDATA_NONE;
    plistserver_NoteHead(r);
    int i = 0, p = PartitionOf(r, &i);
    if (p >= 0 && i < ds.freeFrom[p]) ds.freeFrom[p] = i;
}

static DCB* TakeEffectSlot(void) {
    DCB* effects = dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT);
    for (int i = 0; i < DCBS_EFFECT_SEARCH; i++) {
        DCB* r = &effects[ds.effectCursor];
        ds.effectCursor = (ds.effectCursor + 1) % DCBS_EFFECTS;
        if (r->kind != 0 && r->def && (r->id == DCBS_ID_PROTECTED_EFFECT || r->def->id == OBJDEF_ID_COMPANION_EFFECT))
            continue;
        if (r->kind != 0) dcbs_RemoveDCB(r);
        return r;
    }
    return nullptr;
}

int dcbs_GetEffectCursor(void) { return ds.effectCursor; }
void dcbs_SetEffectCursor(int slot) {
    if (slot >= 0 && slot < DCBS_EFFECTS) ds.effectCursor = slot;
}

void dcbs_SetSlotHint(int id, int slot) {
    if (id <= 0 || id >= DCBS_IDS || slot < 0 || slot >= DCBS_SLOTS) return;
    ds.slotHint[id] = slot + 1;
    ds.hinted = 1;
}

void dcbs_ClearSlotHints(void) {
    if (ds.hinted) memset(ds.slotHint, 0, sizeof ds.slotHint);
    ds.hinted = 0;
}

DCB* dcbs_GetBlankDCB(int kind, int id) {
    if (!ds.data) return nullptr;
    DCB* r = nullptr;
    int lowest = -1;  // the partition whose lowest free slot r is
    if (id == DCBS_ID_GHOST) {
        r = &ds.data->ghost;
    } else if (kind == OBJDEF_TYPE_EFFECT) {
        r = TakeEffectSlot();
        if (!r) return nullptr;
    } else {
        int p = dcbs_GetPartitionIndex(kind);
        DCB* start = p < 0 ? nullptr : ds.data->partitions[p];
        int n = p < 0 ? 0 : kPartitionSizes[p];
        // A saved game's object goes back to the slot it had, which orders the
        // object pass and staggers its updates; the first free one otherwise.
        int hint = ds.hinted && id > 0 && id < DCBS_IDS ? ds.slotHint[id] - 1 : -1;
        if (hint >= 0 && hint < n && start && start[hint].kind == 0) r = &start[hint];
        if (!r && p >= 0) {
            int i = ds.freeFrom[p];
            while (i < n && start[i].kind != 0) i++;
            ds.freeFrom[p] = i;
            if (i < n) r = &start[i], lowest = p;
        }
        if (!r) {
            uint32_t bit = kind >= 0 && kind < 32 ? 1u << kind : 1u;
            if (!(ds.blownReported & bit)) {
                ds.blownReported |= bit;
                REPORT(ERROR_LEVEL_WARNING, "dcb type %s (%i) list blown!", objdef_GetTypeName(kind), kind);
            }
            return nullptr;
        }
    }
    if (dcbs_IsInBlock(r)) MarkUsed(r);
    ClearRecord(r);
    r->kind = (uint32_t)kind;
    if (lowest >= 0) ds.freeFrom[lowest]++;  // the lowest free slot is now taken
    return r;
}

void dcbs_MarkFastLookupTable(DCB* r) {
    static const char* caption = "DCBS Mark Fast Lookup Table";
    if (!r) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Null DCB");
        return;
    }
    if (r->kind == OBJDEF_TYPE_EFFECT && r->id == 0) return;
    if (!ds.data || r->id <= 0 || r->id >= DCBS_IDS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "DCB ID is out of range");
        return;
    }
    DCB*& entry = ds.data->ids[r->id];
    if (entry && entry != r) REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "That DCBID is already in use");
    entry = r;
}

void dcbs_ClearFastLookupTable(DCB* r) {
    static const char* caption = "DCBS Clear Fast Lookup Table";
    if (!r || !ds.data) return;
    if (r->kind == OBJDEF_TYPE_EFFECT && r->id == 0) return;
    if (r->id <= 0 || r->id >= DCBS_IDS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "DCB ID is out of range");
        return;
    }
    DCB*& entry = ds.data->ids[r->id];
    if (!entry) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "That DCB ID is already cleared");
        return;
    }
    // A file that gave one id twice leaves the table naming the later object:
    // removing the earlier one must not unregister it.
    if (entry != r) return;
    entry = nullptr;
}

void dcbs_RemoveAllDCBs(void) {
    plistserver_Free();
    if (!ds.data) return;
    // Slot order across the partitions, as a walk of the whole block; the
    // bounds are read anew each step, since a removal may hand out a slot.
    for (int p = 0; p < DCBS_PARTITIONS; p++)
        for (int i = 0; i < ds.usedEnd[p]; i++) {
            DCB* r = &ds.data->partitions[p][i];
            if (r->kind != 0) dcbs_RemoveDCB(r);
        }
    if (ds.data->ghost.kind != 0) dcbs_RemoveDCB(&ds.data->ghost);
    for (int p = 0; p < DCBS_PARTITIONS; p++) {
        for (int i = 0; i < ds.usedEnd[p]; i++) ClearRecord(&ds.data->partitions[p][i]);
        ds.usedEnd[p] = 0;
    }
    memset(ds.data->ids, 0, sizeof ds.data->ids);
    for (int i = 0; i < DCBS_LOCAL_SLOTS; i++)
        if (ds.local[i].kind != 0) dcbs_RemoveLocalDCB(&ds.local[i]);
}

void dcbs_RemoveTeam(int team) {
    if (!ds.data) return;
    if (!ds.loading) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "dcbs_RemoveTeam()", "dcbs_RemoveTeam() called while not initializing");
        return;
    }
    for (int i = 0; i < DCBS_TEAM_SLOTS; i++) {
        DCB* r = &ds.data->slots[i];
        if (r->kind != 0 && r->extra->team == team) dcbs_RemoveDCB(r);
    }
}

int dcbs_IntegrityCheck(void) {
    if (!ds.data) return 0;
    // Chains of slots per id, so that every sharing pair is found without a
    // pairwise walk of all slots.
    int32_t* first = ds.firstSlotOfId;
    int32_t* next = ds.nextSlotOfId;
    for (int id = 0; id < DCBS_IDS; id++) first[id] = -1;
    for (int i = DCBS_SLOTS - 1; i >= 0; i--) {
        const DCB& r = ds.data->slots[i];
        next[i] = -1;
        if (r.kind == 0 || r.id <= 0 || r.id >= DCBS_IDS) continue;
        next[i] = first[r.id];
        first[r.id] = i;
    }
    for (int id = 1; id < DCBS_IDS; id++)
        for (int a = first[id]; a >= 0; a = next[a])
            for (int b = next[a]; b >= 0; b = next[b]) {
                REPORT(ERROR_LEVEL_ERROR, "dcbs_IntegrityCheck(): duplicate dcbid values (%i)", id);
            }
    return DCBS_SLOTS;
}

// ---------------------------------------------------------------------------
// Vitals (the maxima are the combat rules'; levels and experience are the
// unit state services')

int dcbs_GetMaxHitPoints(const DCB* r) { return dcbs_HasOwnExtra(r) ? combat_computeHPs(r, 0) : 0; }
int dcbs_GetMaxMana(const DCB* r) { return dcbs_HasOwnExtra(r) ? combat_ComputeMaxMana(r) : 0; }
int dcbs_GetMaxStamina(const DCB* r) { return dcbs_HasOwnExtra(r) ? combat_ComputeMaxStamina(r) : 0; }

static int32_t Percent(int32_t value, int32_t maximum) {
    if (maximum <= 0) return 0;
    float f = (float)value / (float)maximum;
    if (f > 1.0f) f = 1.0f;
    return (int32_t)(f * 100.0f);
}

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void dcbs_SetVitals(DCB* r, int hitPoints, int mana, int stamina) {
    if (!dcbs_HasOwnExtra(r)) return;
    DCBExtra* e = r->extra;
    int32_t mh = dcbs_GetMaxHitPoints(r), mm = dcbs_GetMaxMana(r), ms = dcbs_GetMaxStamina(r);
    e->hitPoints = Clamp(hitPoints, 0, mh < 0 ? 0 : mh);
    e->mana = Clamp(mana, 0, mm < 0 ? 0 : mm);
    e->stamina = Clamp(stamina, 0, ms < 0 ? 0 : ms);
    e->hitPointPercent = Percent(e->hitPoints, mh);
    e->manaPercent = Percent(e->mana, mm);
    e->staminaPercent = Percent(e->stamina, ms);
}

// ---------------------------------------------------------------------------
// Creation and binding

static void CopyName(char* dest, const char* src) {
    // The source may be a fixed field from a file without a terminator.
    size_t n = strnlen(src, DCBS_NAME - 1);
    memcpy(dest, src, n);
    dest[n] = 0;
}

// The description's display name when the definition has one, else the definition's name.
static void DefaultName(DCB* r, const ObjDef* def) {
    const DescRecord* d = def->textID != 0 ? desc_GetByID(def->textID) : nullptr;
    CopyName(r->extra->name, d && d->id != 0 && d->name ? d->name : def->name);
}

static DCBExtra* OwnExtraOf(DCB* r) {
    if (r == &ds.data->ghost) return &ds.data->ghostExtra;
    if (dcbs_IsInBlock(r)) {
        int k = (int)(r - ds.data->slots);
        if (k < DCBS_EXTRA_SLOTS) return &ds.data->extras[k];
    }
    for (int i = 0; i < DCBS_LOCAL_SLOTS; i++)
        if (r == &ds.local[i]) return &ds.localExtra[i];
    return &ds.data->sharedExtra;
}

void dcbs_BindAttachBones(DCB* r) {
    if (!dcbs_HasOwnExtra(r) || !r->def) return;
    struct BoneRow {
        int models[3];
        const char* head;
        const char* body;  // null: same as head
    };
    static const BoneRow rows[] = {
        {{22, 0, 0}, "Head", "E_Right_Ankle"},     {{42, 0, 0}, "Balloon", "Right_Wrist"},
        {{72, 0, 0}, "Middle_Flag_A", nullptr},    {{90, 1837, 0}, "Pelvis", "Right_Pincher"},
        {{95, 0, 0}, "Head", "Right_Ball"},        {{98, 0, 0}, "Center_Pod", nullptr},
        {{1526, 1527, 1622}, "D_Jaw", "D_Tail_D"}, {{1528, 0, 0}, "", "Tail_A"},
        {{1585, 1602, 0}, "Head", "Tail_B"},       {{1655, 0, 0}, "Head", "Body_B"},
        {{1656, 0, 0}, "L_Head", "Tail_A"},        {{1879, 0, 0}, "WHead", "WTail_A"},
        {{1911, 0, 0}, "Head", "Pelvis"},
    };
    int model = r->def->modelID;
    const char* head = "Head";
    const char* body = r->def->movetype == MOVETYPE_AIR ? "Tail_A" : nullptr;
    for (const BoneRow& row : rows)
        for (int m : row.models)
            if (m != 0 && m == model) {
                head = row.head;
                body = row.body;
            }
    r->extra->headBone = modelquery_FindBone(r->modelID, head);
    r->extra->bodyBone = body ? modelquery_FindBone(r->modelID, body) : r->extra->headBone;
}

int dcbs_GetHeadBonePosition(const DCB* r, int32_t position[3]) {
    if (!r || !r->extra) return 0;
    return movfunc_GetRestBonePoint(r, r->extra->headBone, &position[0], &position[1], &position[2]);
}

void dcbs_GetBodyBonePosition(const DCB* r, int32_t position[3]) {
    if (!r) return;
    if (r->extra && movfunc_GetRestBonePoint(r, r->extra->bodyBone, &position[0], &position[1], &position[2])) return;
    position[0] = r->x;
    position[1] = r->y;
    position[2] = r->z;
}

static void ApplyTeamUpgrades(DCB* r, const ObjDef* def) {
    const TeamRecord* team = teammgr_GetTeam(r->extra->team);
    if (!team) return;
    int n = team->upgradeCount < 0 ? 0 : team->upgradeCount > TEAM_UPGRADES ? TEAM_UPGRADES : team->upgradeCount;
    for (int i = 0; i < n; i++) {
        const Upgrade* u = upgrade_GetUpgradeByID(team->upgrades[i].id);
        if (!u) continue;
        for (int k = 0; k < 8; k++) {
            const UpgradeUnit& t = u->units[k];
            bool applies =
                t.unitID == def->id || (k == 0 && t.unitID == OBJDEF_ID_NONE && r->kind == OBJDEF_TYPE_OBJECT);
            if (!applies) continue;
            if (t.equipment1 != EQUIPMENT_ID_NONE) dcb_UpgradeUnit(r, t.equipment1, 0);
            if (t.equipment2 != EQUIPMENT_ID_NONE) dcb_UpgradeUnit(r, t.equipment2, 1);
        }
    }
}

void dcbs_SetupDCBFromDef(DCB* r, const ObjDef* def, int keepSpecialFlags) {
    if (!r || !def) return;
    DCBExtra* e = r->extra;
    bool own = dcbs_HasOwnExtra(r);
    r->def = def;
    if (own && !e->name[0]) DefaultName(r, def);

    if (own) {
        e->sightRange = def->los;
        uint32_t sw = 0;
        static const uint32_t hidden[4] = {OBJDEF_SPECIAL1_HIDDEN, OBJDEF_SPECIAL2_HIDDEN, OBJDEF_SPECIAL3_HIDDEN,
                                           OBJDEF_SPECIAL4_HIDDEN};
        for (int i = 0; i < 4; i++)
            if (!(def->attrib & hidden[i])) sw |= 0x10u << i;
        e->specialSwitches = sw;
    }
    if (def->attrib & OBJDEF_NO_COLLISION) r->flags |= DCBF_NO_COLLISION;
    if (!keepSpecialFlags) r->flags = (r->flags & ~DCBF_SPECIALS) | ((def->attrib >> 16) & DCBF_SPECIALS);

    if (own) {
        e->aiFunc = aifunc_GetAIFunc(def->aifunc);
        e->moveFunc = movfunc_GetMovementFunction(def->movfunc);
    }
    r->cdFunc = cdfunc_GetCDFunc(def->cdfunc);
    if (ObjView* v = dcbs_GetView(r)) {
        v->drawFunc = rfunc_GetDrawFunc(def->rfunc);
        v->visualUpdate = rfunc_GetUpdateFunc(def->rfunc);
    }

    r->modelID = modelquery_Resolve(def->modelID);
    gblock_SetFromDef(dcbs_GetVisual(r), def->modelID, def, r->kind == OBJDEF_TYPE_DECORATION ? 2 : 0);
    gblock_SetFacing(dcbs_GetVisual(r), r->facing);
    gblock_SetTrackState(dcbs_GetVisual(r), 1, 1, 0, 0.25f);

    r->scale = def->scale * 0.03f;
    if (own) {
        e->race = (uint8_t)def->race;
        e->charclass = def->charclass;
    }
    int32_t w = def->width, h = def->height;
    dcb_TurnFootprint(r->facing, &w, &h);
    r->footprintWidth = w;
    r->footprintHeight = h;
    if (own) e->footprintRadius = (float)w * 0.5f;

    if (own) {
        for (int i = 0; i < DCBS_SPELL_SLOTS; i++) e->spellSlots[i] = spells_GetMegaSpellByID(def->specialMegaID[i]);
        e->auraSet = spells_GetMegaSpellByID(def->AuraMegaID);
        for (float& f : e->factors) f = 1.0f;
        e->equipmentSets[0] = equipment_GetMegaEquipmentByID(def->PrimarySlotMegaID);
        e->equipmentSets[1] = equipment_GetMegaEquipmentByID(def->SecondarySlotMegaID);
        e->equipmentSets[2] = equipment_GetMegaEquipmentByID(def->ArmorSlotMegaID);
        e->upgradeSlots[0] = e->upgradeSlots[1] = equipment_GetEquipmentByID(EQUIPMENT_ID_NONE);
        e->rank = (uint8_t)dcb_GetLocalRank(r);
        ApplyTeamUpgrades(r, def);
    }

    r->emitterBone = -1;
    ModelBounds bounds;
    const bool md = modelquery_GetBounds(r->modelID, &bounds) != 0;
    if (own) {
        if (md && (def->modelID == 1585 || def->modelID == 1602))
            e->aimAngle = bounds.bound2;
        else
            e->aimAngle = md && bounds.radius != 0.0f ? bounds.radius : 90.0f;
    }

    switch (r->kind) {
    case OBJDEF_TYPE_OBJECT:
        if (md && own) {
            teammgr_ApplyTeamColorToDCB(r);
            dcb_UpdateRank(r);
            dcbs_BindAttachBones(r);
            e->visualScale = e->visualScaleTarget = 1.0f;
        }
        // The interface lists the local Knights whether or not a model
        // loaded: what it shows must not depend on what can be drawn.
        if (own && !dcbs_IsLocalDCB(r) && UnitType(r) == UNITTYPE_KNIGHT && dcbs_IsOwnExtraOnLocalTeam(r)) {
            simimports_Get()->knightAdded(r);
            simimports_Get()->refreshHUD();
            simimports_Get()->refreshCommandPanel();
        }
        break;
    case OBJDEF_TYPE_BUILDING:
        if (own) {
            dcbs_BindAttachBones(r);
            teammgr_ApplyTeamColorToDCB(r);
        }
        break;
    case OBJDEF_TYPE_EFFECT:
        if (own) {
            teammgr_ApplyTeamColorToDCB(r);
            e->headBone = e->bodyBone = -1;
        }
        break;
    case OBJDEF_TYPE_PROP:
        if (md) {
            r->emitterBone = modelquery_FindBone(r->modelID, def->id == OBJDEF_ID_GROUND_ITEM ? "Emitter_1" : "COG");
            if (own) e->headBone = e->bodyBone = -1;
        }
        break;
    default: break;
    }
    // The object takes its place on the ground: buildings, decorations and
    // props burn their footprint into the map layers, units mark theirs on
    // the occupancy grid (each call passes over the kinds it does not serve).
    dcb_BlockFootprintRegions(r);
    dcbmap_MarkFootprint(r->x >> 16, r->y >> 16, r, DCBMAP_MARK);
}

void dcbs_UnbindDCB(DCB* r) {
    if (!r) return;
    bool own = dcbs_HasOwnExtra(r);
    if (own && r->def && strncmp(r->extra->name, r->def->name, DCBS_NAME) == 0) r->extra->name[0] = 0;
    if (own) {
        r->extra->aiFunc = nullptr;
        r->extra->moveFunc = nullptr;
    }
    dcbmap_MarkFootprint(r->x >> 16, r->y >> 16, r, 0);  // only while a mission loads or runs
    r->cdFunc = nullptr;
    if (ObjView* v = dcbs_GetView(r)) v->drawFunc = nullptr, v->visualUpdate = nullptr;
    r->flags &= ~DCBF_NO_COLLISION;
    gblock_Clear(dcbs_GetVisual(r));
    r->modelID = MODELDATA_NONE;
    if (ObjViewParts* parts = own ? dcbs_GetParts(r) : nullptr) {
        gblock_Clear(&parts->rightHand);
        gblock_Clear(&parts->leftHand);
    }
}

static void SetBounds(DCB* r) {
    ModelBounds md;
    if (!modelquery_GetBounds(r->modelID, &md)) return;
    r->boundRadius = md.radius != 0.0f ? md.radius * r->scale : 90.0f;
    float rest[3];
    if (r->kind == OBJDEF_TYPE_PROP && r->emitterBone >= 0 &&
        modelquery_GetBoneRest(r->modelID, r->emitterBone, rest)) {
        for (int i = 0; i < 3; i++) r->boundCentre[i] = rest[i] * r->scale;
    } else {
        for (int i = 0; i < 3; i++) r->boundCentre[i] = md.centre[i] * r->scale;
    }
    r->bound2 = md.bound2 * r->scale;
}

// Fills a taken record from its definition and placement: creation steps 3 to 16.
static DCB* FillNew(DCB* r, DCBExtra* extra, const ObjDef* def, const DCBPlacement* p, float scaleFactor, int id) {
    r->extra = extra;
    if (extra != &ds.data->sharedExtra) memset(extra, 0, sizeof *extra);
    r->id = id;
    if (id != 0 && dcbs_IsInBlock(r))
        dcbs_MarkFastLookupTable(r);
    else if (id != 0 && r == &ds.data->ghost)
        dcbs_MarkFastLookupTable(r);

    bool own = extra != &ds.data->sharedExtra;
    if (own) {
        if (p->name[0])
            CopyName(extra->name, p->name);
        else
            DefaultName(r, def);
    }

    r->x = (int32_t)(p->x * 65536.0f);
    r->y = (int32_t)(p->y * 65536.0f);
    r->heightOffset = p->heightOffset;
    r->z =
        terrain_GetHeightFixed(r->x, r->y, (def->attrib & OBJDEF_FLOATS) != 0) + (int32_t)(p->heightOffset * 65536.0f);
    r->facing = p->facing;
    gblock_SetFacing(dcbs_GetVisual(r), p->facing);
    dcb_SetAlpha(r, 1.0f, 1);

    if (own) {
        // A team byte from a file or a peer must never index the team arrays.
        int team = p->team;
        if (!teammgr_IsValidTeamIndex(team)) team = 0;
        extra->team = (uint8_t)team;
        plistserver_NoteHead(r);
        extra->age = 0;
        extra->baseFrame = 1;
        if (r->kind == OBJDEF_TYPE_OBJECT) {
            extra->command.x = r->x >> 16;
            extra->command.y = r->y >> 16;
        }
        int level = p->level == 0 ? 1 : p->level;
        if (level < 1 || level > 30) {
            REPORT(ERROR_LEVEL_WARNING, "dcbs_CreateNewDCB(): Level out of range, setting dcb level to 1");
            level = 1;
        }
        dcbs_SetLevelAndExperience(r, level, p->expPercent);
    }

    dcbs_SetupDCBFromDef(r, def, 0);
    if (r == &ds.data->ghost) dcbs_GetView(r)->drawFunc = rfunc_GetGhostDrawFunc();

    r->scaleFactor = scaleFactor;
    r->scale *= scaleFactor;

    if (own) {
        extra->alternateBuffs = &extra->buffs[DCBS_BUFFS / 2];
        dcbs_SetBuildTreeSlot(r);
        int mh = dcbs_GetMaxHitPoints(r);
        dcbs_SetVitals(r, mh, dcbs_GetMaxMana(r), dcbs_GetMaxStamina(r));
        int percent = p->startHitPointPercent > 100 ? 100 : p->startHitPointPercent;
        if (percent >= 1 && percent <= 99) {
            extra->hitPoints = mh * percent / 100;
            extra->hitPointPercent = Percent(extra->hitPoints, mh);
        }
    }

    if (r->cdFunc) r->cdFunc(r, CDEVENT_CREATE);
    // After the footprint is blocked, so that the point lies outside it.
    if (own && r->kind == OBJDEF_TYPE_BUILDING) dcbs_SetDefaultRallyPoint(r);
    if (modelquery_HasModel(r->modelID)) simimports_Get()->visualChanged(r);
    SetBounds(r);
    simimports_Get()->listObject(r, 1);
    return r;
}

static int CheckEffectFlag(const ObjDef* def, const DCBPlacement* p) {
    if (def->type == OBJDEF_TYPE_EFFECT && !p->effect) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_CreateNewDCB()", "Effect def used for non effect dcb: %s", def->name);
        return 0;
    }
    if (def->type != OBJDEF_TYPE_EFFECT && p->effect) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_CreateNewDCB()", "Non effect def used for effect dcb: %s", def->name);
        return 0;
    }
    return 1;
}

DCB* dcbs_CreateNewDCB(const ObjDef* def, const DCBPlacement* p, float scaleFactor) {
    if (!ds.data || !def || !p) return nullptr;
    if (!CheckEffectFlag(def, p)) return nullptr;
    // Requested ids come from maps, saved games and peers.
    if (p->id < 0 || p->id >= DCBS_IDS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_CreateNewDCB()", "DCB ID is out of range");
        return nullptr;
    }
    DCB* r = dcbs_GetBlankDCB(def->type, p->id);
    if (!r) {
        REPORT(ERROR_LEVEL_WARNING, "GetBlankDCBFailure for %s", def->name);
        return nullptr;
    }
    DCBExtra* extra = def->type == OBJDEF_TYPE_DECORATION ? &ds.data->sharedExtra : OwnExtraOf(r);
    int id = p->id;
    if (id == 0 && def->type != OBJDEF_TYPE_EFFECT) id = dcbs_GetNextFreeID();
    return FillNew(r, extra, def, p, scaleFactor, id);
}

int dcbs_ChangeDCBDef(DCB* r, int defID, int refill, int keepSpecialFlags) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!r || !r->def || !def) return 0;
    if ((uint32_t)def->type != r->kind) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_ChangeDCBDef()", "Attempt to swap defs between types: %s -> %s",
                       r->def->name, def->name);
        return 0;
    }
    DCBExtra* e = r->extra;
    int hp = Percent(e->hitPoints, dcbs_GetMaxHitPoints(r));
    int mp = Percent(e->mana, dcbs_GetMaxMana(r));
    int sp = Percent(e->stamina, dcbs_GetMaxStamina(r));
    dcbs_UnbindDCB(r);
    dcbs_SetupDCBFromDef(r, def, keepSpecialFlags);
    dcbs_BindAttachBones(r);
    int mh = dcbs_GetMaxHitPoints(r), mm = dcbs_GetMaxMana(r), ms = dcbs_GetMaxStamina(r);
    if (refill)
        dcbs_SetVitals(r, mh, mm, ms);
    else
        dcbs_SetVitals(r, mh * hp / 100, mm * mp / 100, ms * sp / 100);
    if (simimports_Get()->isShown(r)) {
        simimports_Get()->refreshHUDWindow(4);
        simimports_Get()->refreshHUDWindow(6);
        simimports_Get()->refreshHUDWindow(5);
        return 1;
    }
    return 0;
}

static DCBPlacement PlaceAt(float x, float y, int team, uint32_t facing, int effect) {
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.team = team;
    p.facing = facing;
    p.effect = effect;
    return p;
}

// The launch point comes from the caster's model at rest, turned by its
// facing: data every peer has. A live animated pose depends on this
// machine's animation clock and on whether the caster was drawn.
static void LaunchPoint(const DCB* caster, int32_t* x, int32_t* y, int32_t* z) {
    *x = caster->x;
    *y = caster->y;
    *z = caster->z;
    movfunc_GetRestBonePoint(caster, modelquery_FindBone(caster->modelID, "Emitter_1"), x, y, z);
}

DCB* dcbs_CreateProjectile(int defID, DCB* caster, DCB* target, int targetX, int targetY) {
    static const char* caption = "dcbs_CreateProjectile";
    if (!caster || !target || !dcbs_HasOwnExtra(caster)) return nullptr;
    if (caster->x == 0 && caster->y == 0) {
        REPORT_FULL(ERROR_LEVEL_WARNING, caption, ERRC_ONE_SHOT, 0, "Asking to create projectile at 0,0");
        return nullptr;
    }
    if (target->x == 0 && target->y == 0) {
        REPORT_FULL(ERROR_LEVEL_WARNING, caption, ERRC_ONE_SHOT, 0, "Asking to create projectile for target at 0,0");
        return nullptr;
    }
    if (targetX == 0 && targetY == 0) {
        REPORT_FULL(ERROR_LEVEL_WARNING, caption, ERRC_ONE_SHOT, 0,
                    "Asking to create projectile for targetx and targety of 0,0");
        return nullptr;
    }
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!def) return nullptr;
    if (def->type != OBJDEF_TYPE_PROJECTILE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Projectile %s not marked as object type projectile", def->name);
        return nullptr;
    }
    if (def->speed == 0.0f && def->speedFixed == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Projectile %s has zero velocity (database error?)", def->name);
        return nullptr;
    }
    int32_t lx, ly, lz;
    LaunchPoint(caster, &lx, &ly, &lz);
    DCBPlacement p = PlaceAt((float)lx / 65536.0f, (float)ly / 65536.0f, caster->extra->team, caster->facing, 0);
    p.level = 1;
    DCB* r = dcbs_CreateNewDCB(def, &p, 1.0f);
    if (!r) return nullptr;
    r->x = lx;
    r->y = ly;
    r->z = lz;
    DCBExtra* e = r->extra;
    const DCBExtra* ce = caster->extra;
    e->ownerID = caster->id;
    e->interactionTarget = target;
    e->command.x = targetX;
    e->command.y = targetY;
    e->command.x2 = caster->x >> 16;
    e->command.y2 = caster->y >> 16;
    e->rank = ce->rank;
    e->upgradeSlots[0] = ce->upgradeSlots[0];
    e->upgradeSlots[1] = ce->upgradeSlots[1];
    memcpy(e->factors, ce->factors, sizeof e->factors);
    memcpy(e->buffs, ce->buffs, sizeof e->buffs);
    gblock_SetTrackState(dcbs_GetVisual(r), 1, 1, 0, 0.25f);
    movfunc_LaunchProjectile(r, target, (targetX << 16) + 0x8000, (targetY << 16) + 0x8000);
    return r;
}

void dcbs_AddPet(DCB* owner, DCB* pet) {
    if (!dcbs_HasOwnExtra(owner) || !dcbs_HasOwnExtra(pet)) return;
    DCBExtra* e = owner->extra;
    if (e->petCount >= 0 && e->petCount < DCBS_MAX_PETS) {
        e->pets[e->petCount++] = pet->id;
        pet->extra->ownerID = owner->id;
        return;
    }
    REPORT(ERROR_LEVEL_ERROR, "dcbs_AddPet(): Pet List blown!");
}

DCB* dcbs_SummonPet(int x, int y, DCB* owner, int defID) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!def || !dcbs_HasOwnExtra(owner)) return nullptr;
    int level = owner->extra->level;
    int type = owner->def ? owner->def->unit_type : 0;
    if (type == UNITTYPE_KEST)
        level -= 10;
    else if (type == UNITTYPE_KNIGHT)
        level -= 5;
    if (level < 1) level = 1;
    DCBPlacement p = PlaceAt((float)x + 0.5f, (float)y + 0.5f, owner->extra->team, 0, def->type == OBJDEF_TYPE_EFFECT);
    p.level = level;
    DCB* pet = dcbs_CreateNewDCB(def, &p, 1.0f);
    if (pet) {
        dcbs_AddPet(owner, pet);
        if (dcbs_IsOwnExtraOnLocalTeam(pet)) simimports_Get()->playUnitSound(pet, 6, 0);
    }
    return pet;
}

static DCB* FindCompanion(const DCB* r, DCB* after) {
    DCB* effects = dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT);
    int start = after ? (int)(after - effects) + 1 : 0;
    for (int i = start; i < DCBS_EFFECTS; i++) {
        DCB* e = &effects[i];
        if (e->kind != 0 && e->def && e->def->id == OBJDEF_ID_COMPANION_EFFECT && e->extra->ownerID == r->id) return e;
    }
    return nullptr;
}

DCB* dcbs_AttachPersistentEffect(DCB* r) {
    if (!r || !ds.data || (r->flags & DCBF_DYING) || r->id == 0) return nullptr;
    if (DCB* existing = FindCompanion(r, nullptr)) return existing;
    const ObjDef* def = objdef_GetObjDefByID(OBJDEF_ID_COMPANION_EFFECT);
    if (!def) return nullptr;
    int team = dcbs_HasOwnExtra(r) ? r->extra->team : 0;
    DCBPlacement p = PlaceAt(0.0f, 0.0f, team, 0xC0000000u, 1);
    DCB* e = dcbs_CreateNewDCB(def, &p, 1.0f);
    if (!e) return nullptr;
    e->extra->ownerID = r->id;
    if (e->extra->moveFunc) e->extra->moveFunc(e);
    gblock_SetTrackState(dcbs_GetVisual(e), 1, 1, 0, 0.25f);
    return e;
}

void dcbs_RemovePersistentEffect(DCB* r) {
    if (!r || !ds.data || r->id == 0) return;
    for (DCB* e = FindCompanion(r, nullptr); e; e = FindCompanion(r, e)) dcbs_RemoveDCB(e);
}

DCB* dcbs_CreateForceFireMarker(int x, int y) {
    const ObjDef* def = objdef_GetObjDefByID(OBJDEF_ID_FORCE_FIRE_MARKER);
    if (!def) return nullptr;
    DCBPlacement p = PlaceAt((float)x + 0.5f, (float)y + 0.5f, 15, 0, 0);
    return dcbs_CreateNewDCB(def, &p, 1.0f);
}

void dcbs_RemoveForceFireMarker(DCB* r) {
    if (!dcbs_HasOwnExtra(r) || r->extra->command.kind != AIFUNC_FORCEFIRE) return;
    int id = r->extra->command.target;
    r->extra->command.target = 0;
    DCB* marker = dcbs_GetDCBByID(id);
    if (marker && marker != r && marker->def && marker->def->id == OBJDEF_ID_FORCE_FIRE_MARKER) dcbs_RemoveDCB(marker);
}

DCB* dcbs_SpawnDeadMount(DCB* r, int defID) {
    if (!r || defID == OBJDEF_ID_NONE) return nullptr;
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!def) return nullptr;
    DCBPlacement p =
        PlaceAt((float)r->x / 65536.0f, (float)r->y / 65536.0f, dcbs_HasOwnExtra(r) ? r->extra->team : 0, r->facing, 1);
    DCB* m = dcbs_CreateNewDCB(def, &p, 1.0f);
    if (!m) return nullptr;
    m->x = r->x;
    m->y = r->y;
    m->flags |= DCBF_DYING;
    m->extra->ownerID = r->id;
    gblock_SetTrackState(dcbs_GetVisual(m), 0, 10, 0, 0.25f);
    gblock_SetTrackState(dcbs_GetVisual(m), 1, 11, 0, 0.25f);
    return m;
}

int dcbs_GetKestTrainingLevel(int team) {
    int best = 1;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) {
        if (r->def && r->def->unit_type == UNITTYPE_KEST && r->extra->team == team) {
            int v = (r->extra->level - 9) / 2;
            if (v > best) best = v;
        }
    });
    return best;
}

// ---------------------------------------------------------------------------
// This machine's own objects

DCB* dcbs_CreateLocalDCB(const ObjDef* def, const DCBPlacement* p, float scaleFactor) {
    if (!ds.data || !def || !p || !CheckEffectFlag(def, p)) return nullptr;
    for (int i = 0; i < DCBS_LOCAL_SLOTS; i++) {
        DCB* r = &ds.local[i];
        if (r->kind != 0) continue;
        ClearRecord(r);
        r->kind = (uint32_t)def->type;
        DCBPlacement local = *p;
        local.id = 0;
        return FillNew(r, &ds.localExtra[i], def, &local, scaleFactor, 0);
    }
    REPORT_FULL(ERROR_LEVEL_WARNING, nullptr, ERRC_ONE_SHOT, 0, "dcbs_CreateLocalDCB(): local object pool full");
    return nullptr;
}

int dcbs_IsLocalDCB(const DCB* r) { return r >= ds.local && r < ds.local + DCBS_LOCAL_SLOTS; }
DCB* dcbs_GetLocalSlots(void) { return ds.local; }

void dcbs_RemoveLocalDCB(DCB* r) {
    if (!dcbs_IsLocalDCB(r) || r->kind == 0) return;
    if (r->cdFunc) r->cdFunc(r, CDEVENT_DESTROY);
    dcbs_UnbindDCB(r);
    dcb_ReleaseEffectVisuals(r);
    memset(r->extra, 0, sizeof *r->extra);
    ClearRecord(r);
}

void dcbs_UpdateLocalDCBs(void) {
    for (int i = 0; i < DCBS_LOCAL_SLOTS; i++) {
        DCB* r = &ds.local[i];
        if (r->kind == 0) continue;
        DCBExtra* e = r->extra;
        e->age++;
        if (e->lifetime != 0 && e->age > e->lifetime) {
            dcbs_RemoveLocalDCB(r);
            continue;
        }
        // This pass is the draw pass's, never a simulation frame's: the
        // local objects' visual functions (an effect following its owner)
        // run from their view records here.
        const ObjView* v = dcbs_GetView(r);
        if (v->visualUpdate) v->visualUpdate(r);
    }
}

int dcbs_CountLocalDCBs(void) {
    int n = 0;
    for (const DCB& r : ds.local) n += r.kind != 0;
    return n;
}

// ---------------------------------------------------------------------------
// Identity tests

static int DefIs(const DCB* r, std::initializer_list<int> ids) {
    if (!r || r->id == 0 || !r->def) return 0;
    for (int id : ids)
        if (r->def->id == id) return 1;
    return 0;
}

int dcbs_IsTrap(const DCB* r) { return DefIs(r, {539, 691, 692, 1011, 1016, 1139}); }
int dcbs_IsHeadquarters(const DCB* r) { return DefIs(r, {44, 61, 72}); }
int dcbs_IsBuilderUnit(const DCB* r) { return DefIs(r, {8, 20, 33}); }

const char* dcbs_GetDCBDisplayName(const DCB* r) {
    char* buffer = ds.displayNameBuffer;
    if (!r) return "Null DCB";
    if (r->extra && r->extra->name[0]) {
        str_SafeCopy(buffer, r->extra->name, DCBS_NAME);
        return buffer;
    }
    str_SafeSprintf(buffer, sizeof ds.displayNameBuffer, "(ID: %i)", r->id);
    return buffer;
}

// ---------------------------------------------------------------------------
// Killing and removal

// Detaches (and, when killing, kills) the record's pets; a broken link ends the loop.
static void ReleasePets(DCB* r, int kill, const char* caption) {
    DCBExtra* e = r->extra;
    for (int guard = 0; guard < DCBS_MAX_PETS && e->petCount > 0; guard++) {
        DCB* pet = dcbs_GetDCBByID(e->pets[0]);
        if (!pet) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "%s has NULL pet!", dcbs_GetDCBDisplayName(r));
            return;
        }
        if (!dcbs_HasOwnExtra(pet) || pet->extra->ownerID != r->id) {
            // The display name comes in one shared buffer.
            char ownerName[DCBS_NAME + 16];
            str_SafeCopy(ownerName, dcbs_GetDCBDisplayName(r), sizeof ownerName);
            REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "%s: my pet %s knows me not!", ownerName,
                           dcbs_GetDCBDisplayName(pet));
            return;
        }
        dcbs_RemovePetFromOwner(pet);
        if (kill && !dcbs_IsTrap(pet)) dcbs_KillDCB(pet, 0);
    }
}

void dcbs_RemovePetFromOwner(DCB* pet) {
    if (!dcbs_HasOwnExtra(pet)) return;
    if (pet->kind == OBJDEF_TYPE_PROJECTILE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_RemovePetFromOwner", "Trying to remove a projectile");
        return;
    }
    DCB* owner = dcbs_GetDCBByID(pet->extra->ownerID);
    if (!dcbs_HasOwnExtra(owner) || owner->extra->petCount <= 0) return;
    DCBExtra* o = owner->extra;
    int n = o->petCount > DCBS_MAX_PETS ? DCBS_MAX_PETS : o->petCount;
    int at = -1;
    for (int i = 0; i < n && at < 0; i++)
        if (o->pets[i] == pet->id) at = i;
    if (at < 0) {
        REPORT(ERROR_LEVEL_WARNING, "dcbs_RemovePetFromOwner(): Can not find pet in owner's pet list.");
        pet->extra->ownerID = 0;
        return;
    }
    for (int i = at + 1; i < n; i++) o->pets[i - 1] = o->pets[i];
    o->pets[n - 1] = 0;
    o->petCount = n - 1;
    pet->extra->ownerID = 0;
}

// The object's build-tree row and slot in its record stay at "none" on every
// machine: the interface's counters look them up when they count this
// machine's own team (dcb.cpp), so that nothing of this machine's interface
// enters the synchronised record, and a game's full-state hash equals the
// runner's, which has no interface.
void dcbs_SetBuildTreeSlot(DCB* r) {
    if (!dcbs_HasOwnExtra(r) || !r->def) return;
    r->extra->buildTreeRow = 0;
    r->extra->buildTreeSlot = SIM_BUILD_SLOT_BUILDING;
}

void dcbs_SetDeathAnimation(DCB* r) {
    if (!r) return;
    int n = (modelquery_GetStateSeconds(r->modelID, 10) > 0.0f) + (modelquery_GetStateSeconds(r->modelID, 12) > 0.0f);
    if (n == 0) {
        uintptr_t key = (uintptr_t)(r->def ? r->def->id : 0) * 8 + (dcbs_HasOwnExtra(r) ? r->extra->rank : 0);
        REPORT_FULL(ERROR_LEVEL_ASSET, "Set Death Anim", ERRC_ONE_SHOT, key, "No death animations for %s",
                    r->def ? r->def->name : "");
        return;
    }
    if (rand_WholeNumber(1, n) != 0) {
        r->flags |= DCBF_DEATH2;
        gblock_SetTrackState(dcbs_GetVisual(r), 0, 12, 0, 0.25f);
    } else {
        r->flags &= ~DCBF_DEATH2;
        gblock_SetTrackState(dcbs_GetVisual(r), 0, 10, 0, 0.25f);
    }
}

void dcbs_DismountOnDeath(DCB* r) {
    if (!r || !r->def || r->def->spawnonDeathID == OBJDEF_ID_NONE) return;
    dcbs_SpawnDeadMount(r, r->def->mountID);
    dcbs_ChangeDCBDef(r, r->def->spawnonDeathID, 1, 1);
    gblock_SetTrackState(dcbs_GetVisual(r), 0, 18, 0, 0.25f);
}

void dcbs_SpawnBuildingRuins(DCB* b) {
    if (!dcbs_HasOwnExtra(b) || !b->def) return;
    DCBExtra* e = b->extra;
    e->shakeAmplitude = 0.01f;
    e->shakeDuration = 5000 / 20;
    e->shakeDone = 0;
    e->shakeAxes = 0;
    const ObjDef* dest =
        b->def->destructionEffect1 != OBJDEF_ID_NONE ? objdef_GetObjDefByID(b->def->destructionEffect1) : nullptr;
    if (dest && dest->type == OBJDEF_TYPE_EFFECT) {
        DCBPlacement p = PlaceAt((float)b->x / 65536.0f, (float)b->y / 65536.0f, e->team, b->facing, 1);
        if (DCB* fx = dcbs_CreateNewDCB(dest, &p, 1.0f)) {
            fx->extra->lifetime = (int32_t)(modelquery_GetStateSeconds(fx->modelID, 29) * 50.0f);
            gblock_SetTrackState(dcbs_GetVisual(fx), 0, 30, 0, 0.25f);
        }
    }
    if (b->def->BaseSplatName[0]) {
        int faction = b->def->mega_faction;
        int crater = faction == MEGAFACTION_JEVRA_TESSMUND   ? OBJDEF_ID_CRATER_JEVRA_TESSMUND
                     : faction == MEGAFACTION_VOSSAN_QUORATH ? OBJDEF_ID_CRATER_VOSSAN_QUORATH
                     : faction == MEGAFACTION_QUELMOOR       ? OBJDEF_ID_CRATER_QUELMOOR
                                                             : 0;
        const ObjDef* cdef = crater ? objdef_GetObjDefByID(crater) : nullptr;
        if (cdef && cdef->type == OBJDEF_TYPE_EFFECT) {
            DCBPlacement p = PlaceAt((float)b->x / 65536.0f, (float)b->y / 65536.0f, e->team, b->facing, 1);
            if (DCB* c = dcbs_CreateNewDCB(cdef, &p, 1.0f)) {
                c->extra->age = 0;
                c->extra->lifetime = 1500;
                c->fade = c->fadeTarget = 0.0f;
                c->footprintWidth = b->footprintWidth;
                c->footprintHeight = b->footprintHeight;
            }
        }
    }
}

void dcbs_ClearTargetLinks(DCB* r) {
    if (!r || !ds.data) return;
    if (r->flags & DCBF_COMPANION) dcbs_RemovePersistentEffect(r);
    for (int i = 0; i < DCBS_EXTRA_SLOTS; i++) {
        DCB* o = &ds.data->slots[i];
        // Effects made without an id hold references too: they are cleared as well.
        if (o->kind == 0 || o == r) continue;
        DCBExtra* e = o->extra;
        if (e->lastAttacker == r) {
            e->lastAttacker = nullptr;
        }
        if (e->moveTarget == r) movfunc_StopMovement(o);
        if (e->moveTarget == r) e->moveTarget = nullptr;
        if (e->interactionTarget == r) {
            // Only a unit walks a path: a tower or a projectile that had r
            // in its sights has none to give back.
            if (o->kind == OBJDEF_TYPE_OBJECT) movfunc_KillPath(o);
            aifunc_ClearAction(o);
            e->interactionTarget = nullptr;
        }
        if (o->kind == OBJDEF_TYPE_BUILDING && r->id != 0 && e->rallyTarget == r->id) dcbs_SetDefaultRallyPoint(o);
        // Projectiles lose their owner; so does anything else that still names
        // the record, so that a later object given the same id is not taken for it.
        if (r->id != 0 && e->ownerID == r->id) e->ownerID = 0;
        if (e->carriedEffect == r) e->carriedEffect = nullptr;
        for (DCB*& s : e->scaffolding)
            if (s == r) s = nullptr;
    }
    // The placement ghost and this machine's own objects may point at it too.
    DCB* others[1 + DCBS_LOCAL_SLOTS];
    others[0] = &ds.data->ghost;
    for (int i = 0; i < DCBS_LOCAL_SLOTS; i++) others[1 + i] = &ds.local[i];
    for (DCB* o : others) {
        if (o->kind == 0 || o == r || !dcbs_HasOwnExtra(o)) continue;
        DCBExtra* e = o->extra;
        if (e->lastAttacker == r) e->lastAttacker = nullptr;
        if (e->moveTarget == r) e->moveTarget = nullptr;
        if (e->interactionTarget == r) e->interactionTarget = nullptr;
        if (e->carriedEffect == r) e->carriedEffect = nullptr;
    }
}

// The end of a loud death: the alerts of Kests and Knights (this machine's
// team's at their place), a building's ruins (on every machine alike), its
// collapse sound and, for this machine's headquarters, its game message.
static void FinishDeath(DCB* r) {
    int type = UnitType(r);
    bool local = dcbs_IsOwnExtraOnLocalTeam(r);
    if (r->kind == OBJDEF_TYPE_OBJECT && type == UNITTYPE_KEST) {
        if (local)
            simimports_Get()->postAlert(7, CellX(r), CellY(r), 0, 0);
        else
            simimports_Get()->postAlert(8, 0.0f, 0.0f, 0, 0);
    } else if (r->kind == OBJDEF_TYPE_OBJECT && type == UNITTYPE_KNIGHT) {
        if (local)
            simimports_Get()->postAlert(9, CellX(r), CellY(r), 0, 0);
        else
            simimports_Get()->postAlert(10, 0.0f, 0.0f, 0, 0);
    }
    if (r->kind != OBJDEF_TYPE_BUILDING) return;
    dcbs_SpawnBuildingRuins(r);
    if (!dcbs_IsTrap(r))
        simimports_Get()->playSound("Building_Destroyed1.wav", CellX(r), CellY(r), 0, "audio\\buildings",
                                    SIM_SOUND_EFFECTS, 0.0f, 0);
    if (local && r->def) {
        int id = r->def->id;
        if (id == OBJDEF_ID_STRONGHOLD)
            simimports_Get()->playGameMessage(67);
        else if (id == OBJDEF_ID_RALLYHALL)
            simimports_Get()->playGameMessage(68);
        else if (id == OBJDEF_ID_ASSEMBLY_HALL)
            simimports_Get()->playGameMessage(69);
    }
}

void dcbs_KillDCB(DCB* r, int quiet) {
    if (!r || r->kind == 0 || (r->flags & DCBF_DYING)) return;
    bool own = dcbs_HasOwnExtra(r);
    if (r->kind != OBJDEF_TYPE_EFFECT && own) {
        if (r->kind != OBJDEF_TYPE_BUILDING && !quiet) simimports_Get()->playUnitSound(r, 5, 0);
        if (r->def && r->def->spawnonDeathID != OBJDEF_ID_NONE && objdef_GetObjDefByID(r->def->spawnonDeathID)) {
            int rider = r->def->spawnonDeathID;
            dcbs_SpawnDeadMount(r, r->def->mountID);
            dcbs_ChangeDCBDef(r, rider, 1, 1);
            gblock_SetTrackState(dcbs_GetVisual(r), 0, 18, 0, 0.25f);
            return;
        }
        DCBExtra* e = r->extra;
        simimports_Get()->objectKilled(r);
        dcbs_DropAllItems(r);
        e->sightRange = 2;
        dcbs_RemoveForceFireMarker(r);
        // Every entry comes back to the team, research as well as training.
        if (r->kind == OBJDEF_TYPE_BUILDING) dcbs_EmptyBuildQueue(r);
        aifunc_ClearCommands(r);
        r->flags &= ~DCBF_COMPANION;
        // A cinematic runs in the same frames on every machine.
        if (!simimports_Get()->inCinematic()) dcbs_RemovePersistentEffect(r);
        if (e->ownerID != 0 && r->kind != OBJDEF_TYPE_PROJECTILE) dcbs_RemovePetFromOwner(r);
        ReleasePets(r, 1, "dcbs_KillDCB()");
        e->interactionTarget = nullptr;
        e->lastAttacker = nullptr;
        dcbs_ClearTargetLinks(r);
        // A corpse holds no cell: the one it stood on and the one it was
        // stepping into go back, or a dead Kest or Knight, which lies until
        // it is revived, would bar them for the rest of the game.
        if (r->kind == OBJDEF_TYPE_OBJECT) {
            int32_t cx = r->x >> 16, cy = r->y >> 16;
            if (e->inMotion && (e->nextCellX != cx || e->nextCellY != cy))
                dcbmap_MarkFootprint(e->nextCellX, e->nextCellY, r, 0);
            dcbmap_MarkFootprint(cx, cy, r, 0);
        }
    }
    r->flags |= DCBF_DYING;
    if (own) {
        r->extra->deathFrames = 0;
        aifunc_SetActionState(r, ASTATE_NULL);
    }
    dcbs_SetDeathAnimation(r);
    if (own && !quiet) FinishDeath(r);
}

void dcbs_RemoveDCB(DCB* r) {
    if (!r || !ds.data || r->kind == 0) return;
    if (dcbs_IsLocalDCB(r)) {
        dcbs_RemoveLocalDCB(r);
        return;
    }
    simimports_Get()->listObject(r, 0);
    bool own = dcbs_HasOwnExtra(r);
    if (own && r->kind == OBJDEF_TYPE_BUILDING) objview_ClearEmitters(dcbs_GetViewIndex(r));
    // The interface lets go of the record in any state: outside a mission
    // it would otherwise keep a pointer into a freed slot.
    simimports_Get()->objectRemoved(r);
    if (ds.inMission && own) {
        dcbs_RemoveForceFireMarker(r);
        if (r->extra->ownerID != 0 && r->kind != OBJDEF_TYPE_EFFECT && r->kind != OBJDEF_TYPE_PROJECTILE)
            dcbs_RemovePetFromOwner(r);
        ReleasePets(r, 0, "dcbs_RemoveDCB()");
        dcbs_ClearTargetLinks(r);
    }
    if (r->cdFunc) r->cdFunc(r, CDEVENT_DESTROY);
    if (r->id != 0) dcbs_ClearFastLookupTable(r);
    // A razed building's ground is free again once its ruin goes, as it is
    // in a game loaded after that, which burns in only what still stands.
    if (ds.inMission) dcb_UnblockFootprintRegions(r);
    dcbs_UnbindDCB(r);
    if (own) {
        aiobject_EndSound(r);
        for (Equipment*& item : r->extra->items) {
            if (item) equipment_FreeItem(item);
            item = nullptr;
        }
        if (r->kind == OBJDEF_TYPE_OBJECT) {
            movfunc_KillPath(r);
            if (UnitType(r) == UNITTYPE_KNIGHT && dcbs_IsOwnExtraOnLocalTeam(r)) simimports_Get()->knightRemoved(r);
        }
        dcb_ReleaseEffectVisuals(r);
        memset(r->extra, 0, sizeof *r->extra);
    }
    ClearRecord(r);
}

// ---------------------------------------------------------------------------
// The per-second step

static bool IsHarvester(const DCB* r) { return r->def && builtinids_IsHarvester(r->def->id); }

// Harvesting from a mine and dumping at a drop-off, once a second.
static void Harvest(DCB* r) {
    DCBExtra* e = r->extra;
    DCB* mine = e->interactionTarget;
    int32_t capacity = (int32_t)r->def->var01, rate = (int32_t)r->def->var02;
    if (e->actionState == ASTATE_HARVESTING && mine && mine->def && mine->def->id == OBJDEF_ID_PLAT_MINE &&
        dcbs_HasOwnExtra(mine) && mine->extra->carriedResource >= 1) {
        DCBExtra* m = mine->extra;
        if (m->mineServedFrame != ds.gameFrame) {
            m->mineServedFrame = ds.gameFrame;
            m->mineServedCount = 0;
        }
        if (m->mineServedCount >= 4) return;
        int32_t amount = capacity - e->carriedResource;
        if (rate < amount) amount = rate;
        if (m->carriedResource < amount) amount = m->carriedResource;
        if (amount < 0) amount = 0;
        if (m->carriedResource < 65535) m->carriedResource -= amount;
        if (m->carriedResource == 0) {
            if (mine->def->spawnonDeathID != OBJDEF_ID_NONE) dcbs_ChangeDCBDef(mine, mine->def->spawnonDeathID, 1, 0);
            if (dcbs_IsOwnExtraOnLocalTeam(r)) {
                simimports_Get()->playBuildingSound(mine, 15);
                simimports_Get()->postAlert(1, CellX(mine), CellY(mine), 0, 0);
            }
        }
        e->carriedResource += amount;
        teammgr_AddHarvestStat(e->team, amount);
        m->mineServedCount++;
    } else if (e->actionState == ASTATE_DUMPING && e->carriedResource > 0) {
        int32_t amount = rate * 2 < e->carriedResource ? rate * 2 : e->carriedResource;
        if (amount < 0) amount = 0;
        e->carriedResource -= amount;
        if (TeamRecord* t = teammgr_GetTeam(e->team)) t->plat += amount;
    }
}

static void Repair(DCB* r) {
    DCBExtra* e = r->extra;
    TeamRecord* t = teammgr_GetTeam(e->team);
    if (!t || t->plat <= e->repairCost) {
        dcbs_StopRepair(r);
        return;
    }
    int32_t before = t->plat;
    t->plat -= e->repairCost;
    if (dcbs_IsOwnExtraOnLocalTeam(r) && before > 100 && t->plat < 100)
        simimports_Get()->postAlert(14, CellX(r), CellY(r), 0, 0);
    dcbs_SetVitals(r, e->hitPoints + e->repairAmount, e->mana, e->stamina);
    if (e->hitPoints >= dcbs_GetMaxHitPoints(r)) {
        if (dcbs_IsOwnExtraOnLocalTeam(r)) simimports_Get()->playGameMessage(6);
        dcbs_StopRepair(r);
    }
}

void dcbs_UpdateStats(DCB* r) {
    if (!dcbs_HasOwnExtra(r) || (r->flags & DCBF_DYING)) return;
    DCBExtra* e = r->extra;
    e->attacked = 0;
    if (r->def && r->def->id == OBJDEF_ID_PLAT_MINE && e->aiFunc) {
        e->aiFunc(r, AIEVENT_UPDATE_MINE);
        if (r->kind == 0) return;
    }
    aura_ComputeFactors(r);
    dcbs_SetHP(r, e->hitPoints + combat_ComputeHPRegen(r));
    dcbs_SetMana(r, e->mana + combat_ComputeManaRegen(r));
    dcbs_SetStamina(r, e->stamina + combat_ComputeStaminaRegen(r));
    if (e->hitPoints < 1) {
        combat_HandleDeath(nullptr, r);
        return;
    }
    for (int i = 0; i < DCBS_BUFFS; i++) {
        BuffEntry& b = e->buffs[i];
        if (!b.spell) continue;
        if (b.secondsLeft <= 0)
            dcbs_RemoveBuffEntry(r, i);
        else
            b.secondsLeft--;
        if (!b.spell) continue;
        // Whoever laid a draining spell counts as attacking, once per
        // draining value.
        const Spell* s = b.spell;
        for (float perSecond : {s->hpRegen, s->manaRegen, s->staminaRegen})
            if (perSecond < 0.0f) {
                dcbs_ApplyDamage(dcbs_GetDCBByID(b.casterID), r, 0, 0);
                if (r->kind == 0 || (r->flags & DCBF_DYING)) return;
            }
    }
    // Standing in burning liquid hurts ground movers, less through elemental armour.
    if (r->def && r->def->movetype == MOVETYPE_GROUND && terrain_GetWaterType(r->x >> 16, r->y >> 16) == 14) {
        dcbs_ApplyDamage(nullptr, r, (int)((1.0f - combat_ComputeArmorFactor(r, COMBAT_ELEMENTAL, 0)) * 500.0f), 0);
        if (r->kind == 0 || (r->flags & DCBF_DYING)) return;
    }
    if (IsHarvester(r)) Harvest(r);
    if (e->recruitCountdown != 0) {
        if (e->actionState != ASTATE_RECRUITING) {
            e->recruitCountdown = 0;
        } else if (e->interactionTarget && e->interactionTarget->kind == OBJDEF_TYPE_BUILDING) {
            if (--e->recruitCountdown == 0 && e->aiFunc) e->aiFunc(r, AIEVENT_RECRUIT_TIMER);
        }
    }
    if (r->kind == OBJDEF_TYPE_BUILDING && (r->flags & DCBF_REPAIRING)) Repair(r);
}

void dcbs_UpdateBuildingCollapse(DCB* b) {
    if (!dcbs_HasOwnExtra(b)) return;
    DCBExtra* e = b->extra;
    if (!e->collapseStarted) {
        e->collapseStarted = 1;
        // The fall direction is simulation state (it moves the ruin's tilt on
        // every peer): it comes from the synchronised stream.
        e->collapseDirection = (int32_t)((uint32_t)rand_WholeNumber(1, 256) << 24);
        e->tiltStep = 0.0f;
        e->sinkSpeed = 0.0f;
        if (const ObjDef* dust = objdef_GetObjDefByID(OBJDEF_ID_DUST_CLOUD)) {
            if (dust->type == OBJDEF_TYPE_EFFECT) {
                DCBPlacement p = PlaceAt((float)b->x / 65536.0f, (float)b->y / 65536.0f, e->team, 0, 1);
                if (DCB* d = dcbs_CreateNewDCB(dust, &p, 1.0f)) d->extra->lifetime = 200;
            }
        }
    }
    b->z += (int32_t)(e->sinkSpeed * 65536.0f);
    e->sinkSpeed -= 0.0001f;
    e->tiltStep += 16.0f;
    int32_t s, c;
    imath_SinCos((uint32_t)e->collapseDirection, &s, &c);
    b->tiltX = (uint32_t)(int32_t)((int64_t)(e->tiltStep * 65536.0f) * c >> 16);
    b->tiltY = (uint32_t)(int32_t)((int64_t)(e->tiltStep * 65536.0f) * s >> 16);
}

void dcbs_SetDiagnosticDumps(int on) {
    if (on && !ds.dumps) ds.dumpsWritten = 0;
    ds.dumps = on != 0;
}

int dcbs_GetDiagnosticDumps(void) { return ds.dumps; }

// Opens a dump: created on its first write, appended to afterwards.
static int OpenDump(const char* path, int bit) {
    int mode = (ds.dumpsWritten & bit) ? FILE_APPEND_TEXT : FILE_WRITE_TEXT;
    ds.dumpsWritten |= bit;
    return file_Open(path, mode);
}

// One frame of the units the checksum sums, for comparing two machines'
// files line by line after a desynchronisation.
static void DumpUnits(uint32_t costCrc) {
    int f = OpenDump("dcbs.tab", 1);
    if (!f) return;
    file_Printf(f, "GameFrame %i (costmapcrc %i)", ds.gameFrame, (int)costCrc);
    file_Printf(f, "\tDCB ID\tDCB index\tName\tcommand\tastate\tteam\tX\tY\tpathcrc\tpathframe\n");
    const DCB* units = ds.data->partitions[0];
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        const DCB& r = units[i];
        if (r.kind == 0) continue;
        const DCBExtra* e = r.extra;
        char name[DCBS_NAME];
        CopyName(name, e->name);
        char command[48], astate[48];
        str_SafeCopy(command, aifunc_GetCommandName(e->command.kind), sizeof command);
        str_SafeCopy(astate, aifunc_GetActionStateName(e->actionState), sizeof astate);
        file_Printf(f, "\t%i\t%i\t%s\t%s\t%s\t%s\t%i\t%i\t%08X\t%i\n", r.id, i, name, command, astate,
                    teammgr_GetTeamName(e->team), r.x, r.y, (unsigned)e->pathChecksum, e->pathFrame);
    }
    file_Close(f);
}

// The occupancy grid's occupied cells; until the grid exists there are none,
// and each frame writes its header alone.
static void DumpOccupancy(void) {
    int f = OpenDump("dcbmap.tab", 2);
    if (!f) return;
    file_Printf(f, "GameFrame %i", ds.gameFrame);
    file_Printf(f, "\tDCB ID\tMap X\tMap Y\tName\tcommand\tastate\tteam\tX\tY\tpathcrc\tpathframe\n");
    file_Close(f);
}

uint32_t dcbs_ComputeChecksum(void) {
    if (!ds.data) return 0;
    uint32_t s = 0;
    const DCB* units = ds.data->partitions[0];
    for (int i = 0; i < DCBS_OBJECTS; i++) {
        const DCB& r = units[i];
        if (r.kind == 0) continue;
        s += (uint32_t)r.x + (uint32_t)r.y + (uint32_t)r.extra->pathChecksum + (uint32_t)r.extra->pathFrame;
    }
    // The ground units' final cost layer: where every unit and building
    // stands. Without cost maps it is the CRC of no bytes.
    uint32_t c = costmap_GroundFinalCrc();
    if (ds.dumps) {
        DumpUnits(c);
        DumpOccupancy();
    }
    return s + c;
}
