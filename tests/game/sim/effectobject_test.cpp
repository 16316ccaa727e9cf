// Effect objects that show a visual item on an object (the caster and the
// targets of a cast): where they stand, whom they follow, how long they last
// and that they stay out of the simulation's partitions.
#include <cstring>

#include "game/sim/dcb.h"
#include "game/sim/spell.h"
#include "game/sim/unitstate.h"
#include "ground_fixture.h"
#include "shared/data/equipment.h"
#include "shared/data/spells.h"
#include "shared/world/gblock.h"
#include "shared/world/modelmgr.h"
#include "spell_fixture.h"

using namespace objtest;

namespace {
constexpr int kBow = 3;       // a visual item of two models, 502 and 503
constexpr int kGlowItem = 7;  // a visual item of one model, 507
constexpr int kBurst = 1271;  // Level Up Burst, an effect definition
constexpr int kNoVisual = 1;  // the visual item that means none

int SimulatedEffects() {
    int n = 0;
    dcbs_ForEach(OBJDEF_TYPE_EFFECT, [&](DCB*) { n++; });
    return n;
}

void DescribeModel(int id, float idleSeconds) {
    ModelData m;
    memset(&m, 0, sizeof m);
    m.modelID = id;
    m.stateSeconds[1] = idleSeconds;
    ASSERT_TRUE(modelmgr_SetModelData(&m));
}
}  // namespace

class EffectObjectTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
    }
};

// The effect stands where its owner stands, faces its way, takes its team
// and the owner's id, and lasts as long as the longer of its two
// models' animations (one step when neither has one). Without an item or
// an effect definition there is none.
TEST_F(EffectObjectTest, AnEffectOnAnObjectLastsAsLongAsItsLongerVisual) {
    DescribeModel(502, 0.5f);
    DescribeModel(503, 1.2f);
    struct Case {
        const char* why;
        int defID;
        int itemID;    // 0: no item
        int lifetime;  // 0: no effect
    };
    const Case cases[] = {
        {"two models, the second longer", kBurst, kBow, 60},
        {"a model without an animation", kBurst, kGlowItem, 1},
        {"no item", kBurst, 0, 0},
        {"a definition that is not an effect", kTroop, kBow, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DCB* owner = Make(kTroop, 9.5f, 11.5f, 2);
        ASSERT_NE(owner, nullptr);
        owner->facing = 0x40000000u;
        owner->z = 3 * 65536;
        const VisualItem* item = c.itemID ? equipment_GetVisualItemByID(c.itemID) : nullptr;
        DCB* fx = dcb_CreateEffectOnDCB(owner, c.defID, item, 0);
        if (c.lifetime == 0) {
            EXPECT_EQ(fx, nullptr);
            EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
            dcbs_RemoveAllDCBs();
            continue;
        }
        ASSERT_NE(fx, nullptr);
        EXPECT_TRUE(dcbs_IsLocalDCB(fx));
        EXPECT_EQ(fx->id, 0) << "no command can name it";
        EXPECT_EQ(SimulatedEffects(), 0);
        EXPECT_EQ(fx->x, owner->x);
        EXPECT_EQ(fx->y, owner->y);
        EXPECT_EQ(fx->z, owner->z);
        EXPECT_EQ(fx->facing, owner->facing);
        EXPECT_EQ(fx->extra->team, 2);
        EXPECT_EQ(fx->extra->ownerID, owner->id);
        EXPECT_EQ(fx->extra->lifetime, c.lifetime);
        for (int i = 0; i < c.lifetime; i++) dcbs_UpdateLocalDCBs();
        EXPECT_EQ(dcbs_CountLocalDCBs(), 1) << "still shown on its last step";
        dcbs_UpdateLocalDCBs();
        EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
        dcbs_RemoveAllDCBs();
    }
}

// A cast shows its caster's visual item when it starts and its targets'
// at the onset; item 1, or an id without a row, shows nothing. The
// simulation's objects do not change.
TEST_F(EffectObjectTest, ACastShowsItsCasterAndTargetVisualItems) {
    struct Case {
        int visual;
        int atStart, atOnset;  // local effects
    };
    const Case cases[] = {{kGlowItem, 1, 2}, {kNoVisual, 0, 0}, {9999, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visual);
        DCB* caster = Make(kTroop, 8.5f, 8.5f, 1);
        DCB* enemy = Make(kTroop, 10.5f, 8.5f, 2);
        ASSERT_TRUE(caster && enemy);
        MegaSpell* m = spelltest::Ability(0);
        ASSERT_NE(m, nullptr);
        caster->extra->rank = 0;
        caster->extra->spellSlots[0] = m;
        Spell* s = spells_GetSpellByID(m->rankID[0]);
        s->casterVisual = c.visual;
        s->targetVisual = c.visual;

        spell_StartCast(caster, 0, enemy);
        EXPECT_EQ(dcbs_CountLocalDCBs(), c.atStart);
        ASSERT_TRUE(spell_ApplyCast(caster, 0, enemy));
        EXPECT_EQ(dcbs_CountLocalDCBs(), c.atOnset);
        EXPECT_EQ(SimulatedEffects(), 0);
        dcbs_RemoveAllDCBs();
    }
}

// An effect made on an object stands where its owner stands after every
// step, on a corpse too, and goes at the first step after its owner is
// removed.
TEST_F(EffectObjectTest, AnEffectFollowsItsOwnerAndGoesWithIt) {
    DescribeModel(507, 1.0f);
    struct Case {
        const char* why;
        void (*change)(DCB* owner);
        bool stays;
    };
    const Case cases[] = {
        {"the owner walks",
         [](DCB* o) {
             o->x += 3 * 65536;
             o->y -= 2 * 65536;
             o->z = 65536 / 2;
             o->facing = 0x20000000u;
         },
         true},
        {"the owner dies", [](DCB* o) { dcbs_KillDCB(o, 1); }, true},
        {"the owner is removed", [](DCB* o) { dcbs_RemoveDCB(o); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DCB* owner = Make(kTroop, 9.5f, 11.5f, 1);
        ASSERT_NE(owner, nullptr);
        DCB* fx = dcb_CreateEffectOnDCB(owner, kEffect, equipment_GetVisualItemByID(kGlowItem), 0);
        ASSERT_NE(fx, nullptr);
        c.change(owner);
        dcbs_UpdateLocalDCBs();
        if (!c.stays) {
            EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
            EXPECT_EQ(fx->kind, 0u);
            dcbs_RemoveAllDCBs();
            continue;
        }
        ASSERT_EQ(dcbs_CountLocalDCBs(), 1);
        EXPECT_EQ(fx->x, owner->x);
        EXPECT_EQ(fx->y, owner->y);
        EXPECT_EQ(fx->z, owner->z);
        EXPECT_EQ(fx->facing, owner->facing);
        EXPECT_EQ(SimulatedEffects(), 0);
        dcbs_RemoveAllDCBs();
    }
}

// Each effect visual lasts its own model's animation: the shorter one is
// released first, while the effect lives on for the longer. An update that
// keeps the countdowns releases nothing; releasing empties both at once.
TEST_F(EffectObjectTest, EachEffectVisualCountsDownItsOwnLength) {
    DescribeModel(502, 0.5f);  // 25 steps
    DescribeModel(503, 1.2f);  // 60 steps
    struct Case {
        int flags;
        int steps;
        bool first, second;  // still holding a model
    };
    const Case cases[] = {
        {5, 24, true, true},
        {5, 26, false, true},
        {7, 61, false, false},
        {5 | DCB_EFFECT_KEEP_COUNTDOWN, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.steps << " steps");
        DCB* owner = Make(kTroop, 9.5f, 11.5f, 1);
        ASSERT_NE(owner, nullptr);
        DCB* fx = dcb_CreateEffectOnDCB(owner, kBurst, equipment_GetVisualItemByID(kBow), 0);
        ASSERT_NE(fx, nullptr);
        for (int i = 0; i < c.steps; i++) dcb_UpdateEffectVisual(fx, c.flags, 0);
        EXPECT_EQ(gblock_HasModel(&dcbs_GetParts(fx)->effectVisual[0]) != 0, c.first);
        EXPECT_EQ(gblock_HasModel(&dcbs_GetParts(fx)->effectVisual[1]) != 0, c.second);
        dcb_ReleaseEffectVisuals(fx);
        EXPECT_FALSE(gblock_HasModel(&dcbs_GetParts(fx)->effectVisual[0]));
        EXPECT_FALSE(gblock_HasModel(&dcbs_GetParts(fx)->effectVisual[1]));
        dcbs_RemoveAllDCBs();
    }
}

// Knighting a unit of this machine's team shows the glow on it: the glow
// definition's effect carrying the visual item its definition names, owned
// by the unit. Another team's knighting shows nothing here.
TEST_F(EffectObjectTest, KnightingShowsTheGlowOnTheLocalTeamsUnit) {
    DescribeModel(507, 1.0f);
    const ObjDef* glow = Def(kEffect);
    ASSERT_NE(glow, nullptr);
    ASSERT_EQ((int)glow->var01, kGlowItem);
    for (int team : {1, 2}) {
        SCOPED_TRACE(team);
        DCB* troop = Make(kTroop, 9.5f, 11.5f, team);
        ASSERT_NE(troop, nullptr);
        dcbs_SetLevelAndExperience(troop, 7, 0);
        // The local pool hands out its first free slot: where the glow will be.
        DCB* fx = dcb_CreateEffectOnDCB(troop, kBurst, equipment_GetVisualItemByID(kGlowItem), 0);
        ASSERT_NE(fx, nullptr);
        dcbs_RemoveLocalDCB(fx);
        dcbs_KnightUnit(troop);
        ASSERT_EQ(troop->def->unit_type, UNITTYPE_KNIGHT);
        if (team != dcbs_GetLocalTeam()) {
            EXPECT_EQ(dcbs_CountLocalDCBs(), 0);
            dcbs_RemoveAllDCBs();
            continue;
        }
        ASSERT_EQ(dcbs_CountLocalDCBs(), 1);
        ASSERT_NE(fx->def, nullptr);
        EXPECT_EQ(fx->def->id, kEffect);
        EXPECT_EQ(fx->extra->ownerID, troop->id);
        EXPECT_EQ(dcbs_GetParts(fx)->effectVisual[0].modelID, 507);
        // The glow's set is asked for the item's knighting particles.
        EXPECT_EQ(dcbs_GetParts(fx)->effectVisual[0].emitterScript[0],
                  equipment_GetVisualItemByID(kGlowItem)->particleID);
        EXPECT_EQ(equipment_GetVisualItemByID(kGlowItem)->particleID, 20);
        EXPECT_EQ(fx->extra->lifetime, 50);
        dcbs_RemoveAllDCBs();
    }
}
