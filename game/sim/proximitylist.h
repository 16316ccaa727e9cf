// Proximity lists: every unit and armed building keeps a list of the objects
// near it (close enough to collide, within its sight, within its aggro
// radius). Rebuilding every list each frame would test every pair; instead
// each frame rebuilds one slice of the owners, so every list is renewed once
// per cycle. Lists are double-buffered: the lists of the previous cycle stay
// readable until their owners' slice comes round again.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"
#include "shared/data/objdef.h"

// Kind bits of an entry and of lookups.
enum : int32_t {
    PLIST_COLLIDE = 1,
    PLIST_SIGHT = 2,
    PLIST_AGGRO = 4,
};

struct ProximityEntry {
    DCB* neighbour;
    int32_t kinds;
    int32_t slot;  // the neighbour's index from the set's first slot
};

struct ProximityListSet;

struct ProximityList {
    int32_t capacity;
    int32_t count;
    ProximityEntry* entries;
    const ProximityListSet* set;  // the set it belongs to
};

struct ProximityListSet {
    int32_t initialised;
    DCB* first;
    DCB* end;  // excluded
    int32_t slice;
    int32_t perSlice;
    ProximityList* lists;     // 2 x perSlice headers: the two halves
    ProximityList** current;  // perSlice: the half being filled
    int32_t slices;
    int32_t stride;
    DCB** sliceObjects;  // perSlice
    int32_t sliceCount;
    // A byte per slot of what a look for targets reads first of a neighbour:
    // its team while it is there with no target, else PLIST_HEAD_READ (read
    // the record). Valid only while headsOpen: from proximitylist_OpenHeads,
    // which reads every slot, to proximitylist_CloseHeads. The frame's object
    // pass keeps them open, and in it every write of a team or a target, and
    // every record cleared or filled, is followed by plistserver_NoteHead.
    uint8_t* heads;
    int32_t headsOpen;
    char name[32];
};

constexpr uint8_t PLIST_HEAD_READ = 0xFF;

constexpr int PLIST_SERVER_SLICES = 100;

int proximitylist_Init(DCB* first, DCB* end, int slices, ProximityListSet* set, const char* name);
void proximitylist_Free(ProximityListSet* set);
void proximitylist_UpdateSlice(ProximityListSet* set, int32_t kinds);
// The neighbour at entry index of the object's list (first index + k for
// k below its count), or null when filtered out.
DCB* proximitylist_GetNeighbour(const DCB* object, int index, int32_t kinds);
// The same in two steps, so that a caller can test what is cheap to read
// before the distance: the living neighbour at the entry and the entry's kinds
// among those asked for (0 and null for none), with no range test; then the
// range test of one kind (PLIST_SIGHT or PLIST_AGGRO) on it.
DCB* proximitylist_GetEntry(const DCB* object, int index, int32_t kinds, int32_t* entryKinds);
bool proximitylist_WithinRange(const DCB* object, const DCB* neighbour, int32_t kind);
// For a caller that walks many entries: the entries of the object's list from
// first index + from on, at most count of them and never past the list's end
// (their number to *available; null and 0 when there are none). An entry's
// neighbour is then to be taken only when proximitylist_Present holds for it.
const ProximityEntry* proximitylist_Entries(const DCB* object, int from, int count, int* available);
// Whether a dying object has gone from the lists' view: all but the dying
// knights and kests, which stay to be seen.
inline bool proximitylist_DyingGone(const DCB* o) {
    if (!(o->flags & DCBF_DYING)) return false;
    int type = o->def ? o->def->unit_type : 0;
    return type != UNITTYPE_KNIGHT && type != UNITTYPE_KEST;
}
inline bool proximitylist_Present(const DCB* n) { return n && n->kind != 0 && !proximitylist_DyingGone(n); }

// The heads (see ProximityListSet): the slot's head byte from its record.
uint8_t proximitylist_Head(const DCB* object);
void proximitylist_OpenHeads(ProximityListSet* set);
void proximitylist_CloseHeads(ProximityListSet* set);
// The heads of the set whose lists the object's entries come from, or null
// while they are closed (the entries' records are then to be read).
const uint8_t* proximitylist_HeadsOf(const DCB* object);
// For tests: while on, every proximitylist_HeadsOf compares the open heads
// with the records and counts the slots whose head names a team although the
// object is there with another team or with a target (what a look would
// then get wrong). Turning it on clears the count.
void proximitylist_SetHeadCheck(int on);
int proximitylist_GetHeadFaults(void);

// The game's one set over the unit and building slots.
int plistserver_Init(void);
void plistserver_Free(void);
void plistserver_Update(void);
ProximityListSet* plistserver_Get(void);
// After a write of an object's team or interaction target (or the record's
// clearing or filling): its head in the game's set follows.
void plistserver_NoteHead(const DCB* object);
