// Creating and binding objects: levels, vitals, effect definitions, the
// ghost, definition changes, pets, projectiles, bones and function binding.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/sim/aiunit.h"
#include "game/sim/cdfunc.h"
#include "game/sim/combat.h"
#include "game/sim/dcbs.h"
#include "game/sim/movfunc.h"
#include "game/sim/rfunc.h"
#include "shared/world/gblock.h"
#include "support/objects_fixture.h"

using namespace objtest;

// Creates objects from a placement and a definition and checks what they were given: vitals, ids,
// owners, bones and bound functions. Def hands out the shared definition, which tests edit in
// place; names, model and flags are read from it when an object is created or changes definition,
// so edits and modelmgr_SetModelData come before Make. Refusals are checked twice, by the null or
// unchanged result and by the text of the captured report. Reports pile up until ClearReports,
// which is why loops call it for each case.
TEST_F(ObjectsTest, LevelsOutOfRangeBecomeOne) {
    struct Case {
        // Levels 1 to 30 are kept. 0 turns into 1 without a word, while 31 and -4 turn into 1 with
        // a report.
        int level;
        int expected;
        bool reported;
    } cases[] = {{0, 1, false}, {1, 1, false}, {30, 30, false}, {31, 1, true}, {-4, 1, true}};
    for (const Case& c : cases) {
        ClearReports();
        DCBPlacement p = Place(5.5f, 5.5f);
        p.level = c.level;
        DCB* u = dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->extra->level, c.expected) << c.level;
        EXPECT_EQ(Saw("dcbs_CreateNewDCB(): Level out of range, setting dcb level to 1"), c.reported) << c.level;
    }
}

TEST_F(ObjectsTest, StartHitPointPercents) {
    struct Case {
        // 0 and anything above 100 mean full strength. Otherwise both steps round down: 33 gives
        // 90 x 33 / 100 = 29 points, shown as 29 x 100 / 90 = 32 percent. With 1 percent, 0.9 of a
        // point becomes 0.
        int percent;
        int hitPoints;
        int shown;
    } cases[] = {{0, 90, 100}, {100, 90, 100}, {150, 90, 100}, {50, 45, 50}, {33, 29, 32}, {1, 0, 0}};
    // The mission's scale makes the Drummer's 100 hit points 90, a maximum
    // whose percentages do not come out whole.
    struct Scale {
        // The scale is global. The destructor puts it back even when an ASSERT leaves the test
        // early, so later tests keep their whole hit points.
        Scale() { combat_SetHPScale(0.9f); }
        ~Scale() { combat_SetHPScale(1.0f); }
    } scale;
    for (const Case& c : cases) {
        DCBPlacement p = Place(5.5f, 5.5f);
        p.startHitPointPercent = c.percent;
        DCB* u = dcbs_CreateNewDCB(Def(kTroop90), &p, 1.0f);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->extra->hitPoints, c.hitPoints) << c.percent;
        EXPECT_EQ(u->extra->hitPointPercent, c.shown) << c.percent;
    }
}

TEST_F(ObjectsTest, EffectDefinitionsMustMatchTheEffectFlag) {
    DCBPlacement p = Place(5.5f, 5.5f);
    EXPECT_EQ(dcbs_CreateNewDCB(Def(kEffect), &p, 1.0f), nullptr);
    EXPECT_TRUE(Saw("Effect def used for non effect dcb: Knighting Glow"));
    // The same placement, now marked as an effect, makes the troop definition the wrong one.
    p.effect = 1;
    EXPECT_EQ(dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f), nullptr);
    EXPECT_TRUE(Saw("Non effect def used for effect dcb: Clan Warrior"));
    // Neither took a slot or an id.
    EXPECT_EQ(Make(kTroop)->id, 1);
    // A kind of 0 marks a free slot, so the effect partition is still empty.
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_EFFECT)[0].kind, 0u);
}

// Empty on purpose: only the addresses are compared, to tell which draw function an object was
// bound to.
static void GhostDraw(DCB*) {}
static void ModelDraw(DCB*) {}

TEST_F(ObjectsTest, TheGhostLivesOutsideThePartitions) {
    // Both are registered before anything is created, because an object's view gets its draw
    // function on creation.
    rfunc_SetDrawFunc(RFUNC_DRAW_MODEL, ModelDraw);
    rfunc_SetDrawFunc(RFUNC_DRAW_GHOST, GhostDraw);
    DCBPlacement p = Place(8.5f, 8.5f);
    // This id sends the creation to the single ghost object, with its own extra data, instead of a
    // slot in the block. Looking it up by id still works.
    p.id = DCBS_ID_GHOST;
    DCB* g = dcbs_CreateNewDCB(Def(kBuilding), &p, 1.0f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g, &dcbs_GetData()->ghost);
    EXPECT_FALSE(dcbs_IsInBlock(g));
    EXPECT_EQ(g->extra, &dcbs_GetData()->ghostExtra);
    EXPECT_EQ(dcbs_GetView(g)->drawFunc, &GhostDraw);
    EXPECT_EQ(dcbs_GetDCBByID(DCBS_ID_GHOST), g);
    DCB* b = Make(kBuilding);
    EXPECT_EQ(dcbs_GetView(b)->drawFunc, &ModelDraw);
    // The real building gets the first slot of its partition, which shows that the ghost took
    // none.
    EXPECT_EQ(dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING), b);
    // Drops the stubs, so that they do not stay registered for other tests.
    rfunc_ClearFuncs();
}

TEST_F(ObjectsTest, ChangingDefinitions) {
    DCB* u = Make(kTroop);
    u->extra->hitPoints = 50;  // half of 100
    // A troop cannot become a building. The refusal comes before the refill asked for by the third
    // argument, so the 50 points stay.
    dcbs_ChangeDCBDef(u, kBuilding, 1, 0);
    EXPECT_TRUE(Saw("Attempt to swap defs between types: Clan Warrior -> Garrison"));
    EXPECT_EQ(u->def->id, kTroop);
    EXPECT_EQ(u->extra->hitPoints, 50);

    // With 0 as the third argument the share of hit points is carried over; with 1, as further
    // down, the object ends up at its new maximum.
    dcbs_ChangeDCBDef(u, kBigTroop, 0, 0);
    EXPECT_EQ(u->def->id, kBigTroop);
    EXPECT_EQ(u->extra->hitPoints, 96);  // the champion's chain mail gives 192 at level 1; 192 x 50 / 100
    EXPECT_EQ(u->extra->hitPointPercent, 50);
    dcbs_ChangeDCBDef(u, kTroop, 1, 0);
    EXPECT_EQ(u->extra->hitPoints, 100);
    EXPECT_EQ(u->extra->hitPointPercent, 100);
    // An unknown id changes nothing, silently.
    ClearReports();
    // This id has no definition; the object keeps the one it has.
    dcbs_ChangeDCBDef(u, 99999, 1, 0);
    EXPECT_EQ(u->def->id, kTroop);
    EXPECT_FALSE(SawAnyBelow3());
}

TEST_F(ObjectsTest, SpecialFlagsFollowTheDefinitionUnlessKept) {
    ObjDef* big = Def(kBigTroop);
    // The automatic-cast bit of special 1 moved up by two is that of special 3, which shows up in
    // the object's flags as 0x4.
    big->attrib |= OBJDEF_SPECIAL1_AUTOCAST << 2;  // special 3
    DCB* u = Make(kTroop);
    // Set by hand, so that kept flags (0x1) can be told from those taken from the definition
    // (0x4).
    u->flags |= 0x1;
    dcbs_ChangeDCBDef(u, kBigTroop, 1, 1);
    EXPECT_EQ(u->flags & DCBF_SPECIALS, 0x1u);
    // The object already has this definition, yet its special flags are worked out again: 0x1 goes
    // and 0x4 comes.
    dcbs_ChangeDCBDef(u, kBigTroop, 1, 0);
    EXPECT_EQ(u->flags & DCBF_SPECIALS, 0x4u);
}

TEST_F(ObjectsTest, PetList) {
    DCB* owner = Make(kKest);
    DCB* pets[5];
    for (int i = 0; i < 5; i++) pets[i] = Make(kTroop, 12.5f + i, 10.5f);
    // Four is the limit. The fifth pet is refused with an error, and its owner id stays 0.
    for (int i = 0; i < 4; i++) dcbs_AddPet(owner, pets[i]);
    EXPECT_FALSE(Saw("Pet List blown!"));
    dcbs_AddPet(owner, pets[4]);
    EXPECT_TRUE(Saw("dcbs_AddPet(): Pet List blown!", ERROR_LEVEL_ERROR));
    EXPECT_EQ(owner->extra->petCount, 4);
    EXPECT_EQ(pets[4]->extra->ownerID, 0);
    EXPECT_EQ(pets[1]->extra->ownerID, owner->id);

    // Removal closes the gap and keeps the order: pets 0, 1, 2, 3 become 0, 2, 3, and the last
    // entry is cleared to 0. That also makes room for the pet summoned below.
    dcbs_RemovePetFromOwner(pets[1]);
    EXPECT_EQ(owner->extra->petCount, 3);
    EXPECT_EQ(owner->extra->pets[0], pets[0]->id);
    EXPECT_EQ(owner->extra->pets[1], pets[2]->id);
    EXPECT_EQ(owner->extra->pets[3], 0);
    EXPECT_EQ(pets[1]->extra->ownerID, 0);

    // A summoned pet of a Kest is ten levels lower.
    owner->extra->level = 15;
    DCB* summoned = dcbs_SummonPet(20, 20, owner, kTroop);
    ASSERT_NE(summoned, nullptr);
    EXPECT_EQ(summoned->extra->level, 5);
    // Positions are 16.16 fixed point and a cell's object stands at its centre: 20 x 65536 + 32768
    // is 20.5.
    EXPECT_EQ(summoned->x, (20 << 16) + 32768);
    EXPECT_EQ(summoned->extra->ownerID, owner->id);
}

TEST_F(ObjectsTest, ProjectilesRefuseTheOrigin) {
    DCB* caster = Make(kTroop, 10.5f, 10.5f);
    DCB* target = Make(kTroop, 14.5f, 10.5f, 2);
    // An object standing exactly at 0,0 serves first as the caster and then as the target. Each
    // refusal has its own wording, so the reports need no clearing in between.
    DCB* origin = Make(kTroop, 0.0f, 0.0f, 2);
    EXPECT_EQ(dcbs_CreateProjectile(kProjectile, origin, target, 14, 10), nullptr);
    EXPECT_TRUE(Saw("Asking to create projectile at 0,0"));
    EXPECT_EQ(dcbs_CreateProjectile(kProjectile, caster, origin, 14, 10), nullptr);
    EXPECT_TRUE(Saw("Asking to create projectile for target at 0,0"));
    EXPECT_EQ(dcbs_CreateProjectile(kProjectile, caster, target, 0, 0), nullptr);
    EXPECT_TRUE(Saw("Asking to create projectile for targetx and targety of 0,0"));
    EXPECT_EQ(dcbs_CreateProjectile(kTroop, caster, target, 14, 10), nullptr);
    EXPECT_TRUE(Saw("Projectile Clan Warrior not marked as object type projectile"));
    // A missing caster also gives null, whatever the other arguments are.
    EXPECT_EQ(dcbs_CreateProjectile(kProjectile, nullptr, target, 14, 10), nullptr);
}

TEST_F(ObjectsTest, ProjectilesLaunchFromTheModelAtRest) {
    ObjDef* def = Def(kTroop);
    ModelData md = {};
    // Model data is found by model id, so it has to carry the id of the definition whose objects
    // will use it.
    md.modelID = def->modelID;
    md.boneCount = 1;
    strcpy(md.bones[0].name, "Emitter_1");
    md.bones[0].rest[0] = 20.0f;  // model units, scaled with the object
    md.bones[0].rest[2] = 10.0f;
    ASSERT_TRUE(modelmgr_SetModelData(&md));
    DCB* caster = Make(kTroop, 10.5f, 10.5f);
    DCB* target = Make(kTroop, 14.5f, 10.5f, 2);
    // With facing 0 the bone's x offset lies along world x, so the launch point differs from the
    // caster in x and not in y.
    caster->facing = 0;  // along +x
    caster->extra->factors[0] = 1.5f;
    DCB* p = dcbs_CreateProjectile(kProjectile, caster, target, 14, 10);
    ASSERT_NE(p, nullptr) << AllReports();
    // The bone's 20 units times the object's scale, in 16.16 fixed point. The checks allow 2 of
    // the 65536 parts for rounding.
    int32_t dx = (int32_t)(20.0f * caster->scale * 65536.0f);
    EXPECT_NEAR(p->x - caster->x, dx, 2);
    EXPECT_NEAR(p->y, caster->y, 2);
    // The projectile takes over its caster's id as owner, its team and its factors, and remembers
    // the target.
    EXPECT_EQ(p->extra->ownerID, caster->id);
    EXPECT_EQ(p->extra->interactionTarget, target);
    EXPECT_EQ(p->extra->team, caster->extra->team);
    EXPECT_EQ(p->extra->factors[0], 1.5f);
    // Drawing the caster (or not) and its animation clock do not move the launch point.
    caster->flags |= DCBF_IN_VIEW;
    gblock_SetTrackState(dcbs_GetVisual(caster), 0, 21, 0, 0.25f);
    DCB* q = dcbs_CreateProjectile(kProjectile, caster, target, 14, 10);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->x, p->x);
    EXPECT_EQ(q->y, p->y);
    EXPECT_EQ(q->z, p->z);
}

TEST_F(ObjectsTest, HeadAndBodyBones) {
    struct Case {
        // The bones are chosen by model number; 500 and 501, with move types 2 and 1, expect
        // different body bones.
        int model;
        int moveType;
        const char* head;  // null: absent
        const char* body;
    } cases[] = {
        {22, 1, "Head", "E_Right_Ankle"},
        {72, 1, "Middle_Flag_A", "Middle_Flag_A"},
        {1837, 1, "Pelvis", "Right_Pincher"},
        {1622, 1, "D_Jaw", "D_Tail_D"},
        {1528, 1, nullptr, "Tail_A"},
        {500, 2, "Head", "Tail_A"},
        {501, 1, "Head", "Head"},
    };
    // Each model gets all of these bones, so a wrong choice shows up as a wrong index instead of a
    // missing bone.
    const char* allBones[] = {"Head",          "E_Right_Ankle", "Middle_Flag_A", "Pelvis",
                              "Right_Pincher", "D_Jaw",         "D_Tail_D",      "Tail_A"};
    for (const Case& c : cases) {
        ModelData md = {};
        md.modelID = c.model;
        for (const char* b : allBones) strcpy(md.bones[md.boneCount++].name, b);
        // Has to precede Make, which looks the bones up by name and stores their indices in the
        // object.
        ASSERT_TRUE(modelmgr_SetModelData(&md));
        ObjDef* def = Def(kTroop);
        def->modelID = c.model;
        def->movetype = c.moveType;
        DCB* u = Make(kTroop);
        ASSERT_NE(u, nullptr);
        int head = c.head ? tmmodel_FindBone(&dcbs_GetVisual(u)->model, c.head) : -1;
        EXPECT_EQ(u->extra->headBone, head) << c.model;
        EXPECT_EQ(u->extra->bodyBone, tmmodel_FindBone(&dcbs_GetVisual(u)->model, c.body)) << c.model;
        dcbs_RemoveDCB(u);
    }
    // A bone the model lacks is -1.
    ModelData bare = {};
    // The same model number as the first case, now with no bones at all.
    bare.modelID = 22;
    ASSERT_TRUE(modelmgr_SetModelData(&bare));
    Def(kTroop)->modelID = 22;
    DCB* u = Make(kTroop);
    EXPECT_EQ(u->extra->headBone, -1);
    EXPECT_EQ(u->extra->bodyBone, -1);
    // Without the bones the head has no position and the body is the object's own.
    int32_t at[3] = {7, 7, 7};
    EXPECT_FALSE(dcbs_GetHeadBonePosition(u, at));
    EXPECT_EQ(at[0], 7);
    dcbs_GetBodyBonePosition(u, at);
    EXPECT_EQ(at[0], u->x);
    EXPECT_EQ(at[1], u->y);
    EXPECT_EQ(at[2], u->z);
}

static int g_unitCalls;
static void CountingUnitAI(DCB*, int) { g_unitCalls++; }

TEST_F(ObjectsTest, AIFunctionsBindByName) {
    // An unknown name yields a function that can be called, not null, so callers need no check.
    EXPECT_EQ(aifunc_GetAIFunc("Bogus"), &aifunc_NullFunc);
    EXPECT_TRUE(Saw("aifunc_GetAIFunc(): Unable to find match for Bogus", ERROR_LEVEL_WARNING));
    ClearReports();
    EXPECT_EQ(aifunc_GetAIFunc(""), &aifunc_NullFunc);
    EXPECT_TRUE(Saw("Unable to find match for"));
    ClearReports();
    EXPECT_EQ(aifunc_GetAIFunc("Null"), &aifunc_NullFunc);
    EXPECT_EQ(aifunc_GetAIFunc("Unit"), &aifunc_DefaultFunc);  // bound at start-up
    EXPECT_FALSE(SawAnyBelow3());
    // Registering a known name again replaces its function, and lookups ignore case.
    ASSERT_TRUE(aifunc_RegisterAIFunc("Unit", CountingUnitAI));
    EXPECT_EQ(aifunc_GetAIFunc("unit"), &CountingUnitAI);
    EXPECT_EQ(aifunc_GetAIFunc("UNIT"), &CountingUnitAI);
    ASSERT_TRUE(aifunc_RegisterAIFunc("Harvester", nullptr));  // unbound: falls back to "Unit"
    EXPECT_EQ(aifunc_GetAIFunc("Harvester"), &CountingUnitAI);
    // Registration only fills names the table already has; it does not add new ones.
    EXPECT_FALSE(aifunc_RegisterAIFunc("NoSuchName", CountingUnitAI));

    ObjDef* def = Def(kTroop);
    strcpy(def->aifunc, "Bogus");
    DCB* u = Make(kTroop);
    EXPECT_EQ(u->extra->aiFunc, &aifunc_NullFunc);
    // Calling the fallback does no harm: on a callback event it just sets the countdown to 5000.
    u->extra->aiFunc(u, AIEVENT_CALLBACK);
    EXPECT_EQ(u->extra->callbackCountdown, 5000);
}

// A movement-function name comes from the data tables: a typo there is a
// warning and an object that does not move, never the end of the game.
TEST_F(ObjectsTest, UnknownMovementFunctionsAreAWarningAndBindNothing) {
    testsupport::ReportCapture::Start(kGameFlags);  // level 1 would quit here
    EXPECT_EQ(movfunc_GetMovementFunction("Bogus"), nullptr);
    // Exactly one report, so the lookup must not warn twice for the same name.
    ASSERT_EQ(tabletest::Reports().size(), 1u) << AllReports();
    EXPECT_EQ(tabletest::Reports()[0].level, ERROR_LEVEL_WARNING);
    EXPECT_EQ(tabletest::Reports()[0].message, "Unknown movement function Bogus, assigning NULL move function");
    EXPECT_EQ(tabletest::Reports()[0].caption, "Get Movement Function");
    ClearReports();
    // A null result by itself does not mean a failure: the name for no movement gives it too, only
    // without a report.
    EXPECT_EQ(movfunc_GetMovementFunction("NULL"), nullptr);
    EXPECT_FALSE(SawAnyBelow3()) << "the null function by name is no error";

    strcpy(Def(kTroop)->movfunc, "Bgous");
    DCB* u = Make(kTroop);
    ASSERT_NE(u, nullptr);
    // Unlike the AI function, this pointer can be null on a live object, so whatever runs movement
    // has to test it first.
    EXPECT_EQ(u->extra->moveFunc, nullptr);
    EXPECT_TRUE(Saw("Unknown movement function Bgous", ERROR_LEVEL_WARNING));
    dcb_Update();  // an object without a movement function stands still
    EXPECT_EQ(tabletest::QuitCalls(), 0);
    EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << AllReports();
}

TEST_F(ObjectsTest, CompanionEffectsAttachOnce) {
    DCB* u = Make(kTroop);
    DCB* e = dcbs_AttachPersistentEffect(u);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->extra->ownerID, u->id);
    EXPECT_EQ(e->facing, 0xC0000000u);
    // A second call returns the effect already attached instead of making another.
    EXPECT_EQ(dcbs_AttachPersistentEffect(u), e);
    dcbs_RemovePersistentEffect(u);
    EXPECT_EQ(e->kind, 0u);
    // With the earlier effect gone, it is the dying flag alone that refuses a new one.
    u->flags |= DCBF_DYING;
    EXPECT_EQ(dcbs_AttachPersistentEffect(u), nullptr);
}

TEST_F(ObjectsTest, ForceFireMarkersAndDeadMounts) {
    DCB* m = dcbs_CreateForceFireMarker(7, 9);
    ASSERT_NE(m, nullptr);
    // The centre of cell 7: 7 x 65536 + 32768, that is 7.5.
    EXPECT_EQ(m->x, (7 << 16) + 32768);
    EXPECT_EQ(m->extra->team, 15);
    DCB* u = Make(kTroop);
    UnitCommand c = {};
    // The marker is found through the unit's command, so the command must be a force-fire one
    // holding the marker's id. Removal frees the marker and clears the target, so that no stale id
    // is left behind.
    c.kind = AIFUNC_FORCEFIRE;
    c.target = m->id;
    u->extra->command = c;
    dcbs_RemoveForceFireMarker(u);
    EXPECT_EQ(m->kind, 0u);
    EXPECT_EQ(u->extra->command.target, 0);

    // A unit without a dead mount names no definition and quietly gets nothing.
    EXPECT_EQ(dcbs_SpawnDeadMount(u, OBJDEF_ID_NONE), nullptr);
    DCB* corpse = dcbs_SpawnDeadMount(u, kEffect);
    ASSERT_NE(corpse, nullptr);
    // The corpse starts out as dying, in the unit's place and with the unit as its owner.
    EXPECT_TRUE(corpse->flags & DCBF_DYING);
    EXPECT_EQ(corpse->x, u->x);
    EXPECT_EQ(corpse->extra->ownerID, u->id);
}

// A dead mount's create function: it lies for its model's death animation
// (state "Dying", animation slot 9), then decays for its definition's decay
// seconds, 2 (100 frames) when the definition gives none; removal changes
// nothing.
TEST_F(ObjectsTest, ADeadMountLiesForItsDeathAnimationThenItsDecayTime) {
    constexpr int kDeadWolf = 1610;
    const ObjDef* wolf = Def(kDeadWolf);
    ASSERT_NE(wolf, nullptr);
    ModelData md = {};
    md.modelID = wolf->modelID;
    md.boundRadius = 10.0f;
    // The array index is the slot plus one. Read one place off, this entry would give 150 frames
    // instead of 75.
    md.stateSeconds[9] = 3.0f;   // SneakWalk (slot 8): not its death
    md.stateSeconds[10] = 1.5f;  // Dying (slot 9)
    ASSERT_TRUE(modelmgr_SetModelData(&md));
    // 1.5 seconds at 50 frames a second.
    const int32_t deathFrames = 75;

    // A corpse of the demo's dead wolf (its definition's create function is
    // another), given the dead mount's.
    DCB* corpse = Make(kDeadWolf);
    ASSERT_NE(corpse, nullptr);
    ASSERT_NE(dcbs_GetVisual(corpse)->model.data, nullptr);
    CDFunc deadMount = cdfunc_GetCDFunc("deadmount");
    ASSERT_NE(deadMount, nullptr);
    // A copy, so that the decay time can be changed without touching the shared definition.
    ObjDef def = *wolf;
    struct Case {
        // At 50 frames a second, 3 seconds are 150 frames and 0.51 seconds are 25.5, cut to 25.
        // The lifetime counts from the start, so it is the 75 frames of the animation plus these:
        // 175, 225 and 100.
        float decaySeconds;
        int32_t decayFrames;
    } cases[] = {{0.0f, 100}, {3.0f, 150}, {0.51f, 25}};
    for (const Case& c : cases) {
        def.var04 = c.decaySeconds;
        corpse->def = &def;
        // -1 is a value the function never gives here, so a field it failed to set would show.
        corpse->extra->baseFrame = corpse->extra->lifetime = -1;
        deadMount(corpse, CDEVENT_CREATE);
        EXPECT_EQ(corpse->extra->baseFrame, deathFrames) << c.decaySeconds;
        EXPECT_EQ(corpse->extra->lifetime, deathFrames + c.decayFrames) << c.decaySeconds;
        deadMount(corpse, CDEVENT_DESTROY);
        EXPECT_EQ(corpse->extra->lifetime, deathFrames + c.decayFrames) << "removal changes nothing";
    }
    // The copy ends with this test while the object lives on until the fixture cleans up, so its
    // pointer goes back to the shared definition.
    corpse->def = wolf;
}

// A definition naming no known create/destroy function: each object bound
// to it reports the name once and gets none; "Null" (in any case) gives none
// without a word.
TEST_F(ObjectsTest, AnUnknownCreateDestroyNameIsReportedOncePerBindingAndGivesNone) {
    ObjDef* def = Def(kTroop);
    ASSERT_NE(def, nullptr);
    // The definition is shared, so its name is kept here and put back at the end.
    char kept[sizeof def->cdfunc];
    memcpy(kept, def->cdfunc, sizeof kept);
    struct Case {
        const char* name;
        int reports;
    } cases[] = {{"NoSuchFunc", 1}, {"Null", 0}, {"NULL", 0}};
    for (const Case& c : cases) {
        snprintf(def->cdfunc, sizeof def->cdfunc, "%s", c.name);
        ClearReports();
        DCB* u = Make(kTroop);
        ASSERT_NE(u, nullptr) << c.name;
        // Creation itself succeeds in all three cases; the object just has no create or destroy
        // function, and callers must expect null.
        EXPECT_EQ(u->cdFunc, nullptr) << c.name;
        EXPECT_EQ(Count("cdfunc_GetCDFunc()"), c.reports) << c.name << "\n" << AllReports();
        if (c.reports) {
            EXPECT_TRUE(Saw(c.name)) << AllReports();
        }
    }
    memcpy(def->cdfunc, kept, sizeof kept);
}

TEST_F(ObjectsTest, KestTrainingLevel) {
    // A team without a Kest trains at level 1.
    EXPECT_EQ(dcbs_GetKestTrainingLevel(1), 1);
    DCBPlacement p = Place(5.5f, 5.5f, 1);
    p.level = 19;
    ASSERT_NE(dcbs_CreateNewDCB(Def(kKest), &p, 1.0f), nullptr);
    p.level = 24;
    p.team = 2;
    ASSERT_NE(dcbs_CreateNewDCB(Def(kKest), &p, 1.0f), nullptr);
    // Both are read once the two Kests exist, so the stronger one of team 2 must not raise the
    // result of team 1.
    EXPECT_EQ(dcbs_GetKestTrainingLevel(1), 5);
    EXPECT_EQ(dcbs_GetKestTrainingLevel(2), 7);
}

TEST_F(ObjectsTest, TeamsOfSixteenOrMoreNeverReachTheTeamTables) {
    // Teams run from 0 to 15, so 16 is the first value past the tables. Creation reports it and
    // uses team 0.
    DCBPlacement p = Place(5.5f, 5.5f, 16);
    DCB* u = dcbs_CreateNewDCB(Def(kTroop), &p, 1.0f);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->extra->team, 0);
    EXPECT_TRUE(Saw("teamindex 16 out of range"));
    ClearReports();
    // Written straight into the object, past the check made on creation, so the team functions
    // have to check the index again. The colour stays 0.
    u->extra->team = 200;  // damaged in memory
    teammgr_ApplyTeamColorToDCB(u);
    EXPECT_TRUE(Saw("teamindex 200 out of range"));
    EXPECT_EQ(dcbs_GetVisual(u)->color, 0u);
    teammgr_CountLevelRise(u);  // ignored, not written past the table
    // Counts over the live objects while the damaged one is still among them.
    teammgr_UpdateTeamCounts();
}
