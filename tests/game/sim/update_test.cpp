// The per-frame update, killing and removal: event timing, removal delays,
// pets of killed owners, and no reference left to a removed object.
#include <map>
#include <random>
#include <vector>

#include "game/sim/dcbs.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {
// Frame numbers of the update events, by object. The map outlives a test, so a test that uses it
// clears it first.
std::map<const DCB*, std::vector<int>> g_updates;
void UpdateRecorder(DCB* r, int event) {
    if (event == AIEVENT_UPDATE) g_updates[r].push_back(dcbs_GetGameFrame());
}
}  // namespace

// Slot s gets its update in the frames whose low six bits equal those of s, which spreads the work
// over 64 frames. Slot 5 is served in frames 5, 69, 133, 197 and 261.
TEST_F(ObjectsTest, UpdateEventEverySixtyFourFramesBySlot) {
    g_updates.clear();
    // More than 64 units, so that slots 64 and 69 share the frames of slots 0 and 5. The array
    // index stands for the slot, which relies on the units being the first objects made, in order.
    DCB* units[70];
    for (int i = 0; i < 70; i++) {
        units[i] = Make(kTroop, 5.5f + i % 30, 5.5f + i / 30);
        units[i]->extra->aiFunc = UpdateRecorder;
    }
    RunFrames(300);
    for (int slot : {0, 1, 5, 63, 64, 69}) {
        std::vector<int> expected;
        // Counting begins at 1 because the first frame run is already number 1 when the events are
        // raised.
        for (int f = 1; f <= 300; f++)
            if (((f ^ slot) & 63) == 0) expected.push_back(f);
        EXPECT_EQ(g_updates[units[slot]], expected) << slot;
    }
}

TEST_F(ObjectsTest, TimersRaiseTheirEvents) {
    // Static because aiFunc takes a plain function: the lambda may not capture, but it can reach a
    // static. It is cleared below since it keeps its contents between runs of the test.
    static std::vector<std::pair<int, int>> seen;
    seen.clear();
    DCB* u = Make(kTroop);
    u->extra->aiFunc = [](DCB*, int event) {
        // The periodic update depends on the unit's slot, not on its timers, so it is left out of
        // the record.
        if (event != AIEVENT_UPDATE) seen.push_back({dcbs_GetGameFrame(), event});
    };
    // A countdown of n raises its event in the n-th frame. The four values differ and are not set
    // in the order they fire, so the expected list checks both the frame and the kind of each
    // event.
    u->extra->attackCountdown = 3;
    u->extra->onsetCountdown = 2;
    u->extra->callbackCountdown = 4;
    u->extra->spellCooldowns[2] = 1;
    RunFrames(5);
    std::vector<std::pair<int, int>> expected = {
        {1, AIEVENT_SPELL_READY}, {2, AIEVENT_SPELL_ONSET}, {3, AIEVENT_ATTACK_TIMER}, {4, AIEVENT_CALLBACK}};
    EXPECT_EQ(seen, expected);
}

TEST_F(ObjectsTest, RemovalDelaysByKind) {
    ObjDef trapDef = *Def(kBuilding);
    // The copy is still a building in all but its id; the id is what makes it count as a trap and
    // go at once instead of lying collapsed.
    trapDef.id = 539;  // a trap
    DCBPlacement tp = Place(30.5f, 30.5f);
    DCB* trap = dcbs_CreateNewDCB(&trapDef, &tp, 1.0f);
    DCB* troop = Make(kTroop, 5.5f, 5.5f);
    DCB* knight = Make(kKnight, 6.5f, 5.5f);
    DCB* kest = Make(kKest, 7.5f, 5.5f);
    DCB* building = Make(kBuilding, 20.5f, 5.5f);
    DCB* ruin = Make(OBJDEF_ID_RUINED_TOWER, 40.5f, 5.5f);
    DCB* wall = Make(kWall, 50.5f, 5.5f);
    DCB* prop = Make(kProp, 60.5f, 5.5f);
    // All are killed before any frame runs, so the frame totals below are the same age for each of
    // them.
    for (DCB* r : {trap, troop, knight, kest, building, ruin, wall, prop}) {
        ASSERT_NE(r, nullptr);
        dcbs_KillDCB(r, 0);
        ASSERT_TRUE(r->flags & DCBF_DYING);
    }
    RunFrames(1);
    EXPECT_EQ(trap->kind, 0u);
    EXPECT_EQ(wall->kind, 0u);
    EXPECT_NE(building->kind, 0u);
    // 100 frames in all. The prop is still there and goes in the 101st.
    RunFrames(99);
    EXPECT_NE(prop->kind, 0u);
    RunFrames(1);
    EXPECT_EQ(prop->kind, 0u);
    // 200 frames in all, the last one in which the collapsed building is present.
    RunFrames(99);
    EXPECT_NE(building->kind, 0u);
    RunFrames(1);
    EXPECT_EQ(building->kind, 0u);  // collapsed for 200 frames
    // 350 frames in all, the troop's last as a corpse; the next frame frees its slot.
    RunFrames(149);
    EXPECT_NE(troop->kind, 0u);  // 350 frames a corpse
    RunFrames(1);
    EXPECT_EQ(troop->kind, 0u);
    RunFrames(1000);
    EXPECT_NE(knight->kind, 0u);  // heroes stay until something removes them
    EXPECT_NE(kest->kind, 0u);
    EXPECT_NE(ruin->kind, 0u);
}

TEST_F(ObjectsTest, LifetimesAndFallingProjectiles) {
    DCB* u = Make(kTroop);
    u->extra->lifetime = 10;
    DCB* fx = Make(kEffect);
    fx->extra->lifetime = 5;
    DCB* shot = Make(kProjectile, 9.5f, 9.5f);
    // One frame past the effect's lifetime of 5 and well short of the unit's 10.
    RunFrames(6);
    EXPECT_EQ(fx->kind, 0u);
    EXPECT_FALSE(u->flags & DCBF_DYING);
    shot->z = -65537;
    // Eleven frames in all. An unit whose lifetime has run out is killed and lies dying, whereas
    // the effect and the fallen projectile are removed outright and their slots read kind 0.
    RunFrames(5);
    EXPECT_EQ(shot->kind, 0u);
    EXPECT_TRUE(u->flags & DCBF_DYING);
}

TEST_F(ObjectsTest, KillingAnOwnerKillsItsPetsButNotTraps) {
    DCB* owner = Make(kKest);
    DCB* pet = Make(kTroop, 12.5f, 10.5f);
    ObjDef trapDef = *Def(kBuilding);
    trapDef.id = 691;
    DCBPlacement tp = Place(20.5f, 20.5f);
    DCB* trap = dcbs_CreateNewDCB(&trapDef, &tp, 1.0f);
    dcbs_AddPet(owner, pet);
    // A trap can be linked like any pet. When the owner is killed the link is cut on both sides,
    // but the trap itself lives on.
    dcbs_AddPet(owner, trap);
    dcbs_KillDCB(owner, 0);
    EXPECT_TRUE(pet->flags & DCBF_DYING);
    EXPECT_FALSE(trap->flags & DCBF_DYING);
    EXPECT_EQ(owner->extra->petCount, 0);
    EXPECT_EQ(pet->extra->ownerID, 0);
    EXPECT_EQ(trap->extra->ownerID, 0);

    // Killing twice does nothing.
    uint32_t state = rand_GetState(1);
    dcbs_KillDCB(owner, 0);
    // A second kill must return before it draws a random number: an extra draw would shift all
    // later results of the synchronised stream.
    EXPECT_EQ(rand_GetState(1), state);

    // Removing an owner only detaches its pets.
    DCB* owner2 = Make(kKest, 30.5f, 30.5f);
    DCB* pet2 = Make(kTroop, 31.5f, 30.5f);
    dcbs_AddPet(owner2, pet2);
    dcbs_RemoveDCB(owner2);
    EXPECT_FALSE(pet2->flags & DCBF_DYING);
    EXPECT_EQ(pet2->extra->ownerID, 0);

    // A pet id that resolves to nothing is reported and ends the loop.
    DCB* owner3 = Make(kKest, 40.5f, 30.5f);
    // The list is written by hand because dcbs_AddPet takes an object, and this id must belong to
    // none. The kill still has to finish with the entry unresolved.
    owner3->extra->pets[0] = 4321;
    owner3->extra->petCount = 1;
    dcbs_KillDCB(owner3, 0);
    EXPECT_TRUE(Saw("has NULL pet!"));
}

TEST_F(ObjectsTest, MountedUnitsDismountOnDeath) {
    ObjDef* mounted = Def(kBigTroop);
    mounted->spawnonDeathID = kTroop;
    mounted->mountID = kEffect;
    DCB* rider = Make(kBigTroop);
    // Nearly dead on purpose: the 100 hit points found afterwards show that the dismounted unit
    // starts fresh and does not inherit the rider's 3.
    rider->extra->hitPoints = 3;
    dcbs_KillDCB(rider, 0);
    EXPECT_FALSE(rider->flags & DCBF_DYING);
    // The rider is not replaced by a new object: the same record takes the definition named by
    // spawnonDeathID, so pointers to it stay good. The mount is left behind as a separate effect
    // that is already dying.
    EXPECT_EQ(rider->def->id, kTroop);
    EXPECT_EQ(rider->extra->hitPoints, 100);
    // No other effect has been made in this test, so the first one in the partition is the mount.
    DCB* corpse = dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT);
    EXPECT_EQ(corpse->def->id, kEffect);
    EXPECT_TRUE(corpse->flags & DCBF_DYING);
}

TEST_F(ObjectsTest, DeathAnimationsDrawFromTheSynchronisedStream) {
    ModelData md = {};
    md.modelID = Def(kTroop)->modelID;
    ASSERT_TRUE(modelmgr_SetModelData(&md));
    DCB* a = Make(kTroop);
    // The model data has a length of 0 for each state so far, so there is no death animation to
    // choose and the kill reports it.
    dcbs_KillDCB(a, 0);
    EXPECT_TRUE(Saw("No death animations for Clan Warrior", ERROR_LEVEL_ASSET));
    // A state with a length above 0 counts as present. From here on there are two death
    // animations, states 10 and 12, and each kill must pick between them.
    md.stateSeconds[10] = 1.0f;
    md.stateSeconds[12] = 1.5f;
    ASSERT_TRUE(modelmgr_SetModelData(&md));
    int second = 0;
    for (int i = 0; i < 20; i++) {
        DCB* u = Make(kTroop, 3.5f + i, 3.5f);
        uint32_t before = rand_GetState(1);
        dcbs_KillDCB(u, 0);
        EXPECT_NE(rand_GetState(1), before);
        bool flag = (u->flags & DCBF_DEATH2) != 0;
        // The flag and the animation come from the same draw and must agree: DCBF_DEATH2 goes with
        // state 12, its absence with state 10.
        EXPECT_EQ(dcbs_GetVisual(u)->track[0].state, flag ? 12 : 10);
        second += flag;
    }
    // Both animations must turn up. With even odds, 20 kills would all fall on one side about once
    // in 524288 runs.
    EXPECT_GT(second, 0);
    EXPECT_LT(second, 20);
}

TEST_F(ObjectsTest, ChecksumFollowsUnitPositions) {
    Make(kTroop, 5.5f, 5.5f);
    DCB* u = Make(kTroop, 6.5f, 5.5f);
    Make(kBuilding, 20.5f, 20.5f);
    uint32_t sum = dcbs_ComputeChecksum();
    // Computing the sum must not change what it sums, or two calls in a row would differ.
    EXPECT_EQ(dcbs_ComputeChecksum(), sum);
    u->x += 1;
    EXPECT_NE(dcbs_ComputeChecksum(), sum);
    // The position is put back first, so the difference found next can come from pathFrame alone.
    u->x -= 1;
    u->extra->pathFrame = 9;
    EXPECT_NE(dcbs_ComputeChecksum(), sum);
}

// Every reference an object holds must name a live object after any removal.
static void ExpectNoDanglingReferences(const char* when) {
    DCBSData* d = dcbs_GetData();
    // A removed object's slot stays readable and has kind 0, so a stale pointer can be tested
    // without touching freed memory.
    auto live = [](const DCB* p) { return p && p->kind != 0; };
    for (int i = 0; i < DCBS_EXTRA_SLOTS; i++) {
        const DCB& r = d->slots[i];
        if (r.kind == 0) continue;
        const DCBExtra* e = r.extra;
        // These four links are raw pointers and may be null. The owner, pet and rally links
        // further down are ids, where 0 means none and the test is whether the id still resolves.
        for (const DCB* p : {e->lastAttacker, e->interactionTarget, e->moveTarget, e->carriedEffect})
            if (p) {
                ASSERT_TRUE(live(p)) << when << " slot " << i;
            }
        if (e->ownerID) {
            ASSERT_NE(dcbs_GetDCBByID(e->ownerID), nullptr) << when << " owner of slot " << i;
        }
        for (int k = 0; k < e->petCount; k++) {
            const DCB* pet = dcbs_GetDCBByID(e->pets[k]);
            ASSERT_NE(pet, nullptr) << when;
            // The pet link is kept on both sides: an owner's list and the pet's ownerID must name
            // each other.
            ASSERT_EQ(pet->extra->ownerID, r.id) << when;
        }
        if (r.kind == OBJDEF_TYPE_BUILDING && e->rallyTarget) {
            ASSERT_NE(dcbs_GetDCBByID(e->rallyTarget), nullptr) << when;
        }
    }
}

TEST_F(ObjectsTest, NoReferenceSurvivesARandomisedCreateAndKillRun) {
    // A fixed seed makes a failing run repeatable.
    std::mt19937 rng(12345);
    std::vector<DCB*> all;
    auto pick = [&]() -> DCB* {
        std::vector<DCB*> alive;
        // The list keeps pointers to removed objects as well, so a choice is made among those
        // whose slot is in use.
        for (DCB* r : all)
            if (r->kind != 0) alive.push_back(r);
        return alive.empty() ? nullptr : alive[rng() % alive.size()];
    };
    const int kinds[] = {kTroop, kKnight, kBuilding, kProjectile, kEffect, kMarker, kProp};
    for (int step = 0; step < 3000; step++) {
        // Out of ten, 0 to 3 create, 4 to 6 link two objects, 7 and 8 kill, and 9 removes. The
        // first steps always create, until four objects exist.
        int op = rng() % 10;
        if (op < 4 || all.size() < 4) {
            int def = kinds[rng() % 7];
            DCB* r = Make(def, 2.5f + rng() % 100, 2.5f + rng() % 100, 1 + rng() % 3);
            if (r) all.push_back(r);
        } else if (op < 7) {
            DCB* a = pick();
            DCB* b = pick();
            if (!a || !b || a == b) continue;
            switch (rng() % 6) {
            case 0: aifunc_SetInteractionTarget(a, b); break;
            case 1: aifunc_SetLastAttacker(a, b); break;
            case 2:
                if (!(b->flags & DCBF_DYING)) a->extra->moveTarget = b;
                break;
            case 3:
                // A pet may have one owner. Linking it to a second one would leave the first
                // owner's list naming a pet whose ownerID points elsewhere, which the check above
                // rejects.
                if (a->kind == OBJDEF_TYPE_OBJECT && b->kind == OBJDEF_TYPE_OBJECT && !b->extra->ownerID)
                    dcbs_AddPet(a, b);
                break;
            case 4:
                if (a->kind == OBJDEF_TYPE_BUILDING) a->extra->rallyTarget = b->id;
                break;
            case 5:
                if (b->kind == OBJDEF_TYPE_EFFECT) a->extra->carriedEffect = b;
                break;
            }
        } else if (op < 9) {
            if (DCB* r = pick()) dcbs_KillDCB(r, rng() % 2);
        } else {
            if (DCB* r = pick()) dcbs_RemoveDCB(r);
            ExpectNoDanglingReferences("after a removal");
        }
        if (step % 50 == 0) {
            RunFrames(1 + rng() % 20);
            ExpectNoDanglingReferences("after frames");
        }
        // A failed assertion inside the helper leaves only the helper, so the run has to be
        // stopped here.
        if (HasFatalFailure()) return;
    }
    // Longer than the 350 frames of a corpse and the 200 of a collapsed building, so the timed
    // removals still pending happen before the last check.
    RunFrames(800);
    ExpectNoDanglingReferences("at the end");
}

TEST_F(ObjectsTest, RemovalOutsideAMissionSkipsLinksButStillDestroys) {
    static int destroyed;
    destroyed = 0;
    DCB* a = Make(kTroop);
    DCB* b = Make(kTroop, 12.5f, 10.5f);
    b->extra->interactionTarget = a;
    // The object's own callback must hear of its removal, here as event 2, even though the links
    // to it are left alone.
    a->cdFunc = [](DCB*, int event) { destroyed += event == 2; };
    dcbs_SetInMission(0);
    int id = a->id;
    dcbs_RemoveDCB(a);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(a->kind, 0u);
    EXPECT_EQ(dcbs_GetDCBByID(id), nullptr);
    EXPECT_EQ(b->extra->interactionTarget, a);  // the whole registry goes next
    // Cleared by hand so that nothing afterwards follows the pointer into the freed slot.
    b->extra->interactionTarget = nullptr;
}

TEST_F(ObjectsTest, HarvestersTakeFromMinesAndDumpAtHome) {
    ObjDef* cart = Def(132);
    cart->var01 = 10.0f;  // capacity
    cart->var02 = 4.0f;   // rate
    DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 30.5f, 30.5f, 0);
    ASSERT_NE(mine, nullptr);
    mine->extra->carriedResource = 65535;  // never runs out
    DCB* carts[5];
    for (int i = 0; i < 5; i++) {
        carts[i] = Make(132, 28.5f + i, 28.5f);
        aifunc_SetActionState(carts[i], ASTATE_HARVESTING);
        carts[i]->extra->interactionTarget = mine;
    }
    // The frame number is set by hand and dcbs_UpdateStats called directly, because the mine's
    // limit of four harvests is counted per frame.
    dcbs_SetGameFrame(100);
    for (DCB* c : carts) dcbs_UpdateStats(c);
    for (int i = 0; i < 4; i++) EXPECT_EQ(carts[i]->extra->carriedResource, 4) << i;
    EXPECT_EQ(carts[4]->extra->carriedResource, 0);  // a fifth harvest waits for the next frame
    EXPECT_EQ(mine->extra->carriedResource, 65535);
    dcbs_SetGameFrame(101);
    dcbs_UpdateStats(carts[4]);
    EXPECT_EQ(carts[4]->extra->carriedResource, 4);
    // Five carts with one harvest of 4 each.
    EXPECT_EQ(teammgr_GetTeam(1)->platHarvested, 20);

    // Less than the rate of 4 is left, so the cart takes the 3 that remain: 4 + 3 = 7, still under
    // its capacity of 10, and the mine ends at 0 and not below.
    mine->extra->carriedResource = 3;
    dcbs_SetGameFrame(102);
    dcbs_UpdateStats(carts[0]);
    EXPECT_EQ(carts[0]->extra->carriedResource, 7);
    EXPECT_EQ(mine->extra->carriedResource, 0);

    aifunc_SetActionState(carts[0], ASTATE_DUMPING);
    int plat = teammgr_GetTeam(1)->plat;
    dcbs_UpdateStats(carts[0]);
    EXPECT_EQ(teammgr_GetTeam(1)->plat, plat + 7);  // at most twice the rate (8)
    EXPECT_EQ(carts[0]->extra->carriedResource, 0);
}

TEST_F(ObjectsTest, BuildingsProduceUntilTheUnitCap) {
    DCB* hq = Make(kHeadquarters, 20.5f, 20.5f, 1);
    TeamRecord* team = teammgr_GetTeam(1);
    team->unitCap = 1;
    // The team is full from the start, so the finished unit has nowhere to go.
    team->unitCount = 1;
    Def(kTroop)->buildingTime = 1;
    hq->extra->buildQueueDefs[0] = Def(kTroop);
    hq->extra->buildQueueCount = 1;
    // Past the one second the unit takes to build. The order is complete but held: it stays in the
    // queue and the building keeps producing.
    RunFrames(60);
    EXPECT_TRUE(hq->flags & DCBF_PRODUCING);
    EXPECT_EQ(hq->extra->holdFlag, 1);
    team->unitCap = 5;
    // With room under the cap, about one more second releases the held unit, which empties the
    // queue and takes the team's count from 1 to 2.
    RunFrames(52);
    EXPECT_EQ(hq->extra->buildQueueCount, 0);
    EXPECT_EQ(team->unitCount, 2);
    EXPECT_EQ(team->unitsMade, 1);
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT)->def->id, kTroop);
}
