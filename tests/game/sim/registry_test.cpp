// The object registry: partitions and their limits, the effect ring, ids,
// lookups and the id table's faults.
#include <cstring>
#include <vector>

#include "game/sim/dcbs.h"
#include "shared/world/objview.h"
#include "support/objects_fixture.h"

using namespace objtest;

TEST_F(ObjectsTest, PartitionsLieInBlockOrder) {
    DCBSData* d = dcbs_GetData();
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT), &d->slots[0]);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING), &d->slots[512]);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_WALL), &d->slots[768]);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_PROP), &d->slots[1280]);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_MARKER), &d->slots[1536]);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_PROJECTILE), &d->slots[2048]);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT), &d->slots[2304]);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_DECORATION), &d->slots[2560]);
    EXPECT_EQ(dcbs_GetPartitionSize(OBJDEF_TYPE_DECORATION), 16384);
    EXPECT_EQ(dcbs_GetPartitionSize(0), 0);

    DCB* u = Make(kTroop);
    DCB* deco = Make(kDecoration);
    ASSERT_TRUE(u && deco);
    EXPECT_EQ(u->extra, &d->extras[0]);
    EXPECT_EQ(deco->extra, &d->sharedExtra);
}

TEST_F(ObjectsTest, The513thUnitBlowsTheList) {
    for (int i = 0; i < DCBS_OBJECTS; i++) ASSERT_NE(Make(kTroop, 5.5f + i % 50, 5.5f + i / 50), nullptr) << i;
    EXPECT_FALSE(Saw("list blown"));
    int before = dcbs_GetNextFreeID();
    EXPECT_EQ(Make(kTroop), nullptr);
    EXPECT_TRUE(Saw("dcb type Object (1) list blown!", ERROR_LEVEL_WARNING)) << AllReports();
    EXPECT_TRUE(Saw("GetBlankDCBFailure for Clan Warrior"));
    // A failed creation takes no id: the next one handed out follows the probe above.
    EXPECT_EQ(dcbs_GetNextFreeID(), before + 1);
}

TEST_F(ObjectsTest, EffectRingRecyclesTheOldestUnprotectedEffect) {
    DCB* first = Make(kEffect);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 0);  // effects made without an id stay out of the table
    for (int i = 1; i < DCBS_EFFECTS; i++) ASSERT_NE(Make(kEffect), nullptr);
    first->extra->lifetime = 1234;  // mark the oldest
    DCB* e = Make(kEffect);
    ASSERT_EQ(e, first);  // same slot, a new effect
    EXPECT_EQ(e->extra->lifetime, 0);
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

TEST_F(ObjectsTest, ThirtyTwoProtectedEffectsRefuseANewOneSilently) {
    const ObjDef* companion = Def(OBJDEF_ID_COMPANION_EFFECT);
    ASSERT_NE(companion, nullptr);
    for (int i = 0; i < 32; i++) {
        DCBPlacement p = Place(1, 1, 1, 1);
        ASSERT_NE(dcbs_CreateNewDCB(companion, &p, 1.0f), nullptr);
    }
    // Fill the rest of the ring so that the cursor comes round to the protected run.
    for (int i = 32; i < DCBS_EFFECTS; i++) ASSERT_NE(Make(kEffect), nullptr);
    ClearReports();
    EXPECT_EQ(dcbs_GetBlankDCB(OBJDEF_TYPE_EFFECT, 0), nullptr);
    EXPECT_TRUE(tabletest::Reports().empty()) << AllReports();
    DCB* effects = dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT);
    EXPECT_EQ(effects[0].def->id, OBJDEF_ID_COMPANION_EFFECT);
}

TEST_F(ObjectsTest, TheEffectRingSkipsProtectedIds) {
    DCBPlacement p = Place(1, 1, 1, 1);
    p.id = DCBS_ID_PROTECTED_EFFECT;
    DCB* kept = dcbs_CreateNewDCB(Def(kEffect), &p, 1.0f);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(dcbs_GetDCBByID(DCBS_ID_PROTECTED_EFFECT), kept);
    for (int i = 1; i < DCBS_EFFECTS; i++) ASSERT_NE(Make(kEffect), nullptr);
    DCB* next = Make(kEffect);
    EXPECT_EQ(next, kept + 1);
    EXPECT_EQ(kept->id, DCBS_ID_PROTECTED_EFFECT);
}

TEST_F(ObjectsTest, IdsWrapAfter65000SkippingIdsInUse) {
    DCB* one = Make(kTroop);
    ASSERT_EQ(one->id, 1);
    DCB* two = Make(kTroop);
    ASSERT_EQ(two->id, 2);
    dcbs_RemoveDCB(one);
    dcbs_GetData()->nextID = 64999;
    EXPECT_EQ(Make(kTroop)->id, 64999);
    EXPECT_EQ(Make(kTroop)->id, 65000);
    EXPECT_EQ(Make(kTroop)->id, 1);  // 65,001 .. 65,535 and 0 are never handed out
    EXPECT_EQ(Make(kTroop)->id, 3);  // 2 is in use
    // The counter skips 0 in its low 16 bits.
    dcbs_GetData()->nextID = 0x1FFFF;
    EXPECT_EQ(dcbs_GetNextFreeID(), 4);
}

TEST_F(ObjectsTest, LookupsReportMismatchesAndBoundIds) {
    DCB* a = Make(kTroop);
    DCB* b = Make(kTroop);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(dcbs_GetDCBByID(a->id), a);
    dcbs_GetData()->ids[a->id] = b;  // a damaged table
    EXPECT_EQ(dcbs_GetDCBByID(a->id), nullptr);
    EXPECT_EQ(Count("Data error, DCB ID does not match"), 1);
    EXPECT_STREQ(dcbs_GetDCBName(a->id), "Unknown DCB");
    dcbs_GetData()->ids[a->id] = a;

    for (int id : {-1, 0, 65536, 70000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(dcbs_GetDCBByID(id), nullptr) << id;
        EXPECT_STREQ(dcbs_GetDCBName(id), "Unknown DCB") << id;
    }
    DCBPlacement p = Place(3, 3);
    p.id = 65536;
    EXPECT_EQ(dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f), nullptr);
    EXPECT_TRUE(Saw("DCB ID is out of range"));
}

TEST_F(ObjectsTest, NamesOfIds) {
    DCBPlacement p = Place(3, 3);
    p.id = 17;
    DCB* u = dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(dcbs_GetDCBName(17), "Clan Warrior");
    u->extra->name[0] = 0;
    EXPECT_STREQ(dcbs_GetDCBName(17), "(ID 17)");
    EXPECT_STREQ(dcbs_GetDCBName(18), "Unknown DCB");
    // A placement name is copied into the fixed field and always terminated.
    DCBPlacement q = Place(4, 4);
    memset(q.name, 'A', sizeof q.name);
    DCB* v = dcbs_CreateNewDCB(Def(kTroop), &q, 1.0f);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(strlen(v->extra->name), (size_t)DCBS_NAME - 1);
    EXPECT_STREQ(dcbs_GetDCBDisplayName(nullptr), "Null DCB");
}

TEST_F(ObjectsTest, AnIdGivenTwiceStaysWithTheObjectStillHoldingIt) {
    DCBPlacement p = Place(3, 3);
    p.id = 100;
    DCB* first = dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f);
    DCB* second = dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(Saw("That DCBID is already in use"));
    EXPECT_EQ(dcbs_GetDCBByID(100), second);
    dcbs_RemoveDCB(first);
    EXPECT_EQ(dcbs_GetDCBByID(100), second);
    dcbs_RemoveDCB(second);
    EXPECT_EQ(dcbs_GetDCBByID(100), nullptr);
}

TEST_F(ObjectsTest, IntegrityCheckReportsEverySharingPair) {
    DCBPlacement p = Place(3, 3);
    p.id = 40;
    for (int i = 0; i < 3; i++) ASSERT_NE(dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f), nullptr);
    ClearReports();
    EXPECT_EQ(dcbs_IntegrityCheck(), DCBS_SLOTS);
    EXPECT_EQ(Count("dcbs_IntegrityCheck(): duplicate dcbid values (40)"), 3);
}

TEST_F(ObjectsTest, RemoveTeamOnlyWhileLoading) {
    DCB* a = Make(kTroop, 5.5f, 5.5f, 2);
    DCB* b = Make(kTroop, 6.5f, 5.5f, 3);
    dcbs_RemoveTeam(2);
    EXPECT_TRUE(Saw("dcbs_RemoveTeam() called while not initializing", ERROR_LEVEL_ERROR));
    EXPECT_NE(a->kind, 0u);
    dcbs_SetLoading(1);
    dcbs_RemoveTeam(2);
    EXPECT_EQ(a->kind, 0u);
    EXPECT_NE(b->kind, 0u);
}

TEST_F(ObjectsTest, LocalObjectsTakeNoSlotIdOrRingPlace) {
    int nextBefore = dcbs_GetData()->nextID;
    DCBPlacement p = Place(7.5f, 7.5f, 1, 1);
    DCB* click = dcbs_CreateLocalDCB(Def(387), &p, 1.0f);  // click marker
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->id, 0);
    EXPECT_TRUE(dcbs_IsLocalDCB(click));
    EXPECT_FALSE(dcbs_IsInBlock(click));
    EXPECT_EQ(dcbs_GetData()->nextID, (uint32_t)nextBefore);
    DCB* effects = dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT);
    for (int i = 0; i < DCBS_EFFECTS; i++) EXPECT_EQ(effects[i].kind, 0u);
    uint32_t sum = dcbs_ComputeChecksum();
    uint32_t state = rand_GetState(1);
    click->extra->lifetime = 3;
    for (int i = 0; i < 5; i++) dcbs_UpdateLocalDCBs();
    EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
    EXPECT_EQ(dcbs_ComputeChecksum(), sum);
    EXPECT_EQ(rand_GetState(1), state);
    // The pool is bounded and says so.
    for (int i = 0; i < DCBS_LOCAL_SLOTS; i++) ASSERT_NE(dcbs_CreateLocalDCB(Def(387), &p, 1.0f), nullptr);
    EXPECT_EQ(dcbs_CreateLocalDCB(Def(387), &p, 1.0f), nullptr);
    EXPECT_TRUE(Saw("local object pool full"));
}

// The tests of what a record carries differ on decorations, free slots and
// the shared state block; each answers exactly what its name says.
TEST_F(ObjectsTest, StateTestsTellDecorationsFreeSlotsAndTheSharedBlockApart) {
    DCBSData* d = dcbs_GetData();
    DCB* mine = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* theirs = Make(kTroop, 12.5f, 10.5f, 2);
    DCB* deco = Make(kDecoration);
    ASSERT_TRUE(mine && theirs && deco);
    const DCB* freeSlot = &dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT)[DCBS_OBJECTS - 1];
    ASSERT_EQ(freeSlot->kind, 0u);
    DCB onShared = *mine;  // a unit that holds the shared block, which names the local team
    onShared.extra = &d->sharedExtra;
    const uint8_t sharedTeam = d->sharedExtra.team;
    d->sharedExtra.team = 1;
    DCB cleared = *mine;  // a record without a kind that kept its own block
    cleared.kind = 0;
    struct Case {
        const char* what;
        const DCB* record;
        int state, anyState, ownExtra, ownState, onLocalTeam, ownExtraOnLocalTeam;
    } cases[] = {
        {"a unit of the local team", mine, 1, 1, 1, 1, 1, 1},
        {"another team's unit", theirs, 1, 1, 1, 1, 0, 0},
        {"a decoration", deco, 0, 1, 0, 0, 0, 0},
        {"a free slot", freeSlot, 0, 0, 0, 0, 0, 0},
        {"no record", nullptr, 0, 0, 0, 0, 0, 0},
        {"a unit on the shared block", &onShared, 1, 1, 0, 0, 1, 0},
        {"a record without a kind", &cleared, 0, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dcbs_HasState(c.record), c.state);
        EXPECT_EQ(dcbs_HasAnyState(c.record), c.anyState);
        EXPECT_EQ(dcbs_HasOwnExtra(c.record), c.ownExtra);
        EXPECT_EQ(dcbs_HasOwnState(c.record), c.ownState);
        EXPECT_EQ(dcbs_IsOnLocalTeam(c.record), c.onLocalTeam);
        EXPECT_EQ(dcbs_IsOwnExtraOnLocalTeam(c.record), c.ownExtraOnLocalTeam);
    }
    d->sharedExtra.team = sharedTeam;
}

// Removing every object leaves the whole block as if each slot had been
// cleared, though only the slots handed out since the last such removal are
// walked: a slot scribbled on after its object went, a slot a saved game's
// hint placed far down its partition, the recycled effect ring and the view
// records among them. Checked twice, the second time with fewer slots used
// than the first, so that what the first round used is not taken as used.
TEST_F(ObjectsTest, RemovingEveryObjectLeavesEverySlotAsCleared) {
    DCBSData* d = dcbs_GetData();
    DCB blank;
    memset(&blank, 0, sizeof blank);
    blank.extra = &d->sharedExtra;
    blank.modelID = MODELDATA_NONE;
    ObjView freshView;
    memset(&freshView, 0, sizeof freshView);
    gblock_Clear(&freshView.visual);
    freshView.shade = OBJVIEW_SHADE_WHITE;
    auto expectAllCleared = [&](const char* round) {
        int dirtySlots = 0, dirtyViews = 0, firstDirty = -1;
        for (int i = 0; i < DCBS_SLOTS; i++) {
            if (memcmp(&d->slots[i], &blank, sizeof blank) != 0 && dirtySlots++ == 0) firstDirty = i;
            if (memcmp(objview_Get(i), &freshView, sizeof freshView) != 0) dirtyViews++;
        }
        EXPECT_EQ(dirtySlots, 0) << round << ": first at slot " << firstDirty;
        EXPECT_EQ(dirtyViews, 0) << round;
        for (int id = 0; id < DCBS_IDS; id++) ASSERT_EQ(d->ids[id], nullptr) << round << " id " << id;
    };

    struct Round {
        const char* name;
        int troops, decorations, effects, hintedDecorationSlot;
    };
    const Round rounds[] = {
        {"first", 40, 30, DCBS_EFFECTS + 5, 16000},
        {"second", 3, 2, 1, -1},
    };
    for (const Round& round : rounds) {
        std::vector<DCB*> troops;
        for (int i = 0; i < round.troops; i++) troops.push_back(Make(kTroop, 5.5f + i % 20, 5.5f + i / 20));
        for (int i = 0; i < round.decorations; i++) ASSERT_NE(Make(kDecoration, 3.5f + i % 30, 30.5f), nullptr);
        for (int i = 0; i < round.effects; i++) ASSERT_NE(Make(kEffect), nullptr);
        if (round.hintedDecorationSlot >= 0) {
            DCBPlacement p = Place(20.5f, 40.5f);
            p.id = 4000;
            dcbs_SetSlotHint(p.id, round.hintedDecorationSlot);
            DCB* far = dcbs_CreateNewDCB(Def(kDecoration), &p, 1.0f);
            dcbs_ClearSlotHints();
            ASSERT_EQ(far, dcbs_GetPartitionStart(OBJDEF_TYPE_DECORATION) + round.hintedDecorationSlot);
            dcbs_GetView(far)->shade = 0x80FF0000u;
        }
        ASSERT_FALSE(troops.empty());
        for (DCB* t : troops) ASSERT_NE(t, nullptr);
        // An object removed early, and its slot written through a stale pointer afterwards.
        DCB* gone = troops[troops.size() / 2];
        dcbs_RemoveDCB(gone);
        ASSERT_EQ(gone->kind, 0u);
        gone->x = 12345;
        dcbs_GetView(troops.front())->shade = 0x11223344u;

        dcbs_RemoveAllDCBs();
        expectAllCleared(round.name);
    }
}

// A new object takes the lowest free slot of its partition (a saved game's
// hint first), however the slots before it were freed: by a removal, by the
// removal of every object, or taken and freed by a hinted object.
TEST_F(ObjectsTest, ANewObjectTakesTheLowestFreeSlot) {
    struct Case {
        const char* name;
        int defId;
        int kind;
    };
    const Case cases[] = {{"units", kTroop, OBJDEF_TYPE_OBJECT}, {"decorations", kDecoration, OBJDEF_TYPE_DECORATION}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB* start = dcbs_GetPartitionStart(c.kind);
        auto slotOf = [&](const DCB* r) { return r ? (int)(r - start) : -1; };
        auto make = [&](int i) { return Make(c.defId, 5.5f + (float)(i % 20), 5.5f + (float)(i / 20)); };
        std::vector<DCB*> made;
        for (int i = 0; i < 6; i++) made.push_back(make(i));
        for (int i = 0; i < 6; i++) ASSERT_EQ(slotOf(made[i]), i);
        // Freed high first, then low: the low one is taken first.
        dcbs_RemoveDCB(made[4]);
        dcbs_RemoveDCB(made[1]);
        EXPECT_EQ(slotOf(make(10)), 1);
        EXPECT_EQ(slotOf(make(11)), 4);
        EXPECT_EQ(slotOf(make(12)), 6);
        // A hinted object goes to its slot past the run; the next plain one
        // still takes the lowest free slot, and the hinted slot, once freed,
        // is found again in its turn.
        DCBPlacement p = Place(15.5f, 15.5f);
        p.id = 4000;
        dcbs_SetSlotHint(p.id, 9);
        DCB* hinted = dcbs_CreateNewDCB(Def(c.defId), &p, 1.0f);
        dcbs_ClearSlotHints();
        EXPECT_EQ(slotOf(hinted), 9);
        EXPECT_EQ(slotOf(make(13)), 7);
        dcbs_RemoveDCB(made[0]);
        EXPECT_EQ(slotOf(make(14)), 0);
        EXPECT_EQ(slotOf(make(15)), 8);
        EXPECT_EQ(slotOf(make(16)), 10);
        dcbs_RemoveDCB(hinted);
        EXPECT_EQ(slotOf(make(17)), 9);
        // After every object is removed, the first slot again.
        dcbs_RemoveAllDCBs();
        EXPECT_EQ(slotOf(make(18)), 0);
        dcbs_RemoveAllDCBs();
    }
}
