// The visitors of the modules' synchronised state (see statevisit.h): the
// full-state hash with its dump, the saved game's writer (which measures
// when it has nowhere to write) and its reader.
//
// In the saved bytes every word takes 4 bytes, little-endian, whatever its
// size in the record (8 for a 64-bit one, low word first); an object or a
// definition is its id (0: none), a list its count word and then its
// elements up to the count.
#include "game/sim/statevisit.h"

#include <cinttypes>
#include <cstddef>
#include <cstring>

#include "shared/core/byteorder.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"

namespace {

// Widens one record word to 64 bits. The sign flag matters only below 8 bytes: a byte 0xFF loads
// as -1 when signed and as 255 when not. Any size other than 1, 2 or 4 is read as 8 bytes, so
// callers must pass the field's true size.
int64_t LoadWord(const void* p, int bytes, uint32_t flags) {
    const bool sign = (flags & STATEF_SIGNED) != 0;
    switch (bytes) {
    case 1: return sign ? (int64_t) * (const int8_t*)p : (int64_t) * (const uint8_t*)p;
    case 2: return sign ? (int64_t) * (const int16_t*)p : (int64_t) * (const uint16_t*)p;
    case 4: return sign ? (int64_t) * (const int32_t*)p : (int64_t) * (const uint32_t*)p;
    default: return *(const int64_t*)p;
    }
}

// Keeps only the low bytes, so it needs no sign flag: an int8_t of -1 is saved as 0xFFFFFFFF and
// its low byte 0xFF is -1 again.
void StoreWord(void* p, int bytes, int64_t value) {
    switch (bytes) {
    case 1: *(uint8_t*)p = (uint8_t)value; break;
    case 2: *(uint16_t*)p = (uint16_t)value; break;
    case 4: *(uint32_t*)p = (uint32_t)value; break;
    default: *(int64_t*)p = value; break;
    }
}

int32_t IdOfObject(const DCB* r) { return r ? r->id : 0; }

// ------------------------------------------------------------ hash and dump

void HashRecord(StateVisit* v, const char* kind, int64_t id) { statevisit_HashLine(v, kind, id); }

// Packs the text eight bytes to a word, the first byte highest, so "AB" mixes 0x4142 and then its
// length 2. Bytes after the terminator do not count, and text that fills the room needs no
// terminator.
void HashText(StateVisit* v, const char* name, const char* text, int room) {
    int n = (int)strnlen(text, (size_t)room);
    uint64_t word = 0;
    for (int i = 0; i < n; i++) {
        word = word << 8 | (uint8_t)text[i];
        if (i % 8 == 7 || i == n - 1) {
            statevisit_HashMix(v, word);
            word = 0;
        }
    }
    // The length makes even an empty text mix one word.
    statevisit_HashMix(v, (uint64_t)n);
    if (v->out) fprintf(v->out, " %s=\"%.*s\"", name, n, text);
}

void HashWord(StateVisit* v, const char* name, void* p, int bytes, uint32_t flags, int count) {
    const uint8_t* at = (const uint8_t*)p;
    // For text, count is the room of one buffer, not a number of separate fields.
    if (flags & STATEF_TEXT) {
        HashText(v, name, (const char*)p, count);
        return;
    }
    // A single word is labelled with the visit's current element, an array's words with their own
    // positions.
    if (count == 1) {
        statevisit_HashField(v, name, v->element, LoadWord(at, bytes, flags));
        return;
    }
    for (int i = 0; i < count; i++, at += bytes) statevisit_HashField(v, name, i, LoadWord(at, bytes, flags));
}

// Bits in localMask are cleared before mixing, so peers that differ only there hash alike: 0b1011
// with mask 0b0010 gives 0b1001.
void HashBits(StateVisit* v, const char* name, uint32_t* p, uint32_t localMask) {
    statevisit_HashField(v, name, -1, *p & ~localMask);
}

void HashReal(StateVisit* v, const char* name, float* p, uint32_t, int count) {
    if (count == 1) {
        statevisit_HashFloat(v, name, v->element, *p);
        return;
    }
    for (int i = 0; i < count; i++) statevisit_HashFloat(v, name, i, p[i]);
}

// Hashes ids, not pointers, because addresses differ between machines and runs.
void HashObject(StateVisit* v, const char* name, DCB** p, uint32_t, int count) {
    if (count == 1) {
        statevisit_HashField(v, name, v->element, IdOfObject(*p));
        return;
    }
    for (int i = 0; i < count; i++) statevisit_HashField(v, name, i, IdOfObject(p[i]));
}

void HashDef(StateVisit* v, const char* name, const void** p, const StateDefKind* kind, uint32_t, int count) {
    if (count == 1) {
        statevisit_HashField(v, name, v->element, *p ? kind->idOf(*p) : 0);
        return;
    }
    for (int i = 0; i < count; i++) statevisit_HashField(v, name, i, p[i] ? kind->idOf(p[i]) : 0);
}

// Mixes the count as it stands but returns it clamped for the walk over the elements: with room 8,
// a count of 12 hashes as 12 and returns 8, and -1 returns 0.
int HashList(StateVisit* v, const char* name, int32_t* count, int room, void*, int) {
    statevisit_HashField(v, name, -1, *count);
    return *count < 0 ? 0 : *count > room ? room : *count;
}

// ------------------------------------------------------------ writer

inline void Put(StateVisit* v, uint32_t word) {
    // With no buffer only the size grows, so a measuring pass and a writing pass over the same
    // state arrive at the same size.
    if (v->put) {
        byteorder_PutU32(v->put, word);
        v->put += 4;
    }
    v->size += 4;
}

// Writes no marker: the saved bytes have meaning only by the order of the visit, so the reader
// must make the same calls in the same order.
void WriteRecord(StateVisit*, const char*, int64_t) {}

void WriteWord(StateVisit* v, const char*, void* p, int bytes, uint32_t flags, int count) {
    // Fields flagged STATEF_RECORD take no bytes here and the reader skips them by the same test.
    // The two must agree, or every later word shifts. The hash functions do not look at this flag.
    if (flags & STATEF_RECORD) return;
    const uint8_t* at = (const uint8_t*)p;
    for (int i = 0; i < count; i++, at += bytes) {
        uint64_t value = (uint64_t)LoadWord(at, bytes, flags);
        Put(v, (uint32_t)value);
        // The low half has already gone out: 0x100000002 is written as 2 and then 1.
        if (bytes == 8) Put(v, (uint32_t)(value >> 32));
    }
}

void WriteBits(StateVisit* v, const char*, uint32_t* p, uint32_t localMask) { Put(v, *p & ~localMask); }

void WriteReal(StateVisit* v, const char*, float* p, uint32_t flags, int count) {
    if (flags & STATEF_RECORD) return;
    for (int i = 0; i < count; i++) {
        uint32_t bits;
        memcpy(&bits, &p[i], 4);
        Put(v, bits);
    }
}

void WriteObject(StateVisit* v, const char*, DCB** p, uint32_t flags, int count) {
    if (flags & STATEF_RECORD) return;
    for (int i = 0; i < count; i++) Put(v, (uint32_t)IdOfObject(p[i]));
}

void WriteDef(StateVisit* v, const char*, const void** p, const StateDefKind* kind, uint32_t flags, int count) {
    if (flags & STATEF_RECORD) return;
    for (int i = 0; i < count; i++) Put(v, p[i] ? (uint32_t)kind->idOf(p[i]) : 0u);
}

// Unlike the hash, this writes the clamped count, since the reader rejects a count above the room.
// The record's own count is left alone.
int WriteList(StateVisit* v, const char*, int32_t* count, int room, void*, int) {
    int n = *count < 0 ? 0 : *count > room ? room : *count;
    Put(v, (uint32_t)n);
    return n;
}

// ------------------------------------------------------------ reader

// The next word, or false (and the visit marked bad) past the end.
inline bool Get(StateVisit* v, uint32_t* word) {
    // Once bad is set every later read fails too, so a walk can run on to its end without reading
    // past the buffer.
    if (v->bad || v->end - v->get < 4) {
        v->bad = 1;
        return false;
    }
    *word = byteorder_GetU32(v->get);
    v->get += 4;
    v->size += 4;
    return true;
}

void ReadRecord(StateVisit*, const char*, int64_t) {}

// On a failed read the elements already stored stay, and the rest keep their old values.
void ReadWord(StateVisit* v, const char*, void* p, int bytes, uint32_t flags, int count) {
    if (flags & STATEF_RECORD) return;
    uint8_t* at = (uint8_t*)p;
    for (int i = 0; i < count; i++, at += bytes) {
        uint32_t lo = 0, hi = 0;
        if (!Get(v, &lo)) return;
        // Both halves must arrive before anything is stored, so a 64-bit field is never half
        // replaced.
        if (bytes == 8 && !Get(v, &hi)) return;
        StoreWord(at, bytes, (int64_t)((uint64_t)lo | (uint64_t)hi << 32));
    }
}

// Takes the shared bits from the save and keeps this machine's own: 0b0011 with mask 0b0010 and
// saved word 0b1100 becomes 0b1110.
void ReadBits(StateVisit* v, const char*, uint32_t* p, uint32_t localMask) {
    uint32_t word;
    if (Get(v, &word)) *p = (*p & localMask) | (word & ~localMask);
}

void ReadReal(StateVisit* v, const char*, float* p, uint32_t flags, int count) {
    if (flags & STATEF_RECORD) return;
    for (int i = 0; i < count; i++) {
        uint32_t bits;
        if (!Get(v, &bits)) return;
        memcpy(&p[i], &bits, 4);
    }
}

// Ids are resolved at once through objectByID, so the objects referred to must be findable before
// this runs.
void ReadObject(StateVisit* v, const char*, DCB** p, uint32_t flags, int count) {
    if (flags & STATEF_RECORD) return;
    for (int i = 0; i < count; i++) {
        uint32_t id;
        if (!Get(v, &id)) return;
        // An object that is gone (or never was) reads as none.
        p[i] = id && id <= (uint32_t)INT32_MAX && v->objectByID ? v->objectByID((int)id) : nullptr;
    }
}

void ReadDef(StateVisit* v, const char*, const void** p, const StateDefKind* kind, uint32_t flags, int count) {
    if (flags & STATEF_RECORD) return;
    for (int i = 0; i < count; i++) {
        uint32_t id;
        if (!Get(v, &id)) return;
        // The word is consumed even when no definition results. Ids above INT32_MAX, which would
        // turn negative in the cast, give null, as does a kind without a lookup.
        p[i] = id && id <= (uint32_t)INT32_MAX && kind->byID ? kind->byID((int32_t)id) : nullptr;
    }
}

int ReadList(StateVisit* v, const char*, int32_t* count, int room, void*, int) {
    uint32_t word;
    if (!Get(v, &word)) return 0;
    // A negative count in the bytes is a huge unsigned word and fails here as well. The record's
    // count then stays as it was.
    if (word > (uint32_t)room) {
        v->bad = 1;
        return 0;
    }
    *count = (int32_t)word;
    return (int)word;
}

template <typename T>
int32_t IdOf(const void* def) {
    static_assert(offsetof(T, id) == 0, "the hash reads a definition's id as its first word");
    return ((const T*)def)->id;
}

}  // namespace

// Mixes one word from the id and the first letter of kind only: "team" with id 2 gives
// 0x5A17951E00000002.
void statevisit_HashLine(StateVisit* v, const char* kind, int64_t id) {
    statevisit_HashMix(v, 0x5A17E11E00000000ull ^ (uint64_t)(uint8_t)kind[0] << 40 ^ (uint64_t)id);
    if (!v->out) return;
    // Ends the previous line only when a new one starts, so whoever finishes the walk must close
    // the last one.
    if (v->lineOpen) fputc('\n', v->out);
    fprintf(v->out, "%s %" PRId64, kind, id);
    v->lineOpen = 1;
}

// Only prints and mixes nothing. v->out must be set.
void statevisit_HashFieldSlow(StateVisit* v, const char* name, int index, int64_t value) {
    if (index >= 0)
        fprintf(v->out, " %s[%d]=%" PRId64, name, index, value);
    else
        fprintf(v->out, " %s=%" PRId64, name, value);
}

// Hashes the bit pattern, so 0.0 and -0.0 differ although they compare equal. Nine significant
// digits tell any two different finite floats apart in the dump.
void statevisit_HashFloat(StateVisit* v, const char* name, int index, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    statevisit_HashMix(v, bits);
    if (!v->out) return;
    if (index >= 0)
        fprintf(v->out, " %s[%d]=%.9g", name, index, (double)value);
    else
        fprintf(v->out, " %s=%.9g", name, (double)value);
}

const StateVisitOps statevisit_HashOps = {HashRecord, HashWord, HashBits, HashReal,
                                          HashObject, HashDef,  HashList, nullptr};
const StateVisitOps statevisit_WriteOps = {WriteRecord, WriteWord, WriteBits, WriteReal,
                                           WriteObject, WriteDef,  WriteList, nullptr};
const StateVisitOps statevisit_ReadOps = {ReadRecord, ReadWord, ReadBits, ReadReal,
                                          ReadObject, ReadDef,  ReadList, nullptr};

StateVisit statevisit_Hasher(uint64_t seed, FILE* out) {
    StateVisit v{};
    // -1 means no element. Left at zero, single fields would be labelled [0].
    v.element = -1;
    v.ops = &statevisit_HashOps;
    v.hash = seed;
    v.out = out;
    return v;
}

// A null put measures. Otherwise the buffer must hold the size such a pass gave, as no end is kept
// for writing.
StateVisit statevisit_Writer(uint8_t* put) {
    StateVisit v{};
    v.element = -1;
    v.ops = &statevisit_WriteOps;
    v.put = put;
    return v;
}

// Read functions report failure only through bad, so check it after the walk.
StateVisit statevisit_Reader(const uint8_t* get, const uint8_t* end, DCB* (*objectByID)(int id)) {
    StateVisit v{};
    v.objectByID = objectByID;
    v.element = -1;
    v.ops = &statevisit_ReadOps;
    v.get = get;
    v.end = end;
    return v;
}

// Each kind pairs reading an id from a definition with finding the definition by id, so saved ids
// lead back to this run's own pointers.
const StateDefKind statevisit_ObjDefs = {"object definition", IdOf<ObjDef>,
                                         [](int32_t id) { return (const void*)objdef_GetObjDefByID(id); }};
const StateDefKind statevisit_Spells = {"spell", IdOf<Spell>,
                                        [](int32_t id) { return (const void*)spells_GetSpellByID(id); }};
const StateDefKind statevisit_MegaSpells = {"spell set", IdOf<MegaSpell>,
                                            [](int32_t id) { return (const void*)spells_GetMegaSpellByID(id); }};
const StateDefKind statevisit_MegaEquipment = {
    "equipment set", IdOf<MegaEquipment>, [](int32_t id) { return (const void*)equipment_GetMegaEquipmentByID(id); }};
// An item is an instance of its own (charges, finders): only the object
// record makes one.
const StateDefKind statevisit_Equipment = {"item", IdOf<Equipment>, nullptr};
const StateDefKind statevisit_Upgrades = {"upgrade", IdOf<Upgrade>,
                                          [](int32_t id) { return (const void*)upgrade_GetUpgradeByID(id); }};
