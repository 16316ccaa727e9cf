// Proximity lists: every unit and armed building keeps a list of the objects
// near it (close enough to collide, within its sight, within its aggro
// radius). Rebuilding every list each frame would test every pair; instead
// each frame rebuilds one slice of the owners, so every list is renewed once
// per cycle. Lists are double-buffered: the lists of the previous cycle stay
// readable until their owners' slice comes round again.
#pragma once
#include <cstdint>

#include "game/sim/dcbs.h"

// Kind bits of an entry and of lookups.
enum : int32_t {
    PLIST_COLLIDE = 1,
    PLIST_SIGHT = 2,
    PLIST_AGGRO = 4,
};

struct ProximityEntry {
    DCB* neighbour;
    int32_t kinds;
};

struct ProximityList {
    int32_t capacity;
    int32_t count;
    ProximityEntry* entries;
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
    char name[32];
};

constexpr int PLIST_SERVER_SLICES = 100;

int proximitylist_Init(DCB* first, DCB* end, int slices, ProximityListSet* set, const char* name);
void proximitylist_Free(ProximityListSet* set);
void proximitylist_UpdateSlice(ProximityListSet* set, int32_t kinds);
// The neighbour at entry index of the object's list (first index + k for
// k below its count), or null when filtered out.
DCB* proximitylist_GetNeighbour(const DCB* object, int index, int32_t kinds);
// The same for several single kinds at once: the kinds among PLIST_SIGHT and
// PLIST_AGGRO for which proximitylist_GetNeighbour(object, index, kind) would
// give the neighbour (which goes to *neighbour), 0 for none. The neighbour's
// record and the distance to it are read once for both.
int32_t proximitylist_GetNeighbourKinds(const DCB* object, int index, int32_t kinds, DCB** neighbour);

// The game's one set over the unit and building slots.
int plistserver_Init(void);
void plistserver_Free(void);
void plistserver_Update(void);
ProximityListSet* plistserver_Get(void);
