// The scribble test of the modules' visits: for every field a module's visit
// names, changing it changes the full-state hash and the dump, and a save
// followed by a load puts it back bit for bit; every byte of the module's
// record is visited or named (derived, local, the key, an empty entry's
// room), so that state kept in neither the save nor the hash is found.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/play/mission.h"
#include "game/play/scriptbin.h"
#include "game/sim/biastar.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsvisit.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/simsave.h"
#include "game/sim/statehash.h"
#include "game/sim/statevisit.h"
#include "game/sim/teammgr.h"
#include "shared/data/equipment.h"
#include "shared/data/spells.h"

using namespace objtest;

namespace {

// One field (or one element of a table) as a visit named it.
struct Field {
    std::string name;
    int element;
    uint8_t* p;
    int bytes;
    uint32_t flags;
    char kind;  // w word, t text, b bits, r float, o object, d definition, l list count
    const StateDefKind* def;
    uint32_t localMask;
};

// What each byte of a record is: 0 unnamed, else the class letter.
struct Collector {
    std::vector<Field> fields;
    const uint8_t* base[2] = {};
    size_t size[2] = {};
    std::vector<char> classes[2];
    // The alignment of the field that starts at a byte (0: none starts there).
    std::vector<int> aligns[2];
    std::vector<std::pair<const void*, size_t>> hints;
    void Mark(const void* p, size_t n, char c, int align = 0) {
        for (int k = 0; k < 2; k++) {
            const uint8_t* b = (const uint8_t*)p;
            if (b < base[k] || b + n > base[k] + size[k]) continue;
            if (n > 0) {
                size_t at = (size_t)(b - base[k]);
                // A range named as a whole is aligned as its offset allows.
                int a = align ? align : (int)(at & (0 - at) & 7 ? at & (0 - at) & 7 : 8);
                if (a > aligns[k][at]) aligns[k][at] = a;
            }
            for (size_t i = 0; i < n; i++) {
                char& at = classes[k][(size_t)(b - base[k]) + i];
                // A byte named twice is a fault of the visit.
                at = at ? '!' : c;
            }
        }
    }
};

Collector* Of(StateVisit* v) { return (Collector*)v->user; }

void CRecord(StateVisit*, const char*, int64_t) {}
void CWord(StateVisit* v, const char* name, void* p, int bytes, uint32_t flags, int count) {
    Collector* c = Of(v);
    if (flags & STATEF_TEXT) {
        c->fields.push_back({name, -1, (uint8_t*)p, count, flags, 't', nullptr, 0});
        c->Mark(p, (size_t)count, 'T', 1);
        return;
    }
    for (int i = 0; i < count; i++)
        c->fields.push_back({name, count > 1 ? i : v->element, (uint8_t*)p + i * bytes, bytes, flags, 'w', nullptr, 0});
    c->Mark(p, (size_t)bytes * count, flags & STATEF_RECORD ? 'R' : 'V', bytes);
}
void CBits(StateVisit* v, const char* name, uint32_t* p, uint32_t localMask) {
    Of(v)->fields.push_back({name, -1, (uint8_t*)p, 4, 0, 'b', nullptr, localMask});
    Of(v)->Mark(p, 4, 'P', 4);
}
void CReal(StateVisit* v, const char* name, float* p, uint32_t flags, int count) {
    for (int i = 0; i < count; i++)
        Of(v)->fields.push_back({name, count > 1 ? i : v->element, (uint8_t*)(p + i), 4, flags, 'r', nullptr, 0});
    Of(v)->Mark(p, 4 * (size_t)count, flags & STATEF_RECORD ? 'R' : 'V', 4);
}
void CObject(StateVisit* v, const char* name, DCB** p, uint32_t flags, int count) {
    for (int i = 0; i < count; i++)
        Of(v)->fields.push_back({name, count > 1 ? i : v->element, (uint8_t*)(p + i), 8, flags, 'o', nullptr, 0});
    Of(v)->Mark(p, sizeof *p * (size_t)count, 'P', 8);
}
void CDef(StateVisit* v, const char* name, const void** p, const StateDefKind* kind, uint32_t flags, int count) {
    for (int i = 0; i < count; i++)
        Of(v)->fields.push_back({name, count > 1 ? i : v->element, (uint8_t*)(p + i), 8, flags, 'd', kind, 0});
    Of(v)->Mark(p, sizeof *p * (size_t)count, 'P', 8);
}
int CList(StateVisit* v, const char* name, int32_t* count, int room, void* elements, int elementBytes) {
    Of(v)->fields.push_back({name, -1, (uint8_t*)count, 4, 0, 'l', nullptr, 0});
    Of(v)->Mark(count, 4, 'P', 4);
    int n = *count < 0 ? 0 : *count > room ? room : *count;
    // The room past the count is no state.
    Of(v)->Mark((uint8_t*)elements + (size_t)n * elementBytes, (size_t)(room - n) * elementBytes, 'U', 4);
    return n;
}
void COther(StateVisit* v, const char*, const void* p, int bytes, StateOther kind) {
    Of(v)->Mark(p, (size_t)bytes, "?DLKU"[kind]);
}
const StateVisitOps kCollect = {CRecord, CWord, CBits, CReal, CObject, CDef, CList, COther};

std::string Dump(void) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    statehash_Dump(f);
    fclose(f);
    std::string s(text, size);
    free(text);
    return s;
}

// A definition of the kind other than the one held (null when none is found).
const void* OtherDef(const StateDefKind* kind, const void* held) {
    for (int id = 1; id < 5000; id++) {
        const void* d = kind->byID ? kind->byID(id) : (const void*)equipment_GetEquipmentByID(id);
        if (d && d != held && kind->idOf(d) != (held ? kind->idOf(held) : 0)) return d;
    }
    return nullptr;
}

// A module of the table: its record's bytes (up to two blocks), its visit,
// its save and load, and a copy of its record that puts it back.
struct Module {
    const char* name;
    std::function<void(Collector*)> records;
    std::function<void(StateVisit*)> visit;
    std::function<std::vector<uint8_t>()> save;
    std::function<bool(const std::vector<uint8_t>&)> load;
    std::function<std::function<void()>()> snapshot;
};

// The scripts go into the hash through the layers' import, as the game's
// start-up list puts them there.
void VisitAbove(StateVisit* v) { scriptbin_VisitState(v); }
const StateHashImports kImports = {VisitAbove};

class StateVisitTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        unit = Make(kTroop, 5.5f, 6.5f, 1);
        other = Make(kTroop, 9.5f, 6.5f, 2);
        ASSERT_TRUE(unit && other);
        BiastarPath* p = biastar_AllocPath(3, dcbs_GetSlotIndex(unit));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 3; i++) p->points[i] = {5 + i, 6};
        unit->extra->path = p;
        // Entries taken and lists with room on both sides of their counts.
        DCBExtra* e = unit->extra;
        e->queueCount = 2;
        e->buildQueueCount = 1;
        e->gatheredCount = 3;
        e->buffs[0].spell = (const Spell*)OtherDef(&statevisit_Spells, nullptr);
        e->pendingSpells[1] = e->buffs[0].spell;
        e->lastAttacker = other;
        statehash_SetImports(&kImports);
        ScriptData* d = scriptbin_GetDataForTest();
        d->teamAttackedBy[1] = 0x4;
        d->tallies[3].attackedBy = 0x2;
        d->roundRobin = 2;
    }
    void TearDown() override {
        statehash_SetImports(nullptr);
        *scriptbin_GetDataForTest() = ScriptData{};
        GroundTest::TearDown();
    }

    std::vector<Module> Modules() {
        return {
            {"object registry",
             [this](Collector* c) {
                 c->base[0] = (const uint8_t*)unit;
                 c->size[0] = sizeof *unit;
                 c->base[1] = (const uint8_t*)unit->extra;
                 c->size[1] = sizeof *unit->extra;
                 // Records inside the block begin where their own alignment
                 // says, which their first field's does not tell.
                 DCBExtra* e = unit->extra;
                 c->hints.push_back({&e->projectile, alignof(ProjectileState)});
                 for (MineAccessPoint& a : e->access) c->hints.push_back({&a, alignof(MineAccessPoint)});
                 for (BuffEntry& b : e->buffs) c->hints.push_back({&b, alignof(BuffEntry)});
             },
             [this](StateVisit* v) { dcbsvisit_Object(v, unit); },
             [] {
                 std::vector<uint8_t> b(simsave_Measure());
                 b.resize(simsave_Write(b.data(), (uint32_t)b.size()));
                 return b;
             },
             [](const std::vector<uint8_t>& b) { return simsave_Apply(b.data(), (uint32_t)b.size()) == 1; },
             [this] {
                 // Puts the record back as it was, keeping the path the load made.
                 DCB head = *unit;
                 DCBExtra extra = *unit->extra;
                 return std::function<void()>([this, head, extra] {
                     void* path = unit->extra->path;
                     DCBExtra* block = unit->extra;
                     *unit = head;
                     *block = extra;
                     block->path = path;
                 });
             }},
            {"teams",
             [](Collector* c) {
                 c->base[0] = (const uint8_t*)teammgr_GetTeam(1);
                 c->size[0] = sizeof(TeamRecord);
             },
             [](StateVisit* v) { teammgr_Visit(v, 1); },
             // The team and diplomatic chunks of the map's layout carry it all.
             [] { return std::vector<uint8_t>(); }, [](const std::vector<uint8_t>&) { return true; },
             [] {
                 TeamRecord copy = *teammgr_GetTeam(1);
                 std::vector<int> attitudes;
                 for (int o = 0; o < TEAM_COUNT; o++) attitudes.push_back(teammgr_GetRelation(1, o));
                 return std::function<void()>([copy, attitudes] {
                     *(TeamRecord*)teammgr_GetTeam(1) = copy;
                     for (int o = 0; o < TEAM_COUNT; o++) teammgr_SetRelation(1, o, attitudes[(size_t)o]);
                 });
             }},
            {"scripts",
             [](Collector* c) {
                 c->base[0] = (const uint8_t*)scriptbin_GetDataForTest();
                 c->size[0] = sizeof(ScriptData);
             },
             [](StateVisit* v) { scriptbin_VisitForTest(v); },
             [] {
                 std::vector<uint8_t> b(SCRIPT_STATE_SIZE);
                 scriptbin_EncodeState(b.data());
                 return b;
             },
             [](const std::vector<uint8_t>& b) {
                 // The mission's start puts the chunk's words back.
                 if (!scriptbin_DecodeState(SCRIPT_STATE_VERSION, b.data(), (uint32_t)b.size())) return false;
                 scriptbin_StartMission();
                 return true;
             },
             [] {
                 ScriptData copy = *scriptbin_GetDataForTest();
                 return std::function<void()>([copy] { *scriptbin_GetDataForTest() = copy; });
             }},
        };
    }

    DCB* unit = nullptr;
    DCB* other = nullptr;
};

// Changes a field to another value of its kind.
void Change(const Field& f, DCB* other) {
    switch (f.kind) {
    case 'w': f.p[0] ^= 1; break;
    case 't': f.p[0] = f.p[0] == 'x' ? 'y' : 'x'; break;
    case 'b': {
        uint32_t shared = ~f.localMask;
        *(uint32_t*)f.p ^= shared & (0u - shared);  // the lowest bit every machine keeps alike
        break;
    }
    case 'r': *(float*)f.p += 1.0f; break;
    case 'o': *(DCB**)f.p = *(DCB**)f.p == other ? nullptr : other; break;
    case 'd': *(const void**)f.p = OtherDef(f.def, *(const void**)f.p); break;
    case 'l': *(int32_t*)f.p += *(int32_t*)f.p > 0 ? -1 : 1; break;
    }
}

}  // namespace

TEST_F(StateVisitTest, EveryVisitedFieldIsHashedDumpedAndSavedBitForBit) {
    for (const Module& m : Modules()) {
        SCOPED_TRACE(m.name);
        Collector c;
        m.records(&c);
        for (int k = 0; k < 2; k++) {
            c.classes[k].assign(c.size[k], 0);
            c.aligns[k].assign(c.size[k], 0);
        }
        StateVisit v{};
        v.ops = &kCollect;
        v.user = &c;
        v.element = -1;
        m.visit(&v);
        ASSERT_FALSE(c.fields.empty());
        const std::function<void()> restore = m.snapshot();
        for (const Field& f : c.fields) {
            SCOPED_TRACE(f.name + (f.element >= 0 ? "[" + std::to_string(f.element) + "]" : ""));
            const uint64_t hash = statehash_Compute();
            const std::string dump = Dump();
            Change(f, other);
            std::vector<uint8_t> changed(f.p, f.p + f.bytes);
            EXPECT_NE(statehash_Compute(), hash) << "not hashed";
            EXPECT_NE(Dump(), dump) << "not dumped";
            // What the object record carries is saved and read there.
            if (!(f.flags & STATEF_RECORD)) {
                std::vector<uint8_t> block = m.save();
                restore();
                ASSERT_TRUE(m.load(block));
                EXPECT_EQ(memcmp(f.p, changed.data(), changed.size()), 0) << "not saved bit for bit";
            }
            restore();
        }
    }
}

TEST_F(StateVisitTest, EveryByteOfTheRecordIsVisitedOrNamed) {
    for (const Module& m : Modules()) {
        SCOPED_TRACE(m.name);
        Collector c;
        m.records(&c);
        for (int k = 0; k < 2; k++) {
            c.classes[k].assign(c.size[k], 0);
            c.aligns[k].assign(c.size[k], 0);
        }
        StateVisit v{};
        v.ops = &kCollect;
        v.user = &c;
        v.element = -1;
        m.visit(&v);
        const std::function<void()> restore = m.snapshot();
        for (int k = 0; k < 2 && c.base[k]; k++) {
            // The padding between fields, which no field owns: a run of
            // unnamed bytes that only the alignment of the field after it
            // (or of the record, at its end) explains. An unnamed field
            // leaves a run the alignment does not explain.
            std::vector<uint8_t> padding(c.size[k], 0);
            for (const auto& [at, align] : c.hints) {
                size_t offset = (size_t)((const uint8_t*)at - c.base[k]);
                if ((const uint8_t*)at >= c.base[k] && offset < c.size[k] && (int)align > c.aligns[k][offset])
                    c.aligns[k][offset] = (int)align;
            }
            for (size_t i = 0; i < c.size[k];) {
                if (c.classes[k][i]) {
                    i++;
                    continue;
                }
                size_t end = i;
                while (end < c.size[k] && !c.classes[k][end]) end++;
                size_t align = end < c.size[k] ? (size_t)c.aligns[k][end] : 8;
                if (align && (i + align - 1) / align * align == end) std::fill(&padding[i], &padding[end], 1);
                i = end;
            }
            uint8_t* bytes = (uint8_t*)c.base[k];
            for (size_t i = 0; i < c.size[k]; i++) {
                char cls = c.classes[k][i];
                SCOPED_TRACE("byte " + std::to_string(i) + " of block " + std::to_string(k) + " class " +
                             std::string(1, cls ? cls : '0'));
                EXPECT_NE(cls, '!') << "named twice";
                if (cls == 0) {
                    EXPECT_EQ(padding[i], 1) << "neither visited nor named derived or local";
                    continue;
                }
                // Pointers, counts and the flags word change as whole fields
                // (the test above); names and the rest are no state.
                if (cls != 'V' && cls != 'R') continue;
                const uint64_t hash = statehash_Compute();
                // Any byte of a visited field is hashed (the test above saves
                // and loads each field; a byte changed alone can make a value
                // the load refuses, a footprint past the map).
                bytes[i] ^= 0x21;
                EXPECT_NE(statehash_Compute(), hash) << "a visited byte that is not hashed";
                restore();
            }
        }
    }
}

// What the load rebuilds equals what the saved game had: the path from its
// points, the mine's occupants from their ids.
TEST_F(StateVisitTest, DerivedPartsAreRebuiltAsTheyWere) {
    unit->extra->access[2].occupantID = other->id;
    unit->extra->access[2].occupant = other;
    std::vector<uint8_t> block(simsave_Measure());
    block.resize(simsave_Write(block.data(), (uint32_t)block.size()));
    unit->extra->access[2].occupant = nullptr;
    ASSERT_EQ(simsave_Apply(block.data(), (uint32_t)block.size()), 1);
    EXPECT_EQ(unit->extra->access[2].occupant, other);
    const BiastarPath* p = (const BiastarPath*)unit->extra->path;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->count, 3);
    EXPECT_EQ(p->points[1].x, 6);
    EXPECT_EQ(unit->extra->alternateBuffs, &unit->extra->buffs[DCBS_BUFFS / 2]);
}

// What a team was attacked by gathers over the mission: a saved game keeps
// the marks of attackers whose victims are gone, which the mission's start
// of the loaded game cannot count again from the objects.
TEST_F(StateVisitTest, TheScriptsKeepWhatTheTeamsWereAttackedBy) {
    other->extra->attackedBy = 1u << 1;
    scriptbin_RecountTags();
    ASSERT_EQ(scriptbin_GetData()->teamAttackedBy[2] & 0x2u, 0x2u);
    dcbs_RemoveDCB(other);
    std::vector<uint8_t> chunk(SCRIPT_STATE_SIZE);
    scriptbin_EncodeState(chunk.data());
    ASSERT_TRUE(scriptbin_DecodeState(SCRIPT_STATE_VERSION, chunk.data(), (uint32_t)chunk.size()));
    scriptbin_StartMission();
    EXPECT_EQ(scriptbin_GetData()->teamAttackedBy[2] & 0x2u, 0x2u);
}
