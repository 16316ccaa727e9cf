// Spell casting: the target checks in their order, payment only at the onset
// and only after the checks, recast timers (shared by the last two slots when
// they hold one ability, shortened by attack speed for weapon specials),
// mana exemption, the objects an area spell gathers, the delayed caster a
// pet-caster spell leaves and what a cast shows and plays.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/imports.h"
#include "game/sim/spell.h"
#include "game/sim/spelleffect.h"
#include "game/sim/unitstate.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/modelmgr.h"
#include "spell_fixture.h"
#include "support/objects_fixture.h"
#include "support/report_capture.h"

using namespace objtest;

namespace {

// Drives casts through their stages on units of two hostile teams. Most tests take an ability from
// the table with Ability, put it into a slot with Give and shape the returned spell, which is the
// same record the caster's slot leads to. spell_StartCast begins the countdowns, spell_ApplyCast
// stands for the onset and spell_DoSpell makes the payment alone. Plain builds a spell outside the
// table for the functions that take one directly.
class SpellTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
    }
    // Each call resets the ability's first spell to its plain values, so a loop can ask for the
    // same number again and get a spell without the changes of the previous round. Shape the spell
    // after this call, not before.
    static MegaSpell* Ability(int n) { return spelltest::Ability(n); }
    static Spell* Give(DCB* u, int slot, MegaSpell* m) {
        // Rank 0 selects rankID[0], which is the spell returned here, so what a test changes in it
        // is what the caster casts.
        u->extra->rank = 0;
        u->extra->spellSlots[slot] = m;
        return spells_GetSpellByID(m->rankID[0]);
    }
    static Spell Plain() {
        Spell s;
        memset(&s, 0, sizeof s);
        s.id = 9001;
        s.targetFlags = SPELL_TARGET_GROUND;
        s.range = 5.0f;
        // Set explicitly, because the zero bytes from memset are not relied on to mean that there
        // is no pet unit.
        s.petUnitID = OBJDEF_ID_NONE;
        // The sign decides: a positive amount harms, a negative one heals, as the heal case below
        // uses.
        s.damage[DAMAGE_MAGICAL] = 5.0f;  // harmful
        return s;
    }
};

}  // namespace

TEST_F(SpellTest, EachRefusalOnTheFixtureThatProvokesIt) {
    // Made anew for every case. The arranging function may alter the units and the spell and may
    // even replace the caster.
    struct World {
        DCB *caster, *ally, *enemy, *building;
        Spell spell;
    };
    struct Case {
        int code;
        const char* why;
        // Starts from a valid harmful cast at the enemy and changes just what its refusal needs.
        // Where several checks could refuse, the expected code also fixes which one comes first.
        std::function<DCB*(World&)> arrange;  // returns the target
    };
    const Case cases[] = {
        {SPELL_OK, "a harmful spell on an enemy", [](World& w) { return w.enemy; }},
        {SPELL_CASTER_DYING, "a dying caster",
         [](World& w) {
             w.caster->flags |= DCBF_DYING;
             return w.enemy;
         }},
        {SPELL_BAD_TARGET, "a building without Effects Buildings", [](World& w) { return w.building; }},
        {SPELL_BAD_TARGET, "a ground unit for an air-only spell",
         [](World& w) {
             // The troop is a ground unit, and this assignment drops the ground flag that Plain
             // had set.
             w.spell.targetFlags = SPELL_TARGET_AIR;
             return w.enemy;
         }},
        {SPELL_TARGET_ALIVE, "a spell for the dead on a living target",
         [](World& w) {
             w.spell.effectFlags |= SPELL_DEAD_TARGETS_ONLY;
             return w.enemy;
         }},
        {SPELL_TARGET_DYING, "a dying target",
         [](World& w) {
             w.enemy->flags |= DCBF_DYING;
             return w.enemy;
         }},
        {SPELL_OTHERS_PET, "a pet spell on another owner's pet",
         [](World& w) {
             w.spell.effectFlags |= SPELL_PET_TARGETS_ONLY;
             // The enemy becomes the pet of the ally, so it is a pet, but not one of the caster's.
             w.enemy->extra->ownerID = w.ally->id;
             return w.enemy;
         }},
        {SPELL_NOT_CASTABLE, "type 12",
         [](World& w) {
             w.spell.typeID = 12;
             return w.enemy;
         }},
        {SPELL_HAS_PETS, "summoning with pets",
         [](World& w) {
             w.spell.typeID = 13;
             w.caster->extra->petCount = 1;
             return w.enemy;
         }},
        {SPELL_TRAP_WITH_PETS, "a trap with pets",
         [](World& w) {
             w.spell.typeID = 15;
             w.caster->extra->petCount = 1;
             return w.enemy;
         }},
        {SPELL_CANNOT_SET_TRAPS, "a trap by a unit that cannot set them",
         [](World& w) {
             // The same type as in the case before, but without a pet, so that the check for pets
             // passes and the one for setting traps is reached.
             w.spell.typeID = 15;
             return w.enemy;
         }},
        {SPELL_CASTER_PRODUCING, "a producing building casting",
         [](World& w) {
             w.building->flags |= DCBF_PRODUCING;
             // Building and enemy are both of team 2, so a harmful spell between them would also
             // be refused as harming an ally. The expected code shows that the check for producing
             // comes earlier.
             w.caster = w.building;
             return w.enemy;
         }},
        {SPELL_LEVEL_GAP, "slay lesser on an equal",
         [](World& w) {
             // Caster and target are troops made alike, so there is no difference in level between
             // them.
             w.spell.typeID = 7;
             return w.enemy;
         }},
        {SPELL_NOT_RESURRECTABLE, "resurrecting a troop",
         [](World& w) {
             w.spell.typeID = 18;
             // A dying target is refused for an ordinary spell. This flag together with DCBF_DYING
             // gets the case past that check to the one for resurrection.
             w.spell.effectFlags |= SPELL_DEAD_TARGETS_ONLY;
             w.ally->flags |= DCBF_DYING;
             return w.ally;
         }},
        {SPELL_RESURRECT_FOREIGN, "resurrecting another team's knight",
         [](World& w) {
             w.spell.typeID = 18;
             w.spell.effectFlags |= SPELL_DEAD_TARGETS_ONLY;
             // A knight can be resurrected, unlike the troop above, so its team is what is left to
             // refuse.
             DCB* k = Make(kKnight, 12.5f, 12.5f, 2);
             k->flags |= DCBF_DYING;
             return k;
         }},
        {SPELL_RESURRECT_OUT_OF_GAME, "resurrecting for a team out of the game",
         [](World& w) {
             w.spell.typeID = 18;
             w.spell.effectFlags |= SPELL_DEAD_TARGETS_ONLY;
             DCB* k = Make(kKnight, 12.5f, 12.5f, 1);
             k->flags |= DCBF_DYING;
             // Team state lies outside the objects, so removing them does not undo this; the loop
             // below resets it after each case.
             teammgr_GetTeam(1)->eliminated = 1;
             return k;
         }},
        {SPELL_TARGET_ENGAGED, "an ambush on a target already on the caster",
         [](World& w) {
             w.spell.typeID = 26;
             w.enemy->extra->interactionTarget = w.caster;
             return w.enemy;
         }},
        {SPELL_NOT_A_PLAT_HOLD, "stealing plat from a troop",
         [](World& w) {
             w.spell.typeID = 28;
             return w.enemy;
         }},
        {SPELL_HELPS_HOSTILE, "a heal on an enemy",
         [](World& w) {
             // Turns the plain spell into a heal, which makes the enemy the wrong target.
             w.spell.damage[DAMAGE_MAGICAL] = -5.0f;
             return w.enemy;
         }},
        {SPELL_HARMS_ALLY, "a harmful spell on an ally", [](World& w) { return w.ally; }},
        {SPELL_OK, "a Damage Friendly spell on an ally",
         [](World& w) {
             w.spell.effectFlags |= SPELL_DAMAGE_FRIENDLY;
             return w.ally;
         }},
    };
    for (const Case& c : cases) {
        World w;
        w.caster = Make(kTroop, 10.5f, 10.5f, 1);
        w.ally = Make(kTroop, 11.5f, 10.5f, 1);
        w.enemy = Make(kTroop, 12.5f, 10.5f, 2);
        w.building = Make(kBuilding, 20.5f, 20.5f, 2);
        ASSERT_TRUE(w.caster && w.ally && w.enemy && w.building);
        w.spell = Plain();
        DCB* target = c.arrange(w);
        EXPECT_EQ(spell_ValidateTarget(w.caster, &w.spell, target), c.code) << c.why;
        // Only one case eliminates the team, but resetting it every time keeps the cases
        // independent of their order.
        teammgr_GetTeam(1)->eliminated = 0;
        dcbs_RemoveAllDCBs();
    }
    // A missing spell is reported before the target is looked at, which is null here as well.
    EXPECT_EQ(spell_ValidateTarget(Make(kTroop), nullptr, nullptr), SPELL_NO_SPELL);
}

TEST_F(SpellTest, AStartedCastPaysNothingUntilTheOnsetPassesItsChecks) {
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* enemy = Make(kTroop, 12.5f, 10.5f, 2);
    MegaSpell* m = Ability(0);
    ASSERT_NE(m, nullptr);
    Spell* s = Give(caster, 0, m);
    s->staminaCost = 10;
    // The enemy stands exactly 2 cells away, so the cast is just in range at the start and the
    // first step away takes it out.
    s->range = 2.0f;
    caster->extra->stamina = 30;

    ASSERT_TRUE(spell_CanCast(caster, 0, nullptr, enemy, 0));
    spell_StartCast(caster, 0, enemy);
    // Times become frames at 50 a second: the cast time of 0.5 s gives 25 frames and the onset of
    // 0.2 s gives 10.
    EXPECT_EQ(caster->extra->castCountdown, 25);
    EXPECT_EQ(caster->extra->onsetCountdown, 10);
    EXPECT_EQ(caster->extra->actionState, ASTATE_CASTING);
    EXPECT_EQ(caster->extra->castTargetID, enemy->id);
    EXPECT_EQ(enemy->extra->pendingSpells[0], s) << "the target knows what is coming";
    EXPECT_EQ(caster->extra->stamina, 30) << "starting costs nothing";
    EXPECT_EQ(caster->extra->spellCooldowns[0], 0);

    // The target stepped away, but within the onset's three cells of slack.
    dcbs_TeleportDCB(enemy, 14, 10);
    EXPECT_FALSE(spell_CanCast(caster, 0, nullptr, enemy, 0));
    EXPECT_TRUE(spell_ApplyCast(caster, 0, enemy));
    EXPECT_EQ(caster->extra->stamina, 20);
    // The recast time of 4 s at 50 frames a second.
    EXPECT_EQ(caster->extra->spellCooldowns[0], 200);

    // Far out of reach: the onset fizzles and nothing is paid.
    caster->extra->spellCooldowns[0] = 0;
    dcbs_TeleportDCB(enemy, 30, 10);
    EXPECT_FALSE(spell_ApplyCast(caster, 0, enemy));
    EXPECT_EQ(caster->extra->stamina, 20);
    EXPECT_EQ(caster->extra->spellCooldowns[0], 0);

    // An ally is refused before anything is started or paid.
    DCB* ally = Make(kTroop, 11.5f, 10.5f, 1);
    // Both countdowns still hold the values of the first cast. They are cleared so that a refused
    // start can be told from a cast in progress.
    caster->extra->castCountdown = 0;
    caster->extra->onsetCountdown = 0;
    spell_StartCast(caster, 0, ally);
    EXPECT_EQ(caster->extra->castCountdown, 0);
    EXPECT_FALSE(spell_ApplyCast(caster, 0, ally));
    EXPECT_EQ(caster->extra->stamina, 20);
}

TEST_F(SpellTest, ReadinessFollowsTimersAndCosts) {
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* enemy = Make(kTroop, 12.5f, 10.5f, 2);
    Spell* s = Give(caster, 1, Ability(0));
    s->manaCost = 10;
    caster->extra->mana = 10;
    // Mana equal to the cost is enough: 10 against 10 passes here, while 9 fails below.
    EXPECT_TRUE(spell_IsSpellSlotReady(caster, 1));
    EXPECT_TRUE(spell_CanCast(caster, 1, nullptr, enemy, 0));
    caster->extra->spellCooldowns[1] = 5;
    EXPECT_FALSE(spell_IsSpellSlotReady(caster, 1)) << "recast timer running";
    EXPECT_FALSE(spell_CanCast(caster, 1, nullptr, enemy, 0));
    caster->extra->spellCooldowns[1] = 0;
    caster->extra->mana = 9;
    EXPECT_FALSE(spell_IsSpellSlotReady(caster, 1)) << "mana below the cost";
    EXPECT_FALSE(spell_CanCast(caster, 1, nullptr, enemy, 0));
    caster->extra->mana = 10;
    caster->extra->castCountdown = 3;
    // With no casting state set, the running countdown by itself has to count as busy.
    caster->extra->actionState = ASTATE_NULL;
    EXPECT_TRUE(spell_CannotCastNow(caster, s, 1, enemy, 0)) << "busy with another cast";
    caster->extra->castCountdown = 0;
    // The countdown is back at 0 and the mana is at the cost, so the stun is the one obstacle
    // left.
    caster->flags |= SPELL_STUN;
    EXPECT_FALSE(spell_IsSpellSlotReady(caster, 1)) << "stunned";
}

TEST_F(SpellTest, RecastTimers) {
    struct Case {
        int castSlot;
        bool sameAbility;  // slots 4 and 5 hold one mega spell
        // The timers of slots 0 to 5 in frames after the cast; 200 is the plain recast time of 4
        // s.
        int expected[6];
    };
    // Slot 3 holds the same ability as slot 4 in every row, yet its timer stays apart. The sharing
    // depends on the slots being 4 and 5 as well as on the ability being the same.
    const Case cases[] = {
        {4, true, {0, 0, 0, 0, 200, 200}},
        {5, true, {0, 0, 0, 0, 200, 200}},
        {4, false, {0, 0, 0, 0, 200, 0}},
        {3, true, {0, 0, 0, 200, 0, 0}},
    };
    for (const Case& c : cases) {
        DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
        MegaSpell* a = Ability(0);
        MegaSpell* b = Ability(1);
        Give(u, 3, a);
        Give(u, 4, a);
        Give(u, 5, c.sameAbility ? a : b);
        // Called directly, without a target or a started cast, so that just the payment and the
        // timers are seen.
        spell_DoSpell(u, c.castSlot);
        for (int k = 0; k < 6; k++) EXPECT_EQ(u->extra->spellCooldowns[k], c.expected[k]) << c.castSlot << " " << k;
        dcbs_RemoveAllDCBs();
    }
    // Never shorter than the cast itself.
    Spell s = Plain();
    s.recastTime = 0.1f;
    s.castTime = 1.0f;
    s.onsetTime = 0.5f;
    // The lower limit shows in place of the recast time of 0.1 s: 0.52 is the onset of 0.5 s plus
    // one frame of 0.02 s. The null caster means that no attack speed enters into it.
    EXPECT_FLOAT_EQ(spell_GetRecastTime(nullptr, &s, 0), 0.52f);
}

TEST_F(SpellTest, ExemptTeamsKeepTheirMana) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    Spell* s = Give(u, 0, Ability(0));
    s->manaCost = 10;
    s->staminaCost = 10;
    u->extra->mana = 50;
    u->extra->stamina = 50;
    spell_SetTeamManaExemption(1);
    spell_DoSpell(u, 0);
    spell_SetTeamManaExemption(1);
    // The exemption covers mana alone: 50 stays 50, while stamina pays its 10 and drops to 40.
    EXPECT_EQ(u->extra->mana, 50);
    EXPECT_EQ(u->extra->stamina, 40);
}

// A spell without a cast time casts as long as the caster's animation of
// state 14 + slot; without that animation the cast takes one frame and
// Casting ends on the next step.
TEST_F(SpellTest, ACastWithoutCastTimeTakesTheAnimationsLength) {
    struct Case {
        const char* why;
        float seconds;  // the model's state 14 + slot; 0: no model described
        int slot;
        // The animation's seconds at 50 frames each: 0.7 s gives 35 and 1.3 s gives 65. Without a
        // model, the length is 0 and the cast is raised to one frame.
        int frames;
        const char* report;
    } cases[] = {
        {"no model", 0.0f, 0, 1, "setting to animation time of 0.00s"},
        {"slot 0 reads state 14", 0.7f, 0, 35, "setting to animation time of 0.70s"},
        {"slot 1 reads state 15", 1.3f, 1, 65, "setting to animation time of 1.30s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Model data outlives the objects, so the description from the previous row has to go
        // before this one is set.
        modelmgr_ResetModelData();
        if (c.seconds > 0.0f) {
            ModelData md = {};
            md.modelID = Def(kTroop)->modelID;
            // Just the state for this slot gets a length, so a lookup of the wrong state would not
            // give the expected frames.
            md.stateSeconds[14 + c.slot] = c.seconds;
            ASSERT_TRUE(modelmgr_SetModelData(&md));
        }
        DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
        DCB* enemy = Make(kTroop, 12.5f, 10.5f, 2);
        Spell* s = Give(caster, c.slot, Ability(0));
        // A cast time of 0 is what makes the start fall back on the animation.
        s->castTime = 0.0f;
        // Has to exist before the cast starts, as the report is issued during spell_StartCast.
        testsupport::ReportCapture capture;
        spell_StartCast(caster, c.slot, enemy);
        EXPECT_EQ(caster->extra->castCountdown, c.frames);
        EXPECT_TRUE(capture.Saw(c.report, ERROR_LEVEL_INGAME));
        EXPECT_EQ(caster->extra->actionState, ASTATE_CASTING);
        RunFrames(c.frames);
        EXPECT_NE(caster->extra->actionState, ASTATE_CASTING) << "the cast ends when its frames have run";
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(SpellTest, AreaSpellsGatherByTeamAndLimit) {
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    // The centre of the area is this target, not the caster, who stands well outside the radius.
    DCB* enemy = Make(kTroop, 20.5f, 20.5f, 2);
    DCB* enemy2 = Make(kTroop, 21.5f, 20.5f, 2);
    DCB* enemy3 = Make(kTroop, 20.5f, 21.5f, 2);
    DCB* enemy4 = Make(kTroop, 19.5f, 20.5f, 2);
    DCB* ally = Make(kTroop, 20.5f, 19.5f, 1);
    DCB* neutral = Make(kTroop, 21.5f, 21.5f, 0);
    // At 8 cells from the centre, beyond the radius of 3 in every call below.
    DCB* far = Make(kTroop, 28.5f, 20.5f, 2);
    ASSERT_TRUE(enemy2 && enemy3 && enemy4 && ally && neutral && far);
    Spell s = Plain();
    s.radius = 3.0f;
    DCB* out[SPELL_GATHER_MAX];
    // The target itself counts: it and the three enemies one cell away make four.
    int n = spell_GatherTargets(caster, enemy, &s, out);
    EXPECT_EQ(n, 4) << "the four enemies: no ally, no team 0, nothing out of the radius";
    for (int i = 0; i < n; i++) {
        EXPECT_NE(out[i], ally);
        EXPECT_NE(out[i], neutral);
        EXPECT_NE(out[i], far);
    }
    // var04 caps the number gathered, so 3 of the 4 enemies come back. At 0, as before and after
    // this call, there is no cap.
    s.var04 = 3.0f;
    EXPECT_EQ(spell_GatherTargets(caster, enemy, &s, out), 3);
    s.var04 = 0.0f;
    // Adds the ally and the unit of team 0 to the four enemies, which makes 6. The radius still
    // applies, so the far unit stays out.
    s.effectFlags |= SPELL_DAMAGE_FRIENDLY;
    EXPECT_EQ(spell_GatherTargets(caster, enemy, &s, out), 6) << "Damage Friendly spares no one";
}

TEST_F(SpellTest, APetCasterSpellLeavesADelayedCasterWithItsTargets) {
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* ally = Make(kTroop, 11.5f, 10.5f, 1);
    ASSERT_TRUE(caster && ally);
    // An unusual level, so that finding 7 on the delayed caster shows it was copied from the
    // caster.
    caster->extra->level = 7;
    // The pet definition's first special (a heal) is what is judged and
    // what the delayed caster releases later.
    Spell* s = Give(caster, 2, Ability(1));
    s->typeID = SPELL_TYPE_PET_CASTER;
    s->petUnitID = kKnight;
    s->var01 = 1.0f;  // beneficial
    const Spell* released = spell_GetResolvedSpell(caster, 2);
    // The slot resolves to the spell of the pet definition instead of the one put into the slot;
    // everything below is measured against that one.
    ASSERT_NE(released, s);
    caster->extra->mana = 100;
    // Finds the delayed caster by its definition. This works because the test makes no other
    // knight and removes each one at the end of its round.
    auto delayed = [] {
        DCB* found = nullptr;
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) {
            if (r->def && r->def->id == kKnight) found = r;
        });
        return found;
    };
    struct Case {
        const char* how;
        int slot;
    };
    // Slot -1 stands for the instant cast, which names the spell by id and uses no slot. The
    // delayed caster records the same -1 as its castSlot.
    for (const Case c : {Case{"a slot cast at its onset", 2}, Case{"an instant cast", -1}}) {
        SCOPED_TRACE(c.how);
        if (c.slot >= 0)
            ASSERT_TRUE(spell_ApplyCast(caster, c.slot, ally));
        else
            ASSERT_TRUE(spell_CastSpellOnTarget(caster, s->id, ally));
        DCB* d = delayed();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->extra->team, 1);
        EXPECT_EQ(d->extra->level, 7);
        EXPECT_EQ(d->extra->rank, caster->extra->rank);
        EXPECT_EQ(d->extra->ownerID, caster->id) << "the source";
        EXPECT_EQ(d->extra->castSlot, c.slot);
        EXPECT_EQ(d->extra->gatheredCount, 1);
        EXPECT_EQ(d->extra->gatheredTargets[0], ally->id);
        EXPECT_EQ(dcb_GetSlotSpell(d, 0), released);
        // Onset, duration and the definition's var02 are added in seconds and turned into whole
        // frames. A sum of 0 frames would leave no time to act, so the expected lifetime is then
        // 50 frames, one second.
        int frames = (int)((released->onsetTime + released->duration + d->def->var02) * 50.0f);
        EXPECT_EQ(d->extra->lifetime, frames ? frames : 50);
        EXPECT_EQ(d->x, caster->x);
        EXPECT_EQ(d->y, caster->y);
        // Without this, the next round could find the knight of this one.
        dcbs_RemoveDCB(d);
    }
    // Checked after both rounds: exactly one cost is missing from the 100.
    EXPECT_EQ(caster->extra->mana, 100 - released->manaCost) << "the slot cast pays, the instant one does not";
}

TEST_F(SpellTest, AWeaponSpecialRecastsFasterWithAttackSpeed) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    // A different ability from the one cast below, because Give is fed by Ability(0), which resets
    // its spell in each round and would wipe these values.
    Spell* hasten = spells_GetSpellByID(Ability(2)->rankID[0]);
    hasten->duration = 20.0f;
    hasten->attackSpeed = 0.5f;
    struct Case {
        int slot, type, baseFlag;
        bool buffed;
        float recast;
    };
    // The buff of 0.5 turns 10 s into 5 s for type 21 in slots 4 and 5. The remaining rows each
    // change one condition, the buff, the base flag, the slot or the type, and keep the full 10 s.
    const Case cases[] = {
        {4, 21, 0, false, 10.0f}, {4, 21, 0, true, 5.0f},
        {5, 21, 0, true, 5.0f},   {4, 21, 1, true, 10.0f},  // the base value leaves buffs out
        {3, 21, 0, true, 10.0f},                            // only the last two slots hold weapon specials
        {4, 2, 0, true, 10.0f},
    };
    for (const Case& c : cases) {
        // One unit serves all the rows, so slots and buffs left by the previous row are emptied
        // first; a leftover buff would shorten the rows that expect none.
        for (int k = 0; k < DCBS_SPELL_SLOTS; k++) u->extra->spellSlots[k] = nullptr;
        for (BuffEntry& b : u->extra->buffs) b.spell = nullptr;
        Spell* s = Give(u, c.slot, Ability(0));
        s->typeID = c.type;
        s->recastTime = 10.0f;
        if (c.buffed) {
            ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, hasten, 1, 0, 0, 20), 1);
        }
        EXPECT_FLOAT_EQ(spell_GetRecastTime(u, s, c.baseFlag), c.recast)
            << "slot " << c.slot << " type " << c.type << " base " << c.baseFlag;
    }
}

TEST_F(SpellTest, AnEvacuationNeedsAPlaceToGo) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    Spell* s = Give(u, 0, Ability(0));
    s->typeID = 16;
    // The spell is aimed at the caster itself, so readiness depends on the destination and not on
    // an enemy.
    s->targetID = SPELL_TARGET_CASTER;
    EXPECT_FALSE(spell_IsSpellSlotReady(u, 0)) << "no hall of the team";
    // The halls are added one at a time: the first belongs to team 2 and changes nothing, the
    // second to the caster's team and makes the slot ready.
    ASSERT_NE(Make(kHeadquarters, 30.5f, 30.5f, 2), nullptr);
    EXPECT_FALSE(spell_IsSpellSlotReady(u, 0)) << "another team's hall";
    ASSERT_NE(Make(kHeadquarters, 20.5f, 20.5f, 1), nullptr);
    EXPECT_TRUE(spell_IsSpellSlotReady(u, 0));
}

namespace {

// A spell's sound as the simulation asks the interface for it.
struct SpellSound {
    const DCB* object;
    // Held as a copy of the text, so that a record stays as it was when the test later empties the
    // spell's sound fields.
    std::string name;
    int caster;
};
// Kept outside the test because the recording lambda captures nothing and so cannot reach the
// test's locals.
std::vector<SpellSound> spellSounds;

// The import table in force is put back however the test ends.
struct KeptSimImports {
    SimImports kept = *simimports_Get();
    // A failed ASSERT returns from the test body early, and the destructor runs on that way out
    // too.
    ~KeptSimImports() { simimports_Set(&kept); }
};

}  // namespace

TEST_F(SpellTest, ACastShowsAndSoundsAtCasterAndTarget) {
    KeptSimImports keep;
    // Starts from a copy of the table in force and replaces a single entry, so the other calls
    // behave as before.
    SimImports heard = keep.kept;
    heard.playSpellSound = [](const DCB* object, const char* name, int caster) {
        spellSounds.push_back({object, name, caster});
    };
    simimports_Set(&heard);
    spellSounds.clear();
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* enemy = Make(kTroop, 12.5f, 10.5f, 2);
    Spell* s = Give(caster, 1, Ability(0));
    s->casterParticleID = 77;
    s->targetParticleID = 88;
    s->targetEffectTime = 2.0f;
    snprintf(s->casterSound, sizeof s->casterSound, "Zap");
    snprintf(s->targetSound, sizeof s->targetSound, "Sizzle");
    spell_StartCast(caster, 1, enemy);
    // Emitter 0 shows the caster's effect and emitter 1 the one on a target, each on its own
    // object.
    EXPECT_EQ(dcbs_GetVisual(caster)->emitterScript[0], 77);
    EXPECT_FLOAT_EQ(dcbs_GetVisual(caster)->emitterSeconds[0], s->castTime) << "no animation: the cast time";
    ASSERT_EQ(spellSounds.size(), 1u);
    EXPECT_EQ(spellSounds[0].object, caster);
    EXPECT_EQ(spellSounds[0].name, "Zap");
    // The last argument tells the two sounds apart: 1 for the caster's at the start, 0 for the
    // target's at the onset.
    EXPECT_EQ(spellSounds[0].caster, 1);
    EXPECT_EQ(dcbs_GetVisual(enemy)->emitterScript[1], 0) << "the target shows nothing before the onset";

    ASSERT_TRUE(spell_ApplyCast(caster, 1, enemy));
    EXPECT_EQ(dcbs_GetVisual(enemy)->emitterScript[1], 88);
    EXPECT_FLOAT_EQ(dcbs_GetVisual(enemy)->emitterSeconds[1], 2.0f);
    ASSERT_EQ(spellSounds.size(), 2u);
    EXPECT_EQ(spellSounds[1].object, enemy);
    EXPECT_EQ(spellSounds[1].name, "Sizzle");
    EXPECT_EQ(spellSounds[1].caster, 0);

    // Id 1 and an empty name are none.
    s->casterParticleID = 1;
    s->casterSound[0] = 0;
    // Still 77 from the first cast; cleared so that a 0 afterwards means that nothing new was
    // shown.
    dcbs_GetVisual(caster)->emitterScript[0] = 0;
    // The onset above started the recast timer, and the cast countdown is still set. Either would
    // keep the second cast from starting.
    caster->extra->spellCooldowns[1] = 0;
    caster->extra->castCountdown = 0;
    spellSounds.clear();
    spell_StartCast(caster, 1, enemy);
    // Proves that the cast did begin, so the missing effect and sound come from the spell's fields
    // and not from a refusal.
    EXPECT_GT(caster->extra->castCountdown, 0);
    EXPECT_EQ(dcbs_GetVisual(caster)->emitterScript[0], 0);
    EXPECT_EQ(spellSounds.size(), 0u);
}

// The demo's spirit wolf, called by the Quelmoor Kest of the demo map,
// carries the demo's shadow, life-draining and fear spells in slots a
// command may name, and its mana holds each one's cost, so that a cast
// ordered from full mana starts at an enemy in range.
TEST_F(SpellTest, TheDemoSpiritWolfCanCastEachOfItsSpells) {
    constexpr int kQuelmoorKest = OBJDEF_ID_KEST_BARBARIAN_QUARNVALD, kSpiritWolf = OBJDEF_ID_SPIRIT_WOLF,
                  kCallWolfSlot = 3;
    DCB* kest = Make(kQuelmoorKest, 10.5f, 10.5f, 1);
    DCB* enemy = Make(kKest, 12.5f, 10.5f, 2);
    ASSERT_TRUE(kest && enemy);
    // The level has to be set before the wolf is called, since the wolf's level follows from it.
    dcbs_SetLevelAndExperience(kest, 11, 0);  // as the map starts it: its wolf is of level 1
    const Spell* call = spell_GetResolvedSpell(kest, kCallWolfSlot);
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->typeID, SPELLTYPE_SUMMON_PET);
    // Calls the pet directly with the resolved spell, without going through a cast and its
    // countdowns.
    DCB* wolf = spell_SummonPet(kest, call);
    ASSERT_NE(wolf, nullptr);
    ASSERT_EQ(wolf->def->id, kSpiritWolf);
    ASSERT_EQ(wolf->extra->level, 1);
    struct Case {
        int slot;
        int type;
    };
    const Case cases[] = {{0, SPELLTYPE_PROJECTILE}, {1, SPELLTYPE_LIFETAP}, {2, SPELLTYPE_FEAR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const Spell* s = spell_GetResolvedSpell(wolf, c.slot);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->typeID, c.type);
        // The switches for the slots begin at bit 4, so slots 0, 1 and 2 are bits 4, 5 and 6.
        EXPECT_TRUE((wolf->extra->specialSwitches >> (4 + c.slot)) & 1u) << "a command may name the slot";
        EXPECT_LE(s->manaCost, dcbs_GetMaxMana(wolf));
        // Filled up for each spell, so that every case is judged from full mana.
        dcbs_SetMana(wolf, dcbs_GetMaxMana(wolf));
        EXPECT_TRUE(spell_CanCast(wolf, c.slot, nullptr, enemy, 0));
    }
}
