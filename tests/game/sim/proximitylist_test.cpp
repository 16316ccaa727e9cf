// Proximity lists: each slice's lists equal a brute-force distance search
// over random placements, the slot pattern of a slice, the double buffer,
// and the lookup filters (distance re-check, dying neighbours).
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/proximitylist.h"
#include "shared/core/rand.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {
struct Expected {
    DCB* neighbour;
    int32_t kinds;
    bool operator==(const Expected&) const = default;
};
}  // namespace

class ProximityListTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        plistserver_Free();
        ASSERT_TRUE(plistserver_Init());
        set = plistserver_Get();
    }
    void TearDown() override {
        plistserver_Free();
        ObjectsTest::TearDown();
    }
    // What the lists must hold for owner e: every live slot in slot order.
    static std::vector<Expected> BruteForce(DCB* e) {
        std::vector<Expected> out;
        DCB* slots = dcbs_GetData()->slots;
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
            DCB* q = &slots[i];
            if (q == e || q->kind == 0) continue;
            int64_t g = dcb_DistanceToDCB(e, q);
            int64_t s = e->extra->sightRange, a = e->def->aggroradius;
            int32_t bits = (s * s >= g ? PLIST_SIGHT : 0) | (a * a >= g ? PLIST_AGGRO : 0);
            if (bits) out.push_back({q, bits});
        }
        return out;
    }
    static std::vector<Expected> Listed(const DCB* e) {
        std::vector<Expected> out;
        const auto* list = (const ProximityList*)e->extra->proximityList;
        for (int k = 0; list && k < e->extra->proximityCount; k++) {
            const ProximityEntry& x = list->entries[e->extra->proximityFirst + k];
            out.push_back({x.neighbour, x.kinds});
        }
        return out;
    }
    ProximityListSet* set = nullptr;
};

TEST_F(ProximityListTest, EverySliceMatchesABruteForceSearch) {
    rand_Seed(1, 77);
    std::vector<DCB*> units;
    for (int i = 0; i < 300; i++) {
        float x = 2.0f + (float)(rand_Rand(1) % 6000) / 100.0f, y = 2.0f + (float)(rand_Rand(1) % 6000) / 100.0f;
        DCB* u = Make(i % 3 ? kTroop : kBigTroop, x, y, 1 + i % 4);
        ASSERT_NE(u, nullptr);
        units.push_back(u);
    }
    EXPECT_EQ(set->perSlice, 8);
    EXPECT_EQ(set->stride, 96);
    int withNeighbours = 0;
    for (int slice = 0; slice < PLIST_SERVER_SLICES; slice++) {
        proximitylist_UpdateSlice(set, PLIST_SIGHT | PLIST_AGGRO);
        for (DCB* u : units) {
            int slot = dcbs_GetSlotIndex(u);
            if (slot % 96 != slice || slice >= 96) continue;
            std::vector<Expected> want = BruteForce(u);
            EXPECT_EQ(Listed(u), want) << "slot " << slot << " in slice " << slice;
            withNeighbours += !want.empty();
        }
    }
    EXPECT_GT(withNeighbours, 100);  // the placements are dense enough to mean something
    EXPECT_EQ(set->slice, 0);
}

TEST_F(ProximityListTest, SlotsOfASliceAndTheEmptyLastSlices) {
    // Fill slots 0..95 so that slot 95 exists, then check who slice 95 rebuilds.
    std::vector<DCB*> units;
    for (int i = 0; i < DCBS_OBJECTS; i++)
        units.push_back(Make(kTroop, 5.5f + (float)(i % 40), 5.5f + (float)(i / 40)));
    for (int slice = 0; slice < 95; slice++) proximitylist_UpdateSlice(set, PLIST_SIGHT | PLIST_AGGRO);
    EXPECT_EQ(units[95]->extra->proximityList, nullptr);
    proximitylist_UpdateSlice(set, PLIST_SIGHT | PLIST_AGGRO);
    ASSERT_EQ(set->sliceCount, 5);  // slots 95, 191, 287, 383, 479; the building slots are empty
    EXPECT_EQ(set->sliceObjects[0], units[95]);
    EXPECT_EQ(set->sliceObjects[1], units[191]);
    EXPECT_NE(units[95]->extra->proximityList, nullptr);
    for (int slice = 96; slice < 100; slice++) {
        proximitylist_UpdateSlice(set, PLIST_SIGHT | PLIST_AGGRO);
        EXPECT_EQ(set->sliceCount, 0) << slice;
    }
    // The new cycle fills the other half; last cycle's lists stay readable.
    const void* before = units[95]->extra->proximityList;
    proximitylist_UpdateSlice(set, PLIST_SIGHT | PLIST_AGGRO);
    EXPECT_EQ(units[95]->extra->proximityList, before);
    EXPECT_NE(units[0]->extra->proximityList, nullptr);
    EXPECT_NE(units[0]->extra->proximityList, before);
}

TEST_F(ProximityListTest, LookupsFilterByDistanceAndDeath) {
    DCB* owner = Make(kTroop, 20.5f, 20.5f);
    DCB* near = Make(kTroop, 21.5f, 20.5f, 2);
    DCB* kest = Make(kKest, 20.5f, 21.5f, 2);
    ASSERT_TRUE(owner && near && kest);
    proximitylist_UpdateSlice(set, PLIST_SIGHT | PLIST_AGGRO);  // slice 0 holds slot 0
    int first = owner->extra->proximityFirst;
    ASSERT_EQ(owner->extra->proximityCount, 2);
    EXPECT_EQ(proximitylist_GetNeighbour(owner, first, PLIST_SIGHT), near);

    // Out of sight after the list was made: a kinds-2 lookup drops it, kinds 6 does not.
    near->x = (20 + owner->extra->sightRange + 5) << 16;
    EXPECT_EQ(proximitylist_GetNeighbour(owner, first, PLIST_SIGHT), nullptr);
    EXPECT_EQ(proximitylist_GetNeighbour(owner, first, PLIST_SIGHT | PLIST_AGGRO), near);

    // A dying Kest stays readable, a dying troop does not.
    near->x = 21 << 16;
    near->flags |= DCBF_DYING;
    kest->flags |= DCBF_DYING;
    EXPECT_EQ(proximitylist_GetNeighbour(owner, first, PLIST_SIGHT | PLIST_AGGRO), nullptr);
    EXPECT_EQ(proximitylist_GetNeighbour(owner, first + 1, PLIST_SIGHT | PLIST_AGGRO), kest);
    near->flags &= ~DCBF_DYING;
    kest->flags &= ~DCBF_DYING;

    // An aggro radius of 0 takes the entry without the distance check.
    ASSERT_TRUE(owner->extra->proximityList != nullptr);
    ASSERT_GT(owner->def->aggroradius, 0);
    ObjDef* def = const_cast<ObjDef*>(owner->def);
    int32_t kept = def->aggroradius;
    near->x = (20 + kept + 5) << 16;
    EXPECT_EQ(proximitylist_GetNeighbour(owner, first, PLIST_AGGRO), nullptr);
    def->aggroradius = 0;
    EXPECT_EQ(proximitylist_GetNeighbour(owner, first, PLIST_AGGRO), near);
    def->aggroradius = kept;
}
