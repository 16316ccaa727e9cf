// Proximity lists (see proximitylist.h). One slice a frame: the owners of
// the slice are the slots first + slice + k x stride, so a cycle touches
// every slot once and no two owners of one slice are neighbours in memory.
// Everything walks slots in order, so the lists are the same on every peer.
#include "game/sim/proximitylist.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"

// The one set of the simulation, over the unit and building slots. As a static it starts zeroed,
// so the plistserver calls do nothing before Init.
static ProximityListSet server;

static bool DyingGone(const DCB* o) { return proximitylist_DyingGone(o); }

// Buildings without a weapon or spell for their rank see nothing worth a list.
static bool Armed(const DCB* b) {
    // Any one of three things is enough: a real primary weapon, a spell in any slot, or the
    // WarpGate behaviour, which earns a list even without arms.
    const Equipment* w = dcb_GetPrimaryWeapon(b);
    if (w && w->weaponType != WEAPON_NULL) return true;
    for (int s = 0; s < DCBS_SPELL_SLOTS; s++)
        if (dcb_GetSlotSpell(b, s)) return true;
    return b->def && strcasecmp(b->def->aifunc, "WarpGate") == 0;
}

static bool Owner(const DCB* o) {
    // Decides who gets a list of its own; anything present can still be a neighbour. The extra
    // record is required because the list fields live in it, and UpdateSlice writes them without
    // asking again.
    if (o->kind == 0 || DyingGone(o) || o->id == DCBS_ID_GHOST || !o->extra) return false;
    if (o->kind == OBJDEF_TYPE_OBJECT) return true;
    return o->kind == OBJDEF_TYPE_BUILDING && Armed(o);
}

int proximitylist_Init(DCB* first, DCB* end, int slices, ProximityListSet* set, const char* name) {
    static const char* caption = "Init proximity lists";
    if (!set || !first || end <= first || slices <= 0) return 0;
    if (set->initialised)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, set->name, "proximitylist_Init(): List is already initialized");
    memset(set, 0, sizeof *set);
    str_SafeCopy(set->name, name ? name : "", (int)sizeof set->name);
    int32_t slots = (int32_t)(end - first);
    set->first = first;
    set->end = end;
    set->slices = slices;
    // 1000 slots in 8 slices give 125 owners per slice and a stride of 8, so slice 3 takes slots
    // 3, 11, 19 and so on up to 995.
    set->perSlice = (slots + slices - 1) / slices;
    set->stride = slots / set->perSlice;
    char tag[64];
    str_SafeSprintf(tag, (int)sizeof tag, "%sArray", set->name);
    // Twice perSlice, in two halves: one is filled during the present cycle while the other still
    // serves the owners whose turn has not yet come.
    set->lists = (ProximityList*)MEM_ALLOC(sizeof(ProximityList) * 2u * (uint32_t)set->perSlice, MEMA_ZERO, tag);
    if (!set->lists) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Unable to allocate memory for the proximity lists array");
        return 0;
    }
    str_SafeSprintf(tag, (int)sizeof tag, "%sTemp", set->name);
    set->current = (ProximityList**)MEM_ALLOC(sizeof(ProximityList*) * (uint32_t)set->perSlice, MEMA_ZERO, tag);
    if (!set->current) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Unable to allocate memory for the temp proximity lists array");
        return 0;
    }
    // A list gathers one owner from each slice, so the worst case is slots x stride entries, and a
    // quarter of that is set aside: 2000 for 1000 slots at a stride of 8. Append copes when it
    // runs out.
    int32_t capacity = slots * set->stride / 4;
    for (int i = 0; i < 2 * set->perSlice; i++) {
        str_SafeSprintf(tag, (int)sizeof tag, "%s[%i]", set->name, i);
        set->lists[i].capacity = capacity;
        set->lists[i].set = set;
        set->lists[i].entries = (ProximityEntry*)MEM_ALLOC(sizeof(ProximityEntry) * (uint32_t)capacity, MEMA_ZERO, tag);
        if (!set->lists[i].entries) {
            REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Unable to allocate memory for proximity lists");
            return 0;
        }
    }
    str_SafeSprintf(tag, (int)sizeof tag, "%sHeads", set->name);
    // One byte for each slot, indexed by the same slot number the entries carry.
    set->heads = (uint8_t*)MEM_ALLOC((uint32_t)slots, MEMA_ZERO, tag);
    if (!set->heads) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Unable to allocate memory for the proximity heads");
        return 0;
    }
    str_SafeSprintf(tag, (int)sizeof tag, "DCB%s[%i]", set->name, set->perSlice);
    set->sliceObjects = (DCB**)MEM_ALLOC(sizeof(DCB*) * (uint32_t)set->perSlice, MEMA_ZERO, tag);
    if (!set->sliceObjects) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, caption, "Unable to allocate memory for the dcb list");
        return 0;
    }
    // The first cycle fills the first half.
    for (int i = 0; i < set->perSlice; i++) set->current[i] = &set->lists[i];
    // Set last, so a set whose allocations stopped part way still counts as uninitialised, and
    // UpdateSlice and OpenHeads return at once.
    set->initialised = 1;
    return 1;
}

void proximitylist_Free(ProximityListSet* set) {
    if (!set) return;
    // Each pointer is tested because an Init that failed may have built only some of them. The
    // entries go before the array that holds their pointers.
    if (set->lists)
        for (int i = 0; i < 2 * set->perSlice; i++)
            if (set->lists[i].entries) MEM_FREE(set->lists[i].entries);
    if (set->lists) MEM_FREE(set->lists);
    if (set->current) MEM_FREE(set->current);
    if (set->sliceObjects) MEM_FREE(set->sliceObjects);
    if (set->heads) MEM_FREE(set->heads);
    // Clears initialised as well, so later updates return early and Init can build the set again.
    memset(set, 0, sizeof *set);
}

namespace {
// An owner of the slice as the neighbour test sees it: its place and the
// squares of its sight and aggro reaches.
struct Reach {
    int32_t x, y;
    int64_t sight2, aggro2;
};
// Owners of one slice with their reaches read ahead; a set with more per
// slice measures the rest one pair at a time.
constexpr int kMostPerSlice = 64;
}  // namespace

static bool Collide(const DCB* q, const DCB* e, int slices) {
    // Only two objects of the same movement type can collide, and the flag on either one rules the
    // pair out.
    if (q->kind != OBJDEF_TYPE_OBJECT || e->kind != OBJDEF_TYPE_OBJECT) return false;
    if ((q->flags | e->flags) & DCBF_NO_COLLISION) return false;
    if (!q->def || !e->def || q->def->movetype != e->def->movetype) return false;
    // How far each can travel before its list is rebuilt, plus its footprint. With 8 slices,
    // speeds of 0.1 and radii of 0.5, each reaches 1.3 cells, so the pair is listed up to 2.6
    // apart on either axis.
    float f = (float)slices * q->def->speed + q->extra->footprintRadius;
    float h = (float)slices * e->def->speed + e->extra->footprintRadius;
    float dx = std::fabs((float)q->x / 65536.0f - (float)e->x / 65536.0f);
    float dy = std::fabs((float)q->y / 65536.0f - (float)e->y / 65536.0f);
    return !(dx > f + h) && !(dy > f + h);
}

static void Append(ProximityListSet* set, int k, DCB* owner, DCB* neighbour, int32_t bits) {
    // Owner k of a slice writes to list k alone, so its entries form one unbroken run even though
    // the owners take turns as the slots are walked.
    ProximityList* list = set->current[k];
    // A full list drops the neighbour with a warning. As slots are walked in order, the later ones
    // are those lost.
    if (list->count >= list->capacity) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Add Unit to list", "Proimity list blown, increase the size");
        return;
    }
    DCBExtra* x = owner->extra;
    // The first neighbour ties the owner to the list and marks where its run starts. An owner with
    // no neighbours keeps a null list, which the queries answer with nothing.
    if (!x->proximityList) {
        x->proximityList = list;
        x->proximityFirst = list->count;
    }
    list->entries[list->count].neighbour = neighbour;
    list->entries[list->count].kinds = bits;
    // Lets a reader find the neighbour's head byte without touching the neighbour itself.
    list->entries[list->count].slot = (int32_t)(neighbour - set->first);
    list->count++;
    x->proximityCount++;
}

// Rebuilds the lists of one slice's owners and then moves to the next slice. Call it once a frame:
// an owner's list is at most one full cycle old.
void proximitylist_UpdateSlice(ProximityListSet* set, int32_t kinds) {
    if (!set || !set->initialised) return;
    set->sliceCount = 0;
    // A slice number at or past the stride would name slots that earlier slices already own, so it
    // takes no owners, but the counter below still advances.
    if (set->slice < set->stride) {
        for (int k = 0; k < set->perSlice; k++) {
            DCB* o = set->first + set->slice + k * set->stride;
            // Slots rise with k, so the first one past the end finishes the slice.
            if (o >= set->end) break;
            if (!Owner(o)) continue;
            set->sliceObjects[set->sliceCount++] = o;
        }
    }
    // Only this slice's owners are cleared; the others keep the lists of their last turn. This
    // must come before the first Append, which goes by the null list to start a new run.
    for (int k = 0; k < set->sliceCount; k++) {
        DCBExtra* x = set->sliceObjects[k]->extra;
        x->proximityList = nullptr;
        x->proximityFirst = -1;
        x->proximityCount = 0;
    }
    if (set->sliceCount > 0) {
        // Every living slot is measured against each owner of the slice, so
        // what the owners bring (their place and reaches) is read once here
        // and each slot's footprint box once per slot, not once per pair.
        Reach reach[kMostPerSlice];
        // At most 64 owners have their reaches read ahead, which is the size of the arrays on the
        // stack.
        int owners = set->sliceCount < kMostPerSlice ? set->sliceCount : kMostPerSlice;
        for (int k = 0; k < owners; k++) {
            const DCB* e = set->sliceObjects[k];
            // Without a definition the aggro reach is 0.
            int64_t sight = e->extra->sightRange, aggro = e->def ? e->def->aggroradius : 0;
            reach[k] = {e->x, e->y, sight * sight, aggro * aggro};
        }
        // The reach tests alone (the game's own set): each slot is measured
        // against every owner first, without a branch, and then appended to
        // the lists of those that reach it, in the owners' order as below.
        bool reachOnly =
            !(kinds & PLIST_COLLIDE) && (kinds & (PLIST_SIGHT | PLIST_AGGRO)) && set->sliceCount <= kMostPerSlice;
        // reachOnly stands in the condition of both loops, with opposite sense, so exactly one of
        // them does the work.
        for (DCB* q = set->first; q < set->end && reachOnly; q++) {
            if (q->kind == 0 || DyingGone(q) || q->id == DCBS_ID_GHOST || !q->extra) continue;
            DCBBox box = dcb_FootprintBox(q);
            int32_t bits[kMostPerSlice];
            for (int k = 0; k < owners; k++) {
                const Reach& r = reach[k];
                int64_t g = dcb_DistanceToBox(r.x, r.y, box);
                int32_t b = (r.sight2 >= g ? PLIST_SIGHT : 0) | (r.aggro2 >= g ? PLIST_AGGRO : 0);
                // The owner itself is measured like the rest and then zeroed, which keeps it out
                // of its own list without breaking the loop.
                bits[k] = set->sliceObjects[k] == q ? 0 : b;
            }
            for (int k = 0; k < owners; k++)
                if (bits[k]) Append(set, k, set->sliceObjects[k], q, bits[k]);
        }
        for (DCB* q = set->first; q < set->end && !reachOnly; q++) {
            if (q->kind == 0 || DyingGone(q) || q->id == DCBS_ID_GHOST || !q->extra) continue;
            DCBBox box = dcb_FootprintBox(q);
            for (int k = 0; k < set->sliceCount; k++) {
                DCB* e = set->sliceObjects[k];
                if (e == q) continue;
                int32_t bits = 0;
                if ((kinds & PLIST_COLLIDE) && Collide(q, e, set->slices)) bits |= PLIST_COLLIDE;
                if (kinds & (PLIST_SIGHT | PLIST_AGGRO)) {
                    // Owners past the first 64 have no stored reach, so theirs is read from the
                    // object and the distance measured pair by pair.
                    if (k < owners) {
                        const Reach& r = reach[k];
                        int64_t g = dcb_DistanceToBox(r.x, r.y, box);
                        if (r.sight2 >= g) bits |= PLIST_SIGHT;
                        if (r.aggro2 >= g) bits |= PLIST_AGGRO;
                    } else {
                        int64_t g = dcb_DistanceToDCB(e, q);
                        int64_t sight = e->extra->sightRange, aggro = e->def ? e->def->aggroradius : 0;
                        if (sight * sight >= g) bits |= PLIST_SIGHT;
                        if (aggro * aggro >= g) bits |= PLIST_AGGRO;
                    }
                }
                if (bits) Append(set, k, e, q, bits);
            }
        }
    }
    // After the last slice the filling moves to the other half. By then every owner has been
    // renewed from the half just filled, so the older lists can be emptied, and the fresh ones
    // stay readable until each owner's next turn.
    if (++set->slice >= set->slices) {
        set->slice = 0;
        int half = set->current[0] == &set->lists[0] ? set->perSlice : 0;
        for (int k = 0; k < set->perSlice; k++) {
            set->current[k] = &set->lists[half + k];
            set->current[k]->count = 0;
        }
    }
}

// The index counts from the start of the shared list, so a caller begins at the object's
// proximityFirst and goes on for proximityCount. Null means only that this entry does not qualify,
// so a walk must carry on past it.
DCB* proximitylist_GetNeighbour(const DCB* object, int index, int32_t kinds) {
    if (!object || !object->extra || !object->extra->proximityList || index < 0) return nullptr;
    const ProximityList* list = (const ProximityList*)object->extra->proximityList;
    if (index >= list->count) return nullptr;
    const ProximityEntry& entry = list->entries[index];
    if (!(entry.kinds & kinds)) return nullptr;
    DCB* n = entry.neighbour;
    // The entry may be up to a cycle old, and the neighbour can have gone since.
    if (!n || n->kind == 0 || DyingGone(n)) return nullptr;
    // Both sides may have moved since the list was built, so a request for sight or aggro alone
    // measures again. A reach of 0 passes without measuring, and a request for several kinds
    // trusts the entry.
    if (kinds == PLIST_AGGRO || kinds == PLIST_SIGHT) {
        int64_t r = kinds == PLIST_AGGRO ? (object->def ? object->def->aggroradius : 0) : object->extra->sightRange;
        if (r * r != 0 && r * r < dcb_DistanceToDCB(object, n)) return nullptr;
    }
    return n;
}

// Like GetNeighbour but without measuring again: it hands back which of the wanted kinds were
// recorded, and WithinRange can test the distance separately.
DCB* proximitylist_GetEntry(const DCB* object, int index, int32_t kinds, int32_t* entryKinds) {
    *entryKinds = 0;
    if (!object || !object->extra || !object->extra->proximityList || index < 0) return nullptr;
    const ProximityList* list = (const ProximityList*)object->extra->proximityList;
    if (index >= list->count) return nullptr;
    const ProximityEntry& entry = list->entries[index];
    if (!(entry.kinds & kinds)) return nullptr;
    DCB* n = entry.neighbour;
    if (!n || n->kind == 0 || DyingGone(n)) return nullptr;
    *entryKinds = entry.kinds & kinds;
    return n;
}

const ProximityEntry* proximitylist_Entries(const DCB* object, int from, int count, int* available) {
    *available = 0;
    // A start of -2 with a count of 5 becomes a start of 0 with a count of 3.
    if (from < 0) {  // entries before the list's start are none
        count += from;
        from = 0;
    }
    if (!object || !object->extra || !object->extra->proximityList || count <= 0) return nullptr;
    const ProximityList* list = (const ProximityList*)object->extra->proximityList;
    // The run is cut at the end of the whole list, not of the object's own part: from 8 with a
    // count of 5 in a list of 10 gives 2. Entries come back raw, so the caller must check that
    // each neighbour is still there.
    if (from >= list->count) return nullptr;
    *available = count < list->count - from ? count : list->count - from;
    return list->entries + from;
}

bool proximitylist_WithinRange(const DCB* object, const DCB* neighbour, int32_t kind) {
    // The same test GetNeighbour applies, with a reach of 0 passing. Any kind other than aggro is
    // measured by sight, which needs the object's extra record.
    int64_t r = kind == PLIST_AGGRO ? (object->def ? object->def->aggroradius : 0) : object->extra->sightRange;
    return r * r == 0 || r * r >= dcb_DistanceToDCB(object, neighbour);
}

// Packs what a scan wants to know first into a byte: the team of a plain object, or
// PLIST_HEAD_READ when the slot is empty, has an interaction target or has no ordinary team, which
// sends the reader to the object itself.
uint8_t proximitylist_Head(const DCB* o) {
    const DCBExtra* x = o->kind != 0 ? o->extra : nullptr;
    if (!x || x->interactionTarget || x->team >= TEAM_COUNT) return PLIST_HEAD_READ;
    return x->team;
}

// Takes a snapshot of every slot. While it is open, a change to an object's kind, team or
// interaction target has to be passed on through plistserver_NoteHead, or readers see the old
// byte.
void proximitylist_OpenHeads(ProximityListSet* set) {
    if (!set || !set->initialised) return;
    int32_t slots = (int32_t)(set->end - set->first);
    for (int32_t i = 0; i < slots; i++) set->heads[i] = proximitylist_Head(set->first + i);
    set->headsOpen = 1;
}

void proximitylist_CloseHeads(ProximityListSet* set) {
    // The bytes stay as they are; HeadsOf merely stops handing them out.
    if (set) set->headsOpen = 0;
}

// A self-check of the heads, off by default.
static struct {
    int on;
    int faults;
} headCheck;

void proximitylist_SetHeadCheck(int on) {
    headCheck.on = on;
    // Switching it either way starts the count again.
    headCheck.faults = 0;
}

int proximitylist_GetHeadFaults(void) { return headCheck.faults; }

static void CheckHeads(const ProximityListSet* set) {
    int32_t slots = (int32_t)(set->end - set->first);
    for (int32_t i = 0; i < slots; i++) {
        const DCB* r = set->first + i;
        uint8_t head = set->heads[i];
        // A head to read, or an object gone, is passed over rightly either way.
        if (head == PLIST_HEAD_READ || !proximitylist_Present(r) || !r->extra) continue;
        // Counts a head that no longer matches its object. The whole set is gone through at each
        // HeadsOf call, so one stale head is counted again every time.
        if (r->extra->team != head || r->extra->interactionTarget) headCheck.faults++;
    }
}

const uint8_t* proximitylist_HeadsOf(const DCB* object) {
    if (!object || !object->extra || !object->extra->proximityList) return nullptr;
    // The list points back to its set, so the object alone is enough to find the heads. They are
    // indexed by an entry's slot, not by its place in the list.
    const ProximityListSet* set = ((const ProximityList*)object->extra->proximityList)->set;
    // Null tells the caller to read the neighbours themselves.
    if (!set || !set->headsOpen) return nullptr;
    if (headCheck.on) CheckHeads(set);
    return set->heads;
}

int plistserver_Init(void) {
    DCB* first = dcbs_GetData()->slots;
    // Covers only the unit and building slots at the front of the array; objects in later slots
    // become neither owners nor neighbours.
    return proximitylist_Init(first, first + DCBS_UNITS_AND_BUILDINGS, PLIST_SERVER_SLICES, &server, "ServerPlist");
}

void plistserver_Free(void) {
    if (server.initialised) proximitylist_Free(&server);
}

void plistserver_Update(void) {
    // Leaves out collisions, which lets UpdateSlice take its shorter loop whenever a slice has no
    // more than 64 owners.
    if (server.initialised) proximitylist_UpdateSlice(&server, PLIST_SIGHT | PLIST_AGGRO);
}

ProximityListSet* plistserver_Get(void) { return &server; }

void plistserver_NoteHead(const DCB* object) {
    // Objects in slots outside the set have no byte, so the range test must come before the index
    // is worked out.
    if (server.initialised && object >= server.first && object < server.end)
        server.heads[object - server.first] = proximitylist_Head(object);
}
