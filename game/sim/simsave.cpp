// The simulation state a saved game keeps beyond its object records (see
// simsave.h).
//
// An object's words are the registry's visit (dcbsvisit.h), which the
// full-state hash and the dump take too, so that what is saved, read back,
// hashed and dumped can never disagree. The block's version goes up when the
// visit changes; older blocks are read by the lists they were written by.
#include "game/sim/simsave.h"

#include <cstring>

#include "game/sim/aifunc.h"
#include "game/sim/biastar.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsvisit.h"
#include "game/sim/proximitylist.h"
#include "game/sim/statevisit.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

namespace {

constexpr uint32_t kHeadSize = 20;

// Counts the bytes of an object's fields.
struct Measure {
    uint32_t size = 0;
    void I(const int32_t&) { size += 4; }
    void U(const uint32_t&) { size += 4; }
    void B(const uint8_t&) { size += 4; }
    void C(const int8_t&) { size += 4; }
    void F(const float&) { size += 4; }
    void L(const int64_t&) { size += 8; }
    void Obj(DCB* const&) { size += 4; }
    void SpellRef(const Spell* const&) { size += 4; }
};

struct Write {
    uint8_t* p;
    void I(const int32_t& v) { Put((uint32_t)v); }
    void U(const uint32_t& v) { Put(v); }
    void B(const uint8_t& v) { Put(v); }
    void C(const int8_t& v) { Put((uint32_t)(int32_t)v); }
    void F(const float& v) {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        Put(bits);
    }
    void L(const int64_t& v) {
        Put((uint32_t)(uint64_t)v);
        Put((uint32_t)((uint64_t)v >> 32));
    }
    void Obj(DCB* const& r) { Put(r ? (uint32_t)r->id : 0u); }
    void SpellRef(const Spell* const& s) { Put(s ? (uint32_t)s->id : 0u); }
    void Put(uint32_t v) {
        byteorder_PutU32(p, v);
        p += 4;
    }
};

// Reads the words back into an object. The block has been checked for its
// length before, so the reads stay inside it.
struct Read {
    const uint8_t* p;
    uint32_t Get() {
        uint32_t v = byteorder_GetU32(p);
        p += 4;
        return v;
    }
    void I(int32_t& v) { v = (int32_t)Get(); }
    void U(uint32_t& v) { v = Get(); }
    void B(uint8_t& v) { v = (uint8_t)Get(); }
    void C(int8_t& v) { v = (int8_t)(int32_t)Get(); }
    void F(float& v) {
        uint32_t bits = Get();
        memcpy(&v, &bits, 4);
    }
    void L(int64_t& v) {
        uint64_t lo = Get();
        uint64_t hi = Get();
        v = (int64_t)(lo | hi << 32);
    }
    // An object that is gone (or never was) reads as none.
    void Obj(DCB*& r) {
        uint32_t id = Get();
        r = id ? dcbs_GetDCBByID((int)id) : nullptr;
    }
    void SpellRef(const Spell*& s) {
        uint32_t id = Get();
        s = id ? spells_GetSpellByID((int)id) : nullptr;
    }
};

void Command(auto& io, UnitCommand& c) {
    io.I(c.kind);
    io.I(c.serial);
    io.U(c.flags);
    io.I(c.x);
    io.I(c.y);
    io.I(c.x2);
    io.I(c.y2);
    io.I(c.param);
    io.I(c.target);
    io.I(c.value);
}

// Versions 1 and 2 of the block (read, no longer written) listed the words
// of an object's record and its state block here, in block order; from
// version 3 they are the registry's visit (dcbsvisit.h).
void OldHeadFields(auto& io, DCB* r) {
    io.U(r->flags);
    io.I(r->x);
    io.I(r->y);
    io.I(r->z);
    io.F(r->heightOffset);
    io.U(r->facing);
    io.U(r->tiltX);
    io.U(r->tiltY);
    io.F(r->scaleFactor);
    io.F(r->scale);
    io.F(r->fade);
    io.F(r->fadeTarget);
    io.I(r->fadeFrame);
    io.I(r->footprintWidth);
    io.I(r->footprintHeight);
}

// The words of an object's own state block, versions 1 and 2.
void OldExtraFields(auto& io, DCB* r) {
    DCBExtra* e = r->extra;
    io.I(e->age);
    io.I(e->lifetime);
    io.I(e->baseFrame);
    io.I(e->deathFrames);
    io.I(e->recruitCountdown);
    io.I(e->idleFrames);
    io.I(e->frameCounter);
    io.I(e->actionCountdown);
    io.I(e->sightRange);
    io.I(e->charclass);
    io.B(e->team);
    io.B(e->teamBeforeConversion);
    for (uint8_t& t : e->scriptTags) io.B(t);
    io.C(e->level);
    io.B(e->race);
    io.B(e->rank);
    io.B(e->buildTreeRow);
    io.B(e->buildTreeSlot);
    io.I(e->petCount);
    io.I(e->ownerID);
    for (int32_t& p : e->pets) io.I(p);
    Command(io, e->command);
    for (UnitCommand& c : e->queue) Command(io, c);
    io.I(e->queueCount);
    io.Obj(e->lastAttacker);
    io.I(e->actionState);
    io.I(e->actionFrames);
    io.B(e->attacked);
    io.I(e->moveTargetType);
    io.Obj(e->moveTarget);
    io.I(e->moveTargetX);
    io.I(e->moveTargetY);
    io.I(e->inMotion);
    io.I(e->nextCellX);
    io.I(e->nextCellY);
    io.I(e->globalPathFrames);
    io.I(e->localPathFrames);
    io.I(e->repathCounter);
    io.U(e->stepHeading);
    io.I(e->moveRange);
    io.I(e->moveRange2);
    io.I(e->moveDist2);
    io.I(e->currentSpeed);
    io.I(e->currentStep);
    io.Obj(e->blocker);
    io.F(e->aimAngle);
    io.I(e->constructionProgress);
    io.I(e->productionProgress);
    io.I(e->holdFlag);
    for (int32_t& t : e->buildQueueTags) io.I(t);
    io.I(e->rallyX);
    io.I(e->rallyY);
    io.I(e->rallyTarget);
    io.I(e->repairAmount);
    io.I(e->repairCost);
    io.I(e->mineServedFrame);
    io.I(e->mineServedCount);
    io.I(e->collapseDirection);
    io.I(e->collapseStarted);
    io.F(e->tiltStep);
    io.F(e->sinkSpeed);
    io.I(e->pathIndex);
    io.I(e->pathChecksum);
    io.I(e->pathFrame);
    io.I(e->autocastCounter);
    io.F(e->footprintRadius);
    for (BuffEntry& b : e->buffs) {
        io.SpellRef(b.spell);
        io.I(b.level);
        io.I(b.secondsLeft);
        io.I(b.casterID);
        io.U(b.status);
        io.I(b.caller);
    }
    io.U(e->specialSwitches);
    for (int32_t& c : e->spellCooldowns) io.I(c);
    io.I(e->castCountdown);
    io.I(e->onsetCountdown);
    io.I(e->castSlot);
    io.I(e->castTargetID);
    for (int32_t& t : e->gatheredTargets) io.I(t);
    io.I(e->gatheredCount);
    for (float& f : e->factors) io.F(f);
    for (const Spell*& s : e->pendingSpells) io.SpellRef(s);
    for (int32_t& f : e->pendingFrames) io.I(f);
    io.I(e->hitPoints);
    io.I(e->mana);
    io.I(e->stamina);
    io.I(e->experience);
    io.I(e->attackCountdown);
    io.U(e->attackedBy);
    io.Obj(e->interactionTarget);
    io.I(e->linkedObjectID);
    io.I(e->carriedResource);
    io.F(e->loadLook);
    io.I(e->hitPointPercent);
    io.I(e->manaPercent);
    io.I(e->staminaPercent);
    io.I(e->updateCountdown);
    for (int32_t& s : e->behaviourState) io.I(s);
    io.I(e->callbackCountdown);
    io.I(e->scriptBehaviour);
    for (int32_t& m : e->markerValues) io.I(m);
    io.U(e->visibilityBits);
    io.I(e->defenceRefID);
    ProjectileState& p = e->projectile;
    io.I(p.groundX);
    io.I(p.groundY);
    io.I(p.targetX);
    io.I(p.targetY);
    io.I(p.vx);
    io.I(p.vy);
    io.I(p.speed);
    io.L(p.speed2);
    io.I(p.verticalSpeed);
    io.I(p.gravityStep);
    io.I(p.targetID);
    io.F(e->spiralRadius);
    io.U(e->effectState);
    io.F(e->effectRate);
    io.I(e->effectObject);
    io.F(e->effectSaved);
    io.I(e->damageState);
    for (MineAccessPoint& a : e->access) {
        io.I(a.usable);
        io.I(a.x);
        io.I(a.y);
        io.I(a.occupantID);
    }
    io.I(e->accessSetUp);
}

// The lists read no value while measuring, so any object will do.
uint32_t OldHeadSize(void) {
    static DCBExtra extra;
    static DCB record;
    record.extra = &extra;
    Measure m;
    OldHeadFields(m, &record);
    return m.size;
}
uint32_t OldExtraSize(void) {
    static DCBExtra extra;
    static DCB record;
    record.extra = &extra;
    Measure m;
    OldExtraFields(m, &record);
    return m.size;
}

// An object's words from version 3 on: the registry's visit of its record
// and, with own, of its state block. Writes them to out (null: measures);
// the bytes.
uint32_t PutWords(uint8_t* out, DCB* r, bool own) {
    StateVisit v = statevisit_Writer(out);
    dcbsvisit_Head(&v, r);
    if (own) dcbsvisit_Extra(&v, r);
    return (uint32_t)v.size;
}

// The most bytes an object's words take: every list full, every entry taken.
uint32_t MostWords(void) {
    static DCBExtra extra;
    static DCB record;
    record.extra = &extra;
    extra.queueCount = DCBS_QUEUE;
    extra.buildQueueCount = DCBS_BUILD_QUEUE;
    extra.gatheredCount = 8;
    static const Spell any{};
    for (BuffEntry& b : extra.buffs) b.spell = &any;
    for (const Spell*& s : extra.pendingSpells) s = &any;
    uint32_t most = PutWords(nullptr, &record, true);
    uint32_t old = OldHeadSize() + OldExtraSize();
    return most > old ? most : old;
}

// Reads an object's words at data[*at..size) into r, as the block's version
// lays them out; false when they do not fit (a count above its room, too few
// bytes).
bool GetWords(const uint8_t* data, uint32_t size, uint64_t* at, uint32_t version, DCB* r, bool own) {
    if (version >= 3) {
        StateVisit v = statevisit_Reader(data + *at, data + size, dcbs_GetDCBByID);
        dcbsvisit_Head(&v, r);
        if (own) dcbsvisit_Extra(&v, r);
        if (v.bad) return false;
        *at = (uint64_t)(v.get - data);
        return true;
    }
    uint32_t need = OldHeadSize() + (own ? OldExtraSize() : 0);
    if (*at + need > size) return false;
    Read rd{data + *at};
    OldHeadFields(rd, r);
    if (own) OldExtraFields(rd, r);
    *at += need;
    return true;
}

// A record and a state block to read into when the bytes are only checked
// or stepped over: a copy of the live ones when given (a visit may decide by
// a field it has read), else blank.
struct Scratch {
    DCB r;
    DCBExtra e;
    explicit Scratch(const DCB* live) {
        if (live) {
            r = *live;
            e = live->extra ? *live->extra : DCBExtra{};
        } else {
            r = DCB{};
            e = DCBExtra{};
        }
        r.extra = &e;
    }
};

const BiastarPath* PathOf(const DCB* r) { return (const BiastarPath*)r->extra->path; }

/*
The neighbour lists: each frame renews one slice of the owners' lists, so
a list read now may hold where its neighbours stood up to a cycle ago, and
a game whose lists were built afresh on load would pick other targets. The
block keeps the cycle's position and every list header's entries word for
word (neighbours as slots of the set, since an entry may name a slot whose
object is gone), then each object's place in them:
  u32 slice, u32 current half, u32 headers (both halves),
  per header u32 count and count pairs u32 slot, u32 kinds,
  u32 owners, per owner u32 slot, i32 header (-1: none), i32 first, i32 count.
*/
constexpr uint32_t kNoHeader = 0xFFFFFFFFu;

bool NeighbourOwner(const DCB* r) { return r->kind != 0 && dcbs_HasOwnExtra(r); }

uint32_t NeighbourSize(void) {
    const ProximityListSet* set = plistserver_Get();
    uint32_t size = 16;
    if (!set->initialised) return size;
    for (int i = 0; i < 2 * set->perSlice; i++) size += 4 + (uint32_t)set->lists[i].count * 8;
    for (const DCB* r = set->first; r < set->end; r++)
        if (NeighbourOwner(r)) size += 16;
    return size;
}

void WriteNeighbours(Write& w) {
    const ProximityListSet* set = plistserver_Get();
    if (!set->initialised) {
        for (int i = 0; i < 4; i++) w.Put(0);
        return;
    }
    int headers = 2 * set->perSlice;
    w.Put((uint32_t)set->slice);
    w.Put(set->current[0] == &set->lists[0] ? 0u : 1u);
    w.Put((uint32_t)headers);
    for (int i = 0; i < headers; i++) {
        const ProximityList& l = set->lists[i];
        w.Put((uint32_t)l.count);
        for (int k = 0; k < l.count; k++) {
            w.Put((uint32_t)(l.entries[k].neighbour - set->first));
            w.Put((uint32_t)l.entries[k].kinds);
        }
    }
    uint32_t owners = 0;
    for (const DCB* r = set->first; r < set->end; r++) owners += NeighbourOwner(r);
    w.Put(owners);
    for (const DCB* r = set->first; r < set->end; r++) {
        if (!NeighbourOwner(r)) continue;
        const DCBExtra* e = r->extra;
        const ProximityList* l = (const ProximityList*)e->proximityList;
        w.Put((uint32_t)(r - set->first));
        w.Put(l ? (uint32_t)(l - set->lists) : kNoHeader);
        w.I(e->proximityFirst);
        w.I(e->proximityCount);
    }
}

// Checks the neighbour part at data[at..size) against this game's set: the
// same header count, every count within its header's room, every slot in
// the set. Puts it back only when apply is set.
bool Neighbours(const uint8_t* data, uint32_t size, uint64_t at, bool apply) {
    ProximityListSet* set = plistserver_Get();
    if (at + 16 > size) return false;
    uint32_t slice = byteorder_GetU32(data + at), half = byteorder_GetU32(data + at + 4);
    uint32_t headers = byteorder_GetU32(data + at + 8);
    at += 12;
    // A game without a running set (a test without a mission) keeps none:
    // the lists are built afresh.
    if (headers == 0 || !set->initialised) return headers == 0 && at + 4 == size && byteorder_GetU32(data + at) == 0;
    uint32_t slots = (uint32_t)(set->end - set->first);
    if (slice >= (uint32_t)set->slices || half > 1 || headers != 2u * (uint32_t)set->perSlice) return false;
    for (uint32_t i = 0; i < headers; i++) {
        if (at + 4 > size) return false;
        uint32_t count = byteorder_GetU32(data + at);
        at += 4;
        if (count > (uint32_t)set->lists[i].capacity || at + (uint64_t)count * 8 > size) return false;
        for (uint32_t k = 0; k < count; k++, at += 8) {
            uint32_t slot = byteorder_GetU32(data + at);
            if (slot >= slots) return false;
            if (apply) {
                ProximityEntry& entry = set->lists[i].entries[k];
                entry.neighbour = set->first + slot;
                entry.kinds = (int32_t)byteorder_GetU32(data + at + 4);
                entry.slot = (int32_t)slot;  // derived from the neighbour: the look for targets reads it
            }
        }
        if (apply) set->lists[i].count = (int32_t)count;
    }
    if (at + 4 > size) return false;
    uint32_t owners = byteorder_GetU32(data + at);
    at += 4;
    if (owners > slots || at + (uint64_t)owners * 16 != size) return false;
    for (uint32_t o = 0; o < owners; o++, at += 16) {
        uint32_t slot = byteorder_GetU32(data + at), header = byteorder_GetU32(data + at + 4);
        int32_t first = (int32_t)byteorder_GetU32(data + at + 8), count = (int32_t)byteorder_GetU32(data + at + 12);
        if (slot >= slots || (header != kNoHeader && header >= headers)) return false;
        DCB* r = set->first + slot;
        if (header != kNoHeader && (first < 0 || count < 0 || first > set->lists[header].capacity - count))
            return false;
        // An object the mission start placed anew (none the game saved) is no owner.
        if (!apply || !NeighbourOwner(r)) continue;
        r->extra->proximityList = header == kNoHeader ? nullptr : &set->lists[header];
        r->extra->proximityFirst = first;
        r->extra->proximityCount = count;
    }
    if (apply) {
        set->slice = (int32_t)slice;
        int base = half ? set->perSlice : 0;
        for (int k = 0; k < set->perSlice; k++) set->current[k] = &set->lists[base + k];
    }
    return true;
}

// Steps over a path (u32 points, f32 cost, the point pairs) at data[*at..),
// checking it against the bytes; answers why it does not fit, or null.
const char* SkipPath(const uint8_t* data, uint32_t size, uint64_t* at) {
    if (*at + 8 > size) return "truncated";
    uint32_t points = byteorder_GetU32(data + *at);
    *at += 8;
    if (points > (uint32_t)SIMSAVE_MAX_PATH_POINTS || *at + (uint64_t)points * 8 > size)
        return "a path longer than its bytes";
    *at += (uint64_t)points * 8;
    return nullptr;
}

// Steps over an object's words and, with own, its path, reading them into a
// scratch record (a copy of live when given, else a blank one of the kind:
// what the visit reads can depend on the kind, which the object record
// holds); why they do not fit, or null.
const char* SkipObject(const uint8_t* data, uint32_t size, uint64_t* at, uint32_t version, const DCB* live, bool own,
                       uint32_t kind = 0) {
    Scratch scratch(live);
    if (!live) scratch.r.kind = kind;
    if (!GetWords(data, size, at, version, &scratch.r, own)) return "truncated or a count out of range";
    return own ? SkipPath(data, size, at) : nullptr;
}

uint32_t PathBytes(const DCB* r) {
    const BiastarPath* path = PathOf(r);
    return 8 + (path ? (uint32_t)path->count * 8 : 0);
}

uint8_t* PutPath(uint8_t* p, const DCB* r) {
    const BiastarPath* path = PathOf(r);
    int32_t points = path ? path->count : 0;
    Write w{p};
    w.Put((uint32_t)points);
    w.F(path ? path->cost : 0.0f);
    for (int32_t i = 0; i < points; i++) {
        w.Put((uint32_t)path->points[i].x);
        w.Put((uint32_t)path->points[i].y);
    }
    return w.p;
}

// Reads a checked path at data[*at..) into the object's state block (none
// when into is null: only stepped over).
void GetPath(const uint8_t* data, uint64_t* at, DCB* into) {
    int32_t points = (int32_t)byteorder_GetU32(data + *at);
    float cost;
    uint32_t bits = byteorder_GetU32(data + *at + 4);
    memcpy(&cost, &bits, 4);
    *at += 8;
    if (into) {
        biastar_FreePath((BiastarPath*)into->extra->path);
        into->extra->path = nullptr;
    }
    BiastarPath* path = into && points > 0 ? biastar_AllocPath(points, dcbs_GetSlotIndex(into)) : nullptr;
    if (path) path->cost = cost;
    for (int32_t k = 0; k < points; k++, *at += 8) {
        BiastarPoint pt;
        pt.x = (int32_t)byteorder_GetU32(data + *at);
        pt.y = (int32_t)byteorder_GetU32(data + *at + 4);
        if (path) path->points[k] = pt;
    }
    if (into) into->extra->path = path;
}

int Refuse(const char* why) {
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "simsave", "The saved simulation state is malformed (%s); it is not applied",
                   why);
    return 0;
}

bool KnownVersion(uint32_t version) { return version >= 1 && version <= SIMSAVE_VERSION; }

}  // namespace

int simsave_IsKept(const DCB* r) {
    return r && r->kind != 0 && r->kind != OBJDEF_TYPE_EFFECT && r->def && r->id > 0 && r->id <= DCBS_LAST_ALLOCATED_ID;
}

uint32_t simsave_Measure(void) {
    DCBSData* d = dcbs_GetData();
    uint32_t size = kHeadSize;
    if (!d) return size;
    for (DCB& r : d->slots) {
        if (!simsave_IsKept(&r)) continue;
        bool own = dcbs_HasOwnState(&r);
        size += 12 + PutWords(nullptr, &r, own);
        if (own) size += PathBytes(&r);
    }
    return size + NeighbourSize();
}

uint32_t simsave_Write(uint8_t* out, uint32_t capacity) {
    if (!out || capacity < simsave_Measure()) return 0;
    DCBSData* d = dcbs_GetData();
    uint8_t* p = out + kHeadSize;
    uint32_t count = 0;
    if (d) {
        for (DCB& r : d->slots) {
            if (!simsave_IsKept(&r)) continue;
            bool own = dcbs_HasOwnState(&r);
            byteorder_PutU32(p, (uint32_t)r.id);
            byteorder_PutU32(p + 4, (uint32_t)dcbs_GetSlotIndex(&r));
            byteorder_PutU32(p + 8, own ? 1u : 0u);
            p += 12;
            count++;
            p += PutWords(p, &r, own);
            if (own) p = PutPath(p, &r);
        }
    }
    Write w{p};
    WriteNeighbours(w);
    byteorder_PutU32(out, SIMSAVE_VERSION);
    byteorder_PutU32(out + 4, rand_GetState(1));
    byteorder_PutU32(out + 8, d ? d->nextID : 0);
    byteorder_PutU32(out + 12, count);
    byteorder_PutU32(out + 16, (uint32_t)aifunc_PeekNextCommandID());
    return (uint32_t)(w.p - out);
}

int simsave_HintSlots(const uint8_t* data, uint32_t size) {
    dcbs_ClearSlotHints();
    if (!data || size < kHeadSize) return 0;
    uint32_t version = byteorder_GetU32(data);
    if (!KnownVersion(version)) return 0;
    uint32_t count = byteorder_GetU32(data + 12);
    if (count > (uint32_t)DCBS_SLOTS) return 0;
    uint64_t at = kHeadSize;
    for (uint32_t i = 0; i < count; i++) {
        if (at + 12 > size) break;
        uint32_t id = byteorder_GetU32(data + at), slot = byteorder_GetU32(data + at + 4);
        uint32_t own = byteorder_GetU32(data + at + 8);
        if (own > 1) break;
        at += 12;
        if (SkipObject(data, size, &at, version, nullptr, own != 0)) break;
        if (id > 0 && id <= (uint32_t)DCBS_LAST_ALLOCATED_ID && slot < (uint32_t)DCBS_SLOTS)
            dcbs_SetSlotHint((int)id, (int)slot);
    }
    return 1;
}

int simsave_Apply(const uint8_t* data, uint32_t size) {
    if (!data || size < kHeadSize) return Refuse("too short");
    uint32_t version = byteorder_GetU32(data);
    if (!KnownVersion(version)) return Refuse("unknown version");
    uint32_t count = byteorder_GetU32(data + 12);
    // Check every record against the bytes and the live objects first, so
    // that a bad block changes nothing.
    uint64_t at = kHeadSize;
    if (count > (uint32_t)DCBS_SLOTS) return Refuse("too many objects");
    for (uint32_t i = 0; i < count; i++) {
        if (at + 12 > size) return Refuse("truncated");
        DCB* r = dcbs_GetDCBByID((int)byteorder_GetU32(data + at));
        if (!simsave_IsKept(r)) return Refuse("an object that the saved game does not hold");
        uint32_t own = byteorder_GetU32(data + at + 8);
        if (own > 1 || (int)own != dcbs_HasOwnState(r)) return Refuse("an object of another kind");
        at += 12;
        if (const char* why = SkipObject(data, size, &at, version, r, own != 0)) return Refuse(why);
    }
    // Version 1 ends with the objects; its lists are built afresh.
    if (version == 1 && at != size) return Refuse("bytes after the last object");
    if (version >= 2 && !Neighbours(data, size, at, false)) return Refuse("neighbour lists that do not fit this game");
    uint32_t nextID = byteorder_GetU32(data + 8);
    if (nextID < 1 || nextID > (uint32_t)DCBS_LAST_ALLOCATED_ID) return Refuse("a next id out of range");

    at = kHeadSize;
    for (uint32_t i = 0; i < count; i++) {
        DCB* r = dcbs_GetDCBByID((int)byteorder_GetU32(data + at));
        // The slot, which the reader has placed it in already (simsave_HintSlots).
        uint32_t own = byteorder_GetU32(data + at + 8);
        at += 12;
        GetWords(data, size, &at, version, r, own != 0);
        if (!own) continue;
        GetPath(data, &at, r);
        DCBExtra* e = r->extra;
        const BiastarPath* path = PathOf(r);
        // A unit in the middle of a step holds the cell it steps into; a
        // corpse holds none, as when it fell.
        if (r->kind == OBJDEF_TYPE_OBJECT && (r->flags & DCBF_DYING)) {
            dcbmap_MarkFootprint(r->x >> 16, r->y >> 16, r, 0);
        } else if (r->kind == OBJDEF_TYPE_OBJECT && e->inMotion && path &&
                   (e->nextCellX != r->x >> 16 || e->nextCellY != r->y >> 16)) {
            dcbmap_MarkFootprint(e->nextCellX, e->nextCellY, r, DCBMAP_MARK);
        }
        for (MineAccessPoint& a : e->access) a.occupant = a.occupantID ? dcbs_GetDCBByID(a.occupantID) : nullptr;
    }
    // A living unit made before a corpse that lay on its cell found the cell
    // taken; with the corpses gone every living unit holds its own again.
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [](DCB* r) {
        if (dcbs_HasOwnState(r) && !(r->flags & DCBF_DYING))
            dcbmap_MarkFootprint(r->x >> 16, r->y >> 16, r, DCBMAP_MARK);
    });
    if (version >= 2) Neighbours(data, size, at, true);
    rand_Seed(1, byteorder_GetU32(data + 4));
    dcbs_GetData()->nextID = nextID;
    aifunc_SetNextCommandID((int32_t)byteorder_GetU32(data + 16));
    return 1;
}

/*
The effects: left out of the object records (they have no id of their own),
yet counted by the frame and state checks, so a dust cloud that never
expires would part the loaded game from the saved one for good. Kept in
slot order:
  u32 version, u32 the slot the next effect takes, u32 count,
  per effect u32 slot, u32 definition id, u32 id (0: none), u32 the id of
  the building whose scaffolding it is (0: none), u32 which piece, u32 1
  when it has a state block of its own, the record's words, and with a
  state block its words, u32 path point count, f32 path cost and the point
  pairs. A building takes its scaffolding down when it is finished, so the
  link is kept too. The words are those of the objects' block of the same
  generation: version 1 those of its versions 1 and 2, version 2 the
  registry's visit.
*/
namespace {

constexpr uint32_t kEffectsHead = 12;
constexpr uint32_t kEffectWords = 24;  // slot, definition, id, building, piece, own
constexpr int kPieces = (int)(sizeof(DCBExtra::scaffolding) / sizeof(DCBExtra::scaffolding[0]));

// The objects' block version whose words an effects' block version holds.
uint32_t WordsVersionOf(uint32_t effectsVersion) { return effectsVersion >= 2 ? 3 : 2; }

// The building whose scaffolding piece an effect is, and which piece.
bool ScaffoldOf(const DCB* fx, int32_t* building, int32_t* piece) {
    const DCBSData* d = dcbs_GetData();
    for (const DCB& r : d->slots) {
        if (r.kind != OBJDEF_TYPE_BUILDING || !dcbs_HasOwnExtra(&r)) continue;
        for (int k = 0; k < kPieces; k++)
            if (r.extra->scaffolding[k] == fx) {
                *building = r.id;
                *piece = k;
                return true;
            }
    }
    return false;
}

bool EffectKept(const DCB* r) {
    return r->kind == OBJDEF_TYPE_EFFECT && r->def && r->id >= 0 && r->id <= DCBS_LAST_ALLOCATED_ID;
}

// The effect partition, or null without the registry.
DCB* Effects(void) { return dcbs_GetData() ? dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT) : nullptr; }

int RefuseEffects(const char* why) {
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "simsave", "The saved effects are malformed (%s); they are not applied", why);
    return 0;
}

}  // namespace

uint32_t simsave_MeasureEffects(void) {
    DCB* effects = Effects();
    uint32_t size = kEffectsHead;
    if (!effects) return size;
    for (int i = 0; i < DCBS_EFFECTS; i++) {
        DCB* r = &effects[i];
        if (!EffectKept(r)) continue;
        bool own = dcbs_HasOwnState(r);
        size += kEffectWords + PutWords(nullptr, r, own);
        if (own) size += PathBytes(r);
    }
    return size;
}

uint32_t simsave_MostEffectsBytes(void) {
    return kEffectsHead + (uint32_t)DCBS_EFFECTS * (kEffectWords + MostWords() + 8) +
           (uint32_t)SIMSAVE_MAX_PATH_POINTS * 8;
}

uint32_t simsave_WriteEffects(uint8_t* out, uint32_t capacity) {
    if (!out || capacity < simsave_MeasureEffects()) return 0;
    DCB* effects = Effects();
    uint8_t* p = out + kEffectsHead;
    uint32_t count = 0;
    for (int i = 0; effects && i < DCBS_EFFECTS; i++) {
        DCB* r = &effects[i];
        if (!EffectKept(r)) continue;
        count++;
        bool own = dcbs_HasOwnState(r);
        int32_t building = 0, piece = 0;
        ScaffoldOf(r, &building, &piece);
        byteorder_PutU32(p, (uint32_t)i);
        byteorder_PutU32(p + 4, (uint32_t)r->def->id);
        byteorder_PutU32(p + 8, (uint32_t)r->id);
        byteorder_PutU32(p + 12, (uint32_t)building);
        byteorder_PutU32(p + 16, (uint32_t)piece);
        byteorder_PutU32(p + 20, own ? 1u : 0u);
        p += kEffectWords;
        p += PutWords(p, r, own);
        if (own) p = PutPath(p, r);
    }
    byteorder_PutU32(out, SIMSAVE_EFFECTS_VERSION);
    byteorder_PutU32(out + 4, (uint32_t)dcbs_GetEffectCursor());
    byteorder_PutU32(out + 8, count);
    return (uint32_t)(p - out);
}

int simsave_ApplyEffects(const uint8_t* data, uint32_t size) {
    DCB* effects = Effects();
    if (!effects) return RefuseEffects("no objects");
    if (!data || size < kEffectsHead) return RefuseEffects("too short");
    uint32_t effectsVersion = byteorder_GetU32(data);
    if (effectsVersion < 1 || effectsVersion > SIMSAVE_EFFECTS_VERSION) return RefuseEffects("unknown version");
    const uint32_t version = WordsVersionOf(effectsVersion);
    uint32_t cursor = byteorder_GetU32(data + 4), count = byteorder_GetU32(data + 8);
    if (cursor >= (uint32_t)DCBS_EFFECTS || count > (uint32_t)DCBS_EFFECTS) return RefuseEffects("out of range");
    // Check everything first, so that a bad chunk changes nothing: slots
    // rising (each once), effect definitions, ids in range, lengths.
    uint64_t at = kEffectsHead;
    int64_t lastSlot = -1;
    for (uint32_t i = 0; i < count; i++) {
        if (at + kEffectWords > size) return RefuseEffects("truncated");
        uint32_t slot = byteorder_GetU32(data + at), defID = byteorder_GetU32(data + at + 4);
        uint32_t id = byteorder_GetU32(data + at + 8), own = byteorder_GetU32(data + at + 20);
        uint32_t building = byteorder_GetU32(data + at + 12), piece = byteorder_GetU32(data + at + 16);
        const DCB* b = building ? dcbs_GetDCBByID((int)building) : nullptr;
        if (building && (building > (uint32_t)DCBS_LAST_ALLOCATED_ID || !b || b->kind != OBJDEF_TYPE_BUILDING ||
                         !dcbs_HasOwnExtra(b) || piece >= (uint32_t)kPieces))
            return RefuseEffects("scaffolding of no building");
        if (slot >= (uint32_t)DCBS_EFFECTS || (int64_t)slot <= lastSlot) return RefuseEffects("slots out of order");
        lastSlot = slot;
        const ObjDef* def = defID <= (uint32_t)INT32_MAX ? objdef_GetObjDefByID((int)defID) : nullptr;
        if (!def || def->type != OBJDEF_TYPE_EFFECT) return RefuseEffects("a definition that is no effect");
        if (id > (uint32_t)DCBS_LAST_ALLOCATED_ID || own > 1) return RefuseEffects("an id or kind out of range");
        // A protected effect the mission start placed holds its slot.
        const DCB* there = &effects[slot];
        if (there->kind != 0 && !EffectKept(there)) return RefuseEffects("a slot the mission holds");
        at += kEffectWords;
        if (const char* why = SkipObject(data, size, &at, version, nullptr, own != 0, OBJDEF_TYPE_EFFECT))
            return RefuseEffects(why);
    }
    if (at != size) return RefuseEffects("bytes after the last effect");

    // The effects the load made on its own give way to the saved ones, and
    // so do the links of the scaffolding it put up.
    for (DCB& r : dcbs_GetData()->slots)
        if (r.kind == OBJDEF_TYPE_BUILDING && dcbs_HasOwnExtra(&r))
            for (DCB*& piece : r.extra->scaffolding) piece = nullptr;
    for (int i = 0; i < DCBS_EFFECTS; i++)
        if (EffectKept(&effects[i])) dcbs_RemoveDCB(&effects[i]);
    DCB* made[DCBS_EFFECTS] = {};
    at = kEffectsHead;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* w = data + at;
        uint32_t slot = byteorder_GetU32(w), defID = byteorder_GetU32(w + 4), id = byteorder_GetU32(w + 8);
        uint32_t building = byteorder_GetU32(w + 12), piece = byteorder_GetU32(w + 16), own = byteorder_GetU32(w + 20);
        at += kEffectWords;
        dcbs_SetEffectCursor((int)slot);
        DCBPlacement p;
        memset(&p, 0, sizeof p);
        p.effect = 1;
        p.id = (int32_t)id;
        // Made where it stood, so that what it marks on the ground is marked
        // there (its words begin: flags, x, y, z, height offset, facing).
        const uint8_t* words = data + at;
        p.x = (float)(int32_t)byteorder_GetU32(words + 4) / 65536.0f;
        p.y = (float)(int32_t)byteorder_GetU32(words + 8) / 65536.0f;
        p.facing = byteorder_GetU32(words + 20);
        // A slot taken meanwhile by what an earlier effect made at its start
        // is taken over.
        DCB* r = dcbs_CreateNewDCB(objdef_GetObjDefByID((int)defID), &p, 1.0f);
        bool placed = r && r == &effects[slot] && dcbs_HasOwnState(r) == (int)own;
        if (r && !placed) dcbs_RemoveDCB(r);
        if (placed) {
            GetWords(data, size, &at, version, r, own != 0);
            if (building) dcbs_GetDCBByID((int)building)->extra->scaffolding[piece] = r;
            if (own) GetPath(data, &at, r);
            made[slot] = r;
        } else {
            SkipObject(data, size, &at, version, nullptr, own != 0, OBJDEF_TYPE_EFFECT);
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "simsave", "A saved effect (definition %u) could not be placed again",
                           defID);
        }
    }
    // What the saved effects made as they started is not the saved game's.
    for (int i = 0; i < DCBS_EFFECTS; i++)
        if (EffectKept(&effects[i]) && made[i] != &effects[i]) dcbs_RemoveDCB(&effects[i]);
    dcbs_SetEffectCursor((int)cursor);
    return 1;
}

uint32_t simsave_WriteVersion2ForTest(uint8_t* out, uint32_t capacity) {
    DCBSData* d = dcbs_GetData();
    uint64_t need = kHeadSize + NeighbourSize();
    for (DCB& r : d->slots)
        if (simsave_IsKept(&r))
            need += 12 + OldHeadSize() + (dcbs_HasOwnState(&r) ? OldExtraSize() + PathBytes(&r) : 0);
    if (!out || capacity < need) return 0;
    Write w{out + kHeadSize};
    uint32_t count = 0;
    for (DCB& r : d->slots) {
        if (!simsave_IsKept(&r)) continue;
        int own = dcbs_HasOwnState(&r);
        w.Put((uint32_t)r.id);
        w.Put((uint32_t)dcbs_GetSlotIndex(&r));
        w.Put((uint32_t)own);
        count++;
        OldHeadFields(w, &r);
        if (!own) continue;
        OldExtraFields(w, &r);
        w.p = PutPath(w.p, &r);
    }
    WriteNeighbours(w);
    byteorder_PutU32(out, 2);
    byteorder_PutU32(out + 4, rand_GetState(1));
    byteorder_PutU32(out + 8, d->nextID);
    byteorder_PutU32(out + 12, count);
    byteorder_PutU32(out + 16, (uint32_t)aifunc_PeekNextCommandID());
    return (uint32_t)(w.p - out);
}
