// The simulation state a saved game keeps: written from the live objects and
// put back into them, and a damaged block refused without changing anything.
#include <cstring>
#include <functional>
#include <vector>

#include "game/sim/biastar.h"
#include "game/sim/dcbs.h"
#include "game/sim/proximitylist.h"
#include "game/sim/simsave.h"
#include "ground_fixture.h"
#include "shared/core/byteorder.h"
#include "shared/core/rand.h"
#include "support/report_capture.h"

using namespace objtest;

namespace {

// Saves a small known world and checks what reading it back does to the live objects. SetUp places
// two units of different teams, gives the first a path, an attacker and marked values, seeds
// random stream 1 and writes everything into a block. The tests then overwrite the live values,
// apply the block or a damaged copy, and see which values stand. Since the block is written once
// at the end of SetUp, later changes to the units are not in it.
class SimSaveTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        unit = Make(kTroop, 5.5f, 6.5f, 1);
        other = Make(kTroop, 9.5f, 6.5f, 2);
        ASSERT_TRUE(unit && other);
        BiastarPath* p = biastar_AllocPath(3, dcbs_GetSlotIndex(unit));
        ASSERT_NE(p, nullptr);
        // The points are (5,6), (6,6) and (7,6). The damage test finds the path in the block by
        // its count 3 followed by this first point, so changing these numbers means changing that
        // search too.
        for (int i = 0; i < 3; i++) p->points[i] = {5 + i, 6};
        p->cost = 2.5f;
        unit->extra->path = p;
        unit->extra->pathIndex = 1;
        unit->extra->frameCounter = 77;
        unit->extra->stepHeading = 0x12345678;
        // A reference to another object, which has to come back as the same live pointer after an
        // apply.
        unit->extra->lastAttacker = other;
        rand_Seed(1, 4242);
        // The measured size must match what the write returns exactly, as the buffer is sized from
        // it and the tests pass its full length on.
        block.resize(simsave_Measure());
        ASSERT_EQ(simsave_Write(block.data(), (uint32_t)block.size()), block.size());
    }
    // Changes what the block holds, so that an apply shows.
    void Disturb() {
        // Each value differs from the one SetUp saved, for example 77 becomes 1. A successful
        // apply must therefore bring the old value back, and a refused one must leave these. The
        // path itself stays attached; just its index is reset.
        unit->extra->frameCounter = 1;
        unit->extra->stepHeading = 0;
        unit->extra->lastAttacker = nullptr;
        unit->extra->pathIndex = 0;
        rand_Seed(1, 1);
    }
    DCB* unit = nullptr;
    DCB* other = nullptr;
    std::vector<uint8_t> block;
};

}  // namespace

TEST_F(SimSaveTest, TheBlockPutsTheStateBack) {
    Disturb();
    ASSERT_EQ(simsave_Apply(block.data(), (uint32_t)block.size()), 1);
    EXPECT_EQ(unit->extra->frameCounter, 77);
    EXPECT_EQ(unit->extra->stepHeading, 0x12345678u);
    EXPECT_EQ(unit->extra->lastAttacker, other);
    EXPECT_EQ(unit->extra->pathIndex, 1);
    // No number is drawn from stream 1 between seeding and writing, so the saved state is still
    // the seed.
    EXPECT_EQ(rand_GetState(1), 4242u);
    const BiastarPath* p = (const BiastarPath*)unit->extra->path;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->count, 3);
    EXPECT_EQ(p->points[2].x, 7);
    EXPECT_FLOAT_EQ(p->cost, 2.5f);
}

// Games saved before the neighbour lists were kept end with the objects; a
// block of the fixed list of words (versions 1 and 2) still applies.
TEST_F(SimSaveTest, AnEarlierBlockWithoutTheListsStillApplies) {
    // The older writer has no measuring call here, so the buffer is made generously large and then
    // cut to the length the writer returns.
    std::vector<uint8_t> second(block.size() * 4 + 65536);
    second.resize(simsave_WriteVersion2ForTest(second.data(), (uint32_t)second.size()));
    // The version 1 block below is made by dropping 16 bytes from the end, which needs a block
    // longer than that.
    ASSERT_GT(second.size(), 16u);
    Disturb();
    ASSERT_EQ(simsave_Apply(second.data(), (uint32_t)second.size()), 1);
    EXPECT_EQ(unit->extra->frameCounter, 77);
    EXPECT_EQ(unit->extra->lastAttacker, other);
    // Without the 16 bytes of its neighbour part, and with 1 in its first word, the version 2
    // block becomes a version 1 block, which ends right after the objects.
    std::vector<uint8_t> earlier(second.begin(), second.end() - 16);
    byteorder_PutU32(earlier.data(), 1);
    Disturb();
    ASSERT_EQ(simsave_Apply(earlier.data(), (uint32_t)earlier.size()), 1);
    EXPECT_EQ(unit->extra->frameCounter, 77);
    EXPECT_EQ(rand_GetState(1), 4242u);
    // The four zero bytes added here follow the last object. Version 1 has nothing to read there,
    // so the length no longer fits and the block is refused.
    earlier.resize(earlier.size() + 4);
    EXPECT_EQ(simsave_Apply(earlier.data(), (uint32_t)earlier.size()), 0);
}

TEST_F(SimSaveTest, ADamagedBlockIsRefusedAndChangesNothing) {
    // The first object's record starts after the 20-byte head.
    const struct {
        const char* name;
        // Edits the copy in place and may also change its length. The offsets used below are those
        // of the head: the version at 0, the next id at 8 and the object count at 12; the first
        // object's id follows at 20.
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"too short for its head", [](std::vector<uint8_t>& b) { b.resize(12); }},
        {"another version", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data(), 99); }},
        {"more objects than slots", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 12, 0xFFFFFFFFu); }},
        {"one object more than it holds",
         [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 12, byteorder_GetU32(b.data() + 12) + 1); }},
        {"cut in the middle", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"bytes after the last object", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"an id no object has", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 20, 60000); }},
        {"a next id out of range", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 8, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an intact copy, so that its single damage is the reason for the
        // refusal.
        std::vector<uint8_t> bad = block;
        c.damage(bad);
        Disturb();
        testsupport::ReportCapture capture;
        EXPECT_EQ(simsave_Apply(bad.data(), (uint32_t)bad.size()), 0);
        EXPECT_TRUE(capture.Saw("The saved simulation state is malformed", ERROR_LEVEL_WARNING));
        // The disturbed values must survive. A reader that wrote fields while still checking would
        // leave 77 here in cases such as the extra byte, where the objects themselves are intact.
        EXPECT_EQ(unit->extra->frameCounter, 1);
        EXPECT_EQ(unit->extra->lastAttacker, nullptr);
        EXPECT_EQ(rand_GetState(1), 1u);
    }
    // A path longer than its bytes.
    std::vector<uint8_t> bad = block;
    // The path's offset depends on what is written before it, so it is searched for word by word:
    // the count 3, then 5 and 6 eight bytes further on. Three points of eight bytes make the 24
    // bytes that must still fit in the block.
    bool found = false;
    for (size_t at = 20; at + 4 <= bad.size() && !found; at += 4)
        if (byteorder_GetU32(bad.data() + at) == 3 && at + 8 + 24 <= bad.size() &&
            byteorder_GetU32(bad.data() + at + 8) == 5 && byteorder_GetU32(bad.data() + at + 12) == 6) {
            // A count of 1000 would need 8000 bytes of points where the path has 24.
            byteorder_PutU32(bad.data() + at, 1000);
            found = true;
        }
    // An undamaged block would be applied, so a failed search has to stop the test here, before it
    // looks like a bad path being accepted.
    ASSERT_TRUE(found) << "the unit's path in the block";
    Disturb();
    EXPECT_EQ(simsave_Apply(bad.data(), (uint32_t)bad.size()), 0);
    EXPECT_EQ(unit->extra->frameCounter, 1);
}

// A load places its objects in the order of the saved slots, and slots freed
// by the dead before the save would otherwise close up: the block names each
// object's slot before the records are read.
TEST_F(SimSaveTest, ObjectsReadAfterTheBlockTakeTheirSavedSlots) {
    // Kind and id are read while the object still exists, since both are needed again after its
    // removal.
    int kind = (int)other->kind, otherID = other->id;
    int unitSlot = dcbs_GetSlotIndex(unit), otherSlot = dcbs_GetSlotIndex(other);
    // The order matters: with both slots free, an object placed without a hint takes the lower
    // one, as the last check shows. Getting the higher slot thus proves that the hint was
    // followed.
    ASSERT_LT(unitSlot, otherSlot);
    dcbs_RemoveDCB(unit);
    dcbs_RemoveDCB(other);
    ASSERT_EQ(simsave_HintSlots(block.data(), (uint32_t)block.size()), 1);
    DCB* again = dcbs_GetBlankDCB(kind, otherID);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(dcbs_GetSlotIndex(again), otherSlot);
    // With the hints gone, a new object goes to the freed lower slot.
    dcbs_ClearSlotHints();
    DCB* fresh = dcbs_GetBlankDCB(kind, otherID + 100);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(dcbs_GetSlotIndex(fresh), unitSlot);
    // These records were taken blank and never set up as full objects. Kind 0 marks their slots as
    // empty again.
    again->kind = 0;
    fresh->kind = 0;
}

// The neighbour lists are renewed a slice a frame: a load puts back the
// cycle's position and every list as it stood, stale entries included.
TEST_F(SimSaveTest, TheNeighbourListsComeBackMidCycle) {
    // Flattens the neighbour state into numbers that can be compared. Lists and objects are
    // written as indexes from the start of their arrays, not as pointers, because the set is freed
    // and created again between the two fingerprints. An object without a list gets -1.
    auto fingerprint = [] {
        const ProximityListSet* set = plistserver_Get();
        std::vector<int64_t> v = {set->slice, set->current[0] - set->lists};
        for (int i = 0; i < 2 * set->perSlice; i++) {
            v.push_back(set->lists[i].count);
            for (int k = 0; k < set->lists[i].count; k++)
                v.insert(v.end(), {set->lists[i].entries[k].neighbour - set->first, set->lists[i].entries[k].kinds});
        }
        for (const DCB* r = set->first; r < set->end; r++)
            if (r->kind != 0 && dcbs_HasOwnExtra(r)) {
                const ProximityList* l = (const ProximityList*)r->extra->proximityList;
                v.insert(v.end(),
                         {r - set->first, l ? l - set->lists : -1, r->extra->proximityFirst, r->extra->proximityCount});
            }
        return v;
    };
    ASSERT_TRUE(plistserver_Init());
    // Updates past one full round of slices, so that the save does not fall on the fresh state
    // that Init leaves.
    for (int i = 0; i < PLIST_SERVER_SLICES + 37; i++) plistserver_Update();
    // Guards the comparison below: with empty lists, it would hold without anything having been
    // restored.
    ASSERT_GT(unit->extra->proximityCount, 0);
    std::vector<int64_t> saved = fingerprint();
    // The block from SetUp was written before the lists existed, so a new one is needed.
    std::vector<uint8_t> withLists(simsave_Measure());
    ASSERT_EQ(simsave_Write(withLists.data(), (uint32_t)withLists.size()), withLists.size());

    // A loaded game starts its set afresh.
    plistserver_Free();
    ASSERT_TRUE(plistserver_Init());
    // These pointers still lead into the set that was just freed. Clearing them also means that
    // the apply has to supply them again.
    for (DCB* r : {unit, other}) {
        r->extra->proximityList = nullptr;
        r->extra->proximityCount = 0;
    }
    ASSERT_EQ(simsave_Apply(withLists.data(), (uint32_t)withLists.size()), 1);
    EXPECT_EQ(fingerprint(), saved);
    // Beyond equal numbers, an actual lookup through the restored list must find the other unit.
    EXPECT_EQ(proximitylist_GetNeighbour(unit, unit->extra->proximityFirst, PLIST_SIGHT), other);

    // A neighbour part that does not fit this game changes nothing.
    const struct {
        const char* name;
        // The neighbour part closes the block, so these offsets count back from the end and do not
        // depend on the size of the objects before it.
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"an owner outside the set",
         [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + b.size() - 16, 1u << 30); }},
        {"a list past its header's room",
         [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + b.size() - 4, 0x7FFFFFFF); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = withLists;
        c.damage(bad);
        Disturb();
        testsupport::ReportCapture capture;
        EXPECT_EQ(simsave_Apply(bad.data(), (uint32_t)bad.size()), 0);
        EXPECT_TRUE(capture.Saw("The saved simulation state is malformed", ERROR_LEVEL_WARNING));
        // The damage lies behind the objects' records, which are intact. That the counter is still
        // 1 shows that the end of the block is checked before any object is changed.
        EXPECT_EQ(unit->extra->frameCounter, 1);
    }
}

// Effects have no id of their own and are kept in a block of their own: a
// load puts them back in their slots with their state and the building
// whose scaffolding they are, gives the effects it made itself way, and
// refuses a damaged block without changing anything.
TEST_F(SimSaveTest, EffectsComeBackInTheirSlots) {
    DCB* building = Make(kBuilding, 20.5f, 20.5f, 1);
    Make(kEffect, 3.5f, 3.5f, 1);  // a slot freed before the save
    DCB* kept = Make(kEffect, 7.5f, 8.5f, 1);
    DCB* piece = Make(kEffect, 20.5f, 20.5f, 1);
    ASSERT_TRUE(building && kept && piece);
    // Frees the first effect slot, so the saved effects sit behind a gap. A load that packed them
    // from the start would put them in the wrong slots.
    dcbs_RemoveDCB(dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT));
    kept->extra->age = 123;
    kept->extra->lifetime = 0;  // never expires
    building->extra->scaffolding[1] = piece;
    int keptSlot = dcbs_GetSlotIndex(kept), pieceSlot = dcbs_GetSlotIndex(piece);
    // Taken before the save, since clear sets the cursor to 0 and the block has to bring this
    // value back.
    int cursor = dcbs_GetEffectCursor();
    std::vector<uint8_t> effects(simsave_MeasureEffects());
    ASSERT_EQ(simsave_WriteEffects(effects.data(), (uint32_t)effects.size()), effects.size());
    DCB* slots = dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT);
    // Brings about what a load finds: no saved effects, no scaffolding link, the cursor at 0 and
    // one effect of the load's own. The cursor is reset before that effect is made, and the checks
    // below expect it in slot 0.
    auto clear = [&] {
        for (int i = 0; i < DCBS_EFFECTS; i++)
            if (slots[i].kind != 0) dcbs_RemoveDCB(&slots[i]);
        building->extra->scaffolding[1] = nullptr;
        dcbs_SetEffectCursor(0);
        Make(kEffect, 1.5f, 1.5f, 2);  // what a load makes on its own
    };

    const struct {
        const char* name;
        // The head takes 12 bytes: version at 0, cursor at 4, count at 8. The first record follows
        // with its slot at 12, definition at 16, id at 20 and the scaffolded building's id at 24.
        // Slots run from 0 to DCBS_EFFECTS - 1, so DCBS_EFFECTS itself is the first value out of
        // range.
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"too short for its head", [](std::vector<uint8_t>& b) { b.resize(8); }},
        {"another version", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data(), 9); }},
        {"a cursor past the slots", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 4, DCBS_EFFECTS); }},
        {"one effect more than it holds",
         [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 8, byteorder_GetU32(b.data() + 8) + 1); }},
        {"a slot past the partition", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 12, DCBS_EFFECTS); }},
        {"a definition that is no effect", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 16, kTroop); }},
        {"an id out of range", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 20, 70000); }},
        {"scaffolding of no building", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 24, 60000); }},
        {"cut in the middle", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"bytes after the last effect", [](std::vector<uint8_t>& b) { b.push_back(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = effects;
        c.damage(bad);
        clear();
        testsupport::ReportCapture capture;
        EXPECT_EQ(simsave_ApplyEffects(bad.data(), (uint32_t)bad.size()), 0);
        EXPECT_TRUE(capture.Saw("The saved effects are malformed", ERROR_LEVEL_WARNING));
        EXPECT_EQ(slots[0].kind, (uint32_t)OBJDEF_TYPE_EFFECT) << "the load's own effect stays";
        // No saved effect may have been placed, even where the damage comes after intact records.
        EXPECT_EQ(slots[keptSlot].kind, 0u);
    }

    clear();
    ASSERT_EQ(simsave_ApplyEffects(effects.data(), (uint32_t)effects.size()), 1);
    EXPECT_EQ(slots[0].kind, 0u) << "the load's own effect gives way";
    ASSERT_EQ(slots[keptSlot].kind, (uint32_t)OBJDEF_TYPE_EFFECT);
    EXPECT_EQ(slots[keptSlot].def->id, kEffect);
    EXPECT_EQ(slots[keptSlot].x, kept->x);
    EXPECT_EQ(slots[keptSlot].extra->age, 123);
    EXPECT_EQ(slots[keptSlot].extra->lifetime, 0);
    // The link is restored from the building's id in the record, as clear had set the pointer to
    // null.
    EXPECT_EQ(building->extra->scaffolding[1], &slots[pieceSlot]);
    EXPECT_EQ(dcbs_GetEffectCursor(), cursor);
}
