// The visit of a module's synchronised state: each module that keeps state
// every peer keeps alike gives one visit function that names every field of
// its record once, with its kind (a word, a float, another object's id, a
// definition's id, a list with its count). The saved game's writer and
// reader, the full-state hash and the --dump-state listing are visitors of
// that one function, so a field cannot be hashed but not saved, saved but not
// dumped, or read back in another order than it was written.
//
// Whatever else the record keeps the visit names as one of two kinds (see
// StateOther): derived (a cache, a lookup, a count built from other state,
// rebuilt after a load by the module's own rebuild function) or local (what
// each machine keeps for itself, or what is only seen or heard), so that a
// test can hold every byte of the record against the visit.
//
// A visitor is a record of function pointers (StateVisitOps) with the state
// its kind needs beside it in StateVisit. The visit may decide what follows
// by a field it has visited already (a buff's words follow only when it
// holds a spell): a reader stores each field before the visit reads it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "game/sim/simint.h"

struct StateVisit;

// Field flags.
enum : uint32_t {
    STATEF_SIGNED = 1,  // an integer read back sign-extended (hashed and dumped so too)
    // Carried by the saved game's object record of the fixed layout (the
    // definition, the name, the items...), which the load reads before the
    // visit's own chunk: hashed and dumped, not written again.
    STATEF_RECORD = 2,
    STATEF_TEXT = 4,  // bytes of a text: hashed and dumped up to its end (the rest is no state)
};

// A kind of definition: its id, and the definition of an id (null for a
// kind that only the object record brings back).
struct StateDefKind {
    const char* what;
    int32_t (*idOf)(const void* def);
    const void* (*byID)(int32_t id);
};

// What the record keeps that the visit does not visit.
enum StateOther : int {
    STATE_DERIVED = 1,  // rebuilt after a load from the visited fields
    STATE_LOCAL = 2,    // this machine's own, or only seen or heard: kept out
    STATE_KEY = 3,      // the id that names the record (its line, its place in the chunk)
    STATE_UNUSED = 4,   // the words of an empty entry: no state until the entry is taken
};

struct StateVisitOps {
    // A record of its own: the dump's line "<kind> <id>".
    void (*record)(StateVisit* v, const char* kind, int64_t id);
    // count integers of bytes bytes each (1, 2, 4 or 8) from p.
    void (*word)(StateVisit* v, const char* name, void* p, int bytes, uint32_t flags, int count);
    // A word of which the bits in localMask are this machine's own: they are
    // neither hashed nor written, and a reader leaves them as they are.
    void (*bits)(StateVisit* v, const char* name, uint32_t* p, uint32_t localMask);
    void (*real)(StateVisit* v, const char* name, float* p, uint32_t flags, int count);
    // Other objects, named by id; a reader takes an id that names none as none.
    void (*object)(StateVisit* v, const char* name, DCB** p, uint32_t flags, int count);
    void (*def)(StateVisit* v, const char* name, const void** p, const StateDefKind* kind, uint32_t flags, int count);
    // The count word of a list of room elements of elementBytes each at
    // elements; answers how many elements the visit goes on with (a reader
    // refuses a count above room). The room past the count is no state.
    int (*list)(StateVisit* v, const char* name, int32_t* count, int room, void* elements, int elementBytes);
    // Bytes the visit names without visiting them (StateOther).
    void (*other)(StateVisit* v, const char* name, const void* p, int bytes, StateOther kind);
};

struct StateVisit {
    const StateVisitOps* ops;
    // The hash and the dump.
    uint64_t hash;
    FILE* out;
    int lineOpen;
    // The bytes: put for the writer (null while measuring), get and end for
    // the reader, size what has been measured or written; bad is set when a
    // reader found a count out of range or ran out of bytes.
    uint8_t* put;
    const uint8_t* get;
    const uint8_t* end;
    uint64_t size;
    int bad;
    // The element of a table the visit is in (-1: none), for the dump.
    int element;
    // The reader's objects by id (the registry's lookup; none without it).
    DCB* (*objectByID)(int id);
    // For a caller's own visitor (a test's).
    void* user;
};

// The visitors the game uses.
extern const StateVisitOps statevisit_HashOps;   // hash (out null) or hash and dump (out set)
extern const StateVisitOps statevisit_WriteOps;  // put null: measure
extern const StateVisitOps statevisit_ReadOps;   // into the record, from get..end

StateVisit statevisit_Hasher(uint64_t seed, FILE* out);
StateVisit statevisit_Writer(uint8_t* put);  // null: measures
StateVisit statevisit_Reader(const uint8_t* get, const uint8_t* end, DCB* (*objectByID)(int id));

// The definitions the records name.
extern const StateDefKind statevisit_ObjDefs;
extern const StateDefKind statevisit_Spells;
extern const StateDefKind statevisit_MegaSpells;
extern const StateDefKind statevisit_MegaEquipment;
extern const StateDefKind statevisit_Equipment;
extern const StateDefKind statevisit_Upgrades;

// The hash's own steps, for the visitors and the records listed by hand: a
// line of its own for one record, and its fields.
void statevisit_HashLine(StateVisit* visitor, const char* kind, int64_t id);
void statevisit_HashFieldSlow(StateVisit* visitor, const char* name, int index, int64_t value);

inline void statevisit_HashMix(StateVisit* v, uint64_t value) {
    uint64_t h = (v->hash ^ value) * 0x9E3779B97F4A7C15ull;
    v->hash = h ^ (h >> 29);
}
// A field (index < 0) or an element of a field's array.
inline void statevisit_HashField(StateVisit* v, const char* name, int index, int64_t value) {
    statevisit_HashMix(v, (uint64_t)value);
    if (v->out) statevisit_HashFieldSlow(v, name, index, value);
}
// A float field: its bits are hashed, its value is written.
void statevisit_HashFloat(StateVisit* visitor, const char* name, int index, float value);

// Shorthands for the visit functions. The hash alone (no dump) is taken
// where the field is visited, without the call through the record: it runs
// every frame of a run that prints the hash, and gives what its op would.
inline bool statevisit_HashAlone(const StateVisit* v) {
    return __builtin_expect(v->ops == &statevisit_HashOps && !v->out, 1);
}
inline void statevisit_Record(StateVisit* v, const char* kind, int64_t id) { v->ops->record(v, kind, id); }
#define STATEVISIT_INLINE inline __attribute__((always_inline))
template <typename T>
STATEVISIT_INLINE void statevisit_Word(StateVisit* v, const char* name, T* p, int count = 1) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "a word of 1, 2, 4 or 8 bytes");
    if (statevisit_HashAlone(v)) {
        for (int i = 0; i < count; i++) statevisit_HashMix(v, (uint64_t)(int64_t)p[i]);
        return;
    }
    v->ops->word(v, name, p, (int)sizeof(T), (T)-1 < (T)0 ? STATEF_SIGNED : 0u, count);
}
template <typename T>
STATEVISIT_INLINE void statevisit_RecordWord(StateVisit* v, const char* name, T* p, int count = 1) {
    if (statevisit_HashAlone(v)) {
        for (int i = 0; i < count; i++) statevisit_HashMix(v, (uint64_t)(int64_t)p[i]);
        return;
    }
    v->ops->word(v, name, p, (int)sizeof(T), ((T)-1 < (T)0 ? STATEF_SIGNED : 0u) | STATEF_RECORD, count);
}
STATEVISIT_INLINE void statevisit_Real(StateVisit* v, const char* name, float* p, int count = 1) {
    if (statevisit_HashAlone(v)) {
        for (int i = 0; i < count; i++) {
            uint32_t bits;
            __builtin_memcpy(&bits, &p[i], 4);
            statevisit_HashMix(v, bits);
        }
        return;
    }
    v->ops->real(v, name, p, 0, count);
}
STATEVISIT_INLINE void statevisit_Object(StateVisit* v, const char* name, DCB** p, int count = 1) {
    if (statevisit_HashAlone(v)) {
        for (int i = 0; i < count; i++) statevisit_HashMix(v, (uint64_t)(int64_t)(p[i] ? p[i]->id : 0));
        return;
    }
    v->ops->object(v, name, p, 0, count);
}
template <typename T>
STATEVISIT_INLINE void statevisit_Def(StateVisit* v, const char* name, T** p, const StateDefKind* kind,
                                      uint32_t flags = 0, int count = 1) {
    if (statevisit_HashAlone(v)) {
        // Every definition's record begins with its id (statevisit.cpp
        // holds them to it).
        for (int i = 0; i < count; i++) {
            int32_t id = 0;
            if (p[i]) __builtin_memcpy(&id, (const void*)p[i], 4);
            statevisit_HashMix(v, (uint64_t)(int64_t)id);
        }
        return;
    }
    v->ops->def(v, name, (const void**)p, kind, flags, count);
}
template <typename T>
inline int statevisit_List(StateVisit* v, const char* name, int32_t* count, T* elements, int room) {
    return v->ops->list(v, name, count, room, elements, (int)sizeof(T));
}
inline void statevisit_Other(StateVisit* v, const char* name, const void* p, int bytes, StateOther kind) {
    if (v->ops->other) v->ops->other(v, name, p, bytes, kind);
}
